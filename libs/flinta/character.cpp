/*
 * Gives every object of the display tree its placement, world values, bounds, pointer mapping,
 * mask, bitmap cache and script members. Matrix, colour transform, effect and name are pointers,
 * aimed either at shared constants or at this character's OwnData, which is made at the first
 * private value. Setters mark the world values stale and tell the ancestors to redraw; the world
 * getters then refresh from the outermost stale ancestor down. Script reads and writes of
 * placement go through one pair of templates, whose writes end in those same setters. Containers
 * and other kinds override the slots that here ask the parent or do nothing.
 */
#include "libs/flinta/character.h"

#include <algorithm>
#include <cmath>

#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_loader.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

namespace {

// The largest finite float. As inverted start values it makes an empty rectangle, which the first
// min or max replaces; code throughout recognises emptiness by x_max < x_min.
constexpr float kLarge = 3.4028235e38f;
constexpr float kRadiansToDegrees = 57.29578f;

Root* currentRoot() {
  RenderHandler* handler = getRenderHandler();
  return handler ? handler->currentRoot() : nullptr;
}

Rect emptyRect() { return Rect{kLarge, -kLarge, kLarge, -kLarge}; }

// Tests the range as well as finiteness: 1e39 is finite as a double but does not fit a float.
bool finiteFloat(double v) { return std::isfinite(v) && std::fabs(v) <= kLarge; }


}  // namespace

void BoundingBox::expandTo(const vector3df& p) {
  min.x = std::min(min.x, p.x);
  min.y = std::min(min.y, p.y);
  min.z = std::min(min.z, p.z);
  max.x = std::max(max.x, p.x);
  max.y = std::max(max.y, p.y);
  max.z = std::max(max.z, p.z);
}

// Solves normal · point + distance = 0 along p + v·t. With normal (0, 0, 1), distance -5, p at the
// origin and v (0, 0, 1), t is 5 and the hit (0, 0, 5). A negative t counts too, since this is a
// line and not a ray; a parallel line returns false and leaves out unchanged.
bool plane3d::getIntersectionWithLine(const vector3df& p, const vector3df& v, vector3df& out) const {
  const float nv = normal.x * v.x + normal.y * v.y + normal.z * v.z;
  if (nv == 0) return false;
  const float t = -(distance + normal.x * p.x + normal.y * p.y + normal.z * p.z) / nv;
  if (!std::isfinite(t)) return false;
  out = {p.x + v.x * t, p.y + v.y * t, p.z + v.z * t};
  return true;
}

// The identities are shared by address: new characters point at them, and updateWorldCxForm
// compares the pointer to skip a multiplication.
const Matrix& Character::identityMatrix() {
  static const Matrix identity;
  return identity;
}
const CxForm& Character::identityCxForm() {
  static const CxForm identity;
  return identity;
}
const Effect& Character::emptyEffect() {
  // Allocated and not deleted, so characters destroyed during process exit can still point at it.
  static const Effect* empty = new Effect();
  return *empty;
}
const String& Character::emptyName() {
  static const String* empty = [] {
    auto* s = new String();
    // Marked permanent so that setName stores its address instead of making a private copy.
    s->setPermanent(true);
    return s;
  }();
  return *empty;
}

Character::Character(Player* player, Character* parent, int id, int kind)
    : ASEventDispatcher(player),
      id_(id),
      name_(&emptyName()),
      effect_(&emptyEffect()),
      kind_(static_cast<uint8_t>(kind)),
      cxform_(&identityCxForm()),
      matrix_(&identityMatrix()),
      parent_(parent) {}

Character::~Character() { delete ownData_; }

bool Character::is(int classId) const { return classId == kClassCharacter || ASEventDispatcher::is(classId); }

// The setters point matrix_, cxform_, effect_ and name_ into this block, so it must stay at one
// address until the destructor deletes it.
OwnData* Character::ensureOwnData() {
  if (!ownData_) ownData_ = new OwnData();
  return ownData_;
}

bool Character::ownsMatrix() const { return ownData_ && matrix_ == &ownData_->matrix; }
bool Character::ownsCxForm() const { return ownData_ && cxform_ == &ownData_->cxform; }
bool Character::ownsEffect() const { return ownData_ && effect_ == &ownData_->effect; }

// The character itself is left out: its cached image is drawn without its own matrix and colour
// transform, so a new placement does not make that image stale. The caches of its ancestors do
// show the change.
void Character::invalidateParents() {
  for (Character* c = getParent(); c; c = c->getParent()) {
    c->needsRedraw_ = true;
    c->boundsChanged_ = true;
  }
}

// Copies the value, so the caller's matrix may be temporary. The pointer is set again each time
// because a constant matrix may have replaced the private one.
void Character::setMatrix(const Matrix& matrix) {
  OwnData* own = ensureOwnData();
  own->matrix = matrix;
  matrix_ = &own->matrix;
  worldMatrixDirty_ = true;
  boundsChanged_ = true;
  invalidateParents();
}

// Keeps the address, so the matrix must outlive its use here. An unchanged address returns early,
// which means that editing the matrix in place goes unnoticed; null is ignored.
void Character::setConstMatrix(const Matrix* matrix) {
  if (!matrix || matrix == matrix_) return;
  matrix_ = matrix;
  worldMatrixDirty_ = true;
  boundsChanged_ = true;
  invalidateParents();
}

void Character::setCxForm(const CxForm& cxform) {
  OwnData* own = ensureOwnData();
  own->cxform = cxform;
  cxform_ = &own->cxform;
  worldCxFormDirty_ = true;
  invalidateParents();
}

// The same contract as setConstMatrix: the pointer is kept, compared by address, and null changes
// nothing.
void Character::setConstCxForm(const CxForm* cxform) {
  if (!cxform || cxform == cxform_) return;
  cxform_ = cxform;
  worldCxFormDirty_ = true;
  invalidateParents();
}

void Character::setEffect(const Effect& effect) {
  OwnData* own = ensureOwnData();
  // The caller may pass the private effect after editing it in place; the test avoids assigning it
  // to itself, while the redraw below still happens.
  if (&own->effect != &effect) own->effect = effect;
  effect_ = &own->effect;
  invalidateParents();
}

