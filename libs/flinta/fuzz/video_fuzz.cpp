// Fuzz target: any bytes as a video stream definition's body and frame numbers (placed as a video
// character and bounded), and as the file a net stream plays through its placeholder reader: no
// crash, leak, hang or read outside the data.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/flinta/as_net.h"
#include "libs/flinta/file.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/video_character.h"
#include "libs/flinta/video_stream_def.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static flinta::HostInterface host;
  static const bool started = [] {
    flinta::initialize(&host);
    return true;
  }();
  (void)started;
  if (size > (1u << 20)) return 0;
  flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
  {
    flinta::smart_ptr<flinta::VideoStreamDef> video = new flinta::VideoStreamDef(player.get());
    flinta::File* file = flinta::createMemoryFile(data, static_cast<int>(size));
    {
      flinta::Stream stream(file, false);
      video->readDefinition(&stream);
      for (int i = 0; i < 64; ++i) video->readFrame(&stream);
    }
    delete file;
    flinta::smart_ptr<flinta::Character> character(video->createCharacterInstance(nullptr, 1));
    flinta::Rect bounds;
    if (character) character->getBounds(&bounds);

    char path[] = "/tmp/flinta-video-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
      const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
      close(fd);
      if (written) {
        flinta::smart_ptr<flinta::ASNetStream> netStream = new flinta::ASNetStream(player.get());
        netStream->play(flinta::String(path));
        netStream->queueStatusEvent("NetStream.Play.Start", "status");
        netStream->processStatusEvents();
      }
      unlink(path);
    }
  }
  return 0;
}
