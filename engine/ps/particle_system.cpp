/*
 * Reads an effect file into emitters, copies loaded systems and steps their emitters until all are
 * done. Load takes the stream given to SetStream and passes one reader through the definition,
 * shape and influences of each emitter in file order. Reading leaves the system inactive, and
 * Update does nothing until it is made active, as Reset does. The placement setters advance a
 * change counter that tells GetRotationMatrix when its cached matrix is stale. SetRendered and
 * SetUpdated enter the system in the manager's lists, which hold shared pointers to it.
 */
#include "engine/ps/particle_system.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/ps/influence.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/shape.h"
#include "engine/stream/field_reader.h"
#include "engine/stream/stream.h"

namespace ps {

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() { ClearEmitters(); }

std::shared_ptr<ParticleSystem> ParticleSystem::CreateShared() {
  ParticleSystem* system = new ParticleSystem;
  if (system == nullptr) return nullptr;
  return std::shared_ptr<ParticleSystem>(system);
}

void ParticleSystem::ClearEmitters() {
  for (std::unique_ptr<Emitter>& emitter : emitters_) {
    emitter->StopEmitting();
    emitter->ClearParticles();
  }
  emitters_.clear();
}

// The system owns the emitter. The returned pointer survives growth of the vector and is invalid
// after ClearEmitters.
Emitter* ParticleSystem::AddEmitter() {
  emitters_.push_back(std::make_unique<Emitter>(this));
  return emitters_.back().get();
}

bool ParticleSystem::SetStream(kovo::stream::IStream* stream) {
  AdoptStream(stream);
  return true;
}

bool ParticleSystem::Load() {
  kovo::stream::IStream* stream = GetStream();
  if (stream == nullptr) return false;
  if (stream->Open() == 0) {
    kovo::log::Print("Particle file %s could not be opened\n", GetName().c_str());
    return false;
  }
  stream->Seek(0);
  StreamReader reader(*stream);
  const uint32_t version = reader.U32();
  bool loaded = false;
  if (reader.Ok() && version == kParticleFileVersion) {
    loaded = ReadEmitters(reader);
    // A half-read file leaves nothing behind.
    if (!loaded) ClearEmitters();
  } else {
    kovo::log::Print("Particle file %s: version %u is not %u\n", GetName().c_str(), version, kParticleFileVersion);
  }
  // The stream is closed after a failed read or a wrong version as well.
  if (stream->IsOpen()) stream->Close();
  if (loaded) SetLoaded(1);
  return loaded;
}

void ParticleSystem::Unload() { ClearEmitters(); }

bool ParticleSystem::ReadEmitters(StreamReader& reader) {
  const uint32_t count = reader.U16();
  if (!reader.Ok()) {
    kovo::log::Print("Particle file %s: emitter count missing\n", GetName().c_str());
    return false;
  }
  emitters_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The emitter joins the list before its record is read, so a failure leaves a half-read one
    // behind for Load to clear.
    Emitter* emitter = AddEmitter();
    emitter->SetEnabled(true);
    if (!ReadEmitter(*emitter, reader)) return false;
  }
  // Clone copies this flag, so a copy of a freshly loaded system also stands still until Reset.
  active_ = false;
  return true;
}

