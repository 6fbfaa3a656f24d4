/*
 * Keeps the one process-wide engine: GetWuxEngine builds it on first use through the current
 * maker, PeekWuxEngine returns it without building one, and ReleaseEngine deletes it. The handle
 * operations here pair each copy with a reference taken, and each overwrite or destruction with
 * one dropped.
 */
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

void SetEngineMaker(EngineMaker maker) { g_maker = maker ? maker : &MakeEngine; }

void WuxEngine::ReleaseEngine() {
  if (!g_engine) return;
  // The engine goes first and the file system last, because the engine's streams open through it.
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
  TakeReference();
}

Handle::Handle(const Handle& other) {
  CopyFrom(other);
  TakeReference();
}

Handle& Handle::operator=(const Handle& other) {
  if (this == &other) return *this;
  // The new reference is taken before the old one is dropped, so when both handles name the same
  // object its count cannot touch zero in between.
  other.TakeReference();
  DropReference();
  CopyFrom(other);
  return *this;
}

Handle::~Handle() { DropReference(); }

void Handle::CopyFrom(const Handle& other) {
  idLow_ = other.idLow_;
  idHigh_ = other.idHigh_;
  object_ = other.object_;
  generation_.store(other.generation_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  slot_.store(other.slot_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  cell_ = other.cell_;
  engineSerial_ = other.engineSerial_;
  kind_ = other.kind_;
}

// ---- Effects

int32_t BusEffect::Configure(float sampleRate, int32_t, int32_t) {
  sampleRate_ = sampleRate;
  return 1;
}

}  // namespace wux

wux::WuxEngine* GetWuxEngine() {
  // There is no lock here, so the first call must not race with another.
  if (!wux::g_engine) wux::g_engine = wux::g_maker();
  return wux::g_engine;
}

wux::WuxEngine* PeekWuxEngine() { return wux::g_engine; }
