#include "libs/wux1.1/src/wux_native_playlists.h"

#include <algorithm>
#include <cstdlib>

#include "libs/wux1.1/src/wux_random.h"

namespace wux {

NativeGroup::NativeGroup(Kind kind, int32_t passes, int32_t picks) : kind_(kind), passes_(passes), picks_(picks) {
  position_.passesLeft = passes;
  position_.picksLeft = picks;
  position_.passesLeftBefore = passes;
  position_.picksLeftBefore = picks;
}

void NativeGroup::CopyFrom(const NativeGroup& other) {
  passes_ = other.passes_;
  picks_ = other.picks_;
  position_ = other.position_;
}

// Sequential groups.

int32_t NativeSequentialGroup::GetNext() {
  NativeGroupPosition& p = position_;
  if (p.picksLeft == 0 || p.passesLeft == 0 || elements_.empty()) return -1;
  const int32_t result = elements_[static_cast<size_t>(p.nextIndex)];
  p.undoable = true;
  p.usedIndex = p.nextIndex;
  p.nextIndexBefore = p.nextIndex;
  p.passesLeftBefore = p.passesLeft;
  p.picksLeftBefore = p.picksLeft;
  if (++p.nextIndex >= static_cast<int32_t>(elements_.size())) {
    p.nextIndex = 0;
    CountDown(p.passesLeft);
  }
  CountDown(p.picksLeft);
  return result;
}

int32_t NativeSequentialGroup::Peek(bool acrossLoop) const {
  const NativeGroupPosition& p = position_;
  if (p.picksLeft == 0 || (p.passesLeft == 0 && !acrossLoop) || elements_.empty()) return -1;
  return elements_[static_cast<size_t>(p.nextIndex)];
}

void NativeSequentialGroup::Reset(bool passesOnly) {
  NativeGroupPosition& p = position_;
  p.undoable = false;
  p.usedIndex = p.nextIndex;
  p.nextIndexBefore = p.nextIndex;
  p.nextIndex = 0;
  p.passesLeftBefore = p.passesLeft;
  p.passesLeft = passes_;
  if (!passesOnly) {
    p.picksLeftBefore = p.picksLeft;
    p.picksLeft = picks_;
  }
}

void NativeSequentialGroup::Undo() {
  NativeGroupPosition& p = position_;
  if (!p.undoable) return;
  p.undoable = false;
  p.passesLeft = p.passesLeftBefore;
  p.picksLeft = p.picksLeftBefore;
  p.nextIndex = p.nextIndexBefore;
}

// Random groups.

NativeRandomGroup::NativeRandomGroup(int32_t passes, int32_t picks, int32_t avoidRepeats)
    : NativeGroup(kRandom, passes, picks), fileAvoidRepeats_(avoidRepeats) {}

NativeRandomGroup::NativeRandomGroup(const NativeRandomGroup& other)
    : NativeGroup(other),
      elementCount_(other.elementCount_),
      avoidRepeats_(other.avoidRepeats_),
      fileAvoidRepeats_(other.fileAvoidRepeats_) {
  // The file's template never draws; a copy of a group that has drawn (a snapshot) keeps its draw.
  if (position_.preChosen < 0) PreChoose();
}

void NativeRandomGroup::AddElement(int32_t element, int32_t weight) {
  position_.candidates.push_back({element, weight});
  position_.totalWeight += weight;
  ++elementCount_;
  position_.picksLeftInPass = elementCount_;
  // -1 follows the count; any other length is capped by it.
  const int32_t most = elementCount_ - 1;
  avoidRepeats_ = fileAvoidRepeats_ == -1 ? most : std::clamp(fileAvoidRepeats_, 0, most);
}

void NativeRandomGroup::PreChoose() {
  NativeGroupPosition& p = position_;
  p.preChosen = -1;
  // A draw needs something to draw from (the reader refuses groups without weight).
  if (p.candidates.empty() || p.totalWeight <= 0) return;
  const int64_t r = static_cast<int64_t>(Random()) % p.totalWeight;
  int64_t sum = 0;
  for (size_t i = 0; i < p.candidates.size(); ++i) {
    sum += p.candidates[i].weight;
    if (r < sum) {
      p.preChosen = static_cast<int32_t>(i);
      return;
    }
  }
}

int32_t NativeRandomGroup::GetNext() {
  NativeGroupPosition& p = position_;
  if (p.picksLeft == 0 || p.passesLeft == 0 || p.preChosen < 0) return -1;
  const size_t index = static_cast<size_t>(p.preChosen);
  const int32_t result = p.candidates[index].element;
  p.undoable = true;
  p.movedBackFromHistory = false;
  if (avoidRepeats_ > 0) {
    const NativeGroupPosition::Candidate taken = p.candidates[index];
    p.candidates[index] = p.candidates.back();
    p.candidates.pop_back();
    p.totalWeight -= taken.weight;
    p.history.push_back(taken);
    if (static_cast<int32_t>(p.history.size()) > avoidRepeats_) {
      p.candidates.push_back(p.history.front());
      p.totalWeight += p.history.front().weight;
      p.history.pop_front();
      p.movedBackFromHistory = true;
    }
  }
  p.passesLeftBefore = p.passesLeft;
  p.picksLeftBefore = p.picksLeft;
  p.picksLeftInPassBefore = p.picksLeftInPass;
  CountDown(p.picksLeft);
  CountDown(p.picksLeftInPass);
  if (p.picksLeftInPass == 0) {
    CountDown(p.passesLeft);
    if (p.passesLeft != 0) p.picksLeftInPass = elementCount_;
  }
  p.usedIndex = p.preChosen;
  p.preChosenBefore = p.preChosen;
  PreChoose();
  return result;
}

int32_t NativeRandomGroup::Peek(bool acrossLoop) const {
  const NativeGroupPosition& p = position_;
  if (p.picksLeft == 0 || p.preChosen < 0) return -1;
  if (!acrossLoop && p.passesLeft == 0) return -1;
  return p.candidates[static_cast<size_t>(p.preChosen)].element;
}

void NativeRandomGroup::Reset(bool passesOnly) {
  NativeGroupPosition& p = position_;
  p.undoable = false;
  for (const NativeGroupPosition::Candidate& entry : p.history) {
    p.candidates.push_back(entry);
    p.totalWeight += entry.weight;
  }
  p.history.clear();
  p.passesLeftBefore = p.passesLeft;
  p.passesLeft = passes_;
  p.picksLeftInPassBefore = p.picksLeftInPass;
  p.picksLeftInPass = elementCount_;
  p.usedIndex = p.preChosen;
  p.preChosenBefore = p.preChosen;
  PreChoose();
  if (!passesOnly) {
    p.picksLeftBefore = p.picksLeft;
    p.picksLeft = picks_;
  }
}

void NativeRandomGroup::Undo() {
  NativeGroupPosition& p = position_;
  if (!p.undoable) return;
  p.undoable = false;
  p.passesLeft = p.passesLeftBefore;
  p.picksLeft = p.picksLeftBefore;
  p.picksLeftInPass = p.picksLeftInPassBefore;
  p.preChosen = p.preChosenBefore;
  if (avoidRepeats_ <= 0 || p.history.empty() || p.preChosen < 0) return;
  if (p.movedBackFromHistory && !p.candidates.empty()) {
    // The oldest entry had left the history at the end of the candidates.
    p.history.push_front(p.candidates.back());
    p.totalWeight -= p.candidates.back().weight;
    p.candidates.pop_back();
    p.movedBackFromHistory = false;
  }
  // The pick goes back to its place; the candidate that had filled it goes back to the end.
  const NativeGroupPosition::Candidate picked = p.history.back();
  p.history.pop_back();
  const size_t index = static_cast<size_t>(p.preChosen);
  if (index < p.candidates.size()) {
    p.candidates.push_back(p.candidates[index]);
    p.candidates[index] = picked;
  } else {
    p.candidates.push_back(picked);
  }
  p.totalWeight += picked.weight;
}

// Playlists.

NativePlaylist::NativePlaylist(const NativePlaylistInfo& info)
    : value_(info.value),
      loopCount_(info.loopCount),
      loopsRemaining_(info.loopCount),
      previousLoopsRemaining_(info.loopCount) {
  for (const NativeGroupInfo& group : info.groups) {
    if (group.random) {
      auto random = std::make_unique<NativeRandomGroup>(group.passes, group.picks, group.avoidRepeats);
      for (int32_t e : group.elements) random->AddElement(e, info.elements[static_cast<size_t>(e)].weight);
      groups_.push_back(std::move(random));
    } else {
      auto sequential = std::make_unique<NativeSequentialGroup>(group.passes, group.picks);
      for (int32_t e : group.elements) sequential->AddElement(e);
      groups_.push_back(std::move(sequential));
    }
  }
  for (const NativeElement& element : info.elements) {
    elements_.push_back({element.segment, 0, element.startAtFirstSample, element.playTail, element.loopCount});
  }
}

NativePlaylist::NativePlaylist(const NativePlaylist& other)
    : valid_(other.valid_),
      value_(other.value_),
      loopCount_(other.loopCount_),
      currentGroup_(other.currentGroup_),
      currentElement_(other.currentElement_),
      loopsRemaining_(other.loopsRemaining_),
      previousGroup_(other.previousGroup_),
      previousElement_(other.previousElement_),
      previousLoopsRemaining_(other.previousLoopsRemaining_),
      elements_(other.elements_) {
  for (const std::unique_ptr<NativeGroup>& group : other.groups_) groups_.push_back(group->Clone());
}

NativePlaylistElement* NativePlaylist::GetElement(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= elements_.size()) return nullptr;
  return &elements_[static_cast<size_t>(index)];
}

