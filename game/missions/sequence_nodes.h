#pragma once

// The leaf nodes of a sequence: the actions of a tutorial. They change properties of menu
// elements, wait for a menu event or for time, open and close the tutorial dialog, fence the
// player's taps, point the tutorial arrow, play a sound and set switches of the game. Most finish
// in their first update.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/missions/sequence_manager.h"
#include "game/ui/flash_element_handle.h"
#include "libs/flinta/as_value.h"

// A leaf that reads nothing and finishes in its first update (or never).
class InstantNode : public SequenceNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override {
    (void)element;
    (void)context;
  }
  void Clear() override {}
  void Update(int32_t elapsedMs) override {
    (void)elapsedMs;
    Act();
    Finish();
  }

 protected:
  virtual void Act() {}
};

class NeverEndingNode : public InstantNode {
 public:
  void Update(int32_t elapsedMs) override { (void)elapsedMs; }
};

class ChangeUIElementPropertyNode : public InstantNode {
 public:
  // The arguments of "invokeMethod": at most this many.
  static constexpr int kMaxArguments = 10;
  struct Entry {
    std::string address;
    std::string property;
    std::string value;
    std::string params;
  };
  // Parses "type:value" pairs separated by ","; at most kMaxArguments (the surplus is reported
  // through surplus when it is not null).
  static std::vector<flinta::ASValue> ParseParams(const std::string& params, bool* surplus);
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  const std::vector<Entry>& GetEntries() const { return entries_; }

 protected:
  void Act() override;

 private:
  void Apply(const flinta::CharacterHandle& element, const Entry& entry);
  std::string LocalisedText(const std::string& id);
  std::vector<Entry> entries_;
  std::string fileName_;
  bool surplusLogged_ = false;
};

// Listens to an element's event from its first update in which the element resolves; finishes
// when the event arrives. The movie's function object is held weakly (its player may go first),
// and the callback reaches the node through a link the node's destructor clears.
class WaitUIElementEventNode : public SequenceNode {
 public:
  WaitUIElementEventNode();
  ~WaitUIElementEventNode() override;
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Clear() override {}
  void Update(int32_t elapsedMs) override;
  bool IsListening() const { return listening_; }
  // The node's part of the callback: the event arrived.
  void OnEvent();

  // What the callback holds: the node while it lives.
  struct Link {
    WaitUIElementEventNode* node = nullptr;
  };

 private:
  void StopListening();
  std::string eventName_;
  std::string address_;
  FlashElementHandle element_;
  flinta::weak_ptr<FlashCallbackFunction> function_;
  std::shared_ptr<Link> link_;
  bool listening_ = false;
};

class WaitTimeNode : public SequenceNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Clear() override {}
  void Update(int32_t elapsedMs) override;

 private:
  int32_t remainingMs_ = 0;
};

class DebugPrintNode : public InstantNode {};
class WaitItemCloseNode : public NeverEndingNode {};
class WaitMenuNode : public NeverEndingNode {};
class TrackingNode : public InstantNode {};

class OpenTutorialDialogNode : public InstantNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;

 protected:
  void Act() override;

 private:
  int32_t characterId_ = 0;
  std::string text_;
  std::string buttonText_;
  int32_t distribution_ = 0;
  bool showCharacter_ = true;
  bool blockInput_ = true;
};

class CloseTutorialDialogNode : public InstantNode {
 protected:
  void Act() override;
};

class UnrestrictInputNode : public InstantNode {
 protected:
  void Act() override;
};

class CloseArrowNode : public InstantNode {
 protected:
  void Act() override;
};

class CheckTutorialDLCNode : public InstantNode {
 protected:
  void Act() override;
};

// The element's world bounds as whole numbers when they are finite and fit; false otherwise (the
// caller keeps its own values).
bool GetWholeWorldBounds(const FlashElementHandle& element, double* left, double* top, double* right, double* bottom);

class RestrictInputNode : public InstantNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;

 protected:
  void Act() override;

 private:
  std::string address_;
  int32_t x_ = 0, y_ = 0, w_ = 0, h_ = 0, padding_ = 0;
};

class OpenArrowNode : public InstantNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;

 protected:
  void Act() override;

 private:
  std::string address_;
  std::string orientation_;
  int32_t x_ = 0, y_ = 0, despX_ = 0, despY_ = 0;
};

// A node that reads one text attribute.
class TextAttributeNode : public InstantNode {
 public:
  explicit TextAttributeNode(const char* attribute) : attribute_(attribute) {}
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;

 protected:
  const char* attribute_;
  std::string text_;
  std::string fileName_;
};

class SaveEndedTutorialNode : public TextAttributeNode {
 public:
  SaveEndedTutorialNode() : TextAttributeNode("id") {}

 protected:
  void Act() override;
};

class GamestateAfterLoadingNode : public TextAttributeNode {
 public:
  GamestateAfterLoadingNode() : TextAttributeNode("GameStateName") {}

 protected:
  void Act() override;
};

class LaunchQuestNode : public TextAttributeNode {
 public:
  LaunchQuestNode() : TextAttributeNode("QuestID") {}

 protected:
  void Act() override;
};

class IntroEventNode : public TextAttributeNode {
 public:
  IntroEventNode() : TextAttributeNode("event") {}

 protected:
  void Act() override;
};

class SetGamestateNode : public TextAttributeNode {
 public:
  SetGamestateNode() : TextAttributeNode("GameStateName") {}

 protected:
  void Act() override;
};

class GotoSectionNode : public TextAttributeNode {
 public:
  GotoSectionNode() : TextAttributeNode("SectionName") {}

 protected:
  void Act() override;
};

class ChangeInventoryNode : public TextAttributeNode {
 public:
  ChangeInventoryNode() : TextAttributeNode("Command") {}

 protected:
  void Act() override;
};

class SlowMotionRatioNode : public InstantNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;

 protected:
  void Act() override;

 private:
  float ratio_ = 0.0f;
  float transitionTime_ = 0.0f;
};

class UserActionLockNode : public InstantNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;

 protected:
  void Act() override;

 private:
  int32_t action_ = 0;
};

class ShowIntroNode : public InstantNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;

 protected:
  void Act() override;

 private:
  bool value_ = false;
  bool withBoost_ = false;
};

// Plays a sound event; with "stopSoundOnFinish" "true" (any case) its Clear stops the sound.
class PlaySoundNode : public InstantNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Clear() override;
  int32_t GetSoundId() const { return soundId_; }

 protected:
  void Act() override;

 private:
  std::string sound_;
  float fadeIn_ = 0.0f;
  float fadeOut_ = 0.0f;
  bool stopOnFinish_ = false;
  int32_t soundId_ = -1;
};

// Whole milliseconds of a float time: negative and non-finite values give 0.
uint32_t ToWholeMs(float ms);
