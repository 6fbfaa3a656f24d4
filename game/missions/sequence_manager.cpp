/*
 * Builds trees of sequence nodes from XML and advances them until their roots finish. Type names
 * are turned into numbers through tables, the numbers into objects through factories, and each
 * object then loads its own children through the same helpers, with one context per file bounding
 * the depth. Updates pass from the manager through each sequence's root down to the active nodes,
 * and completion is read back through IsFinished. Nodes and conditions are released by Clear
 * followed by deletion, so that children and registrations go in a defined order.
 */
#include "game/missions/sequence_manager.h"

#include <cstring>
#include <iterator>

#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/stream/stream_mgr.h"
#include "game/missions/sequence_conditions.h"
#include "game/missions/sequence_nodes.h"

namespace {

// Set by the constructor, so the manager built last is the one Get returns.
SequenceManager* g_manager = nullptr;

// A name's position is its type number and must agree with the cases of CreateSequenceNode:
// "waitTime" stands at position 7 and case 7 makes a WaitTimeNode. Inserting a name in the middle
// shifts all later kinds.
constexpr const char* kNodeTypeNames[] = {
    "notdefined",      "serial",          "parallel",           "condition",          "conditionWait",
    "changeUIElementProperty", "waitUIElementEvent", "waitTime", "debugPrint",         "openTutorialDialog",
    "waitItemClose",   "waitMenu",        "restrictInput",      "closeTutorialDialog", "unrestrictInput",
    "openArrow",       "closeArrow",      "saveEndedTutorial",  "checkTutorialDLC",   "tracking",
    "gamestateAfterLoading", "launchQuest", "slowMotionRatio",  "userActionLock",     "showIntro",
    "introEvent",      "setGamestate",    "GotoSection",        "ChangeInventory",    "playSound",
};
constexpr int kNodeTypeCount = static_cast<int>(std::size(kNodeTypeNames));

// Positions must agree with the cases of CreateSequenceCondition in the same way.
constexpr const char* kConditionTypeNames[] = {
    "notdefined", "OR", "AND", "CheckGameState", "CheckMethod", "UserAction", "ChangeGameArea",
};
constexpr int kConditionTypeCount = static_cast<int>(std::size(kConditionTypeNames));

// Position 0 is the "nothing" entry, so the search starts at 1 and 0 doubles as the answer for not
// found. The comparison is exact: "Serial" does not match "serial".
template <size_t N>
int FindName(const char* const (&table)[N], const char* name) {
  if (name == nullptr) return 0;
  for (size_t i = 1; i < N; ++i) {
    if (std::strcmp(table[i], name) == 0) return static_cast<int>(i);
  }
  return 0;
}

// Each child gets its Clear before the vector drops it; emptying the vector alone would skip that
// step.
void ClearChildren(std::vector<std::unique_ptr<SequenceNode>>& children) {
  for (std::unique_ptr<SequenceNode>& child : children) ReleaseSequenceNode(child);
  children.clear();
}

}  // namespace

// The root element enters at depth 0 and leaves it at 1; the 64th nested level still enters and
// the 65th is refused. A refusal does not raise the depth, so a caller must not call Leave after
// it.
bool SequenceLoadContext::Enter() {
  if (depth >= kMaxSequenceDepth) {
    if (!depthLogged) {
      depthLogged = true;
      kovo::log::Print("sequences: %s nests elements more than %d levels deep; the deeper ones are ignored",
                       fileName.c_str(), kMaxSequenceDepth);
    }
    return false;
  }
  ++depth;
  return true;
}

int GetSequenceNodeType(const char* name) { return FindName(kNodeTypeNames, name); }

const char* GetSequenceNodeTypeName(int type) {
  return type > 0 && type < kNodeTypeCount ? kNodeTypeNames[type] : kNodeTypeNames[0];
}