const NativePlaylistElement* NativePlaylist::GetNextElement() {
  if (loopsRemaining_ == 0 || groups_.empty()) return nullptr;
  const int32_t count = static_cast<int32_t>(groups_.size());
  int32_t attempts = 0;
  for (;;) {
    int32_t answer = groups_[static_cast<size_t>(currentGroup_)]->GetNext();
    ++attempts;
    if (answer < 0 && attempts == count) {
      // One round over every group found nothing: a playlist loop is done.
      previousLoopsRemaining_ = loopsRemaining_;
      if (loopsRemaining_ > 0) --loopsRemaining_;
      for (const std::unique_ptr<NativeGroup>& group : groups_) group->Reset(true);
      previousGroup_ = currentGroup_;
      currentGroup_ = 0;
      if (loopsRemaining_ == 0) return nullptr;
      answer = groups_[0]->GetNext();
      attempts += 2;
    }
    previousGroup_ = currentGroup_;
    currentGroup_ = (currentGroup_ + 1) % count;
    if (answer < 0) {
      if (attempts < 2 * count) continue;
      return nullptr;
    }
    previousElement_ = currentElement_;
    currentElement_ = answer;
    return GetElement(answer);
  }
}

const NativePlaylistElement* NativePlaylist::PeekNextElement() const {
  if (loopsRemaining_ == 0 || groups_.empty()) return nullptr;
  const size_t count = groups_.size();
  for (size_t i = 0; i < count; ++i) {
    const int32_t answer = groups_[(static_cast<size_t>(currentGroup_) + i) % count]->Peek(false);
    if (answer >= 0) return answer < static_cast<int32_t>(elements_.size()) ? &elements_[static_cast<size_t>(answer)] : nullptr;
  }
  // Across the end of this loop, when another one follows.
  if (loopsRemaining_ == 1) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    const int32_t answer = groups_[i]->Peek(true);
    if (answer >= 0) return answer < static_cast<int32_t>(elements_.size()) ? &elements_[static_cast<size_t>(answer)] : nullptr;
  }
  return nullptr;
}

