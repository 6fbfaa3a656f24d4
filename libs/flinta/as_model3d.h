#pragma once

// zkuic.extensions: Model3D and ParticleSystem, containers meant to show 3D models and particle
// effects. This player attaches no 3D content: their model, animation and light methods accept
// their arguments and do nothing, and they draw their display children like any container.

#include "libs/flinta/as_loader.h"

namespace flinta {

class AS3Engine;

inline constexpr int kClassModel3D = 67;
inline constexpr int kClassParticleSystem = 68;
inline constexpr int kClassArrayId = 19;

class ASModel3D : public ASDisplayObjectContainer {
 public:
  explicit ASModel3D(Player* player) : ASDisplayObjectContainer(player, nullptr, -1, kKindCharacter) {}
  bool is(int classId) const override { return classId == kClassModel3D || ASDisplayObjectContainer::is(classId); }
  // Would read the model at the full path (with its optional list of extra files); with no 3D
  // content to attach it only unloads, which holds nothing to release.
  void load(const String& fullPath, ASObject* files);
  void unload() {}
  bool ortho() const { return ortho_; }
  void setOrtho(bool on) { ortho_ = on; }

 private:
  bool ortho_ = false;
};

class ASParticleSystem : public ASModel3D {
 public:
  explicit ASParticleSystem(Player* player) : ASModel3D(player) {}
  bool is(int classId) const override { return classId == kClassParticleSystem || ASModel3D::is(classId); }
};

// Registers the package zkuic.extensions (Model3D, ParticleSystem, Model3DEvent).
void registerExtensionsPackage(Player* player, AS3Engine* engine);

}  // namespace flinta
