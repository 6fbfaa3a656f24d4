/*
 * Emits an effect's particles on the CPU and leaves their motion to the shader. The script's
 * setters store values that go into the material's parameters, or into fields read when spawning.
 * Each advance runs Step, which moves the clock, retires expired particles, spawns new ones into a
 * ring and rewrites the vertex arrays; display then uploads those arrays and draws them. The
 * counters oldestLive_ and spawned_ tie it together: their difference is the live count, and
 * modulo capacity_ they give ring slots. PlayEffect sizes the ring and resets the counters, so
 * nothing is emitted before it is called. The last part exposes the methods to the script as a
 * class.
 */
#include "game/ui/particles2d.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/core/interned_string.h"
#include "engine/video/driver.h"
#include "engine/video/render_state.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/texture_loader.h"
#include "engine/video/window.h"
#include "game/app/game.h"
#include "game/app/game_state.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/geometry.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"
#include "libs/flinta/vistelle.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr float kSlowMotionClock = 0.5f;
// Turns the script's gravity into the y acceleration of "accel_rot", with the sign reversed:
// SetGravity(2) sends -20.
constexpr float kGravityScale = -10.0f;
constexpr int kRandomSteps = 10000;
// The (u, v) of a quad's four vertices, in the order that kQuadIndices refers to them.
constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
// Two triangles that share the edge between corners 1 and 2, so four vertices make a whole quad.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// Without a Game the clock runs at full speed. A time factor above 1 also counts as normal; only
// one below 1 is slow motion.
bool GameRunsAtNormalSpeed() {
  Game* game = Game::Get();
  return game == nullptr || game->GetTimeFactor() >= 1.0f;
}
// Shared by all instances. It is never null, because SetNormalSpeedSource puts the default back
// for null, and Step calls it unchecked.
Particles2D::SpeedSource g_normalSpeed = GameRunsAtNormalSpeed;

// Steps of 1/10000 from 0 up to 0.9999; 1 itself is never returned, so a random offset stays just
// short of its maximum.
float Random01() { return static_cast<float>(std::rand() % kRandomSteps) / static_cast<float>(kRandomSteps); }

}  // namespace

Particles2D::Particles2D(flinta::Player* player)
    : ASDisplayObjectContainer(player, nullptr, -1, kKindCharacter), ring_(1) {
  // The technique comes before SetTexture, which leaves the material alone while it has no passes.
  material_.SetTechnique(kovo::String(kTechnique));
  SetTexture(std::string(), nullptr);
  RebuildGeometry();
}

void Particles2D::SetNormalSpeedSource(SpeedSource source) {
  g_normalSpeed = source != nullptr ? source : GameRunsAtNormalSpeed;
}

// The base class advances first, so the position read afterwards already includes this frame's
// movement of the clip.
void Particles2D::advance(float seconds) {
  ASDisplayObjectContainer::advance(seconds);
  const flinta::Point position = GetScreenPosition();
  uint32_t width = 0;
  uint32_t height = 0;
  Game::GetVideo().GetWindowSize(0, &width, &height);
  Step(seconds, position.x, position.y, static_cast<float>(width), static_cast<float>(height));
}

flinta::Point Particles2D::GetScreenPosition() const {
  // CharacterHandle takes a non-const object, hence the cast; only the position is read through
  // it.
  flinta::Point position = flinta::CharacterHandle(const_cast<Particles2D*>(this)).getPosition();
  if (flinta::Player* player = getPlayer()) {
    if (flinta::Root* root = player->getRoot()) root->movieToScreen(position);
  }
  return position;
}

void Particles2D::display() {
  ASDisplayObjectContainer::display();
  Draw();
}

void Particles2D::Draw() {
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  // Equal counters mean no live particles. UploadGeometry comes last in the test, so an idle clip
  // does not pay for a vertex copy.
  if (driver == nullptr || spawned_ <= oldestLive_ || !UploadGeometry()) return;
  // What the Flash renderer queued before this clip reaches the screen first.
  if (flinta::RenderHandler* handler = flinta::getRenderHandler()) handler->beginCustomDraw();
  // Jobs already queued are flushed before the particles and again after Render, which keeps the
  // particles in their place in the drawing order.
  driver->FlushJobs();
  SetParameter("time_index", clock_, static_cast<float>(oldestLive_), static_cast<float>(spawned_), 0.0f);
  uint32_t width = 0, height = 0;
  if (kovo::video::Window* window = kovo::video::GetCurrentWindow()) window->GetSize(&width, &height);
  SetParameter(kScreenParameter, static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f);
  // The parameters are set above first, so the material handed to the section already carries this
  // draw's clock and screen size.
  geometry_->SetSectionMaterial(0, material_);
  // The shader moves the particles, so their real extent is not known here; a huge box keeps the
  // geometry from being culled by its spawn positions.
  const float extent = GetBoundsExtent();
  geometry_->SetBounds({-extent, -extent, -extent}, {extent, extent, extent});
  geometry_->Render();
  driver->FlushJobs();
}

