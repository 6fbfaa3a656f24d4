/*
 * Builds the script package zkuic.extensions and the native callbacks behind its classes.
 * Registration makes a class for Model3D, hangs a method table on it, derives ParticleSystem from
 * it and adds an event class with one constant. A script call then arrives at a callback, which
 * checks that its this object is a model before casting. load, unload and setOrtho reach the
 * object, while the other methods share one empty callback.
 */
#include "libs/flinta/as_model3d.h"

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"

namespace flinta {
namespace {

// Leaves call.result as the caller prepared it, so a getter bound to it, such as
// getCurrentAnimation, hands back that untouched value.
void nothing(const FunctionCall&) {}

// Null for a foreign this object, which the callers turn into a no-op. A particle system passes
// too, since its is() falls through to the model's.
ASModel3D* modelOf(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassModel3D) ? static_cast<ASModel3D*>(call.thisObject) : nullptr;
}

void modelLoad(const FunctionCall& call) {
  ASModel3D* model = modelOf(call);
  if (!model) return;
  const String path = call.arg(0).isString() ? call.arg(0).toString() : String();
  Player* player = model->getPlayer();
  HostInterface* host = hostInterface();
  // Without a host or player the path stays as the script gave it; a non-string argument has
  // become empty by then.
  const String full = host && player ? host->fullPath(player->getWorkingFolder().c_str(), path.c_str()) : path;
  ASObject* files = call.arg(1).toObject();
  model->load(full, files && files->is(kClassArrayId) ? files : nullptr);
}

void modelUnload(const FunctionCall& call) {
  if (ASModel3D* model = modelOf(call)) model->unload();
}

void modelSetOrtho(const FunctionCall& call) {
  if (ASModel3D* model = modelOf(call)) model->setOrtho(call.arg(0).toBool());
}

ASObject* newModel3D(Player* player) { return new ASModel3D(player); }
ASObject* newParticleSystem(Player* player) { return new ASParticleSystem(player); }

}  // namespace

void ASModel3D::load(const String& fullPath, ASObject* files) {
  (void)fullPath;
  (void)files;
  unload();
}

void registerExtensionsPackage(Player* player, AS3Engine* engine) {
  ASPackage* package = engine->getPackage(String("zkuic.extensions"), true);
  if (!package) return;
  auto make = [&](const char* name, ASClass::NewOp newOp, ASClass* base) {
    // The smart pointer takes the new class at once and keeps it alive until addClass has been
    // given it.
    smart_ptr<ASClass> cls(makeNativeClass(player, name, newOp, nothing, base));
    cls->setNative(true);
    return cls;
  };
  ASClass* container = engine->getClass(String("flash.display"), String("DisplayObjectContainer"), true);
  smart_ptr<ASClass> model = make("Model3D", newModel3D, container);
  struct Method {
    const char* name;
    NativeCallback callback;
  };
  const Method methods[] = {
      {"load", modelLoad},           {"unload", modelUnload},        {"setOrtho", modelSetOrtho},
      {"addChildNode", nothing},     {"removeChildNode", nothing},   {"setCurrentAnimation", nothing},
      {"setClip", nothing},          {"setTransitionTime", nothing}, {"setTimeScale", nothing},
      {"setLoop", nothing},          {"setWeight", nothing},         {"getCurrentAnimation", nothing},
      {"setTechnique", nothing},     {"addLight", nothing},          {"setLightPosition", nothing},
      {"setLightDiffuse", nothing},
  };
  for (const Method& m : methods) {
    ASValue function;
    function.setObject(new ASCppFunction(nullptr, m.callback));
    model->addMember(String(m.name), function);
  }
  package->addClass(model.get());
  // A particle system finds the model's methods through its class.
  smart_ptr<ASClass> particles = make("ParticleSystem", newParticleSystem, model.get());
  package->addClass(particles.get());
  smart_ptr<ASClass> event = make("Model3DEvent", newModel3DEvent, engine->getClass(String("flash.events"), String("Event"), true));
  ASValue end;
  end.setString(String("timeline_end"));
  // kReadOnly makes ASObject::setMember ignore later writes, and kNotEnumerated keeps the name out
  // of enumerateMembers.
  end.setFlags(kNotEnumerated | kReadOnly);
  event->setMember(StringI("TIMELINE_END"), end);
  package->addClass(event.get());
}

}  // namespace flinta
