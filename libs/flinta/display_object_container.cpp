/*
 * Edits, sorts, advances, draws, hit-tests and measures the children that a container keeps in its
 * displayList_. Changes to the children go through the list, which keeps them in depth order, and
 * then mark bounds and drawing stale with invalidateBounds. Passes from above (advance, display,
 * world values, stage state, collector marks) handle the container itself first and then go down
 * to the list. The four 3D members live in OwnData, and each write rebuilds the whole 3D matrix
 * from them.
 */
#include "libs/flinta/display_object_container.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

namespace {

// kMemberZ to kMemberRotationY must stay consecutive and in this order, because the member getter
// and setter use the id minus kMemberZ as an array index.
enum ContainerMember : int {
  kMemberNumChildren = 61,
  kMemberMouseChildren = 63,
  kMemberZ = 106,
  kMemberScaleZ = 107,
  kMemberRotationX = 108,
  kMemberRotationY = 109,
};

constexpr double kDegreesToRadians = M_PI / 180.0;

// The 3D placement of the display classes: the 2D matrix, z scaled and moved, then turned about
// y and about x.
Matrix4 placement3D(const Matrix& matrix, const OwnData& own) {
  Matrix4 result = Matrix4::fromMatrix(matrix);
  result.m[2][2] = own.scaleZ;
  result.m[2][3] = own.z;
  if (own.yRotation != 0) {
    // Angles are kept in degrees. For 90 the cosine is about 0 and the sine 1, so m[0][2] becomes
    // 1 and m[2][0] becomes -1. Only the four cells of the turning plane are written; the others
    // rely on a new Matrix4 being the identity.
    const float a = static_cast<float>(own.yRotation * kDegreesToRadians);
    Matrix4 turn;
    turn.m[0][0] = std::cos(a);
    turn.m[0][2] = std::sin(a);
    turn.m[2][0] = -std::sin(a);
    turn.m[2][2] = std::cos(a);
    result.multiply(turn);
  }
  if (own.xRotation != 0) {
    const float a = static_cast<float>(own.xRotation * kDegreesToRadians);
    Matrix4 turn;
    turn.m[1][1] = std::cos(a);
    turn.m[1][2] = -std::sin(a);
    turn.m[2][1] = std::sin(a);
    turn.m[2][2] = std::cos(a);
    result.multiply(turn);
  }
  return result;
}

}  // namespace

ASDisplayObjectContainer::ASDisplayObjectContainer(Player* player, Character* parent, int id, int kind)
    : Character(player, parent, id, kind), displayList_(this) {}

ASDisplayObjectContainer::~ASDisplayObjectContainer() { displayList_.clear(); }

bool ASDisplayObjectContainer::is(int classId) const {
  return classId == kClassDisplayObjectContainer || classId == kClassDisplayObject || Character::is(classId);
}

// Flags the whole chain up to the root, since a list advances only the characters that ask; one
// ancestor left unflagged would cut this container off from the walk.
void ASDisplayObjectContainer::requestAdvance() {
  for (Character* c = this; c; c = c->getParent()) c->setNeedsAdvance(true);
}

void ASDisplayObjectContainer::invalidateBounds() {
  setBoundsChanged(true);
  setNeedsRedraw(true);
  invalidateParents();
}