bool Particles2D::UploadGeometry() {
  // The engine object has a fixed size, so it is made anew after RebuildGeometry marks it stale.
  // Later calls only refresh the vertices.
  if (geometryStale_ || geometry_ == nullptr) {
    if (kovo::video::GetCurrentDriver() == nullptr) return false;
    // Built in a local and moved to geometry_ at the end. An early return leaves geometryStale_
    // set, so the next call tries again.
    auto object = std::make_shared<kovo::scene::ManualObject>();
    object->AddSection(material_, kovo::video::PrimitiveType::Triangles, true);
    object->SetFormat({kovo::scene::ManualObject::kPositions, kovo::scene::ManualObject::kNormals}, capacity_ * 4,
                      capacity_ * 6);
    object->EndSection();
    object->Build();
    if (object->GetSectionGeometry(0) == nullptr) return false;
    object->BeginUpdate(0, false);
    uint16_t* indices = object->GetIndicesPointer();
    if (indices == nullptr) return false;
    // Indices depend on capacity_ alone, so they are written once here and not in the per-frame
    // part below.
    std::copy(indices_.begin(), indices_.end(), indices);
    object->EndUpdate();
    geometry_ = std::move(object);
    geometryStale_ = false;
  }
  geometry_->BeginUpdate(0, false);
  uint32_t positionStride = 0, cornerStride = 0;
  auto* positions = reinterpret_cast<uint8_t*>(geometry_->GetPositionsPointer(&positionStride));
  auto* corners = static_cast<uint8_t*>(geometry_->GetAttributePointer(kovo::scene::ManualObject::kNormals, &cornerStride));
  if (positions != nullptr && corners != nullptr) {
    // Copies the whole capacity, dead slots included, as the index buffer covers them all. The
    // strides come from the engine because its vertices may be interleaved or padded, while the
    // source arrays are tightly packed with three floats per vertex.
    for (size_t v = 0; v < size_t{capacity_} * 4; ++v) {
      std::memcpy(positions + v * positionStride, &positions_[v * 3], 3 * sizeof(float));
      std::memcpy(corners + v * cornerStride, &corners_[v * 3], 3 * sizeof(float));
    }
  }
  // The update is closed even when a pointer was null, to pair with BeginUpdate.
  geometry_->EndUpdate();
  return positions != nullptr && corners != nullptr;
}