// The order is fixed: definition, shape tag and shape, influence count, then a tag and a record
// per influence. No lengths are read here, so each reader must consume exactly its own bytes or
// everything after it is misread.
bool ParticleSystem::ReadEmitter(Emitter& emitter, StreamReader& reader) {
  auto def = std::make_shared<ParticleDef>();
  emitter.SetDef(def);
  if (!def->Read(reader, GetName())) return false;
  emitter.SetLodDistance(def->lodDistance);

  const uint8_t shapeTag = reader.U8();
  std::unique_ptr<Shape> shape = Shape::CreateForTag(shapeTag);
  if (!reader.Ok() || shape == nullptr) {
    // A record of an unknown shape has no known length: the rest of the file cannot be found.
    kovo::log::Print("Particle file %s: unknown shape tag 0x%02x\n", GetName().c_str(), shapeTag);
    return false;
  }
  // Attached first, so that the transform refers to this emitter's system.
  Shape* placed = shape.get();
  emitter.SetShape(std::move(shape));
  if (!placed->Read(reader)) {
    kovo::log::Print("Particle file %s: shape record cut short or out of range\n", GetName().c_str());
    return false;
  }

  const uint32_t influenceCount = reader.U32();
  if (!reader.Ok()) {
    kovo::log::Print("Particle file %s: influence count missing\n", GetName().c_str());
    return false;
  }
  // The count is not used to reserve memory; one larger than the data ends at the first failed
  // read.
  for (uint32_t i = 0; i < influenceCount; ++i) {
    const uint8_t tag = reader.U8();
    std::unique_ptr<Influence> influence = Influence::CreateForTag(tag);
    if (!reader.Ok() || influence == nullptr) {
      kovo::log::Print("Particle file %s: unknown influence tag 0x%02x\n", GetName().c_str(), tag);
      return false;
    }
    influence->SetEmitter(&emitter);
    if (!influence->Read(reader)) {
      kovo::log::Print("Particle file %s: influence record cut short or out of range\n", GetName().c_str());
      return false;
    }
    emitter.AddInfluence(InfluencePtr(std::move(influence)));
  }
  return true;
}

// One step of the counter covers both values. An unchanged placement takes none, which keeps the
// cached matrix in use.
void ParticleSystem::SetPositionRotation(const Vec3& position, const Quat& rotation) {
  if (SameBits(&position.x, &position_.x, 3) && SameBits(&rotation.x, &rotation_.x, 4)) return;
  position_ = position;
  rotation_ = rotation;
  ++changeCounter_;
}

void ParticleSystem::SetPosition(const Vec3& position) {
  if (SameBits(&position.x, &position_.x, 3)) return;
  position_ = position;
  ++changeCounter_;
}

void ParticleSystem::SetRotation(const Quat& rotation) {
  if (SameBits(&rotation.x, &rotation_.x, 4)) return;
  rotation_ = rotation;
  ++changeCounter_;
}

// Rebuilds the matrix only when the counter has moved since the last call. The rotation must be a
// unit quaternion. Vectors are multiplied from the left, as a sum of rows: (0, 0, 0.7071, 0.7071)
// gives row 0 as about (0, -1, 0), so the x axis turns to -y.
const float* ParticleSystem::GetRotationMatrix() {
  if (matrixStamp_ != static_cast<int32_t>(changeCounter_)) {
    matrixStamp_ = static_cast<int32_t>(changeCounter_);
    const float x = rotation_.x, y = rotation_.y, z = rotation_.z, w = rotation_.w;
    float* m = rotationMatrix_;
    m[0] = 1 - 2 * y * y - 2 * z * z;
    m[1] = 2 * x * y - 2 * z * w;
    m[2] = 2 * x * z + 2 * y * w;
    m[4] = 2 * x * y + 2 * z * w;
    m[5] = 1 - 2 * x * x - 2 * z * z;
    m[6] = 2 * y * z - 2 * x * w;
    m[8] = 2 * x * z - 2 * y * w;
    m[9] = 2 * y * z + 2 * x * w;
    m[10] = 1 - 2 * x * x - 2 * y * y;
  }
  return rotationMatrix_;
}

// Emission ends for any value of kill, but only 1 also calls Kill on the emitters.
void ParticleSystem::Stop(int kill) {
  for (std::unique_ptr<Emitter>& emitter : emitters_) {
    emitter->StopEmitting();
    if (kill == 1) emitter->Kill();
  }
}

bool ParticleSystem::HasActiveEmitters() const {
  return std::any_of(emitters_.begin(), emitters_.end(),
                     [](const std::unique_ptr<Emitter>& emitter) { return !emitter->IsStopped(); });
}

bool ParticleSystem::HasLoopingEmitter() const {
  return std::any_of(emitters_.begin(), emitters_.end(), [](const std::unique_ptr<Emitter>& emitter) {
    return emitter->GetShape() != nullptr && emitter->GetShape()->loop;
  });
}