// A new kind needs both a table name and a case here; a number without a case yields null, and the
// loader then skips the element.
std::unique_ptr<SequenceNode> CreateSequenceNode(int type) {
  switch (type) {
    case 1: return std::make_unique<SerialNode>();
    case 2: return std::make_unique<ParallelNode>();
    case 3: return std::make_unique<ConditionNode>();
    case 4: return std::make_unique<ConditionWaitNode>();
    case 5: return std::make_unique<ChangeUIElementPropertyNode>();
    case 6: return std::make_unique<WaitUIElementEventNode>();
    case 7: return std::make_unique<WaitTimeNode>();
    case 8: return std::make_unique<DebugPrintNode>();
    case 9: return std::make_unique<OpenTutorialDialogNode>();
    case 10: return std::make_unique<WaitItemCloseNode>();
    case 11: return std::make_unique<WaitMenuNode>();
    case 12: return std::make_unique<RestrictInputNode>();
    case 13: return std::make_unique<CloseTutorialDialogNode>();
    case 14: return std::make_unique<UnrestrictInputNode>();
    case 15: return std::make_unique<OpenArrowNode>();
    case 16: return std::make_unique<CloseArrowNode>();
    case 17: return std::make_unique<SaveEndedTutorialNode>();
    case 18: return std::make_unique<CheckTutorialDLCNode>();
    case 19: return std::make_unique<TrackingNode>();
    case 20: return std::make_unique<GamestateAfterLoadingNode>();
    case 21: return std::make_unique<LaunchQuestNode>();
    case 22: return std::make_unique<SlowMotionRatioNode>();
    case 23: return std::make_unique<UserActionLockNode>();
    case 24: return std::make_unique<ShowIntroNode>();
    case 25: return std::make_unique<IntroEventNode>();
    case 26: return std::make_unique<SetGamestateNode>();
    case 27: return std::make_unique<GotoSectionNode>();
    case 28: return std::make_unique<ChangeInventoryNode>();
    case 29: return std::make_unique<PlaySoundNode>();
    default: return nullptr;
  }
}

int GetSequenceConditionType(const char* name) { return FindName(kConditionTypeNames, name); }

std::unique_ptr<SequenceCondition> CreateSequenceCondition(int type) {
  // Stops the build when a condition name is added to the table, as a reminder to extend the
  // switch below.
  static_assert(kConditionTypeCount == 7);
  switch (type) {
    case 1: return std::make_unique<OrCondition>();
    case 2: return std::make_unique<AndCondition>();
    case 3: return std::make_unique<CheckGameStateCondition>();
    case 4: return std::make_unique<CheckMethodCondition>();
    case 5: return std::make_unique<UserActionCondition>();
    case 6: return std::make_unique<ChangeGameAreaCondition>();
    default: return nullptr;
  }
}

// A missing "type" reads as an empty string, which matches no name and gives null.
std::unique_ptr<SequenceNode> LoadSequenceNode(const pugi::xml_node& element, SequenceLoadContext& context) {
  std::unique_ptr<SequenceNode> node = CreateSequenceNode(GetSequenceNodeType(element.attribute("type").value()));
  if (node == nullptr) return nullptr;
  // A node refused here was neither loaded nor entered, so it is simply destroyed, without Clear
  // or Leave.
  if (!context.Enter()) return nullptr;
  node->Load(element, context);
  context.Leave();
  return node;
}

std::unique_ptr<SequenceCondition> LoadSequenceCondition(const pugi::xml_node& element,
                                                         SequenceLoadContext& context) {
  std::unique_ptr<SequenceCondition> condition =
      CreateSequenceCondition(GetSequenceConditionType(element.attribute("type").value()));
  if (condition == nullptr) return nullptr;
  if (!context.Enter()) return nullptr;
  condition->Load(element, context);
  context.Leave();
  return condition;
}

// Clear has to run while the object is still complete, as it is a virtual call that the base
// destructor does not make. The pointer ends up null, so releasing twice does nothing.
void ReleaseSequenceNode(std::unique_ptr<SequenceNode>& node) {
  if (node == nullptr) return;
  node->Clear();
  node.reset();
}

void ReleaseSequenceCondition(std::unique_ptr<SequenceCondition>& condition) {
  if (condition == nullptr) return;
  condition->Clear();
  condition.reset();
}

// --- Structural nodes ---

void SerialNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  // Children are appended in document order, which is the order they run in. Unusable elements are
  // skipped and the rest still run.
  for (pugi::xml_node child = element.child("sequenceNode"); child; child = child.next_sibling("sequenceNode")) {
    if (std::unique_ptr<SequenceNode> node = LoadSequenceNode(child, context)) children_.push_back(std::move(node));
  }
}

void SerialNode::Clear() { ClearChildren(children_); }

// Looks for the first unfinished child from the front at each call. The node itself finishes in
// the call after its last child did: with two children that each need one update, the first call
// runs one, the second the other, and the third finishes. An empty list finishes at once.
void SerialNode::Update(int32_t elapsedMs) {
  for (std::unique_ptr<SequenceNode>& child : children_) {
    if (!child->IsFinished()) {
      child->Update(elapsedMs);
      return;
    }
  }
  Finish();
}

void ParallelNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  const pugi::xml_attribute wait = element.attribute("wait");
  if (wait) {
    // Any other value, or none, keeps the default of waiting for all.
    if (std::strcmp(wait.value(), "ALL") == 0) waitMode_ = kWaitAll;
    if (std::strcmp(wait.value(), "FIRST") == 0) waitMode_ = kWaitFirst;
  }
  SerialNode::Load(element, context);
}

void ParallelNode::Update(int32_t elapsedMs) {
  if (children_.empty()) {
    Finish();
    return;
  }
  bool someFinished = false;
  bool allFinished = true;
  // A child is checked before its update, so one that finishes in this pass is counted in the next
  // call. In FIRST mode the remaining children still get their update in the pass that notices the
  // finished one.
  for (std::unique_ptr<SequenceNode>& child : children_) {
    if (child->IsFinished()) {
      someFinished = true;
    } else {
      child->Update(elapsedMs);
      allFinished = false;
    }
  }
  if (allFinished) Finish();
  if (waitMode_ == kWaitFirst && someFinished) Finish();
}

void ConditionNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  evaluated_ = false;
  result_ = false;
  // The branch element itself carries the "type" of the node to run. If that type is unknown the
  // branch stays null and choosing it finishes the node immediately.
  if (pugi::xml_node ok = element.child("nodeOk")) {
    ReleaseSequenceNode(nodeOk_);
    nodeOk_ = LoadSequenceNode(ok, context);
  }
  if (pugi::xml_node fail = element.child("nodeFail")) {
    ReleaseSequenceNode(nodeFail_);
    nodeFail_ = LoadSequenceNode(fail, context);
  }
  if (pugi::xml_node condition = element.child("condition")) {
    // A branch or condition from an earlier load is cleared before it is replaced.
    ReleaseSequenceCondition(condition_);
    condition_ = LoadSequenceCondition(condition, context);
  } else {
    // Without a condition the node takes its failure branch, as for a test that cannot be made.
    kovo::log::Print("sequences: %s has a condition node without its condition; it takes its failure branch",
                     context.fileName.c_str());
  }
}

// Both branches are cleared, including the one that was not taken, since both were loaded.
void ConditionNode::Clear() {
  ReleaseSequenceCondition(condition_);
  ReleaseSequenceNode(nodeOk_);
  ReleaseSequenceNode(nodeFail_);
}

void ConditionNode::Update(int32_t elapsedMs) {
  // The test is made at the first update, not at load, and its result is kept: a condition that
  // changes later does not switch the branch midway.
  if (!evaluated_) {
    evaluated_ = true;
    result_ = condition_ != nullptr && condition_->Evaluate();
  }
  SequenceNode* chosen = result_ ? nodeOk_.get() : nodeFail_.get();
  if (chosen == nullptr) {
    Finish();
    return;
  }
  chosen->Update(elapsedMs);
  // Checked right after the update, so the node finishes in the same call as its branch, without
  // the extra call a serial node needs.
  if (chosen->IsFinished()) Finish();
}

void ConditionWaitNode::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  if (pugi::xml_node condition = element.child("condition")) {
    ReleaseSequenceCondition(condition_);
    condition_ = LoadSequenceCondition(condition, context);
  }
}

void ConditionWaitNode::Clear() { ReleaseSequenceCondition(condition_); }