void Particles2D::Step(float seconds, float sx, float sy, float width, float height) {
  if (ring_.empty()) return;
  // While the pause state is on top, the clock runs at full rate whatever the speed source says.
  const bool fullSpeed = g_normalSpeed() || GameStateStack::Get().IsTop(kStatePause);
  // Births, lifetimes and the emission window are all measured on this clock, so half speed slows
  // existing particles too: a step of 0.02 s adds 0.01.
  clock_ += fullSpeed ? seconds : seconds * kSlowMotionClock;
  // Retire the oldest while they have outlived the longest lifetime.
  while (oldestLive_ < spawned_ && clock_ - ring_[oldestLive_ % capacity_].birth > lifeMax_) ++oldestLive_;
  // A loop restarts only after the last particles of the window have had time to die. With times 0
  // to 2 and a longest life of 1, the first step past clock 3, say 3.02, opens a new window from
  // 3.02 to 5.02.
  if (loop_ && clock_ > windowEnd_ + lifeMax_) {
    windowStart_ = clock_ + timeToStart_;
    windowEnd_ = clock_ + timeToEnd_;
    emitted_ = 0;
  }
  // A window with a length spreads perCycle_ over it: 100 particles in 2 s at 0.02 s per step add
  // 1 each step. The divisor is above zero whenever this test holds, since both window ends come
  // from the same two times. Emission may run on past the end by lifeMax_ to make up a remainder,
  // and emitted_ caps the total.
  if (windowEnd_ > windowStart_) {
    if (windowStart_ <= clock_ && clock_ <= windowEnd_ + lifeMax_) {
      accumulator_ += seconds * static_cast<float>(perCycle_) / (timeToEnd_ - timeToStart_);
    }
  } else if (windowStart_ <= clock_) {
    // A window without length is a burst. The value is assigned, not added, so it does not pile up
    // over the steps, and emitted_ limits it to one burst per cycle.
    accumulator_ = static_cast<float>(perCycle_);
  }
  // Only whole particles spawn and the fraction is carried over: at 0.6 per step the first step
  // spawns none, and the second reaches 1.2, spawns one and keeps 0.2.
  uint32_t count = static_cast<uint32_t>(accumulator_);
  accumulator_ -= static_cast<float>(count);
  // The live count never exceeds capacity_, so this unsigned subtraction cannot wrap. With
  // capacity 4, oldestLive_ 3 and spawned_ 6 there is room for 1; of a count of 3, the other 2 go
  // back to the accumulator. Spawning past the room would overwrite live slots.
  const uint32_t room = capacity_ - (spawned_ - oldestLive_);
  if (count > room) {
    accumulator_ += static_cast<float>(count - room);
    count = room;
  }
  // The size test also guards the divisions below. What exceeds the cycle's remaining quota is
  // dropped, not carried over.
  if (emitted_ < perCycle_ && width > 0.0f && height > 0.0f) {
    count = std::min(count, perCycle_ - emitted_);
    for (uint32_t i = 0; i < count; ++i) {
      Particle& particle = ring_[spawned_ % capacity_];
      // Pixels become clip space from -1 to 1: on a width of 960, sx = 480 gives 0 and an offset
      // of 96 pixels adds 0.2.
      particle.x = sx / width * 2.0f - 1.0f + (offsetXMin_ + (offsetXMax_ - offsetXMin_) * Random01()) / width * 2.0f;
      // Screen y grows downwards and clip space y upwards, so sy = 0 gives 1, and a positive
      // offset is subtracted to move the particle down.
      particle.y = (1.0f - sy / height) * 2.0f - 1.0f -
                   (offsetYMin_ + (offsetYMax_ - offsetYMin_) * Random01()) / height * 2.0f;
      particle.birth = clock_;
      // The counter keeps growing and only its use as an index is reduced modulo capacity_. Births
      // therefore never decrease from oldestLive_ on, which lets retiring stop at the first
      // particle still alive.
      ++spawned_;
    }
    emitted_ += count;
  }
  // With nothing alive the arrays keep their old contents, which does no harm because Draw returns
  // early.
  if (spawned_ > oldestLive_) {
    WriteLiveParticles();
    UploadGeometry();
  }
  SetParameter("time_index", clock_, static_cast<float>(oldestLive_), static_cast<float>(spawned_), 0.0f);
}

// A count of zero or less stops the effect. Otherwise the count is both the ring's size and the
// number emitted per cycle, capped at kMaxParticles. Particles of a running effect vanish at once,
// and the clock restarts at 0.
void Particles2D::PlayEffect(const std::string& name, bool loop, int count) {
  if (count <= 0) {
    StopEffect();
    return;
  }
  effect_ = name;
  loop_ = loop;
  capacity_ = static_cast<uint32_t>(std::min(count, kMaxParticles));
  perCycle_ = capacity_;
  oldestLive_ = spawned_ = emitted_ = 0;
  accumulator_ = 0.0f;
  clock_ = 0.0f;
  ring_.assign(capacity_, Particle());
  playing_ = true;
  // Must follow the new capacity_, from which all the array sizes and the dead-slot marker are
  // taken.
  RebuildGeometry();
}

// Equal counters hide the live particles at once, and a perCycle_ of 0 stops Step from spawning.
// Ring and geometry stay as they are until the next PlayEffect.
void Particles2D::StopEffect() {
  oldestLive_ = spawned_ = emitted_ = perCycle_ = 0;
  playing_ = false;
}