bool ASDisplayObjectContainer::addChild(Character* child) {
  if (!child) return false;
  // A child already here is only raised to the last index; its parent, matrix, colours and effect
  // stay as they are.
  if (displayList_.getIndexOf(child) >= 0) {
    const int last = displayList_.size() - 1;
    displayList_.moveToIndex(displayList_.getIndexOf(child), last);
    invalidateBounds();
    return true;
  }
  // Checked before the child leaves its parent, so that a refused add loses nothing.
  if (!displayList_.accepts(child)) return false;
  const int depth = displayList_.getNextHighestDepth();
  if (depth < 0) {
    logError("addChild: no depth left for '%s'\n", child->getTarget().c_str());
    return false;
  }
  // The previous parent's list may hold the last strong reference, so this one keeps the child
  // alive between removal and add.
  smart_ptr<Character> keep(child);
  // Copies are taken before the move because add, given null pointers, starts the child from the
  // identities. The values can't be passed to add, which would keep pointers to these locals; the
  // setters put them back afterwards.
  const Matrix matrix = child->getMatrix();
  const CxForm cxform = child->getCxForm();
  const Effect effect = child->getEffect();
  if (Character* previous = child->getParent()) {
    previous->removeDisplayObject(child);
    if (previous->is(kClassDisplayObjectContainer)) static_cast<ASDisplayObjectContainer*>(previous)->invalidateBounds();
  }
  child->setParent(this);
  if (!displayList_.add(child, depth, false, nullptr, nullptr, nullptr, child->getRatio(), child->getClipDepth())) {
    child->setParent(nullptr);
    return false;
  }
  child->setMatrix(matrix);
  child->setCxForm(cxform);
  child->setEffect(effect);
  child->setNeedsAdvance(true);
  requestAdvance();
  invalidateBounds();
  return true;
}

// The index counts in the list as it is after the add. With three children and a new one, index 10
// is clamped to 3 and index -5 to 0.
bool ASDisplayObjectContainer::addChildAt(Character* child, int index) {
  if (!addChild(child)) return false;
  const int count = displayList_.size();
  displayList_.moveToIndex(displayList_.getIndexOf(child), std::clamp(index, 0, count - 1));
  return true;
}

bool ASDisplayObjectContainer::removeChild(Character* child) {
  const int index = getChildIndex(child);
  if (index < 0) return false;
  return removeChildAt(index);
}

bool ASDisplayObjectContainer::removeChildAt(int index) {
  if (index < 0 || index >= displayList_.size()) return false;
  // This releases the list's strong reference, so a caller that goes on using the child must hold
  // its own.
  displayList_.removeAt(index);
  invalidateBounds();
  return true;
}

Character* ASDisplayObjectContainer::getChildAt(int index) const {
  return index >= 0 && index < displayList_.size() ? displayList_.at(index) : nullptr;
}

bool ASDisplayObjectContainer::setChildIndex(Character* child, int index) {
  const int from = getChildIndex(child);
  if (from < 0) return false;
  displayList_.moveToIndex(from, std::clamp(index, 0, displayList_.size() - 1));
  invalidateBounds();
  return true;
}

bool ASDisplayObjectContainer::swapChildren(Character* a, Character* b) {
  const int ia = getChildIndex(a);
  const int ib = getChildIndex(b);
  if (ia < 0 || ib < 0) return false;
  return swapChildrenAt(ia, ib);
}

bool ASDisplayObjectContainer::swapChildrenAt(int a, int b) {
  const int count = displayList_.size();
  if (a < 0 || b < 0 || a >= count || b >= count) return false;
  if (a != b) {
    Character* first = displayList_.at(a);
    Character* second = displayList_.at(b);
    // Depths are exchanged along with the places, or the list would no longer be sorted. With
    // depths 16384 and 16390, the first child takes 16390 and moves to the second one's index.
    const uint16_t depth = first->getDepth();
    first->setDepth(second->getDepth());
    second->setDepth(depth);
    displayList_.swap(first, second);
  }
  invalidateBounds();
  return true;
}

void ASDisplayObjectContainer::sortChildrenByDistance(const Matrix4& matrix) {
  const int count = displayList_.size();
  if (count < 2) return;
  struct Keyed {
    float key;
    int index;
  };
  array<Keyed> keyed;
  keyed.reserve(count);
  for (int i = 0; i < count; ++i) {
    Character* child = displayList_.at(i);
    // The lowest key, so children without 3D end up last in the list and are drawn over the 3D
    // ones.
    float key = -BoundingBox::kLarge;
    if (child->has3D()) {
      Rect r;
      child->getBounds(&r);
      // The bounds in the container's plane, lifted to the child's own z.
      const float z = child->ownData()->z;
      const vector3df low = transformPoint(matrix, {r.x_min, r.y_min, z});
      const vector3df high = transformPoint(matrix, {r.x_max, r.y_max, z});
      key = 0.5f * (low.z + high.z);
      // NaN compares false with everything, which would break the ordering stable_sort requires;
      // infinity puts such a child first.
      if (std::isnan(key)) key = std::numeric_limits<float>::infinity();
    }
    keyed.push_back(Keyed{key, i});
  }
  // Farthest first; children outside 3D keep their place among equals.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
  array<int> order;
  order.reserve(count);
  // The order lists old indexes by new place: keys 5, -kLarge and 9 give 2, 0, 1.
  for (const Keyed& k : keyed) order.push_back(k.index);
  displayList_.arrange(order);
}

