#pragma once

// The playlists of an interactive-music file: each state names a playlist, and the playlist
// decides which segment plays next. A playlist is an ordered list of groups over a list of
// elements; a group hands out element numbers in order (sequential) or by weighted chance with a
// memory that avoids repeats (random). The manager built from the file is a template: every
// cursor plays its own copy, and its rollback snapshots hold further copies, so every object
// copies deep and can save, restore and hand its position to another of the same shape.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "libs/wux1.1/src/wux_native_format.h"

namespace wux {

struct NativePlaylistElement {
  int32_t segment = -1;
  int32_t mode = 0;  // a rule's mode replaces it when the rule starts the element
  bool startAtFirstSample = false;
  bool playTail = false;
  int32_t loopCount = 1;
};

// Every position value of a group of either kind; what a group saves and another of the same kind
// takes over.
struct NativeGroupPosition {
  struct Candidate {
    int32_t element = 0;
    int32_t weight = 0;
  };
  int32_t passesLeft = 0;
  int32_t picksLeft = 0;
  int32_t passesLeftBefore = 0;
  int32_t picksLeftBefore = 0;
  int32_t usedIndex = -1;
  // Sequential groups.
  int32_t nextIndex = 0;
  int32_t nextIndexBefore = 0;
  // Random groups.
  std::vector<Candidate> candidates;
  std::deque<Candidate> history;  // oldest first
  int32_t preChosen = -1;
  int32_t preChosenBefore = -1;
  int64_t totalWeight = 0;
  int32_t picksLeftInPass = 0;
  int32_t picksLeftInPassBefore = 0;
  bool movedBackFromHistory = false;
  bool undoable = false;  // one step back after a pick
};

class NativeGroup {
 public:
  enum Kind : int32_t { kSequential = 0, kRandom = 1 };

  virtual ~NativeGroup() = default;

  // The next element number; -1 when the group is used up.
  virtual int32_t GetNext() = 0;
  // What GetNext would answer, without taking it; acrossLoop ignores the passes (a look across the
  // end of a playlist loop).
  virtual int32_t Peek(bool acrossLoop) const = 0;
  // Starts over: passesOnly restores the passes (a playlist loop), otherwise the picks too.
  virtual void Reset(bool passesOnly) = 0;
  // Takes back the last GetNext.
  virtual void Undo() = 0;
  virtual std::unique_ptr<NativeGroup> Clone() const = 0;

  void GetState(NativeGroupPosition* out) const { *out = position_; }
  // Takes over the position of a group of the same kind.
  void SetState(const NativeGroupPosition& position) { position_ = position; }
  // Copies a group of the same kind whole.
  void CopyFrom(const NativeGroup& other);

  Kind GetKind() const { return kind_; }
  int32_t GetPasses() const { return passes_; }
  int32_t GetPicks() const { return picks_; }
  const NativeGroupPosition& GetPosition() const { return position_; }

 protected:
  NativeGroup(Kind kind, int32_t passes, int32_t picks);

  // A counter below 0 never runs out.
  static void CountDown(int32_t& counter) {
    if (counter > 0) --counter;
  }

  Kind kind_;
  int32_t passes_;
  int32_t picks_;
  NativeGroupPosition position_;
};

class NativeSequentialGroup final : public NativeGroup {
 public:
  NativeSequentialGroup(int32_t passes, int32_t picks) : NativeGroup(kSequential, passes, picks) {}

  void AddElement(int32_t element) { elements_.push_back(element); }

  int32_t GetNext() override;
  int32_t Peek(bool acrossLoop) const override;
  void Reset(bool passesOnly) override;
  void Undo() override;
  std::unique_ptr<NativeGroup> Clone() const override { return std::make_unique<NativeSequentialGroup>(*this); }