void Particles2D::SetTexture(const std::string& name, const char* blendMode) {
  texture_ = name;
  blend_ = kBlendAlpha;
  // "additive" matches in any letter case, "burn" only in lower case. Null or any other text
  // leaves alpha blending.
  if (blendMode != nullptr && strcasecmp(blendMode, "additive") == 0) blend_ = kBlendAdditive;
  if (blendMode != nullptr && std::string(blendMode) == "burn") blend_ = kBlendBurn;
  // Name and blend are already stored, but without a pass there is no sampler or render state to
  // change.
  if (material_.GetPassCount() == 0) return;
  // An empty name keeps the texture bound before and still applies the blend mode.
  if (!name.empty()) {
    if (kovo::video::SamplerBinding* binding = material_.GetSampler(0, kovo::String(kTextureSampler))) {
      binding->texture = kovo::video::TextureLoader::GetInstance().Get(kovo::String(name.c_str()));
    }
  }
  kovo::video::BlendFunc func;
  // Alpha blending is the default: source times its alpha, plus destination times one minus that
  // alpha.
  func.srcColor = func.srcAlpha = kovo::video::kBlendSrcAlpha;
  func.dstColor = func.dstAlpha = kovo::video::kBlendInvSrcAlpha;
  if (blend_ == kBlendAdditive) {
    func.srcColor = func.srcAlpha = kovo::video::kBlendOne;
    func.dstColor = func.dstAlpha = kovo::video::kBlendOne;
  } else if (blend_ == kBlendBurn) {
    // Source times destination plus destination: a black texel leaves the background unchanged, a
    // white one doubles it.
    func.srcColor = func.srcAlpha = kovo::video::kBlendDstColor;
    func.dstColor = func.dstAlpha = kovo::video::kBlendOne;
  }
  func.eq = kovo::video::kBlendAdd;
  kovo::video::RenderState& state = material_.EditRenderState(0);
  state.SetBlending(true);
  state.SetBlendFunc(func);
}

void Particles2D::SetGravity(float gravity) {
  gravity_ = gravity;
  UpdateAccelRotation();
}
void Particles2D::SetInitColor(int red, int green, int blue) {
  startColor_[0] = red, startColor_[1] = green, startColor_[2] = blue;
  UpdateColors();
}
void Particles2D::SetEndColor(int red, int green, int blue) {
  endColor_[0] = red, endColor_[1] = green, endColor_[2] = blue;
  UpdateColors();
}
void Particles2D::SetAlpha(int start, int end) {
  startAlpha_ = start;
  endAlpha_ = static_cast<uint8_t>(end);
  UpdateColors();
}
// lifeMax_ also drives Step, which retires particles and times the loop restart by it.
void Particles2D::SetLifeTime(float minimum, float maximum) {
  lifeMin_ = minimum, lifeMax_ = maximum;
  UpdateAngularLife();
}
void Particles2D::SetSize(float start, float end) {
  sizeStart_ = start, sizeEnd_ = end;
  UpdateSize();
}
void Particles2D::SetStartAngle(float minimum, float maximum) {
  angleMin_ = minimum, angleMax_ = maximum;
  UpdateSpeedAngle();
}
void Particles2D::SetStartSpeed(float minimum, float maximum) {
  speedMin_ = minimum, speedMax_ = maximum;
  UpdateSpeedAngle();
}
// Stores the times twice: as offsets for later loops, and as the current window, measured from
// clock 0.
void Particles2D::SetTimeToStart(float start, float end) {
  timeToStart_ = start, timeToEnd_ = end;
  windowStart_ = start, windowEnd_ = end;
}
void Particles2D::SetAngularSpeed(float minimum, float maximum) {
  angularMin_ = minimum, angularMax_ = maximum;
  UpdateAngularLife();
}
void Particles2D::SetInitPosition(float xMinimum, float xMaximum, float yMinimum, float yMaximum) {
  offsetXMin_ = xMinimum, offsetXMax_ = xMaximum, offsetYMin_ = yMinimum, offsetYMax_ = yMaximum;
}
void Particles2D::SetInitRotation(float minimum, float maximum) {
  rotationMin_ = minimum, rotationMax_ = maximum;
  UpdateAccelRotation();
}
void Particles2D::SetScalePerSecond(float x, float y) {
  scaleX_ = x, scaleY_ = y;
  UpdateSize();
}

// Null until the parameter is first set; "accel_rot", for instance, needs SetGravity or
// SetInitRotation. The pointer leads into the map, so a later SetParameter of that name changes
// the value behind it.
const std::array<float, 4>* Particles2D::GetParameter(const std::string& name) const {
  auto it = parameters_.find(name);
  return it != parameters_.end() ? &it->second : nullptr;
}

void Particles2D::SetParameter(const char* name, float a, float b, float c, float d) {
  // Recorded before the pass check, so GetParameter answers even when the material has no passes.
  parameters_[name] = {a, b, c, d};
  if (material_.GetPassCount() == 0) return;
  const float values[4] = {a, b, c, d};
  kovo::video::ShaderParameter value;
  // "time_index" is sent as a three-float vector and its fourth value is dropped; the others send
  // all four.
  const bool three = std::string(name) == "time_index";
  value.SetType(three ? kovo::video::kUniformVec3 : kovo::video::kUniformVec4, 1);
  if (three) {
    value.SetVec3s(0, values, 1);
  } else {
    value.SetVec4s(0, values, 1);
  }
  material_.SetParameter(0, kovo::String(name), value);
}