void Character::setConstEffect(const Effect* effect) {
  if (!effect || effect == effect_) return;
  effect_ = effect;
  invalidateParents();
}

void Character::setVisible(bool visible) {
  if (visible != visible_) invalidateParents();
  visible_ = visible;
}

namespace {
// Counts every setName call on any character, even one that repeats the old name. Code that
// remembers the value can tell that no rename happened since.
uint32_t renameCount = 0;
}  // namespace

uint32_t Character::nameGeneration() { return renameCount; }

void Character::setName(const String& name) {
  ++renameCount;
  // A permanent string is kept by address and needs no OwnData; any other is copied, since the
  // caller's string may go away.
  if (name.isPermanent()) {
    name_ = &name;
    return;
  }
  OwnData* own = ensureOwnData();
  own->name = name;
  name_ = &own->name;
}

// World values.

const Matrix& Character::getWorldMatrix() {
  // The walk goes to the top without stopping at the first stale character, because a stale
  // ancestor further out makes everything below it stale.
  Character* outermost = nullptr;
  for (Character* c = this; c; c = c->getParent()) {
    if (c->worldMatrixDirty_) outermost = c;
  }
  if (outermost) {
    outermost->updateWorldMatrix();
    // Characters between that are not containers did not pass the refresh on.
    if (worldMatrixDirty_) {
      stack_array<Character*, 32> chain;
      // The list runs from this character outwards and is then worked through backwards, because
      // each refresh reads its parent's stored world matrix. The outermost one is left out, being
      // refreshed already.
      for (Character* c = this; c && c != outermost; c = c->getParent()) chain.push_back(c);
      for (int i = chain.size() - 1; i >= 0; --i) {
        if (chain[i]->worldMatrixDirty_) chain[i]->updateWorldMatrix();
      }
    }
  }
  return worldMatrix_;
}

// Works like getWorldMatrix, with a stale flag of its own, so a move does not recompute colours.
const CxForm& Character::getWorldCxForm() {
  Character* outermost = nullptr;
  for (Character* c = this; c; c = c->getParent()) {
    if (c->worldCxFormDirty_) outermost = c;
  }
  if (outermost) {
    outermost->updateWorldCxForm();
    if (worldCxFormDirty_) {
      stack_array<Character*, 32> chain;
      for (Character* c = this; c && c != outermost; c = c->getParent()) chain.push_back(c);
      for (int i = chain.size() - 1; i >= 0; --i) {
        if (chain[i]->worldCxFormDirty_) chain[i]->updateWorldCxForm();
      }
    }
  }
  return worldCxForm_;
}

// Reads the parent's stored matrix without refreshing it, so the parent must be current. The
// parent comes first: under a parent scaled by 2 at x 100, a character at x 10 lands at 120.
void Character::updateWorldMatrix() {
  Character* parent = getParent();
  Matrix world = parent ? parent->worldMatrix_ : Matrix::identity();
  world.concatenate(*matrix_);
  worldMatrix_ = world;
  worldMatrixDirty_ = false;
}

void Character::updateWorldCxForm() {
  Character* parent = getParent();
  CxForm world = parent ? parent->worldCxForm_ : CxForm::identity();
  if (cxform_ != &identityCxForm()) world.concatenate(*cxform_);
  worldCxForm_ = world;
  worldCxFormDirty_ = false;
}

// Unlike updateWorldMatrix this asks the parent through its getter, so it can be called in any
// order. It refreshes this character alone and passes nothing on to children.
void Character::updateMatrices() {
  Character* parent = getParent();
  if (worldMatrixDirty_) {
    Matrix world = parent ? parent->getWorldMatrix() : Matrix::identity();
    world.concatenate(*matrix_);
    worldMatrix_ = world;
    worldMatrixDirty_ = false;
  }
  if (worldCxFormDirty_) {
    CxForm world = parent ? parent->getWorldCxForm() : CxForm::identity();
    world.concatenate(*cxform_);
    worldCxForm_ = world;
    worldCxFormDirty_ = false;
  }
}

// Paths, bounds and pointer mapping.

String Character::getTarget() {
  Character* parent = getParent();
  // The outermost character is "/" whatever its name. Below it names are joined, as in "/menu/ok",
  // with "noname" for an empty one; the length test keeps a second slash from following the
  // root's.
  if (!parent) return String("/");
  String path = parent->getTarget();
  if (!(path.length() == 1 && path.c_str()[0] == '/')) path += "/";
  path += name_->length() == 0 ? "noname" : name_->c_str();
  return path;
}

// The result is in the parent's space, since the character's own matrix is applied. Empty bounds
// go out as they are, because transforming the inverted extremes would give meaningless numbers.
void Character::getBounds(Rect* out) {
  CharacterDef* definition = getDefinition();
  if (!definition) {
    *out = emptyRect();
    return;
  }
  Rect local = emptyRect();
  definition->getBound(&local);
  if (local.x_max < local.x_min || local.y_max < local.y_min) {
    *out = local;
    return;
  }
  *out = local.transformedBounds(*matrix_);
}

namespace {

// The 3D box of a character projected to the screen with the current root's perspective;
// without a current root the box's x and y are taken as they are. A corner at or behind the
// camera plane gives empty bounds.
void projectBox(const BoundingBox& box, Rect* out) {
  // An empty box leaves the caller's rectangle as it was.
  if (box.isEmpty()) return;
  Root* root = currentRoot();
  Rect result = emptyRect();
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of the counter choose the corner: 5 takes the largest x, the smallest y and
    // the largest z.
    const vector3df p{(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                      (corner & 4) ? box.max.z : box.min.z};
    Point screen{p.x, p.y};
    if (root) {
      const Rect& frame = root->getFrameRect();
      if (!projectToScreen(p, frame.x_max - frame.x_min, frame.y_max - frame.y_min, root->getFocalLength(),
                           &screen)) {
        *out = emptyRect();
        return;
      }
    }
    result.x_min = std::min(result.x_min, screen.x);
    result.x_max = std::max(result.x_max, screen.x);
    result.y_min = std::min(result.y_min, screen.y);
    result.y_max = std::max(result.y_max, screen.y);
  }
  *out = result;
}

// Starts with the character itself, so a flat character inside a 3D parent also counts as 3D.
bool chainHas3D(const Character* c) {
  for (; c; c = c->getParent()) {
    if (c->has3D()) return true;
  }
  return false;
}

}  // namespace