void ASDisplayObjectContainer::advance(float seconds) {
  Character::advance(seconds);
  // Asked again next update while a child still asks.
  setNeedsAdvance(displayList_.advanceAll(seconds));
}

void ASDisplayObjectContainer::display() {
  if (!isVisible()) return;
  updateMatrices();
  displayList_.display(false, false);
  runDisplayCallback();
}

// Collects the hit children from lowest to highest depth, then searches them from the top down.
// The result may be a child, something deeper that a child reported, this container, or null.
Character* ASDisplayObjectContainer::hitTestEntity(float x, float y) {
  if (!isVisible()) return nullptr;
  Point local;
  if (!hitTestLocalPoint(x, y, &local)) return nullptr;
  stack_array<Character*, 32> hits;
  int maskedUpTo = -1;
  for (int i = 0; i < displayList_.size(); ++i) {
    Character* child = displayList_.at(i);
    if (child == nullptr || !child->isVisible()) continue;
    if (child->getClipDepth() != 0) {
      // A mask that is not hit hides what it clips.
      maskedUpTo = child->hitTest(local.x, local.y) ? -1 : child->getClipDepth();
      continue;
    }
    if (child->getDepth() <= maskedUpTo) continue;
    if (Character* hit = child->getTopmostMouseEntity(local.x, local.y)) hits.push_back(hit);
  }
  Character* interactive = nullptr;
  Character* lastLooked = nullptr;
  for (int i = hits.size() - 1; i >= 0; --i) {
    lastLooked = hits[i];
    // A hit named "hitzone" ends the search, so buttons below it are not found and it becomes
    // lastLooked. If nothing ends the search, lastLooked is the lowest hit.
    if (hits[i]->getName() == String("hitzone")) break;
    if (hits[i]->isButtonLike()) {
      interactive = hits[i];
      break;
    }
  }
  // Under ActionScript 3 the children take the input first, unless the container keeps it.
  Player* player = getPlayer();
  if (player != nullptr && player->isAS3()) {
    if (!hits.empty() && !mouseChildren_) return this;
    if (interactive != nullptr) return interactive;
  }
  // A button-like container takes the input itself once any child is hit; under ActionScript 3
  // this is reached only when no button-like child was found. With no hits both pointers are null,
  // and so is the result.
  if (hits.empty() || !isButtonLike()) return interactive != nullptr ? interactive : lastLooked;
  return this;
}

void ASDisplayObjectContainer::updateWorldMatrix() {
  Character::updateWorldMatrix();
  displayList_.updateWorldMatrices();
}

void ASDisplayObjectContainer::updateWorldCxForm() {
  Character::updateWorldCxForm();
  displayList_.updateWorldCxForms();
}

void ASDisplayObjectContainer::setOnStage(bool on) {
  Character::setOnStage(on);
  displayList_.setOnStage(on);
}

void ASDisplayObjectContainer::markReferences() {
  Character::markReferences();
  displayList_.markReachable();
}

