/*
 * Loads a movie or a picture into a scriptable loader and tells listeners on its info object when
 * it is done. load() drops the old content, turns the query into parameters and resolves the path.
 * A name with ".swf" is then created and constructed at once, and other names, except those with
 * ".xml", go to the root's loader manager. Both routes hand the manager a request that targets the
 * loader, and installLoaderCompletion() supplies the callback that leads from there to complete().
 * A chain shared by all loaders stops movies from constructing each other without end.
 */
#include "libs/flinta/as_loader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/log.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"

namespace flinta {
namespace {

constexpr int kMemberContentLoaderInfo = 85;
constexpr int kMemberContent = 86;
constexpr int kMemberParameters = 87;
constexpr int kMemberLoader = 89;

// The URLs of the movies being constructed by loads, outermost first: a movie whose construction
// loads itself (or two that load each other) would construct without end.
std::vector<std::string>& constructionChain() {
  static std::vector<std::string> chain;
  return chain;
}

// Without a player, or when the class is not found, the object stays as it was built, with no
// class attached.
void bindToClass(Player* player, ASObject* object, const char* name) {
  if (!player) return;
  if (ASClass* cls = player->as3Engine().getClass(String("flash.display"), String(name), false)) {
    cls->initializeInstance(object);
  }
}

ASLoaderManager* managerOf(Player* player) {
  Root* root = player ? player->getRoot() : nullptr;
  return root ? &root->loaderManager() : nullptr;
}

}  // namespace

ASLoaderInfo::ASLoaderInfo(Player* player) : ASEventDispatcher(player), parameters_(new ASObject(player)) {
  bindToClass(player, this, "LoaderInfo");
}

bool ASLoaderInfo::setStandardMember(int memberId, const ASValue& value) {
  (void)value;
  // True means the write was handled, so these three names swallow it without a change.
  return memberId == kMemberLoader || memberId == kMemberParameters || memberId == kMemberContent;  // read only
}

bool ASLoaderInfo::getStandardMember(int memberId, ASValue* out) {
  switch (memberId) {
    case kMemberLoader:
      out->setObject(loader.get());
      return true;
    case kMemberParameters:
      out->setObject(parameters_.get());
      return true;
    case kMemberContent: {
      // Content is asked of the loader at each read, so it follows load() and unload(); with no
      // loader it reads as null.
      ASLoader* owner = loader.get();
      out->setObject(owner ? owner->content() : nullptr);
      return true;
    }
    default:
      return false;
  }
}

void ASLoaderInfo::clearRefs(int32_t stamp) {
  ASEventDispatcher::clearRefs(stamp);
  // markReferences() marks what is still reachable; a stamp older than the one given means the
  // object was not reached, so the reference is let go.
  if (parameters_ && parameters_->stamp() < stamp) parameters_ = nullptr;
}

void ASLoaderInfo::markReferences() {
  ASEventDispatcher::markReferences();
  if (parameters_) parameters_->markReachable();
}

ASLoader::ASLoader(Player* player)
    : ASDisplayObjectContainer(player, nullptr, -1, kKindCharacter), info_(new ASLoaderInfo(player)) {
  info_->loader = this;
  bindToClass(player, this, "Loader");
}

ASLoader::~ASLoader() = default;

bool ASLoader::setStandardMember(int memberId, const ASValue& value) {
  if (memberId == kMemberContent || memberId == kMemberContentLoaderInfo) return true;  // read only
  return ASDisplayObjectContainer::setStandardMember(memberId, value);
}

bool ASLoader::getStandardMember(int memberId, ASValue* out) {
  if (memberId == kMemberContent) {
    out->setObject(content());
    return true;
  }
  if (memberId == kMemberContentLoaderInfo) {
    out->setObject(info_.get());
    return true;
  }
  return ASDisplayObjectContainer::getStandardMember(memberId, out);
}

void ASLoader::clearRefs(int32_t stamp) {
  Character::clearRefs(stamp);
  if (info_ && info_->stamp() < stamp) info_ = nullptr;
}

void ASLoader::markReferences() {
  ASDisplayObjectContainer::markReferences();
  if (info_) info_->markReachable();
}

void ASLoader::setContent(Character* content) {
  content_ = content;
  if (!content) return;
  content->setParent(this);
  // Goes in at depth 0, which is free because load() calls unload() first.
  if (!displayList().add(content, 0, true, nullptr, nullptr, nullptr, 0, 0)) {
    logError("Loader: the content of %s cannot join the loader\n", url_.c_str());
  }
  setBoundsChanged(true);
}

void ASLoader::unload() {
  if (Character* child = content()) displayList().remove(child);
  content_ = nullptr;
  setBoundsChanged(true);
}

// Splits at the first '?' and appends names and values alternately to pairs. "a.swf?x=1&y=2=3&z"
// gives the name "a.swf" and the pairs "x", "1": "y=2=3" has two equals signs and "z" has none, so
// both are dropped.
void ASLoader::splitQuery(const String& url, String* name, array<String>* pairs) {
  const std::string text = url.c_str();
  const size_t question = text.find('?');
  *name = String(text.substr(0, question).c_str());
  if (question == std::string::npos) return;
  const std::string query = text.substr(question + 1);
  size_t start = 0;
  // The <= lets an empty last piece through once, where it is dropped for want of '='; the step
  // past the end then makes start size + 1 and ends the loop.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals != std::string::npos && pair.find('=', equals + 1) == std::string::npos) {
      pairs->push_back(String(pair.substr(0, equals).c_str()));
      pairs->push_back(String(pair.substr(equals + 1).c_str()));
    }
    start = end + 1;
  }
}

