// The sequence files and "tutorial_list.xml" are outside data: the first byte chooses the reader
// (even: a sequence file, loaded and run for a few frames; odd: a tutorial list, read, its chains
// marked and its launch tutorials started), the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/missions/sequence_manager.h"
#include "game/missions/tutorial_manager.h"

namespace {

class NoStates : public TutorialGameLinks {
 public:
  bool IsInClan() override { return false; }
  bool IsContentPackEnabled() override { return false; }
  bool SetStateAfterLoading(int32_t nextState) override { return nextState >= 0; }
  void SetIntroPaused(bool paused) override { (void)paused; }
  bool IsWaitingForRaceStart() override { return false; }
  void SetRaceIntro(bool on, bool withBoost) override { (void)on, (void)withBoost; }
  void ShowRateThisGame() override {}
  void TrackTutorialStep(const std::string& tutorialId, int32_t step) override { (void)tutorialId, (void)step; }
  void TrackMissionPlayed(int32_t result) override { (void)result; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  SequenceManager sequences;
  if (data[0] % 2 == 0) {
    const std::string name = sequences.LoadText(text, "fuzz.xml");
    for (int frame = 0; frame < 8; ++frame) sequences.Update(20);
    (void)sequences.Find(name);
    return 0;
  }
  NoStates links;
  TutorialManager tutorials(links);
  tutorials.ReadList(text);
  for (const std::string& id : tutorials.GetLaunchIds()) tutorials.StartTutorial(id);
  for (const auto& entry : tutorials.GetEntries()) tutorials.StartTutorial(entry->next);
  for (int frame = 0; frame < 4; ++frame) tutorials.Update(20);
  return 0;
}