void ConditionWaitNode::Update(int32_t elapsedMs) {
  (void)elapsedMs;
  // The condition is polled again at each update until it holds, unlike the single test of
  // ConditionNode.
  if (condition_ != nullptr && condition_->Evaluate()) Finish();
}

// --- Sequence ---

Sequence::~Sequence() { ReleaseRoot(); }

// An absent element behaves as an empty one in pugixml: the sequence then keeps an empty name and
// no root.
void Sequence::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  if (pugi::xml_attribute name = element.attribute("name")) name_ = name.value();
  if (pugi::xml_node root = element.child("sequenceNode")) {
    ReleaseRoot();
    root_ = LoadSequenceNode(root, context);
  }
}

void Sequence::Update(int32_t elapsedMs) {
  if (root_ != nullptr && !root_->IsFinished()) root_->Update(elapsedMs);
}

// Turns false again once the root is released, so the manager has to ask before it calls
// ReleaseRoot.
bool Sequence::IsFinished() const { return root_ != nullptr && root_->IsFinished(); }

void Sequence::ReleaseRoot() { ReleaseSequenceNode(root_); }

// --- Manager ---

SequenceManager::SequenceManager() { g_manager = this; }

SequenceManager::~SequenceManager() {
  // Emptied while g_manager is still set, so nodes being cleared can still reach the manager
  // through Get.
  sequences_.clear();
  // A manager built later may have taken the place; it stays registered.
  if (g_manager == this) g_manager = nullptr;
}

SequenceManager* SequenceManager::Get() { return g_manager; }

std::string SequenceManager::Load(const std::string& fileName) {
  std::unique_ptr<kovo::stream::IStream> stream(kovo::stream::StreamMgr::GetInstance().Open(kovo::String(fileName.c_str())));
  // An Open result of 0 is treated as failure, with the same empty answer as a missing stream.
  if (stream == nullptr || stream->Open() == 0) return std::string();
  std::string text = kovo::stream::ReadWholeText(*stream);
  stream->Close();
  return LoadText(text, fileName);
}

std::string SequenceManager::LoadText(const std::string& text, const std::string& fileName) {
  // The document and its elements last until this call returns, so nodes and conditions must copy
  // what they need from XML during Load.
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size())) {
    kovo::log::RefuseDataFile(fileName.c_str(), "is not a readable XML document (its sequence does not run)");
    return std::string();
  }
  // A fresh context for each text starts the depth at 0 and allows one depth message per file.
  SequenceLoadContext context;
  context.fileName = fileName;
  auto sequence = std::make_unique<Sequence>();
  sequence->Load(document.child("sequence"), context);
  // Copied before the move below, after which the local pointer is null.
  std::string name = sequence->GetName();
  sequences_.push_back(std::move(sequence));
  return name;
}

void SequenceManager::Update(int32_t elapsedMs) {
  // A node that calls Update from within its own update gets no nested walk; otherwise the inner
  // walk could erase the sequence the outer one is still running.
  if (updating_) return;
  updating_ = true;
  // Only the sequences listed when the walk starts; the list only grows during it.
  size_t remaining = sequences_.size();
  // List iterators survive appending, so a node may load another sequence here. With three
  // sequences listed and one appended during the walk, the count reaches 0 after the third and the
  // fourth waits.
  for (auto it = sequences_.begin(); remaining > 0 && it != sequences_.end(); --remaining) {
    Sequence& sequence = **it;
    sequence.Update(elapsedMs);
    if (sequence.IsFinished()) {
      // The root is cleared while the sequence is still listed; the entry goes afterwards, and
      // erase supplies the next position.
      sequence.ReleaseRoot();
      it = sequences_.erase(it);
    } else {
      ++it;
    }
  }
  updating_ = false;
}

// The pointer is borrowed from the list and becomes invalid when an update removes the finished
// sequence.
Sequence* SequenceManager::Find(const std::string& name) {
  for (const std::unique_ptr<Sequence>& sequence : sequences_) {
    if (sequence->GetName() == name) return sequence.get();
  }
  return nullptr;
}
