/*
 * Loads movies into clips for ActionScript 2 and reports each load to listeners in steps.
 * addListener stores a listener and puts the loader on the root's per-frame list, and loadClip
 * makes the movie's definition, queues a load and sends the start event. The next advance swaps
 * the movie into its target, sends init, progress and complete, and drops the load. Once nothing
 * is queued, advance takes the loader off the root's list again.
 */
#include "libs/flinta/as_movie_clip_loader.h"

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/character.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/movie_import.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/target_path.h"

namespace flinta {

namespace {

constexpr int kClassSprite = 2;

// EventId numbers, which double as positions in the name list of makeEventNames: 22 is
// onLoadComplete and 26 is onLoadStart. Changing a number here without that list would reach a
// handler of another name.
enum LoaderEvent {
  kOnLoadComplete = 22,
  kOnLoadError = 23,
  kOnLoadInit = 24,
  kOnLoadProgress = 25,
  kOnLoadStart = 26,
};

ASMovieClipLoader* loaderOf(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassMovieClipLoader)
             ? static_cast<ASMovieClipLoader*>(call.thisObject)
             : nullptr;
}

// The display character a path or object names, from the call's target (else the root clip).
Character* findCharacter(ASEnvironment* env, Player* player, const ASValue& value) {
  ASObject* start = env ? env->getTarget() : nullptr;
  if (!start && player && player->getRoot()) start = player->getRoot()->getRootMovie();
  ASObject* found = findTarget(start, value);
  // advance casts a load's target to Character without a test, which holds because anything else
  // becomes null here.
  return found && found->is(kClassCharacter) ? static_cast<Character*>(found) : nullptr;
}

void loaderAddListener(const FunctionCall& call) {
  ASMovieClipLoader* loader = loaderOf(call);
  if (!loader) return;
  call.result->setBool(false);
  if (call.argCount != 1) return;
  loader->listeners().add(call.arg(0).toObject());
  Player* player = callPlayer(call);
  // This list is what gets advance called each frame; advance itself leaves it when no load is
  // queued.
  if (player && player->getRoot()) player->getRoot()->advanceListeners().add(loader);
  call.result->setBool(true);
}

void loaderRemoveListener(const FunctionCall& call) {
  ASMovieClipLoader* loader = loaderOf(call);
  if (!loader) return;
  call.result->setBool(call.argCount == 1);
  if (call.argCount == 1) loader->listeners().remove(call.arg(0).toObject());
}

void loaderLoadClip(const FunctionCall& call) {
  ASMovieClipLoader* loader = loaderOf(call);
  if (!loader) return;
  call.result->setBool(call.argCount == 2 && loader->loadClip(call.env, stringOnly(call.arg(0)), call.arg(1)));
}

void loaderUnloadClip(const FunctionCall& call) {
  ASMovieClipLoader* loader = loaderOf(call);
  if (!loader) return;
  call.result->setBool(false);
  if (call.argCount != 1) return;
  Player* player = callPlayer(call);
  ASEnvironment own(player);
  ASEnvironment* env = call.env ? call.env : &own;
  // The import's target lookup starts at the call's target; without one, at the root clip.
  if (!env->getTarget() && player && player->getRoot()) env->setTarget(player->getRoot()->getRootMovie());
  loadMovie(env, String(), call.arg(0));
  call.result->setBool(true);
}

void loaderGetProgress(const FunctionCall& call) {
  if (!loaderOf(call)) return;
  call.result->setObject(nullptr);
  ASObject* clip = call.arg(0).toObject();
  // Any of these leaves the null result set above: a count other than one, no object, an object
  // that is no sprite, or no player.
  if (call.argCount != 1 || !clip || !clip->is(kClassSprite) || !callPlayer(call)) return;
  auto* sprite = static_cast<Sprite*>(clip);
  ASObject* progress = new ASObject(callPlayer(call));
  progress->setMember(StringI("bytesLoaded"), ASValue(static_cast<double>(sprite->getBytesLoaded())));
  progress->setMember(StringI("bytesTotal"), ASValue(static_cast<double>(sprite->getBytesTotal())));
  setNewObjectResult(call, progress);
}

constexpr NativeMethod kLoaderMethods[] = {{"addListener", loaderAddListener},
                                           {"removeListener", loaderRemoveListener},
                                           {"loadClip", loaderLoadClip},
                                           {"unloadClip", loaderUnloadClip},
                                           {"getProgress", loaderGetProgress}};

}  // namespace