bool ASLoader::enterConstruction(const char* url) {
  std::vector<std::string>& chain = constructionChain();
  for (const std::string& outer : chain) {
    if (outer == url) {
      logError("Loader: %s is already being constructed by the loads that lead here; not loaded again\n", url);
      return false;
    }
  }
  if (static_cast<int>(chain.size()) >= kMaxNesting) {
    logError("Loader: %s would nest loads deeper than %d; not loaded\n", url, kMaxNesting);
    return false;
  }
  chain.push_back(url);
  return true;
}

void ASLoader::leaveConstruction() {
  if (!constructionChain().empty()) constructionChain().pop_back();
}

int ASLoader::constructionDepth() { return static_cast<int>(constructionChain().size()); }

void ASLoader::load(const String& requested) {
  // Comes before any check, so a load that fails leaves the loader empty.
  unload();
  Player* player = getPlayer();
  if (info_) {
    // Emptied in place, so a script that already holds the parameters object sees the new values.
    info_->parameters()->clearMembers();
  }
  String name;
  array<String> pairs;
  splitQuery(requested, &name, &pairs);
  if (info_) {
    for (int i = 0; i + 1 < pairs.size(); i += 2) {
      ASValue value;
      value.setString(pairs[i + 1]);
      info_->parameters()->setMember(StringI(pairs[i]), value);
    }
  }
  // Relative to the folder of the movie that loads, as every other file a movie names.
  HostInterface* host = hostInterface();
  // The query is already split off, so neither the path lookup nor url_ contains it.
  if (host && player) name = host->fullPath(player->getWorkingFolder().c_str(), name.c_str());
  url_ = name;
  const char* text = name.c_str();
  if (std::strstr(text, ".swf")) {
    // Entered and left at once as a test: a refused movie is turned away before it is even
    // created.
    if (!enterConstruction(text)) return;
    leaveConstruction();
    definition_ = player ? player->createMovie(text) : nullptr;
    CharacterDef* def = definition_.get();
    if (!def || !def->is(kClassMovieDefinitionSub)) {
      definition_ = nullptr;
      logError("Loader: no movie %s\n", text);
      return;
    }
    smart_ptr<Sprite> clip(player->createSpriteInstance(static_cast<MovieDefinitionSub*>(def), nullptr, nullptr, -1));
    if (!clip) return;
    // The parent is set before construction so that code run by constructAS3() can already see it;
    // setContent() adds the clip to the display list afterwards.
    clip->setParent(this);
    // The name is on the chain just while the constructors run, since that is when nested load()
    // calls arrive.
    enterConstruction(text);
    clip->constructAS3();
    leaveConstruction();
    setContent(clip.get());
    if (ASLoaderManager* manager = managerOf(player)) {
      auto request = std::make_unique<ASLoaderManager::Request>();
      request->url = StringI(name);
      request->target.setObject(this);
      // Marks the movie as already made; complete() is then left with the event alone, as no
      // bitmap is set here.
      request->preloaded = true;
      manager->add(std::move(request));
    }
    return;
  }
  if (std::strstr(text, ".xml")) return;
  if (ASLoaderManager* manager = managerOf(player)) manager->load(StringI(name), this);
}

// Wraps a delivered bitmap as content, then sends "complete". A request without a bitmap skips to
// the event.
void ASLoader::complete(ASLoaderManager::Request& request) {
  Player* player = getPlayer();
  if (request.bitmap && player) {
    definition_ = nullptr;
    AS3Engine& engine = player->as3Engine();
    smart_ptr<ASObject> bitmap(engine.createObject(String("flash.display"), String("Bitmap")));
    smart_ptr<ASObject> data(engine.createObject(String("flash.display"), String("BitmapData")));
    // The class checks guard the static casts below, as the engine creates both objects by name.
    if (bitmap && data && bitmap->is(kClassBitmap) && data->is(kClassBitmapData)) {
      BitmapInfo* texture = request.bitmap.get();
      static_cast<ASBitmapData*>(data.get())->adopt(texture->getWidth(), texture->getHeight(), texture);
      static_cast<ASBitmap*>(bitmap.get())->setBitmapData(data.get());
      setContent(static_cast<ASBitmap*>(bitmap.get()));
    }
  }
  if (!info_ || !player) return;
  smart_ptr<ASObject> event(player->as3Engine().prepareEvent(String("complete")));
  if (!event) event = new ASEvent(player, String("complete"), false);
  // Holds the info object through the dispatch, in case a listener's actions make the loader let
  // go of it.
  smart_ptr<ASLoaderInfo> keep(info_);
  keep->dispatchHere(static_cast<ASEvent*>(event.get()));
}

void installLoaderCompletion() {
  // The cast relies on each request's target being an ASLoader, as load() ensures by passing this.
  ASLoaderManager::setCompletion(
      [](ASObject* loader, ASLoaderManager::Request& request) { static_cast<ASLoader*>(loader)->complete(request); });
}

}  // namespace flinta
