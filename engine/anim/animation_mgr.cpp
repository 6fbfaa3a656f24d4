/*
 * Looks animations up by name, loading each on first request and remembering the outcome, success
 * or failure, in one map. Get does the opening and loading and hands out raw pointers; UnloadAll
 * frees keys while those pointers stay valid, whereas Clear and Destroy end them. The statistics
 * methods report on the map without loading anything.
 */
#include "engine/anim/animation_mgr.h"

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/stat_server.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"

namespace kovo::anim {
namespace {

AnimationMgr* g_instance = nullptr;

}  // namespace

AnimationMgr& AnimationMgr::GetInstance() {
  if (g_instance == nullptr) g_instance = new AnimationMgr();
  return *g_instance;
}

bool AnimationMgr::HasInstance() { return g_instance != nullptr; }

void AnimationMgr::Destroy() {
  delete g_instance;
  // Nulling the pointer is what lets GetInstance create a new manager.
  g_instance = nullptr;
}

Animation* AnimationMgr::Get(const String& name) {
  if (name.IsEmpty()) return nullptr;
  MemTagScope tag("Animations");
  const auto found = cache_.find(name);
  // The stored pointer may be null: that is a remembered failure, and the file is not looked for
  // again.
  if (found != cache_.end()) return found->second.get();

  stream::StreamMgr& streams = stream::StreamMgr::GetInstance();
  stream::IStream* stream = streams.Open(name);
  if (stream == nullptr) stream = streams.OpenInPackages(name);
  if (stream == nullptr) {
    log::Print("Animation %s: no such file\n", name.c_str());
    cache_.emplace(name, nullptr);
    return nullptr;
  }
  Animation* created = new Animation();
  if (created == nullptr) {
    delete stream;
    cache_.emplace(name, nullptr);
    return nullptr;
  }
  std::shared_ptr<Animation> animation(created);
  // Set before loading, because the failure messages print the name.
  animation->SetName(name);
  // SetStream reads from the current position, so the stream must be open and at its start.
  stream->Open();
  stream->Seek(0);
  // The animation keeps the stream for reloads; it is closed between uses.
  const bool loaded = animation->SetStream(stream) && animation->Load();
  // The animation has taken the stream but is still alive here, so the raw pointer holds. A header
  // failure can get here with the stream still open.
  if (stream->IsOpen()) stream->Close();
  if (!loaded) {
    cache_.emplace(name, nullptr);  // destroys the animation and its stream
    return nullptr;
  }
  cache_.emplace(name, animation);
  return animation.get();
}

void AnimationMgr::Clear() { cache_.clear(); }

void AnimationMgr::UnloadAll() {
  for (auto& entry : cache_) {
    if (entry.second) entry.second->Unload();
  }
}

void AnimationMgr::WriteList(StatBuffer& out) const {
  out.WriteU32(static_cast<uint32_t>(cache_.size()));
  // Failed entries are written as empty strings, so the number of names equals the count before
  // them.
  for (const auto& entry : cache_) out.WriteString(entry.second ? entry.second->GetName() : String());
}

void AnimationMgr::WriteDetails(const String& name, StatBuffer& out) const {
  const auto found = cache_.find(name);
  if (found == cache_.end() || !found->second) return;
  const Animation& animation = *found->second;
  out.WriteString(animation.GetName());
  out.WriteU8(animation.GetLoadState());
  out.WriteU32(animation.GetNodeTrackCount());
  for (uint32_t i = 0; i < animation.GetNodeTrackCount(); ++i) out.WriteString(animation.GetNodeTrack(i).name);
  out.WriteU32(animation.GetMaterialTrackCount());
  for (uint32_t i = 0; i < animation.GetMaterialTrackCount(); ++i) out.WriteString(animation.GetMaterialTrack(i).name);
}

bool AnimationMgr::AnswerStatRequest(uint32_t request, const String& name) const {
  if (request == kListRequest) return AnswerInReplyStream(kListReply, [this](StatBuffer& out) { WriteList(out); });
  if (request == kDetailRequest) {
    return AnswerInReplyStream(kDetailReply, [this, &name](StatBuffer& out) { WriteDetails(name, out); });
  }
  return false;
}

}  // namespace kovo::anim