 private:
  std::vector<int32_t> elements_;
};

class NativeRandomGroup final : public NativeGroup {
 public:
  // avoidRepeats -1: always one less than the element count.
  NativeRandomGroup(int32_t passes, int32_t picks, int32_t avoidRepeats);
  // The copy a cursor plays makes the first draw; a copy of a group that has drawn keeps its draw.
  NativeRandomGroup(const NativeRandomGroup& other);
  NativeRandomGroup& operator=(const NativeRandomGroup&) = delete;

  void AddElement(int32_t element, int32_t weight);

  int32_t GetNext() override;
  int32_t Peek(bool acrossLoop) const override;
  void Reset(bool passesOnly) override;
  void Undo() override;
  std::unique_ptr<NativeGroup> Clone() const override { return std::make_unique<NativeRandomGroup>(*this); }

  int32_t GetAvoidRepeats() const { return avoidRepeats_; }

 private:
  // The weighted draw of the next candidate, with the C library's generator.
  void PreChoose();

  int32_t elementCount_ = 0;
  int32_t avoidRepeats_ = 0;
  int32_t fileAvoidRepeats_ = 0;
};

class NativePlaylist {
 public:
  explicit NativePlaylist(const NativePlaylistInfo& info);
  NativePlaylist(const NativePlaylist& other);
  NativePlaylist& operator=(const NativePlaylist&) = delete;

  // The next element, or null when the playlist has run all its loops (or has no groups).
  const NativePlaylistElement* GetNextElement();
  // The element GetNextElement would hand out, without taking it (across the end of a loop when
  // loops remain); null when none.
  const NativePlaylistElement* PeekNextElement() const;
  // Takes back the last GetNextElement: the group that answered undoes its pick, and the current
  // group, element and loops return to their previous values.
  void Undo();
  // Starts the playlist over: group 0, all loops, every group with passes and picks restored.
  void Restart();
  // Takes over the position of a playlist of the same shape (groups of the same number and
  // kinds); false, and nothing changed, for another shape.
  bool TransferPositionFrom(const NativePlaylist& source);
  // The position transfer, then every group copied whole.
  bool CopyFrom(const NativePlaylist& source);

  NativePlaylistElement* GetElement(int32_t index);
  size_t GetElementCount() const { return elements_.size(); }
  size_t GetGroupCount() const { return groups_.size(); }
  NativeGroup* GetGroup(size_t index) { return groups_[index].get(); }
  int32_t GetLoopsRemaining() const { return loopsRemaining_; }
  int32_t GetCurrentGroup() const { return currentGroup_; }
  int32_t GetCurrentElement() const { return currentElement_; }
  bool IsValid() const { return valid_; }

 private:
  bool SameShape(const NativePlaylist& other) const;

  bool valid_ = true;
  int32_t value_ = 0;
  int32_t loopCount_ = 1;
  int32_t currentGroup_ = 0;
  int32_t currentElement_ = 0;
  int32_t loopsRemaining_ = 1;
  int32_t previousGroup_ = 0;
  int32_t previousElement_ = 0;
  int32_t previousLoopsRemaining_ = 1;
  std::vector<std::unique_ptr<NativeGroup>> groups_;
  std::vector<NativePlaylistElement> elements_;
};

class NativePlaylistsManager {
 public:
  // Every playlist of the file's tables.
  explicit NativePlaylistsManager(const NativeTables& tables);
  NativePlaylistsManager(const NativePlaylistsManager& other);
  NativePlaylistsManager& operator=(const NativePlaylistsManager&) = delete;

  // Restores every playlist's position and groups from a copy of the same file (a snapshot).
  bool CopyFrom(const NativePlaylistsManager& source);

  NativePlaylist* GetPlaylist(int32_t index);
  size_t GetPlaylistCount() const { return playlists_.size(); }
  bool IsValid() const { return valid_; }

 private:
  bool valid_ = true;
  int32_t value_ = 0;
  std::vector<std::unique_ptr<NativePlaylist>> playlists_;
};

}  // namespace wux