// Colour and alpha share a vector, so a change to either sends both again, scaled from 0..255 to
// 0..1.
void Particles2D::UpdateColors() {
  SetParameter("color_start", startColor_[0] / 255.0f, startColor_[1] / 255.0f, startColor_[2] / 255.0f,
               startAlpha_ / 255.0f);
  SetParameter("color_end", endColor_[0] / 255.0f, endColor_[1] / 255.0f, endColor_[2] / 255.0f, endAlpha_ / 255.0f);
}
void Particles2D::UpdateAngularLife() {
  SetParameter("angularVel_lifeTime", angularMin_ * kDegreesToRadians, angularMax_ * kDegreesToRadians, lifeMin_,
               lifeMax_);
}
void Particles2D::UpdateSize() { SetParameter("size", sizeStart_, sizeEnd_, scaleX_, scaleY_); }
void Particles2D::UpdateSpeedAngle() {
  SetParameter("speed_angle", speedMin_, speedMax_, angleMin_ * kDegreesToRadians, angleMax_ * kDegreesToRadians);
}
void Particles2D::UpdateAccelRotation() {
  SetParameter("accel_rot", 0.0f, gravity_ * kGravityScale, rotationMin_ * kDegreesToRadians,
               rotationMax_ * kDegreesToRadians);
}

// Prepares only the CPU arrays; UploadGeometry makes the engine object once a driver exists.
void Particles2D::RebuildGeometry() {
  geometryStale_ = true;
  positions_.assign(static_cast<size_t>(capacity_) * 4 * 3, 0.0f);
  corners_.assign(static_cast<size_t>(capacity_) * 4 * 3, 0.0f);
  indices_.resize(static_cast<size_t>(capacity_) * 6);
  for (uint32_t p = 0; p < capacity_; ++p) {
    // Particle 1 gets indices 4, 5, 6, 6, 5, 7. At kMaxParticles the highest index is 16383 * 4 +
    // 3 = 65535, the last that fits 16 bits.
    for (int i = 0; i < 6; ++i) indices_[p * 6 + i] = static_cast<uint16_t>(p * 4 + kQuadIndices[i]);
    for (int v = 0; v < 4; ++v) {
      float* corner = &corners_[(p * 4 + v) * 3];
      // An index equal to capacity_ marks a slot without a live particle, since live ones run from
      // 0 to capacity_ - 1.
      corner[0] = static_cast<float>(capacity_);
      corner[1] = kCorners[v][0];
      corner[2] = kCorners[v][1];
    }
  }
}

// Unrolls the ring so that live particles fill the front, oldest first. With capacity 4,
// oldestLive_ 3 and spawned_ 5, slots 3 and 0 become particles 0 and 1, and entries 2 and 3 are
// marked dead. Dead entries must be rewritten too, as they may hold particles from an earlier
// frame. The u and v from RebuildGeometry are left alone.
void Particles2D::WriteLiveParticles() {
  const uint32_t live = spawned_ - oldestLive_;
  for (uint32_t k = 0; k < capacity_; ++k) {
    const bool isLive = k < live;
    const Particle& particle = ring_[(oldestLive_ + k) % capacity_];
    for (int v = 0; v < 4; ++v) {
      float* position = &positions_[(k * 4 + v) * 3];
      position[0] = isLive ? particle.x : 0.0f;
      position[1] = isLive ? particle.y : 0.0f;
      position[2] = isLive ? particle.birth : 0.0f;
      corners_[(k * 4 + v) * 3] = static_cast<float>(isLive ? k : capacity_);
    }
  }
}