// For a flat character this is getBounds, in the parent's space. A 3D one measures its box without
// its ancestors, then projects it.
void Character::getScreenBounds(Rect* out) {
  if (!has3D()) {
    getBounds(out);
    return;
  }
  BoundingBox box;
  expandBounds3D(Matrix4::identity(), &box);
  projectBox(box, out);
}

void Character::getWorldScreenBounds(Rect* out) {
  Character* parent = getParent();
  if (!chainHas3D(this)) {
    Rect local;
    getBounds(&local);
    // The parent's world matrix is the right one here: getBounds has applied this character's own,
    // and the full world matrix would apply it twice.
    if (parent && !(local.x_max < local.x_min)) local = local.transformedBounds(parent->getWorldMatrix());
    *out = local;
    return;
  }
  BoundingBox box;
  expandBounds3D(parent ? parent->getConcatenated3DMatrix() : Matrix4::identity(), &box);
  projectBox(box, out);
}

void Character::expandBounds3D(const Matrix4& matrix, BoundingBox* box) {
  // A character whose alpha factor and alpha offset are both 0 cannot be seen and adds nothing to
  // the box.
  if (cxform_->m[3][0] == 0 && cxform_->m[3][1] == 0) return;
  // The 2D bounds: the screen bounds of a 3D character would come back here.
  Rect r;
  getBounds(&r);
  if (r.x_max < r.x_min || r.y_max < r.y_min) return;
  const vector3df corners[4] = {{r.x_min, r.y_min, 0}, {r.x_min, r.y_max, 0}, {r.x_max, r.y_min, 0}, {r.x_max, r.y_max, 0}};
  for (const vector3df& corner : corners) box->expandTo(transformPoint(matrix, corner));
}

float Character::getWidth() {
  Rect r;
  getScreenBounds(&r);
  // Empty bounds have their maximum below their minimum, so the difference is negative and is
  // reported as 0.
  return r.x_max - r.x_min > 0 ? r.x_max - r.x_min : 0.0f;
}

float Character::getHeight() {
  Rect r;
  getScreenBounds(&r);
  return r.y_max - r.y_min > 0 ? r.y_max - r.y_min : 0.0f;
}

// Compares axis-aligned boxes in world space, not outlines. Touching edges count as a hit: 0 to
// 100 meets 100 to 200. A null argument or empty bounds on either side give false.
bool Character::hitTestObject(Character* other) {
  if (!other) return false;
  auto worldBounds = [](Character* c) {
    Rect r;
    c->getScreenBounds(&r);
    if (Character* parent = c->getParent(); parent && !(r.x_max < r.x_min)) r = r.transformedBounds(parent->getWorldMatrix());
    return r;
  };
  const Rect a = worldBounds(this);
  const Rect b = worldBounds(other);
  if (a.x_max < a.x_min || b.x_max < b.x_min) return false;
  return a.x_min <= b.x_max && b.x_min <= a.x_max && a.y_min <= b.y_max && b.y_min <= a.y_max;
}

bool Character::callMethod(ASValue* result, const char* methodName, const ASValue* args, int argCount) {
  // The receiver is the movie clip itself, or the clip that holds this character.
  constexpr int kClassSprite = 2;
  Character* receiver = is(kClassSprite) ? this : nullptr;
  // A character that is no sprite passes the call to its parent if that is one; the search goes no
  // further up.
  if (!receiver && getParent() && getParent()->is(kClassSprite)) receiver = getParent();
  Player* player = getPlayer();
  if (!receiver || !player) {
    if (result) result->setBool(false);
    return false;
  }
  // The called script may remove the receiver from the tree, so it is held until the call is over.
  smart_ptr<Character> held(receiver);
  // ActionScript 2 calls run in the receiver's environment, which no class here has.
  if (player->isAS3()) {
    ASEnvironment env(player);
    callMethodByName(result, &env, receiver, methodName, args, argCount);
  }
  return true;
}

// In the flat case a world matrix of scale 2 at x 100 turns stage x 140 into local 20. With 3D
// anywhere in the chain one matrix inverse is not enough, and the point is found by casting a
// line.
void Character::globalToLocal(Point* point) {
  if (!chainHas3D(this)) {
    Matrix inverse;
    inverse.setInverse(getWorldMatrix());
    *point = inverse.transform(*point);
    return;
  }
  // A plane seen edge-on has no hit point: the point stays as it is.
  Point local;
  if (pickLocalPoint(*point, &local)) *point = local;
}

// Casts a line from the camera through the stage point and maps its meeting with the character's
// plane into local space. In an 800 by 600 frame with focal length 1000, stage point (500, 300)
// starts from (400, 300, -1000); on a plane facing it at z 500, t is 1.5 and the hit x is 550.
bool Character::pickLocalPoint(const Point& stage, Point* out) {
  Root* root = getRoot();
  // A character outside any root's tree borrows the root being drawn; with neither, a zero-sized
  // frame and a focal length of 1000 are used.
  if (!root) root = currentRoot();
  float width = 0;
  float height = 0;
  float focal = 1000.0f;
  if (root) {
    const Rect& frame = root->getFrameRect();
    width = frame.x_max - frame.x_min;
    height = frame.y_max - frame.y_min;
    focal = root->getFocalLength();
  }
  const Matrix4 world = getConcatenated3DMatrix();
  // The character's plane z = 0 in stage space: through the mapped origin, normal the mapped z axis.
  const vector3df origin = transformPoint(world, {0, 0, 0});
  const vector3df ax = transformPoint(world, {1, 0, 0});
  const vector3df ay = transformPoint(world, {0, 1, 0});
  const vector3df u{ax.x - origin.x, ax.y - origin.y, ax.z - origin.z};
  const vector3df v{ay.x - origin.x, ay.y - origin.y, ay.z - origin.z};
  plane3d plane;
  // The cross product of the two mapped axes. It need not have length 1, since the intersection
  // divides by it and the length cancels out.
  plane.normal = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  plane.distance = -(plane.normal.x * origin.x + plane.normal.y * origin.y + plane.normal.z * origin.z);
  const vector3df camera{width / 2, height / 2, -focal};
  // The stage lies at z = 0, so the line climbs from -focal to 0 between the camera and the stage
  // point.
  const vector3df direction{stage.x - camera.x, stage.y - camera.y, -camera.z};
  vector3df hit;
  if (!plane.getIntersectionWithLine(camera, direction, hit)) return false;
  const vector3df local = transformPoint(world.inverse(), hit);
  out->x = finiteOrZero(local.x);
  out->y = finiteOrZero(local.y);
  return true;
}