ASMovieClipLoader::ASMovieClipLoader(Player* player) : ASObject(player) {
  installMethods(this, kLoaderMethods, static_cast<int>(sizeof kLoaderMethods / sizeof kLoaderMethods[0]));
}

// args is only borrowed by the event, so the array must stay alive and unchanged until the
// listeners return.
void ASMovieClipLoader::notify(int eventId, const array<ASValue>& args) const {
  EventId event;
  event.id = static_cast<uint8_t>(eventId);
  event.args = args.data();
  event.argCount = args.size();
  listeners_.notify(event);
}

bool ASMovieClipLoader::loadClip(ASEnvironment* env, const String& address, const ASValue& target) {
  Player* player = env && env->getPlayer() ? env->getPlayer() : getPlayer();
  if (!player) return false;
  const String path = makeFullPath(player->getWorkingFolder().c_str(), address.c_str());
  smart_ptr<CharacterDef> definition = player->createMovie(path.c_str());
  array<ASValue> args;
  // Listeners get the clip as their first argument. Before the movie is in place that is an empty
  // value, followed by the error text when the definition is missing.
  args.push_back(ASValue());
  if (!definition) {
    args.push_back(ASValue("URLNotFound"));
    notify(kOnLoadError, args);
    return false;
  }
  smart_ptr<loadable_movie> load = new loadable_movie();
  // A definition of another class leaves load->definition null; the load is still queued and
  // reports 0 of 0 bytes.
  if (definition->is(kClassMovieDefImpl)) load->definition = static_cast<MovieDefImpl*>(definition.get());
  load->target = findCharacter(env, player, target);
  loads_.push_back(load);
  notify(kOnLoadStart, args);
  return true;
}

void ASMovieClipLoader::advance(float seconds) {
  (void)seconds;
  // A listener may drop the last reference to this loader, so it is held until the walk over its
  // loads ends.
  smart_ptr<ASMovieClipLoader> hold(this);
  if (loads_.empty()) {
    if (Root* root = getPlayer() ? getPlayer()->getRoot() : nullptr) root->advanceListeners().remove(this);
    return;
  }
  // The listeners may add loads (for the next frame) or unload clips meanwhile.
  const array<smart_ptr<loadable_movie>> walked = loads_;
  // Raw pointers are enough, since walked holds every load until the end of the call.
  array<loadable_movie*> completed;
  for (const smart_ptr<loadable_movie>& load : walked) {
    array<ASValue> args;
    args.push_back(ASValue(load->instance.get()));
    MovieDefImpl* definition = load->definition.get();
    if (definition && definition->loadingFrame() >= 1 && !load->initialised) {
      load->initialised = true;
      if (ASObject* target = load->target.get()) {
        // The load's target is weak, and replacing the character can release its last owner, so it
        // is held across the swap.
        smart_ptr<ASObject> keep(target);
        Character* instance = static_cast<Character*>(target)->replaceWithMovie(definition);
        load->instance = instance;
        args[0].setObject(instance);
      }
      notify(kOnLoadInit, args);
    }
    const int loaded = definition ? definition->loadedBytes() : 0;
    // The player reads a movie whole, so its total is what it read.
    const int total = loaded;
    args.push_back(ASValue(static_cast<double>(loaded)));
    args.push_back(ASValue(static_cast<double>(total)));
    // A movie of 5000 bytes reports 5000 of 5000 and completes in the same advance.
    notify(kOnLoadProgress, args);
    if (loaded < total) continue;
    notify(kOnLoadComplete, args);
    completed.push_back(load.get());
  }
  for (loadable_movie* done : completed) {
    // Found by identity, because positions shift: with loads A and B both done, removing A moves B
    // from index 1 to 0.
    for (int i = 0; i < loads_.size(); ++i) {
      if (loads_[i].get() == done) {
        loads_.remove(i);
        break;
      }
    }
  }
}

void movieClipLoaderConstructor(const FunctionCall& call) {
  if (Player* player = callPlayer(call)) setNewObjectResult(call, new ASMovieClipLoader(player));
}

}  // namespace flinta