// The caller should hold its own reference, because leaving the lists gives up the manager's
// shared pointers. Clearing the prewarm flag makes the next Update run the prewarm time again.
void ParticleSystem::Reset() {
  active_ = true;
  finished_ = false;
  SetRendered(false);
  SetUpdated(false);
  prewarmed_ = false;
  for (std::unique_ptr<Emitter>& emitter : emitters_) emitter->Reset();
}

void ParticleSystem::SetRendered(bool rendered) {
  ParticleMgr* manager = ParticleMgr::GetInstance();
  if (rendered == rendered_ || manager == nullptr) return;
  std::shared_ptr<ParticleSystem> self = weak_from_this().lock();
  if (self == nullptr) return;  // only shared systems can be listed
  // The flag changes only once the shared pointer is in hand, so it keeps matching the list.
  // Together with the early return above, it prevents a second entry for the same system.
  rendered_ = rendered;
  if (rendered) {
    manager->AddRendered(self);
  } else {
    manager->RemoveRendered(self);
  }
}

void ParticleSystem::SetUpdated(bool updated) {
  ParticleMgr* manager = ParticleMgr::GetInstance();
  if (updated == updated_ || manager == nullptr) return;
  std::shared_ptr<ParticleSystem> self = weak_from_this().lock();
  if (self == nullptr) return;
  updated_ = updated;
  if (updated) {
    manager->AddUpdated(self);
  } else {
    manager->RemoveUpdated(self);
  }
}

void ParticleSystem::Update(uint32_t milliseconds) {
  if (!active_ || finished_) return;
  // Prewarming runs once per Reset, in steps of at most kPrewarmStepMs with the remainder last. It
  // comes before the zero test below, so even an Update of 0 ms performs it.
  if (!prewarmed_) {
    for (std::unique_ptr<Emitter>& emitter : emitters_) {
      uint32_t remaining = emitter->GetShape() != nullptr ? emitter->GetShape()->GetPrewarmTime() : 0;
      while (remaining > 0) {
        const uint32_t step = std::min(remaining, kPrewarmStepMs);
        emitter->Update(static_cast<float>(step) * 0.001f, step);
        remaining -= step;
      }
    }
    prewarmed_ = true;
  }
  // Time beyond the cap is dropped, not carried into the next call, so a long frame slows the
  // effect down.
  const uint32_t step = std::min(milliseconds, kMaxStepMs);
  if (step == 0) return;
  bool allDone = true;
  for (std::unique_ptr<Emitter>& emitter : emitters_) {
    // Skipped emitters leave allDone true. A system whose emitters are all disabled, or that has
    // none, therefore finishes on its first step above zero, and later updates return at once
    // until Reset.
    if ((emitter->IsStopped() && emitter->GetParticles().empty()) || !emitter->IsEnabled()) continue;
    emitter->Update(static_cast<float>(step) * 0.001f, step);
    allDone = allDone && emitter->IsStopped() && emitter->GetParticles().empty();
  }
  finished_ = allDone;
}

std::shared_ptr<ParticleSystem> ParticleSystem::Clone(const ParticleSystem& source) {
  std::shared_ptr<ParticleSystem> copy = CreateShared();
  if (copy == nullptr) return nullptr;
  copy->emitters_.reserve(source.emitters_.size());
  for (const std::unique_ptr<Emitter>& emitter : source.emitters_) {
    // Each cloned emitter gets the new system as its owner, so it follows the copy's placement and
    // not the source's.
    copy->emitters_.push_back(emitter->Clone(copy.get()));
  }
  if (!SameBits(&source.rotation_.x, &copy->rotation_.x, 4) || !SameBits(&source.position_.x, &copy->position_.x, 3)) {
    copy->rotation_ = source.rotation_;
    copy->position_ = source.position_;
    // The fields are written directly, without the setters, so the counter has to be advanced by
    // hand for the matrix to follow.
    ++copy->changeCounter_;
  }
  // The list flags, prewarm state and finished state are not copied; the new system starts outside
  // both lists.
  copy->active_ = source.active_;
  copy->SetName(source.GetName());
  copy->loadState_ = source.loadState_;
  return copy;
}

}  // namespace ps