// The incoming x and y are in the parent's space, which a flat inverse can map. For a 3D character
// while the root is picking they are ignored, and the root's own stage point is cast instead;
// false then means that the line missed the plane.
bool Character::hitTestLocalPoint(float x, float y, Point* out) {
  Root* root = has3D() ? getRoot() : nullptr;
  if (root && root->picking()) return pickLocalPoint(root->pickPoint(), out);
  Matrix inverse;
  inverse.setInverse(getMatrix());
  *out = inverse.transform(Point{x, y});
  return true;
}

// 3D placement.

bool Character::has3D() const { return ownData_ && ownData_->is3D; }

void Character::switchTo3D() {
  OwnData* own = ensureOwnData();
  // The first switch copies the flat placement, so the character does not jump; later calls keep
  // the 3D matrix already set. Ancestors are flagged on every call, which also covers a character
  // that has since moved to a new parent.
  if (!own->is3D) {
    own->is3D = true;
    own->matrix3D = Matrix4::fromMatrix(*matrix_);
  }
  for (Character* c = getParent(); c; c = c->getParent()) c->contains3D_ = true;
  boundsChanged_ = true;
  invalidateParents();
}

Matrix4 Character::get3DMatrix() const { return has3D() ? ownData_->matrix3D : Matrix4::fromMatrix(*matrix_); }

void Character::set3DMatrix(const Matrix4& matrix) {
  // Must come before the assignment: it creates the OwnData written below, and its first run would
  // overwrite matrix3D with the flat placement.
  switchTo3D();
  ownData_->matrix3D = matrix;
  worldMatrixDirty_ = true;
}

// Multiplies from the outermost ancestor down to this character, with flat ones contributing their
// 2D matrix in 3D form. Nothing is cached, so each call walks the whole chain.
Matrix4 Character::getConcatenated3DMatrix() const {
  stack_array<const Character*, 32> chain;
  for (const Character* c = this; c; c = c->getParent()) chain.push_back(c);
  Matrix4 result;
  for (int i = chain.size() - 1; i >= 0; --i) result.multiply(chain[i]->get3DMatrix());
  return result;
}

// Masks.

bool Character::isAncestorOrSelf(const Character* other) const {
  // The question is whether other is this character or lies above it, not the reverse.
  for (const Character* c = this; c; c = c->getParent()) {
    if (c == other) return true;
  }
  return false;
}

// The flag is set only after OwnData exists, by setMask and setDisplayCallback, so the block can
// be read without a null test.
Character* Character::getMask() const { return displayHooks_ ? ownData_->mask.get() : nullptr; }

bool Character::setMask(Character* mask) {
  if (mask && isAncestorOrSelf(mask)) {
    // Drawing the character draws its mask: a mask that contains the character never ends.
    logError("mask: '%s' can't be masked by itself or an ancestor\n", getTarget().c_str());
    mask = nullptr;
  }
  // The old mask's flag is cleared before the assignment below drops the reference, which might be
  // the last one.
  if (Character* old = getMask()) old->isMask_ = false;
  // Removing a mask from a character without private data needs no work, and returning here avoids
  // allocating the block for nothing.
  if (!mask && !ownData_) return mask != nullptr;
  ensureOwnData()->mask = mask;
  if (mask) {
    displayHooks_ = true;
    mask->isMask_ = true;
  }
  return mask != nullptr;
}

// Events and stage.

void Character::dispatchEvent(ASEvent* event) {
  // Runs this character's listeners, then climbs the tree by recursion if the event bubbles and is
  // not in its capturing phase. A listener may remove this character, hence the reference; the
  // parent is read after the listeners, so a character they moved bubbles to its new parent.
  if (!event) return;
  DeliveryScope delivery(event);
  smart_ptr<Character> keep(this);
  ASEventDispatcher::dispatchHere(event);
  // Held: the next listener may take the parent out of the tree.
  smart_ptr<Character> parent(getParent());
  if (event->phase != ASEvent::kCapturing && event->bubbles && parent) {
    event->phase = ASEvent::kBubbling;
    parent->dispatchEvent(event);
  }
}

void Character::setOnStage(bool onStage) {
  if (onStage == onStage_) return;
  // Stored before the event goes out, so listeners see the new state. Without listeners no event
  // is prepared at all.
  onStage_ = onStage;
  if (!hasAnyListener() || !getPlayer()) return;
  ASObject* event = getPlayer()->as3Engine().prepareEvent(String(onStage ? "addedToStage" : "removedFromStage"));
  if (event && event->is(kClassEvent)) dispatchEvent(static_cast<ASEvent*>(event));
}

// The request climbs until an override answers; an outermost character without one reports
// position 0, 0 and no buttons.
void Character::getMouseState(int* x, int* y, int* buttons) {
  if (Character* parent = getParent()) {
    parent->getMouseState(x, y, buttons);
    return;
  }
  *x = 0;
  *y = 0;
  *buttons = 0;
}

void Character::advance(float seconds) {
  (void)seconds;
  // There is nothing to animate at this level, so the character withdraws its request to be
  // advanced. Overrides decide for themselves.
  needsAdvance_ = false;
}

// Slots whose default asks the parent or answers nothing.

