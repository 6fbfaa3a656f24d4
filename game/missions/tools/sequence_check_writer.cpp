// Writes the sequence files and the tutorial list the outside check validates: every node kind
// with its attributes, every condition kind, and a chain of tutorials.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/writers/sequence_writer.h"

namespace {

// Reports whether the stream is still good after the write. If the file cannot be opened, the
// stream is already failed, the insertion writes nothing and the result is false. Binary mode
// keeps the line ends of the text as the XML writer made them.
bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using sequence_test::Condition;
  using sequence_test::Element;
  using sequence_test::Node;
  using sequence_test::Value;
  const std::filesystem::path folder = argv[1];
  // Makes missing parent folders too and accepts a folder that is already there, so the tool can
  // run repeatedly on the same one.
  std::filesystem::create_directories(folder);

  // The tree is built from the leaves up: each condition gets its own children before it is handed
  // to the AND, the OR or the node around it.
  Element state = Condition("CheckGameState");
  state.Child(Element{"GameState", {{"name", "GS_GamePlay"}, {"substate", "subStatePlaying"}}, {}})
      .Child(Value("waitInit", "1"));
  Element method = Condition("CheckMethod");
  method.Child(Value("UIAddress", "Tutorial:Main/btnFullScreen")).Child(Value("method", "isReady"));
  // The AND sits inside the OR next to a plain UserAction, so the file covers one combiner nested
  // in the other.
  Element all = Condition("AND");
  all.Child(state).Child(method).Child(Condition("ChangeGameArea"));
  Element any = Condition("OR");
  any.Child(all).Child(Condition("UserAction").Attr("action", "GAME_INPUT_NITRO").Attr("param", "2"));
  Element branch = Node("condition");
  // The second argument of Node gives the element its role here: one child is the nodeOk branch,
  // the other the nodeFail branch.
  branch.Child(any)
      .Child(Node("openTutorialDialog", "nodeOk").Attr("characterID", "2").Attr("text", "STR_A").Attr("blockInput", "false"))
      .Child(Node("closeTutorialDialog", "nodeFail"));
  Element wait = Node("conditionWait");
  wait.Child(Condition("UserAction").Attr("action", "GAME_INPUT_STUNT_360"));
  Element property = Node("changeUIElementProperty");
  property.Child(Element{"UIElement", {{"UIAddress", "HUD:Main/x"}, {"Property", "invokeMethod"}, {"Value", "f"},
                                       {"Params", "int:3, string:abc, bool:true"}}, {}});
  Element event = Node("waitUIElementEvent");
  event.Child(Element{"UIElement", {{"eventName", "click"}, {"UIAddress", "Tutorial:Main/btnFullScreen"}}, {}});
  // Gathers the leaf kinds in one serial node, so a new leaf kind needs one more child here.
  Element leaves = Node("serial");
  leaves.Child(property).Child(event).Child(Node("waitTime").Attr("time", "100")).Child(Node("debugPrint"))
      .Child(Node("restrictInput").Attr("UIAddress", "HUD:Main/x").Attr("padding", "10"))
      .Child(Node("unrestrictInput"))
      .Child(Node("openArrow").Attr("x", "5").Attr("orientation", "down"))
      .Child(Node("closeArrow"))
      .Child(Node("saveEndedTutorial").Attr("id", "Tutorial_A"))
      .Child(Node("checkTutorialDLC"))
      .Child(Node("tracking"))
      .Child(Node("gamestateAfterLoading").Attr("GameStateName", "MainMenu"))
      .Child(Node("launchQuest").Attr("QuestID", "quest_T0TU01"))
      .Child(Node("slowMotionRatio").Attr("ratio", "0.25").Attr("transitionTime", "300"))
      .Child(Node("userActionLock").Attr("action", "3"))
      .Child(Node("showIntro").Attr("value", "true").Attr("withBoost", "false"))
      .Child(Node("introEvent").Attr("event", "stop"))
      .Child(Node("setGamestate").Attr("GameStateName", "MainMenu"))
      .Child(Node("GotoSection").Attr("SectionName", "Garage"))
      .Child(Node("ChangeInventory").Attr("Command", "FillEnergy"))
      .Child(Node("playSound").Attr("sound", "ev_tutorial").Attr("fadeIn", "100").Attr("stopSoundOnFinish", "true"))
      .Child(Node("waitItemClose"))
      .Child(Node("waitMenu"));
  Element root = Node("parallel").Attr("wait", "FIRST");
  root.Child(branch).Child(wait).Child(leaves);
  bool ok = WriteText(folder / "every_kind.xml", sequence_test::SequenceXml("every_kind", root));
  // The write stands left of && ok, so it still runs after an earlier failure, while that failure
  // is kept in the result.
  ok = WriteText(folder / "short.xml", sequence_test::SequenceXml("short", Node("serial").Child(Node("debugPrint")))) && ok;
  // The file names must match the two written above. Tutorial_A names Tutorial_B as its next, and
  // Tutorial_B names none, which ends the chain.
  ok = WriteText(folder / "tutorial_list.xml",
                 sequence_test::TutorialListXml({{"Tutorial_A", "every_kind.xml", "Tutorial_B", true},
                                                 {"Tutorial_B", "short.xml"}})) && ok;
  return ok ? 0 : 1;
}
