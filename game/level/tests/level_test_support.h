#pragma once

// The pieces the level-entity tests run on: a small level (update, render and auto-activated
// lists kept as the level keeps them, a real physics factory, the contact dispatch over the
// world's contact list), a script host that records every call with its arguments, a sound link
// that plays from a table, and an application whose frame step and game clock the test sets.

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "game/level/auto_activated_entity.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"
#include "game/level/script_host.h"
#include "game/level/trigger_base.h"
#include "game/level/unbreakable.h"

namespace level_test {

// The frame step and the game clock the entities read.
class TestApplication : public kovo::Application {
 public:
  TestApplication() { kovo::SetApplication("", this, ""); }
  ~TestApplication() override { kovo::SetApplication("", nullptr, ""); }
  void SetupFileSystem(int) override {}
  void OnIdle() override {}
  // No native text field here.
  void CreateTextInput() override {}
  void DeleteTextInput() override {}
  void Update() override {}
  void SetStepUs(uint32_t us) { SetStepTimeUs(us); }
};

// Every call a script set receives, as text: "<owner>.<function>(<args>)"; the trigger partner
// as the host saw it during the call.
// The texts a script machine was asked to run.
class RecordingVM : public LuaVM {
 public:
  bool DoString(const char* text) override {
    texts.emplace_back(text);
    return true;
  }
  void SetOtherEntity(GameEntity* entity) override { other = entity; }
  GameEntity* GetOtherEntity() const override { return other; }
  void ForgetEntity(GameEntity* entity) override {
    if (other == entity) other = nullptr;
  }
  std::vector<std::string> texts;
  GameEntity* other = nullptr;
};

struct ScriptLog {
  std::vector<std::string> calls;
  std::vector<GameEntity*> partners;
};

class RecordingScriptSet : public ScriptComponent {
 public:
  RecordingScriptSet(ScriptLog& log, ScriptHost& host, std::vector<std::string> functions)
      : log_(log), host_(host), functions_(std::move(functions)) {}

  bool Compile(GameEntity* owner, const std::vector<std::pair<kovo::String, kovo::String>>&) override {
    owner_ = owner != nullptr ? owner->GetName().ToStdString() : std::string("?");
    log_.calls.push_back(owner_ + ".Compile()");
    return true;
  }
  bool Start(const kovo::String& function) override { return StartWithArgs(function, {}); }
  bool StartWithArgs(const kovo::String& function, const std::vector<ScriptArg>& args) override {
    std::string text = owner_ + "." + function.ToStdString() + "(";
    for (size_t i = 0; i < args.size(); ++i) {
      if (i > 0) text += ",";
      switch (args[i].kind) {
        case ScriptArg::kInteger:
          text += std::to_string(args[i].integer);
          break;
        case ScriptArg::kFloat:
          text += std::to_string(args[i].number);
          break;
        case ScriptArg::kString:
          text += "'" + (args[i].text.IsNull() ? std::string() : args[i].text.ToStdString()) + "'";
          break;
      }
    }
    text += ")";
    const bool known = std::find(functions_.begin(), functions_.end(), function.ToStdString()) != functions_.end();
    if (!known) text += " missing";
    log_.calls.push_back(text);
    log_.partners.push_back(host_.GetVM() != nullptr ? host_.GetVM()->GetOtherEntity() : nullptr);
    return known;
  }
  bool StopAll() override {
    log_.calls.push_back(owner_ + ".StopAll()");
    return false;
  }
  bool Stop(const kovo::String& function) override {
    log_.calls.push_back(owner_ + ".Stop(" + function.ToStdString() + ")");
    return false;
  }

 private:
  ScriptLog& log_;
  ScriptHost& host_;
  std::vector<std::string> functions_;
  std::string owner_;
};

class RecordingScriptHost : public ScriptHost {
 public:
  // The functions every set it makes has.
  explicit RecordingScriptHost(std::vector<std::string> functions = {"OnEnter", "OnExit", "OnTimer"})
      : functions_(std::move(functions)) {}
  std::unique_ptr<ScriptComponent> CreateScriptSet() override {
    return std::make_unique<RecordingScriptSet>(log, *this, functions_);
  }
  // The level gets vm (null: no state); the sets' scripts run on vm, else on the host's own
  // recording machine (which keeps the trigger partner).
  LuaVM* OpenVM() override { return vm; }
  void CloseVM() override {}
  LuaVM* GetVM() override { return vm != nullptr ? vm : &ownVM; }

  ScriptLog log;
  LuaVM* vm = nullptr;
  RecordingVM ownVM;

 private:
  std::vector<std::string> functions_;
};

// A level with the lists, physics and script host of the real one, made current while it lives.
class TestLevel : public GameLevel {
 public:
  TestLevel() { GameLevel::SetCurrent(this); }
  // Empties the obstacles' body pool before the physics factory goes, as the level does.
  ~TestLevel() override {
    Unbreakable::RigidBodyPool::GetInstance().Clear();
    if (GameLevel::GetCurrent() == this) GameLevel::SetCurrent(nullptr);
  }