Character* Character::hitTestEntity(float x, float y) {
  (void)x;
  (void)y;
  return nullptr;
}
bool Character::hitTest(float x, float y) {
  (void)x;
  (void)y;
  return false;
}
CharacterDef* Character::getMovieDefinition() {
  // The default asks upwards, so the nearest ancestor that overrides the method answers, and a
  // character outside any movie gets null.
  Character* parent = getParent();
  return parent ? parent->getMovieDefinition() : nullptr;
}
CharacterDef* Character::findExportedResource(const String& name) {
  Character* parent = getParent();
  return parent ? parent->findExportedResource(name) : nullptr;
}
bool Character::gotoLabel(const String& label) {
  (void)label;
  return false;
}
ExecuteTag* Character::findPlaceTag(int frames, int depth, int id) {
  (void)frames;
  (void)depth;
  (void)id;
  return nullptr;
}
Character* Character::replaceWithDefinition(CharacterDef* definition) {
  (void)definition;
  return nullptr;
}
Character* Character::replaceWithMovie(CharacterDef* movieDefinition) {
  (void)movieDefinition;
  return nullptr;
}
Character* Character::addDisplayObject(int id, const String* name, int depth, const CxForm* cxform,
                                       const Matrix* matrix, const Effect* effect, float ratio, uint16_t clipDepth) {
  (void)id, (void)name, (void)depth, (void)cxform, (void)matrix, (void)effect, (void)ratio, (void)clipDepth;
  return nullptr;
}
void Character::moveDisplayObject(int depth, const CxForm* cxform, const Matrix* matrix, const Effect* effect,
                                  float ratio, uint16_t clipDepth) {
  (void)depth, (void)cxform, (void)matrix, (void)effect, (void)ratio, (void)clipDepth;
}
void Character::replaceDisplayObject(int id, const String* name, int depth, const CxForm* cxform,
                                     const Matrix* matrix, const Effect* effect, float ratio, uint16_t clipDepth) {
  (void)id, (void)name, (void)depth, (void)cxform, (void)matrix, (void)effect, (void)ratio, (void)clipDepth;
}
void Character::replaceDisplayObject(Character* character, const String* name, int depth, const CxForm* cxform,
                                     const Matrix* matrix, const Effect* effect, float ratio, uint16_t clipDepth) {
  (void)character, (void)name, (void)depth, (void)cxform, (void)matrix, (void)effect, (void)ratio, (void)clipDepth;
}
void Character::removeDisplayObject(int depth, int id) { (void)depth, (void)id; }
void Character::executeFrameTags(int frame, bool stateOnly) { (void)frame, (void)stateOnly; }
Character* Character::cloneDisplayObject(const String& name, int depth) {
  (void)name, (void)depth;
  return nullptr;
}
void Character::getDragState(DragState* out) {
  // Without a parent the caller's state is left untouched, so it should be initialised before the
  // call.
  if (Character* parent = getParent()) parent->getDragState(out);
}
void Character::setDragState(const DragState& state) {
  if (Character* parent = getParent()) parent->setDragState(state);
}
void Character::setDisplayCallbackByPath(const String& path, DisplayCallback callback, void* userValue) {
  (void)path, (void)callback, (void)userValue;
}
Character* Character::getRootMovie() {
  Character* parent = getParent();
  return parent ? parent->getRootMovie() : nullptr;
}
bool Character::gotoFrame(int frame) {
  (void)frame;
  return false;
}

void Character::setDisplayCallback(DisplayCallback callback, void* userValue) {
  OwnData* own = ensureOwnData();
  own->displayCallback = callback;
  own->displayCallbackUser = userValue;
  // Stays on even for a null callback, because it may also stand for a mask; runDisplayCallback
  // therefore tests the callback as well. The user value is handed back as it is.
  displayHooks_ = true;
}

void Character::runDisplayCallback() {
  if (!displayHooks_ || !ownData_->displayCallback) return;
  RenderHandler* handler = getRenderHandler();
  DisplayCallbackInfo info;
  // The callback receives pointers to this character's own world values, not copies. They are
  // fetched through the getters so that they are current.
  info.worldMatrix = &getWorldMatrix();
  info.worldCxForm = &getWorldCxForm();
  if (!handler) {
    ownData_->displayCallback(info, ownData_->displayCallbackUser);
    return;
  }
  // The callback may change any drawing state, so the state is copied before it and written back
  // after it; the draws that follow continue as if it had not run.
  const DrawState saved = handler->state();
  handler->beginCustomDraw();
  ownData_->displayCallback(info, ownData_->displayCallbackUser);
  handler->endCustomDraw();
  handler->state() = saved;
}

// Collection.

void Character::clearRefs(int32_t stamp) {
  ASEventDispatcher::clearRefs(stamp);
  // A mask whose stamp is older than this pass was not reached by it, and the reference is dropped
  // so that it does not keep the mask alive.
  if (ownData_ && ownData_->mask && ownData_->mask->stamp() < stamp) ownData_->mask = nullptr;
}

void Character::markReferences() {
  ASEventDispatcher::markReferences();
  // A mask need not be in the display tree, so its user has to mark it.
  if (ownData_ && ownData_->mask) ownData_->mask->markReachable();
}

// Bitmap cache.

