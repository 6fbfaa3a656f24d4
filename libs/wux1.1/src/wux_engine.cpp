#include "libs/wux1.1/src/wux.h"

#include <cstring>
#include <string>

#include "libs/wux1.1/src/wux_filesystem.h"

namespace wux {

int32_t WuxEngine::GetGroupIndex(const char*) { return -1; }
int32_t WuxEngine::SetGroup(int32_t, const GroupDescription&) { return -1; }
int32_t WuxEngine::AddGroup(const GroupDescription&) { return -1; }
int32_t WuxEngine::GetPriorityBankIndex(const char*) { return -1; }
int32_t WuxEngine::SetPriorityBank(int32_t, const PriorityBankDescription&) { return -1; }
int32_t WuxEngine::AddPriorityBank(const PriorityBankDescription&) { return -1; }

namespace {

WuxEngine* g_engine = nullptr;
EngineMaker g_maker = &MakeEngine;

}  // namespace

// No engine core yet: the facade is the silent stand-in.
WuxEngine* MakeEngine() { return new WuxEngine(); }

void SetEngineMaker(EngineMaker maker) { g_maker = maker ? maker : &MakeEngine; }

void WuxEngine::ReleaseEngine() {
  if (!g_engine) return;
  delete g_engine;
  g_engine = nullptr;
  DestroyFileSystem();
}

void SetFileHooks(const FileHooks& hooks) {
  if (FileSystemInterface* fs = WuxNewFileSystem()) fs->SetFileHooks(hooks);
}

// ---- Handles

Handle::Handle(int32_t idLow, int32_t idHigh, HandledObject* object)
    : idLow_(idLow), idHigh_(idHigh), object_(object) {
  if (object_) object_->AddRef();
}

Handle::Handle(const Handle& other) : idLow_(other.idLow_), idHigh_(other.idHigh_), object_(other.object_) {
  if (object_) object_->AddRef();
}

Handle& Handle::operator=(const Handle& other) {
  if (this == &other) return *this;
  if (other.object_) other.object_->AddRef();
  if (object_) object_->Release();
  idLow_ = other.idLow_;
  idHigh_ = other.idHigh_;
  object_ = other.object_;
  return *this;
}

Handle::~Handle() {
  if (object_) object_->Release();
}

// ---- Effects

int32_t BusEffect::Configure(float sampleRate, int32_t, int32_t) {
  sampleRate_ = sampleRate;
  return 1;
}

}  // namespace wux

wux::WuxEngine* GetWuxEngine() {
  if (!wux::g_engine) wux::g_engine = wux::g_maker();
  return wux::g_engine;
}