  void SetEntityUpdateListed(GameEntity* entity, bool listed) override {
    calls.push_back(std::string(listed ? "update+ " : "update- ") + entity->GetName().ToStdString());
    SetListed(updateList, entity, listed);
    // The real list too: GameLevel::Update updates the listed entities as the game's frame does.
    GameLevel::SetEntityUpdateListed(entity, listed);
  }
  void SetEntityRenderListed(GameEntity* entity, bool listed) override {
    calls.push_back(std::string(listed ? "render+ " : "render- ") + entity->GetName().ToStdString());
    SetListed(renderList, entity, listed);
  }
  void AddAutoActivated(AutoActivatedEntity* entity, bool classifyNow) override {
    if (std::find(autoList.begin(), autoList.end(), entity) == autoList.end()) autoList.push_back(entity);
    if (!classifyNow) entity->ApplyActivationClass(kActivationOut, false);
  }
  void RemoveAutoActivated(AutoActivatedEntity* entity) override {
    ForgetAutoActivated(entity);
    entity->ApplyActivationClass(kActivationOut, false);
  }
  void ForgetAutoActivated(AutoActivatedEntity* entity) override {
    autoList.erase(std::remove(autoList.begin(), autoList.end(), entity), autoList.end());
  }
  kovo::physics::PhysicsWorld* GetPhysicsWorld() override { return physics.GetWorld(); }
  kovo::physics::PhysicsFactory* GetPhysicsFactory() override { return &physics; }
  kovo::scene::Camera* GetCamera() override { return camera; }
  ScriptHost* GetScriptHost() override { return scriptHost; }
  uint32_t GetRoadReflectionTag() const override { return roadReflectionTag; }
  kovo::String GetDefaultTier() const override { return kovo::String("T1"); }
  void SetFogRange(float start, float end) override {
    calls.push_back("fog range " + std::to_string(start) + " " + std::to_string(end));
  }
  void SetFogColor(uint32_t colour) override {
    char text[32];
    std::snprintf(text, sizeof(text), "fog colour %08X", colour);
    calls.push_back(text);
  }
  void SetFogEnabled(bool enabled) override { calls.push_back(enabled ? "fog on" : "fog off"); }

  // Every contact pair of the last step: a side that is a trigger gets the other side.
  void DispatchContacts() {
    kovo::physics::PhysicsWorld* world = physics.GetWorld();
    for (const kovo::physics::PhysicsContactManifold& contact : world->GetContacts()) {
      GameEntity* a = EntityOf(contact.objectA);
      GameEntity* b = EntityOf(contact.objectB);
      if (TriggerBase* trigger = kovo::TypeCast<TriggerBase>(a)) trigger->OnContact(b, &contact);
      if (TriggerBase* trigger = kovo::TypeCast<TriggerBase>(b)) trigger->OnContact(a, &contact);
    }
  }
  // One frame: physics step, contact dispatch, updates in list order.
  void Frame(uint32_t ms) {
    for (GameEntity* entity : std::vector<GameEntity*>(updateList)) entity->PrePhysicsUpdate();
    physics.GetWorld()->Step(ms);
    DispatchContacts();
    for (GameEntity* entity : std::vector<GameEntity*>(updateList)) entity->Update();
  }

  std::vector<GameEntity*> updateList;
  std::vector<GameEntity*> renderList;
  std::vector<AutoActivatedEntity*> autoList;
  std::vector<std::string> calls;
  kovo::physics::PhysicsFactory physics;
  ScriptHost* scriptHost = nullptr;
  // The camera GetCamera answers (null: none).
  kovo::scene::Camera* camera = nullptr;
  uint32_t roadReflectionTag = 0;

 private:
  static GameEntity* EntityOf(const kovo::physics::PhysicsObject* object) {
    return object != nullptr ? static_cast<GameEntity*>(object->GetUserData()) : nullptr;
  }
  static void SetListed(std::vector<GameEntity*>& list, GameEntity* entity, bool listed) {
    if (listed) {
      if (std::find(list.begin(), list.end(), entity) == list.end()) list.push_back(entity);
    } else {
      list.erase(std::remove(list.begin(), list.end(), entity), list.end());
    }
  }
};


// Sounds by id: listed, with an emitter, playing; records what the entities do to them.
class FakeSoundLink : public EntitySoundLink {
 public:
  struct Sound {
    bool listed = true;
    bool emitter = true;
    bool playing = true;
  };
  FakeSoundLink() { EntitySoundLink::Set(this); }
  ~FakeSoundLink() override { EntitySoundLink::Set(nullptr); }

  bool IsListed(int32_t id) override { return Find(id) != nullptr && Find(id)->listed; }
  bool HasEmitter(int32_t id) override { return Find(id) != nullptr && Find(id)->emitter; }
  bool IsPlaying(int32_t id) override { return Find(id) != nullptr && Find(id)->playing; }
  void Stop(int32_t id) override {
    log.push_back("stop " + std::to_string(id) + " fade 0");
    if (Sound* sound = Find(id)) sound->playing = false;
  }
  void StopWithFade(int32_t id, float seconds) override {
    log.push_back("stop " + std::to_string(id) + " fade " + std::to_string(seconds));
    if (Sound* sound = Find(id)) sound->playing = false;
  }
  void SetPosition(int32_t id, const kovo::math::Vec3& p) override {
    log.push_back("position " + std::to_string(id) + " " + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                  std::to_string(p.z));
  }
  void SetParameter(int32_t id, int32_t index, float value) override {
    log.push_back("parameter " + std::to_string(id) + " " + std::to_string(index) + "=" + std::to_string(value));
  }
  int32_t Play(const kovo::String& event, const kovo::math::Vec3&, uint32_t fadeInMs) override {
    log.push_back("play " + event.ToStdString() + " fade " + std::to_string(fadeInMs));
    if (failPlays) return -1;
    const int32_t id = nextId++;
    sounds[id] = Sound();
    return id;
  }

  std::map<int32_t, Sound> sounds;
  std::vector<std::string> log;
  int32_t nextId = 100;
  bool failPlays = false;

 private:
  Sound* Find(int32_t id) {
    const auto found = sounds.find(id);
    return found != sounds.end() ? &found->second : nullptr;
  }
};

}  // namespace level_test
