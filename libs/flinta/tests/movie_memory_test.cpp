// Reading a movie while the n-th allocation fails, for every n the reading makes: no crash and
// no leak. Objects that cannot be allocated end the process by design, so each run happens in a
// child process and such an ending is accepted when it says so.

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/test_support.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::CountingHooks;
using testing::SwfBitWriter;

Bytes fixtureMovie() {
  SwfBitWriter sprite;
  sprite.tag(kTagFrameLabel, SwfBitWriter().string("loop").bytes()).tag(kTagDoAction, {0x96, 1, 0, 7, 0}).u16(kTagShowFrame << 6);
  std::vector<int16_t> samples;
  for (int i = 0; i < 5000; ++i) samples.push_back(static_cast<int16_t>(9000 * std::sin(i * 0.05)));
  testing::SwfAdpcmEncoder adpcm(samples, 4, false);
  testing::SwfMovie movie;
  movie.frameCount = 2;
  SwfBitWriter& w = movie.tags;
  w.tag(kTagDefineSprite, testing::spriteBody(1, 1, sprite.bytes()));
  w.tag(kTagDefineBitsLossless2, testing::losslessBody(2, 5, 8, 8, Bytes(8 * 8 * 4, 0x80)));
  w.tag(kTagNativeBitmap, testing::nativeBitmapBody(3, 2, 1, true, 8, {1, 2, 3, 4, 5, 6, 7, 8}));
  w.tag(kTagDefineSound, testing::defineSoundBody(4, 1, 2, true, false, 5000, adpcm.bytes()));
  w.tag(kTagStartSound, testing::startSoundBody(4, {}));
  w.tag(kTagExportAssets, testing::namedIdsBody({{1, "Clip"}, {2, "Picture"}}));
  w.tag(kTagDefineSceneAndFrameLabelData, SwfBitWriter().encodedU32(1).encodedU32(0).string("Scene1").encodedU32(0).bytes());
  w.tag(kTagDoAbc, SwfBitWriter().u32(1).string("frame1").raw({0x10, 0x00, 0x2E, 0x00}).bytes());
  w.tag(kTagFrameLabel, SwfBitWriter().string("first").bytes()).u16(kTagShowFrame << 6);
  w.tag(kTagDoInitAction, {1, 0, 0x07, 0}).u16(kTagShowFrame << 6);
  return movie.build(true);
}

class MovieMemoryTest : public testing::MovieTest {
 protected:
  // Loads the fixture with the n-th allocation failing (0: none); answers the allocations made,
  // or -1 when blocks were left over.
  int loadWithFailure(const Bytes& file, int failAt) {
    // The context's player list grows outside the counted blocks.
    playerContext()->players().reserve(8);
    CountingHooks hooks(failAt);
    {
      smart_ptr<Player> own = new Player(playerContext());
      smart_ptr<MovieDefImpl> def = new MovieDefImpl(own.get(), false, false, "fixture.swf");
      def->read(createMemoryFile(file.data(), static_cast<int>(file.size())));
      def->getFrameLabels();
    }
    if (failAt > 0 && CountingHooks::live() != 0) std::fprintf(stderr, "%d blocks left\n", CountingHooks::live());
    return CountingHooks::live() == 0 ? CountingHooks::allocations() : -1;
  }
};

TEST_F(MovieMemoryTest, EveryFailedAllocationIsSurvived) {
  const Bytes file = fixtureMovie();
  // The first load makes the process-wide tables of first use.
  loadWithFailure(file, 0);
  const int total = loadWithFailure(file, 0);
  ASSERT_GT(total, 10) << "the fixture allocates";
  int objectEndings = 0;
  for (int n = 1; n <= total; ++n) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      dup2(pipeFds[1], 2);
      _exit(loadWithFailure(file, n) >= 0 ? 0 : 3);
    }
    close(pipeFds[1]);
    std::string errors;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;) errors.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT &&
        errors.find("out of memory allocating an object") != std::string::npos &&
        errors.find("Sanitizer") == std::string::npos) {
      ++objectEndings;
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "allocation " << n << " of " << total << "\n" << errors;
  }
  EXPECT_LT(objectEndings, total) << "most failures are survived";
}

}  // namespace
}  // namespace flinta