bool Character::updateBitmapCache() {
  // Redraws the cached image if needed: the character is detached from its parent, measured, drawn
  // into a render target by its own display(), and put back. True means that a cache is ready,
  // false that the caller has to draw the character directly.
  RenderHandler* handler = getRenderHandler();
  if (!handler) return false;
  updateMatrices();
  if (!needsRedraw_ && bitmapCache_) return true;

  smart_ptr<Character> parent(getParent());
  const Matrix* savedMatrix = matrix_;
  // The value is saved as well as the pointer, because a private matrix is overwritten below by
  // the cache placement. For the colour transform the pointer is enough, since only the pointer
  // changes.
  const Matrix savedMatrixValue = *matrix_;
  const bool ownedMatrix = ownsMatrix();
  const CxForm* savedCxForm = cxform_;
  Root* root = currentRoot();
  const float savedPixelScale = root ? root->getPixelScale() : 1.0f;
  const Rect savedViewport = handler->viewport();
  BitmapInfo* savedTarget = handler->getTarget();

  // With no parent and an identity matrix, world space equals the character's own space, so the
  // bounds measured below do not depend on where it stands on stage.
  parent_ = nullptr;
  matrix_ = &identityMatrix();
  worldMatrixDirty_ = true;
  auto restore = [&] {
    parent_ = parent.get();
    matrix_ = ownedMatrix ? &ownData_->matrix : savedMatrix;
    if (ownedMatrix) ownData_->matrix = savedMatrixValue;
    cxform_ = savedCxForm;
    worldMatrixDirty_ = true;
    worldCxFormDirty_ = true;
    // Refreshing at once replaces the cache placement that children received while drawing by
    // their on-screen one.
    getWorldMatrix();
    getWorldCxForm();
  };

  Rect r;
  getWorldScreenBounds(&r);
  const float width = r.x_max - r.x_min;
  const float height = r.y_max - r.y_min;
  // A cache above the cap (or of no finite size) would be a render target of gigabytes: such a
  // character is drawn without its cache.
  if (!std::isfinite(width) || !std::isfinite(height) || width > kBitmapCacheMaxSide || height > kBitmapCacheMaxSide) {
    restore();
    return false;
  }
  const int w = std::max(kBitmapCacheMinSide, static_cast<int>(width));
  const int h = std::max(kBitmapCacheMinSide, static_cast<int>(height));
  // A target that is large enough is kept, even if the character has shrunk; it is replaced when
  // either side is too small.
  if (!bitmapCache_ || bitmapCache_->getWidth() < w || bitmapCache_->getHeight() < h) {
    bitmapCache_ = render::createRenderTarget(w, h, String("BitmapCache"));
  }
  cacheRect_ = r;
  cacheQuad_[0] = {r.x_min, r.y_min};
  cacheQuad_[1] = {r.x_max, r.y_min};
  cacheQuad_[2] = {r.x_min, r.y_max};
  cacheQuad_[3] = {r.x_max, r.y_max};
  handler->setTarget(bitmapCache_.get());

  if (width > 0) {
    const int bw = std::max(1, bitmapCache_->getWidth());
    const int bh = std::max(1, bitmapCache_->getHeight());
    float stageWidth = static_cast<float>(bw);
    float stageHeight = static_cast<float>(bh);
    if (root && root->getFrameRect().x_max > root->getFrameRect().x_min) {
      stageWidth = root->getFrameRect().x_max - root->getFrameRect().x_min;
      stageHeight = root->getFrameRect().y_max - root->getFrameRect().y_min;
    }
    // Chosen so that one local unit covers one texel. With a frame 800 wide and a target 200 wide,
    // sx is 4; a left edge at -10 gives an offset of 40, which puts that edge at 0.
    const float sx = stageWidth / bw;
    const float sy = stageHeight / bh;
    Matrix toBitmap;
    toBitmap.m[0][0] = sx;
    toBitmap.m[1][1] = sy;
    toBitmap.m[0][2] = finiteOrZero(-r.x_min * sx);
    toBitmap.m[1][2] = finiteOrZero(-r.y_min * sy);
    ensureOwnData()->matrix = toBitmap;
    matrix_ = &ownData_->matrix;
    cxform_ = &identityCxForm();
    worldMatrixDirty_ = true;
    worldCxFormDirty_ = true;
    handler->set2DOnly(true);
    handler->setViewport(Rect{0, stageWidth, 0, stageHeight});
    // The pixel scale follows the enlargement: a factor of 4 gives 0.25.
    if (root) root->setPixelScale(1.0f / std::max(sx, sy));
    // Refreshed through the virtual refresh, so that a container passes the cache matrix on to
    // its children before they draw (their world values still hold the on-screen placement).
    getWorldMatrix();
    getWorldCxForm();
    display();
    // Pending draws must reach the cache target before the viewport and target are put back below.
    handler->flush();
  }

  restore();
  handler->set2DOnly(false);
  handler->setViewport(savedViewport);
  if (root) root->setPixelScale(savedPixelScale);
  // Cleared only after a complete redraw, so that the next call can return early with the image as
  // it is.
  needsRedraw_ = false;
  handler->setTarget(savedTarget);
  return true;
}

void Character::drawBitmapCache(int mode) {
  RenderHandler* handler = getRenderHandler();
  if (!handler || !bitmapCache_) return;
  // The cached image is drawn 1:1: its quad covers the cache rectangle, and the fill matrix
  // (local coordinates to texels, as for every bitmap fill) puts the rectangle's corner on
  // texel 0.
  static const uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};
  DrawRequest request;
  request.kind = DrawRequest::kTriangles;
  request.vertices = &cacheQuad_[0].x;
  request.indices = kQuadIndices;
  request.vertexCount = 4;
  request.indexCount = 6;
  request.bounds = cacheRect_;
  Matrix toTexels;
  toTexels.m[0][2] = finiteOrZero(-cacheRect_.x_min);
  toTexels.m[1][2] = finiteOrZero(-cacheRect_.y_min);

  const DrawState saved = handler->state();
  DrawState& state = handler->state();
  // The quad is in local coordinates, so the world matrix and colour transform are applied here,
  // on drawing. That is why moving or fading the character can reuse its image.
  state.matrix = getWorldMatrix();
  state.cxform = getWorldCxForm();
  state.fillBitmap = bitmapCache_.get();
  state.fillBitmapMatrix = toTexels;
  state.wrapMode = 0;
  // The masked path needs mode 1 and a mask with an image of its own; otherwise the quad is
  // submitted unmasked.
  Character* mask = getMask();
  if (mode == 1 && mask && mask->bitmapCache()) {
    handler->drawMaskedBitmap(request, mask->bitmapCache(), mask->bitmapCacheRect(), cacheRect_,
                              mask->getWorldMatrix(), state.matrix);
  } else {
    handler->submit(request);
  }
  handler->state() = saved;
}

// Standard members.

namespace {

// A written value as a number; a number as it is, without the call.
double numberOf(const ASValue& value) { return value.isNumber() ? value.rawNumber() : value.toNumber(); }

// The factor of scale and alpha for the character's player (see standardScaleFactor).
double placementFactor(const Character& c) {
  // Reads multiply by this factor and writes divide by it, so a value written and read back agrees
  // for either script version.
  const Player* player = c.getPlayer();
  return standardScaleFactor(player && player->isAS3());
}

}  // namespace

