#pragma once

// The base of every display character with children (movie clips, the stage, loaders, 3D models):
// one display list per container, the script operations on it (add, remove, reorder, look up),
// whether a hit on a child reports the child or the container, and the depth sorting of children
// placed in 3D.

#include <cstdint>

#include "libs/flinta/character.h"
#include "libs/flinta/display_list.h"

namespace flinta {

class ASDisplayObjectContainer : public Character {
 public:
  ASDisplayObjectContainer(Player* player, Character* parent, int id, int kind);
  ~ASDisplayObjectContainer() override;

  bool is(int classId) const override;

  DisplayList& displayList() { return displayList_; }
  const DisplayList& displayList() const { return displayList_; }
  int numChildren() const { return displayList_.size(); }

  // Script operations on the children. Each returns false when it changed nothing; a refused add
  // (the container itself or one of its ancestors) is logged and leaves the tree as it was.
  // Adds on top, at the next free depth, keeping the child's transforms; a child already here
  // moves on top.
  bool addChild(Character* child);
  // The index is clamped to the list.
  bool addChildAt(Character* child, int index);
  bool removeChild(Character* child);
  bool removeChildAt(int index);
  // Null outside the list.
  Character* getChildAt(int index) const;
  int getChildIndex(const Character* child) const { return child ? displayList_.getIndexOf(child) : -1; }
  // The index is clamped to the list.
  bool setChildIndex(Character* child, int index);
  bool swapChildren(Character* a, Character* b);
  bool swapChildrenAt(int a, int b);

  // Marks the bounds of the container and of every ancestor as changed.
  void invalidateBounds();

  bool mouseChildren() const { return mouseChildren_; }
  void setMouseChildren(bool on) { mouseChildren_ = on; }

  // Reorders the children by decreasing distance key (farthest drawn first): the mean z of the
  // corners of each child's bounds, at its z, through the matrix. Keys that are not numbers count as the
  // farthest; equal keys keep their order.
  void sortChildrenByDistance(const Matrix4& matrix);

  // The plain container (loaders, 3D models): advances its children and draws them in order;
  // clips advance and draw their own way.
  void advance(float seconds) override;
  void display() override;
  // The character under a point of the parent's space, for every container: the container itself
  // when it takes input and a child was hit (under ActionScript 3 a child that takes input comes
  // first, and any hit reports the container while mouseChildren is off), else the top-most child
  // that takes input (a "hitzone" child stops the search), else the hit looked at last. Masks
  // hide the children they clip unless they are hit.
  Character* hitTestEntity(float x, float y) override;

  // Character operations passed on to the children.
  void updateWorldMatrix() override;
  void updateWorldCxForm() override;
  void setOnStage(bool onStage) override;
  void markReferences() override;
  void getBounds(Rect* out) override;
  void expandBounds3D(const Matrix4& matrix, BoundingBox* box) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  bool setStandardMember(int memberId, const ASValue& value) override;

 protected:
  // needs-advance on this container and every ancestor.
  void requestAdvance();

  DisplayList displayList_;

 private:
  bool mouseChildren_ = true;
};

// The point test of a display object at a stage point: without the shape flag whether the point
// lies within its bounds on the stage, with it whether the character's own hit test takes it.
bool displayPointTest(Character* character, float x, float y, bool shapeFlag);

}  // namespace flinta