void NativePlaylist::Undo() {
  if (!groups_.empty()) groups_[static_cast<size_t>(previousGroup_)]->Undo();
  currentGroup_ = previousGroup_;
  currentElement_ = previousElement_;
  loopsRemaining_ = previousLoopsRemaining_;
}

void NativePlaylist::Restart() {
  previousGroup_ = currentGroup_;
  previousElement_ = currentElement_;
  currentGroup_ = 0;
  currentElement_ = 0;
  loopsRemaining_ = loopCount_;
  previousLoopsRemaining_ = loopCount_;
  for (const std::unique_ptr<NativeGroup>& group : groups_) group->Reset(false);
}

bool NativePlaylist::SameShape(const NativePlaylist& other) const {
  if (groups_.size() != other.groups_.size()) return false;
  for (size_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i]->GetKind() != other.groups_[i]->GetKind()) return false;
  }
  return true;
}

bool NativePlaylist::TransferPositionFrom(const NativePlaylist& source) {
  if (!SameShape(source)) return false;
  currentGroup_ = source.currentGroup_;
  previousGroup_ = source.previousGroup_;
  currentElement_ = source.currentElement_;
  previousElement_ = source.previousElement_;
  loopsRemaining_ = source.loopsRemaining_;
  previousLoopsRemaining_ = source.previousLoopsRemaining_;
  NativeGroupPosition position;
  for (size_t i = 0; i < groups_.size(); ++i) {
    source.groups_[i]->GetState(&position);
    groups_[i]->SetState(position);
  }
  return true;
}

bool NativePlaylist::CopyFrom(const NativePlaylist& source) {
  if (!TransferPositionFrom(source)) return false;
  for (size_t i = 0; i < groups_.size(); ++i) groups_[i]->CopyFrom(*source.groups_[i]);
  return true;
}

// The manager.

NativePlaylistsManager::NativePlaylistsManager(const NativeTables& tables) {
  for (const NativePlaylistInfo& info : tables.playlists) playlists_.push_back(std::make_unique<NativePlaylist>(info));
}

NativePlaylistsManager::NativePlaylistsManager(const NativePlaylistsManager& other)
    : valid_(other.valid_), value_(other.value_) {
  for (const std::unique_ptr<NativePlaylist>& playlist : other.playlists_) {
    playlists_.push_back(std::make_unique<NativePlaylist>(*playlist));
  }
}

bool NativePlaylistsManager::CopyFrom(const NativePlaylistsManager& source) {
  if (source.playlists_.size() != playlists_.size()) return false;
  for (size_t i = 0; i < playlists_.size(); ++i) {
    if (!playlists_[i]->CopyFrom(*source.playlists_[i])) return false;
  }
  return true;
}

NativePlaylist* NativePlaylistsManager::GetPlaylist(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= playlists_.size()) return nullptr;
  return playlists_[static_cast<size_t>(index)].get();
}

}  // namespace wux
