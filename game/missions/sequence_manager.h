#pragma once

// Scripted moments of the game (tutorials, story beats) written as sequences: XML files under
// "data/sequences" that describe a tree of nodes. Inner nodes run their children one after the
// other ("serial"), side by side ("parallel") or by a test ("condition", "conditionWait"); leaf
// nodes act on the game (sequence_nodes.h) and conditions test it (sequence_conditions.h). The
// manager loads a file into a running sequence and advances every running sequence once per frame,
// removing each in the frame its root finishes. Game thread only.

#include <pugixml.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

// Elements nested deeper than this (nodes and conditions together) create nothing, so that a file
// cannot drive the loader, the update or the clean-up deeper than the stack allows.
inline constexpr int kMaxSequenceDepth = 64;

// What one file's load shares among its nodes: the file name for the log, the current depth and
// whether the depth refusal was logged already.
struct SequenceLoadContext {
  std::string fileName;
  int depth = 0;
  bool depthLogged = false;
  // Enters one level; false (logged once) when that level is too deep.
  bool Enter();
  void Leave() { --depth; }
};

class SequenceNode {
 public:
  virtual ~SequenceNode() = default;
  // Reads the node's settings from the element that carries its "type"; missing attributes keep
  // the defaults.
  virtual void Load(const pugi::xml_node& element, SequenceLoadContext& context) = 0;
  // Releases what the node owns (children, conditions) and undoes lasting effects.
  virtual void Clear() = 0;
  virtual void Update(int32_t elapsedMs) = 0;
  bool IsFinished() const { return finished_; }

 protected:
  void Finish() { finished_ = true; }

 private:
  bool finished_ = false;
};

class SequenceCondition {
 public:
  virtual ~SequenceCondition() = default;
  virtual void Load(const pugi::xml_node& element, SequenceLoadContext& context) = 0;
  virtual void Clear() = 0;
  virtual bool Evaluate() = 0;
};

// The kind numbers are the places of the names in their tables; 0 and unknown names create nothing.
int GetSequenceNodeType(const char* name);
std::unique_ptr<SequenceNode> CreateSequenceNode(int type);
int GetSequenceConditionType(const char* name);
std::unique_ptr<SequenceCondition> CreateSequenceCondition(int type);
// The name of a node kind ("notdefined" outside the table).
const char* GetSequenceNodeTypeName(int type);

// A child element named by its "type": created through the table and loaded from that element;
// null for an unknown type or an element nested too deep.
std::unique_ptr<SequenceNode> LoadSequenceNode(const pugi::xml_node& element, SequenceLoadContext& context);
std::unique_ptr<SequenceCondition> LoadSequenceCondition(const pugi::xml_node& element, SequenceLoadContext& context);
// Clear, then deletion.
void ReleaseSequenceNode(std::unique_ptr<SequenceNode>& node);
void ReleaseSequenceCondition(std::unique_ptr<SequenceCondition>& condition);

// An ordered list of child nodes run one after the other: one child is updated per call.
class SerialNode : public SequenceNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Clear() override;
  void Update(int32_t elapsedMs) override;
  const std::vector<std::unique_ptr<SequenceNode>>& GetChildren() const { return children_; }

 protected:
  std::vector<std::unique_ptr<SequenceNode>> children_;
};

// Child nodes run side by side until all (ALL) or one (FIRST) finished.
class ParallelNode : public SerialNode {
 public:
  enum WaitMode : int32_t { kWaitAll = 0, kWaitFirst = 1 };
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Update(int32_t elapsedMs) override;
  int32_t GetWaitMode() const { return waitMode_; }

 private:
  int32_t waitMode_ = kWaitAll;
};

// Evaluates its condition once and then runs "nodeOk" or "nodeFail".
class ConditionNode : public SequenceNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Clear() override;
  void Update(int32_t elapsedMs) override;
  SequenceNode* GetNodeOk() const { return nodeOk_.get(); }
  SequenceNode* GetNodeFail() const { return nodeFail_.get(); }
  SequenceCondition* GetCondition() const { return condition_.get(); }

 private:
  std::unique_ptr<SequenceCondition> condition_;
  std::unique_ptr<SequenceNode> nodeOk_;
  std::unique_ptr<SequenceNode> nodeFail_;
  bool evaluated_ = false;
  bool result_ = false;
};

// Finishes in the first update in which its condition holds; never without one.
class ConditionWaitNode : public SequenceNode {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Clear() override;
  void Update(int32_t elapsedMs) override;
  SequenceCondition* GetCondition() const { return condition_.get(); }

 private:
  std::unique_ptr<SequenceCondition> condition_;
};

// One loaded sequence: its name and its root node (which may be absent: it then never ends).
class Sequence {
 public:
  virtual ~Sequence();
  void Load(const pugi::xml_node& element, SequenceLoadContext& context);
  void Update(int32_t elapsedMs);
  bool IsFinished() const;
  void ReleaseRoot();
  const std::string& GetName() const { return name_; }
  SequenceNode* GetRoot() const { return root_.get(); }

 private:
  std::string name_;
  std::unique_ptr<SequenceNode> root_;
};

class SequenceManager {
 public:
  SequenceManager();
  ~SequenceManager();
  SequenceManager(const SequenceManager&) = delete;
  SequenceManager& operator=(const SequenceManager&) = delete;
  // The manager while it lives, else null.
  static SequenceManager* Get();

  void Init() {}
  // Opens the file through the stream manager, parses it and appends its sequence; the new
  // sequence's name, or "" (nothing created) when the file cannot be opened or parsed.
  std::string Load(const std::string& fileName);
  // The same from a text in memory; the name is used for the log.
  std::string LoadText(const std::string& text, const std::string& fileName);
  // Advances every running sequence once and removes the finished ones. Sequences appended during
  // the walk (a node or a condition starting a tutorial) are first updated in the next call.
  void Update(int32_t elapsedMs);
  // The oldest listed sequence of that name (exact), null when none.
  Sequence* Find(const std::string& name);
  size_t GetCount() const { return sequences_.size(); }
  const std::list<std::unique_ptr<Sequence>>& GetSequences() const { return sequences_; }

 private:
  std::list<std::unique_ptr<Sequence>> sequences_;
  bool updating_ = false;
};
