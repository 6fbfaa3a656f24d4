#pragma once

// The ActionScript 2 MovieClipLoader: loads movies into clips and tells its listeners, once a
// frame through the root's advance, of each load's start, initialisation, progress and end.

#include "libs/flinta/array.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/local_connection.h"

namespace flinta {

class Character;
class MovieDefImpl;

inline constexpr int kClassMovieClipLoader = 41;

class ASMovieClipLoader : public ASObject {
 public:
  // One pending load; shared so that an advance can hold the loads it walks.
  struct loadable_movie : RefCounted {
    smart_ptr<MovieDefImpl> definition;
    weak_ptr<ASObject> target;
    // The movie made in the target (owned by its parent); read only while it lives.
    weak_ptr<ASObject> instance;
    bool initialised = false;
  };

  // Installs "addListener", "removeListener", "loadClip", "unloadClip" and "getProgress".
  explicit ASMovieClipLoader(Player* player);
  bool is(int classId) const override { return classId == kClassMovieClipLoader || ASObject::is(classId); }

  // The per-frame notifications of the loads present when it starts; loads added by listeners
  // meanwhile wait for the next frame. Without loads it leaves the root's per-frame list.
  void advance(float seconds) override;

  // "loadClip": true when the movie's definition was obtained.
  bool loadClip(ASEnvironment* env, const String& address, const ASValue& target);

  ListenerList& listeners() { return listeners_; }
  int pendingCount() const { return loads_.size(); }

 private:
  void notify(int eventId, const array<ASValue>& args) const;

  ListenerList listeners_;
  array<smart_ptr<loadable_movie>> loads_;
};

// The global "MovieClipLoader" constructor.
void movieClipLoaderConstructor(const FunctionCall& call);

}  // namespace flinta