template <int kMember>
bool Character::readPlacement(ASObject* object, ASValue* out) {
  // The cast is unchecked, so the accessor may be used only with the object that supplied it, or
  // another Character.
  Character& c = *static_cast<Character*>(object);
  const Matrix& m = *c.matrix_;
  if constexpr (kMember == kMemberX) {
    out->setNumber(m.m[0][2]);
  } else if constexpr (kMember == kMemberY) {
    out->setNumber(m.m[1][2]);
  } else if constexpr (kMember == kMemberXScale) {
    out->setNumber(static_cast<double>(m.xScale()) * placementFactor(c));
  } else if constexpr (kMember == kMemberYScale) {
    out->setNumber(static_cast<double>(m.yScale()) * placementFactor(c));
  } else if constexpr (kMember == kMemberAlpha) {
    out->setNumber(static_cast<double>(c.cxform_->m[3][0]) * placementFactor(c));
  } else if constexpr (kMember == kMemberVisible) {
    out->setBool(c.visible_);
  } else if constexpr (kMember == kMemberWidth) {
    // Scripts read the size cut to a whole number, so 99.8 reads as 99. Writes scale from the full
    // value instead.
    out->setNumber(static_cast<double>(static_cast<int>(c.getWidth())));
  } else if constexpr (kMember == kMemberHeight) {
    out->setNumber(static_cast<double>(static_cast<int>(c.getHeight())));
  } else {
    static_assert(kMember == kMemberRotation);
    out->setNumber(static_cast<double>(m.rotation() * kRadiansToDegrees));
  }
  return true;
}

template <int kMember>
bool Character::writePlacement(ASObject* object, const ASValue& value) {
  Character& c = *static_cast<Character*>(object);
  // Works on a copy, because matrix_ may point at a constant shared with other characters;
  // setMatrix then stores the result privately.
  Matrix m = *c.matrix_;
  if constexpr (kMember == kMemberX || kMember == kMemberY) {
    const double v = numberOf(value);
    // Anything that is not a finite float, such as NaN from a text that is no number, becomes 0
    // and so cannot spread into the world matrices.
    m.m[kMember == kMemberX ? 0 : 1][2] = finiteFloat(v) ? static_cast<float>(v) : 0.0f;
    c.setMatrix(m);
  } else if constexpr (kMember == kMemberXScale || kMember == kMemberYScale) {
    const double v = numberOf(value) / placementFactor(c);
    const float scale = finiteFloat(v) ? static_cast<float>(v) : 0.0f;
    // Both scales and the rotation are set together, so the parts that stay the same are read out
    // first and passed back in.
    const float rotation = m.rotation();
    if constexpr (kMember == kMemberXScale) {
      m.setScaleRotation(scale, m.yScale(), rotation);
    } else {
      m.setScaleRotation(m.xScale(), scale, rotation);
    }
    c.setMatrix(m);
  } else if constexpr (kMember == kMemberAlpha) {
    // Copied for the same reason as the matrix: the original may be shared.
    CxForm cx = *c.cxform_;
    const double v = numberOf(value) / placementFactor(c);
    cx.m[3][0] = finiteFloat(v) ? static_cast<float>(v) : 0.0f;
    c.setCxForm(cx);
  } else if constexpr (kMember == kMemberVisible) {
    c.setVisible(value.toBool());
  } else if constexpr (kMember == kMemberWidth || kMember == kMemberHeight) {
    const double v = numberOf(value);
    // A size of 0 or below, or a character without size, cannot be scaled to.
    if (!(v > 0) || !finiteFloat(v)) return true;
    const float current = kMember == kMemberWidth ? c.getWidth() : c.getHeight();
    if (!(current > 0)) return true;
    const float rotation = m.rotation();
    if constexpr (kMember == kMemberWidth) {
      // The scale grows with the ratio of wanted to current size: at width 50 and scale 1, writing
      // 100 gives 1 / (50 / 100) = 2.
      m.setScaleRotation(static_cast<float>(m.xScale() / (current / v)), m.yScale(), rotation);
    } else {
      m.setScaleRotation(m.xScale(), static_cast<float>(m.yScale() / (current / v)), rotation);
    }
    c.setMatrix(m);
  } else {
    static_assert(kMember == kMemberRotation);
    // Scripts use degrees and the matrix radians: 90 becomes about 1.571.
    const double v = numberOf(value) * M_PI / 180.0;
    m.setScaleRotation(m.xScale(), m.yScale(), finiteFloat(v) ? static_cast<float>(v) : 0.0f);
    c.setMatrix(m);
  }
  return true;
}

const StandardAccessor* Character::standardAccessor(int memberId) const {
  // Size reads ask the character's own measure; the others read its fields alone.
  static constexpr StandardAccessor kX{&readPlacement<kMemberX>, &writePlacement<kMemberX>, true};
  // The accessors are static, so a caller may keep the returned pointer. They use the same
  // functions as getStandardMember and setStandardMember, so both ways give the same results;
  // other ids go to the base class.
  static constexpr StandardAccessor kY{&readPlacement<kMemberY>, &writePlacement<kMemberY>, true};
  static constexpr StandardAccessor kXScale{&readPlacement<kMemberXScale>, &writePlacement<kMemberXScale>, true};
  static constexpr StandardAccessor kYScale{&readPlacement<kMemberYScale>, &writePlacement<kMemberYScale>, true};
  static constexpr StandardAccessor kAlpha{&readPlacement<kMemberAlpha>, &writePlacement<kMemberAlpha>, true};
  static constexpr StandardAccessor kVisible{&readPlacement<kMemberVisible>, &writePlacement<kMemberVisible>, true};
  static constexpr StandardAccessor kWidth{&readPlacement<kMemberWidth>, &writePlacement<kMemberWidth>, false};
  static constexpr StandardAccessor kHeight{&readPlacement<kMemberHeight>, &writePlacement<kMemberHeight>, false};
  static constexpr StandardAccessor kRotation{&readPlacement<kMemberRotation>, &writePlacement<kMemberRotation>,
                                              true};
  switch (memberId) {
    case kMemberX:
      return &kX;
    case kMemberY:
      return &kY;
    case kMemberXScale:
      return &kXScale;
    case kMemberYScale:
      return &kYScale;
    case kMemberAlpha:
      return &kAlpha;
    case kMemberVisible:
      return &kVisible;
    case kMemberWidth:
      return &kWidth;
    case kMemberHeight:
      return &kHeight;
    case kMemberRotation:
      return &kRotation;
    default:
      return ASEventDispatcher::standardAccessor(memberId);
  }
}