void ASDisplayObjectContainer::getBounds(Rect* out) {
  // Starts inside out, so the first child with an area replaces all four limits. Children spanning
  // x 0..10 and 20..30 give 0..30.
  Rect all{BoundingBox::kLarge, -BoundingBox::kLarge, BoundingBox::kLarge, -BoundingBox::kLarge};
  for (int i = 0; i < displayList_.size(); ++i) {
    Rect r{BoundingBox::kLarge, -BoundingBox::kLarge, BoundingBox::kLarge, -BoundingBox::kLarge};
    displayList_.at(i)->getBounds(&r);
    // Skips children without width or height; written with negations so that NaN limits are
    // skipped too. If no child counts, the inside-out rectangle is returned untransformed, and
    // callers can recognise it by x_max < x_min.
    if (!(r.x_max > r.x_min) || !(r.y_max > r.y_min)) continue;
    all.x_min = std::min(all.x_min, r.x_min);
    all.x_max = std::max(all.x_max, r.x_max);
    all.y_min = std::min(all.y_min, r.y_min);
    all.y_max = std::max(all.y_max, r.y_max);
  }
  *out = all.x_max < all.x_min ? all : all.transformedBounds(getMatrix());
}

// The box grows only through the visible children; nested containers repeat this with the
// accumulated matrix.
void ASDisplayObjectContainer::expandBounds3D(const Matrix4& parentMatrix, BoundingBox* box) {
  Matrix4 matrix = parentMatrix;
  matrix.multiply(get3DMatrix());
  for (int i = 0; i < displayList_.size(); ++i) {
    Character* child = displayList_.at(i);
    if (child->isVisible()) child->expandBounds3D(matrix, box);
  }
}

bool ASDisplayObjectContainer::getStandardMember(int memberId, ASValue* out) {
  switch (memberId) {
    case kMemberNumChildren:
      out->setNumber(numChildren());
      return true;
    case kMemberMouseChildren:
      out->setBool(mouseChildren_);
      return true;
    case kMemberZ:
    case kMemberScaleZ:
    case kMemberRotationX:
    case kMemberRotationY: {
      switchTo3D();
      const OwnData* own = ownData();
      // Same order as the member ids: kMemberRotationX is 108, 108 - 106 = 2, which picks
      // xRotation.
      const float values[] = {own->z, own->scaleZ, own->xRotation, own->yRotation};
      out->setNumber(values[memberId - kMemberZ]);
      return true;
    }
    default:
      return Character::getStandardMember(memberId, out);
  }
}

bool ASDisplayObjectContainer::setStandardMember(int memberId, const ASValue& value) {
  switch (memberId) {
    case kMemberMouseChildren:
      mouseChildren_ = value.toBool();
      return true;
    case kMemberZ:
    case kMemberScaleZ:
    case kMemberRotationX:
    case kMemberRotationY: {
      switchTo3D();
      OwnData* own = ownData();
      float* fields[] = {&own->z, &own->scaleZ, &own->xRotation, &own->yRotation};
      const double number = value.toNumber();
      *fields[memberId - kMemberZ] = static_cast<float>(number);
      // Built from all four values and the current 2D matrix, so setting one member keeps the
      // other three.
      set3DMatrix(placement3D(getMatrix(), *own));
      invalidateBounds();
      return true;
    }
    default:
      return Character::setStandardMember(memberId, value);
  }
}

// x and y are in world coordinates, and character must not be null. The bounds test counts the
// edges as inside and ignores visibility, while the shape test fails for an invisible character.
bool displayPointTest(Character* character, float x, float y, bool shapeFlag) {
  Character* parent = character->getParent();
  if (!shapeFlag) {
    Rect r;
    character->getBounds(&r);
    if (r.x_max < r.x_min || r.y_max < r.y_min) return false;
    // getBounds answers in the parent's space, so the parent's world matrix, not the character's
    // own, takes the rectangle to the world. Without a parent it is compared as it is.
    if (parent) r = r.transformedBounds(parent->getWorldMatrix());
    return x >= r.x_min && x <= r.x_max && y >= r.y_min && y <= r.y_max;
  }
  if (!character->isVisible()) return false;
  Point local{x, y};
  if (parent) {
    Matrix inverse;
    inverse.setInverse(parent->getWorldMatrix());
    local = inverse.transform(local);
  }
  return character->hitTest(local.x, local.y);
}

}  // namespace flinta