namespace {

// Null when the script calls the method on an object of another type; Method then does nothing.
Particles2D* Self(const flinta::FunctionCall& call) { return dynamic_cast<Particles2D*>(call.thisObject); }
float F(const flinta::FunctionCall& call, int i) { return static_cast<float>(call.arg(i).toNumber()); }
int I(const flinta::FunctionCall& call, int i) { return call.arg(i).toInt(); }

// A method body: the instance and at least `needed` arguments, else nothing.
template <int kNeeded, void (*kBody)(Particles2D&, const flinta::FunctionCall&)>
void Method(const flinta::FunctionCall& call) {
  Particles2D* self = Self(call);
  // This count check is what lets the bodies read their required arguments without testing again.
  if (self != nullptr && call.argCount >= kNeeded) kBody(*self, call);
}

void SetTextureBody(Particles2D& p, const flinta::FunctionCall& c) {
  // The strings are held in locals so that their c_str() pointers last through the call. A missing
  // second argument becomes null, which selects alpha blending.
  const flinta::String name = c.arg(0).convertToString();
  const flinta::String blend = c.argCount > 1 ? c.arg(1).convertToString() : flinta::String();
  p.SetTexture(name.c_str(), c.argCount > 1 ? blend.c_str() : nullptr);
}
void PlayEffectBody(Particles2D& p, const flinta::FunctionCall& c) {
  p.PlayEffect(c.arg(0).convertToString().c_str(), c.arg(1).toBool(), I(c, 2));
}
void StopEffectBody(Particles2D& p, const flinta::FunctionCall& c) {
  (void)c;
  p.StopEffect();
}
void BounceBody(Particles2D& p, const flinta::FunctionCall& c) { p.bounceOnParentBounds = c.arg(0).toBool(); }
void GravityBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetGravity(F(c, 0)); }
void RotateBody(Particles2D& p, const flinta::FunctionCall& c) { p.rotateWithSpeedVector = c.arg(0).toBool(); }
void InitColorBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetInitColor(I(c, 0), I(c, 1), I(c, 2)); }
void EndColorBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetEndColor(I(c, 0), I(c, 1), I(c, 2)); }
void AlphaBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetAlpha(I(c, 0), I(c, 1)); }
void LifeTimeBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetLifeTime(F(c, 0), F(c, 1)); }
void SizeBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetSize(F(c, 0), F(c, 1)); }
void StartAngleBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetStartAngle(F(c, 0), F(c, 1)); }
void StartSpeedBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetStartSpeed(F(c, 0), F(c, 1)); }
void TimeToStartBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetTimeToStart(F(c, 0), F(c, 1)); }
void AngularSpeedBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetAngularSpeed(F(c, 0), F(c, 1)); }
void InitPositionBody(Particles2D& p, const flinta::FunctionCall& c) {
  p.SetInitPosition(F(c, 0), F(c, 1), F(c, 2), F(c, 3));
}
void InitRotationBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetInitRotation(F(c, 0), F(c, 1)); }
void ScalePerSecondBody(Particles2D& p, const flinta::FunctionCall& c) { p.SetScalePerSecond(F(c, 0), F(c, 1)); }

struct Member {
  const char* name;
  flinta::NativeCallback callback;
};
// Script names with their callbacks. The number is the least argument count and must cover every
// argument its body reads unconditionally; SetTexture tests for its optional second one itself.
constexpr Member kMembers[] = {
    {"SetTexture", Method<1, SetTextureBody>},
    {"PlayEffect", Method<3, PlayEffectBody>},
    {"StopEffect", Method<0, StopEffectBody>},
    {"SetBounceOnParentBounds", Method<1, BounceBody>},
    {"SetGravity", Method<1, GravityBody>},
    {"SetRotateWithSpeedVector", Method<1, RotateBody>},
    {"SetInitColor", Method<3, InitColorBody>},
    {"SetEndColor", Method<3, EndColorBody>},
    {"SetAlpha", Method<2, AlphaBody>},
    {"SetLifeTime", Method<2, LifeTimeBody>},
    {"SetSize", Method<2, SizeBody>},
    {"SetStartAngle", Method<2, StartAngleBody>},
    {"SetStartSpeed", Method<2, StartSpeedBody>},
    {"SetTimeToStart", Method<2, TimeToStartBody>},
    {"SetAngularSpeed", Method<2, AngularSpeedBody>},
    {"SetInitPosition", Method<4, InitPositionBody>},
    {"SetInitRotation", Method<2, InitRotationBody>},
    {"SetScalePerSecond", Method<2, ScalePerSecondBody>},
};

flinta::ASObject* NewParticles2D(flinta::Player* player) { return new Particles2D(player); }

}  // namespace

// NewParticles2D is passed as the factory, so script instances are real Particles2D objects and
// pass the cast in Self.
flinta::smart_ptr<flinta::ASClass> CreateParticles2DClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeDisplayClass(player, "Particles2D", NewParticles2D);
  for (const Member& member : kMembers) AddMethod(cls.get(), member.name, member.callback);
  return cls;
}