// A true result means that the member exists, even if its value is a null object, as for the
// parent of an outermost character. Ids not handled here go to the base class.
bool Character::getStandardMember(int memberId, ASValue* out) {
  Player* player = getPlayer();
  switch (memberId) {
    case kMemberX:
      return readPlacement<kMemberX>(this, out);
    case kMemberY:
      return readPlacement<kMemberY>(this, out);
    case kMemberXScale:
      return readPlacement<kMemberXScale>(this, out);
    case kMemberYScale:
      return readPlacement<kMemberYScale>(this, out);
    case kMemberAlpha:
      return readPlacement<kMemberAlpha>(this, out);
    case kMemberVisible:
      return readPlacement<kMemberVisible>(this, out);
    case kMemberWidth:
      return readPlacement<kMemberWidth>(this, out);
    case kMemberHeight:
      return readPlacement<kMemberHeight>(this, out);
    case kMemberRotation:
      return readPlacement<kMemberRotation>(this, out);
    case kMemberTarget:
      out->setString(getTarget());
      return true;
    case kMemberName:
      out->setString(*name_);
      return true;
    // From here to the sound buffer time the answers are fixed and depend on nothing in this
    // character.
    case kMemberDropTarget:
      out->setString("/_root");
      return true;
    case kMemberUrl:
      out->setString("flinta");
      return true;
    case kMemberHighQuality:
      out->setBool(true);
      return true;
    case kMemberFocusRect:
      out->setBool(false);
      return true;
    case kMemberSoundBufTime:
      out->setNumber(0);
      return true;
    case kMemberXMouse:
    case kMemberYMouse: {
      // The position comes from the nearest ancestor that knows the mouse, in stage coordinates,
      // and is then mapped into this character's space.
      int x = 0;
      int y = 0;
      int buttons = 0;
      getMouseState(&x, &y, &buttons);
      Point p{static_cast<float>(x), static_cast<float>(y)};
      if (memberId == kMemberYMouse) getWorldMatrix();
      globalToLocal(&p);
      out->setNumber(memberId == kMemberXMouse ? p.x : p.y);
      return true;
    }
    case kMemberParent:
    case kMemberParentDots:
      out->setObject(getParent());
      return true;
    case kMemberThis:
    case kMemberDot:
      out->setObject(this);
      return true;
    case kMemberRoot:
    case kMemberLevel0:
      out->setObject(getRootMovie());
      return true;
    case kMemberGlobal:
      out->setObject(player ? player->getGlobal() : nullptr);
      return true;
    case kMemberStage:
      out->setObject(player ? player->getStage() : nullptr);
      return true;
    case kMemberLoaderInfo: {
      // Only a root movie has one: its loader's, or the main movie's.
      if (getRootMovie() != this) return false;
      Character* parent = getParent();
      // A movie brought in by a loader reports that loader's info. Otherwise the script engine's
      // info is used, or null without a player.
      if (parent && parent->is(kClassLoader)) {
        out->setObject(static_cast<ASLoader*>(parent)->info());
      } else {
        out->setObject(player ? player->as3Engine().loaderInfo() : nullptr);
      }
      return true;
    }
    case kMemberMouseEnabled:
      out->setBool(wantsMouse_);
      return true;
    case kMemberMask:
      out->setObject(getMask());
      return true;
    case kMemberCacheAsBitmap:
      out->setBool(cacheAsBitmap_);
      return true;
    default:
      return ASEventDispatcher::getStandardMember(memberId, out);
  }
}

bool Character::setStandardMember(int memberId, const ASValue& value) {
  switch (memberId) {
    case kMemberX:
      return writePlacement<kMemberX>(this, value);
    case kMemberY:
      return writePlacement<kMemberY>(this, value);
    case kMemberXScale:
      return writePlacement<kMemberXScale>(this, value);
    case kMemberYScale:
      return writePlacement<kMemberYScale>(this, value);
    case kMemberAlpha:
      return writePlacement<kMemberAlpha>(this, value);
    case kMemberVisible:
      return writePlacement<kMemberVisible>(this, value);
    case kMemberWidth:
      return writePlacement<kMemberWidth>(this, value);
    case kMemberHeight:
      return writePlacement<kMemberHeight>(this, value);
    case kMemberRotation:
      return writePlacement<kMemberRotation>(this, value);
    case kMemberName:
      // A value that is not a string, such as null or a number, clears the name rather than being
      // converted to text.
      if (value.isString()) {
        setName(value.toString());
      } else {
        setName(emptyName());
      }
      return true;
    // These writes are accepted and dropped, so a later read still gives the fixed answer from
    // getStandardMember.
    case kMemberHighQuality:
    case kMemberFocusRect:
    case kMemberSoundBufTime:
      return true;
    case kMemberMouseEnabled:
      wantsMouse_ = value.toBool();
      return true;
    case kMemberMask: {
      ASObject* object = value.toObject();
      // Null or an object that is no character removes the mask; the class test also makes the
      // cast valid.
      setMask(object && object->is(kClassCharacter) ? static_cast<Character*>(object) : nullptr);
      return true;
    }
    case kMemberCacheAsBitmap:
      cacheAsBitmap_ = value.toBool();
      // Changing how the character is drawn marks both world values stale, so they are recomputed
      // and passed on again before the next drawing, and the images cached by ancestors are
      // redrawn.
      worldMatrixDirty_ = true;
      worldCxFormDirty_ = true;
      invalidateParents();
      return true;
    default:
      return ASEventDispatcher::setStandardMember(memberId, value);
  }
}

}  // namespace flinta
