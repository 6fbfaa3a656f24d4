/*
 * Puts a loaded movie or image in the place of a display character, or unloads that character.
 * loadMovie resolves the target, treats an empty address as an unload, and otherwise builds a full
 * path whose extension picks the loader. Movies go through the player and replaceWithMovie, and
 * files that are neither .swf nor .jpg go through loadImage. Null comes back for a failure as well
 * as for a finished unload, so the result alone does not tell them apart.
 */
#include "libs/flinta/movie_import.h"

#include <strings.h>

#include "libs/flinta/as_environment.h"
#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/character.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/target_path.h"

namespace flinta {
namespace {

// An image file in the target's place: a generic character of a bitmap definition that takes over
// the target's depth, name and transforms.
Character* loadImage(Player* player, Character* target, const String& path) {
  // The parent carries out the swap, so a character without one can't be replaced.
  Character* parent = target->getParent();
  if (!parent) {
    logError("character can't replace _root\n");
    return nullptr;
  }
  HostInterface* host = hostInterface();
  RenderHandler* handler = getRenderHandler();
  if (!host || !handler) return nullptr;
  int width = 0;
  int height = 0;
  void* image = host->loadImage(path.c_str(), &width, &height);
  if (!image) return nullptr;
  smart_ptr<BitmapInfo> bitmap(render::createBitmapFromImage(image, width, height, path));
  if (!bitmap) return nullptr;
  smart_ptr<BitmapCharacterDef> definition = new BitmapCharacterDef(player, bitmap.get());
  smart_ptr<Character> character(player->createGenericCharacter(definition.get(), parent, 0));
  if (!character) return nullptr;
  // The call below gets a pointer to the target's own name, so the target must stay alive while
  // the parent swaps it out.
  smart_ptr<Character> keepTarget(target);
  parent->replaceDisplayObject(character.get(), &target->getName(), target->getDepth(), nullptr, nullptr, nullptr,
                               target->getRatio(), target->getClipDepth());
  return character.get();
}

}  // namespace

int getFileType(const String& path) {
  const int length = path.length();
  // A bare ".swf" has four characters and counts as other; "a.SWF" has five, so its extension
  // starts at index 1 and matches.
  if (length <= 4) return kFileOther;
  const char* extension = path.c_str() + length - 4;
  if (strcasecmp(extension, ".swf") == 0) return kFileSwf;
  if (strcasecmp(extension, ".jpg") == 0) return kFileJpeg;
  // "photo.jpeg" lands here, since its last four characters are "jpeg" without the dot; loadMovie
  // then tries it as an image.
  return kFileOther;
}

String makeFullPath(const char* folder, const char* name) {
  HostInterface* host = hostInterface();
  return host ? host->fullPath(folder, name) : defaultFullPath(folder, name);
}

Character* getTargetCharacter(ASEnvironment* env) {
  ASObject* target = env ? env->getTarget() : nullptr;
  return target && target->is(kClassCharacter) ? static_cast<Character*>(target) : nullptr;
}

Character* findTargetCharacter(ASEnvironment* env, const ASValue& target) {
  ASObject* start = env ? env->getTarget() : nullptr;
  if (!start) return nullptr;
  ASObject* found = findTarget(start, target);
  return found && found->is(kClassCharacter) ? static_cast<Character*>(found) : nullptr;
}

Character* loadMovie(ASEnvironment* env, const String& address, const ASValue& targetValue) {
  Character* target = findTargetCharacter(env, targetValue);
  Player* player = env ? env->getPlayer() : nullptr;
  if (!target || !player) return nullptr;
  // Removing or replacing the target can drop its parent's reference, so this one holds it until
  // the function returns.
  smart_ptr<Character> keep(target);
  if (address.length() == 0) {
    if (Character* parent = target->getParent()) {
      parent->removeDisplayObject(target);
    } else {
      // Without a parent there is nothing to remove the target from, so it stays and only its
      // contents go.
      target->clearDisplayList();
    }
    return nullptr;
  }
  const String path = makeFullPath(player->getWorkingFolder().c_str(), address.c_str());
  switch (getFileType(path)) {
    case kFileJpeg:
      logError("flinta is not linked to jpeglib -- can't load jpeg image data!\n");
      return nullptr;
    case kFileSwf: {
      smart_ptr<CharacterDef> movie = player->createMovie(path.c_str());
      return movie ? target->replaceWithMovie(movie.get()) : nullptr;
    }
    default:
      return loadImage(player, target, path);
  }
}

}  // namespace flinta
