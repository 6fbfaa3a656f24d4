#pragma once

// flash.display.Loader and its LoaderInfo: a loader loads a movie (made, constructed and shown at
// once) or an image (decoded at once, shown on the next advance) as its content, with the URL's
// query as the loader info's parameters, and tells its listeners "complete" on the next advance.

#include "libs/flinta/character.h"
#include "libs/flinta/display_object_container.h"
#include "libs/flinta/event_dispatcher.h"
#include "libs/flinta/loader_manager.h"

namespace flinta {

class CharacterDef;

inline constexpr int kClassLoaderInfo = 61;

class ASLoader;

class ASLoaderInfo : public ASEventDispatcher {
 public:
  explicit ASLoaderInfo(Player* player);
  bool is(int classId) const override { return classId == kClassLoaderInfo || ASEventDispatcher::is(classId); }
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  void clearRefs(int32_t stamp) override;
  void markReferences() override;
  // The query's pairs by name; a plain object.
  ASObject* parameters() const { return parameters_.get(); }
  weak_ptr<ASLoader> loader;

 private:
  smart_ptr<ASObject> parameters_;
};

class ASLoader : public ASDisplayObjectContainer {
 public:
  // Movies that load movies nest at most this deep.
  static constexpr int kMaxNesting = 8;

  explicit ASLoader(Player* player);
  ~ASLoader() override;
  bool is(int classId) const override { return classId == kClassLoader || ASDisplayObjectContainer::is(classId); }
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  void clearRefs(int32_t stamp) override;
  void markReferences() override;

  // Loads the URL: its query becomes the parameters; a movie (".swf") is made, constructed and
  // becomes the content now, with its completion queued; any other file but ".xml" is an image
  // queued with the loader manager. A movie whose URL is already being constructed up the same
  // chain of loads, or one nested deeper than kMaxNesting, is refused (logged).
  void load(const String& url);
  // Takes the content off the display and forgets it.
  void unload();
  // The manager hands the finished request back: an image becomes a Bitmap content, then the
  // loader info tells "complete".
  void complete(ASLoaderManager::Request& request);

  Character* content() const { return content_.get(); }
  ASLoaderInfo* info() const { return info_.get(); }
  const String& url() const { return url_; }

  // The chain of movies being constructed by loads: entering a URL already on it, or past
  // kMaxNesting, is refused (logged); each accepted enter is left once the construction ends.
  static bool enterConstruction(const char* url);
  static void leaveConstruction();
  static int constructionDepth();

  // Splits "name?a=1&b=2" at the '?' into the name and the pairs of exactly two parts.
  static void splitQuery(const String& url, String* name, array<String>* pairs);

 private:
  void setContent(Character* content);

  smart_ptr<CharacterDef> definition_;
  weak_ptr<Character> content_;
  String url_;
  smart_ptr<ASLoaderInfo> info_;
};

// Installs the loader's completion with the loader manager.
void installLoaderCompletion();

}  // namespace flinta
