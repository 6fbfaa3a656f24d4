/*
 * Turns place, remove and background tags of a movie stream into records that a timeline can run
 * forwards, undo, or fold into the state of a depth. A loader fills a Fields, create packs it into
 * one permanent block sized by its flags, and the accessors find a value again by walking those
 * flags over the same layout table. While loading, two tables in the definition remember the last
 * matrix and colour transform of a depth, so a later tag points at them instead of copying. Such
 * pointers can lead into an earlier record's payload, so that record must stay in place while
 * later ones may still run.
 */
#include "libs/flinta/place_object.h"

#include <algorithm>
#include <new>

#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/character.h"
#include "libs/flinta/log.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/player.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {
namespace {

// The optional fields in their stored order, with their sizes and alignments.
struct FieldLayout {
  uint32_t flag;
  int size;
  int alignment;
};
// The position in this table decides the position in memory, and it differs from the order of the
// flag bits: the ratio is bit 8 yet comes after both previous-transform pointers. The 16-bit
// values stand last so that they pack without gaps, 6 bytes for all three. A new optional field
// needs an entry here before create stores it, because fieldOffset answers an unlisted flag with
// the end of the payload.
constexpr FieldLayout kFieldOrder[] = {
    {PlaceObjectTag::kHasClassName, sizeof(const String*), alignof(const String*)},
    {PlaceObjectTag::kHasName, sizeof(const String*), alignof(const String*)},
    {PlaceObjectTag::kHasMatrix, sizeof(Matrix), alignof(Matrix)},
    {PlaceObjectTag::kHasCxForm, sizeof(CxForm), alignof(CxForm)},
    {PlaceObjectTag::kHasEffect, sizeof(Effect), alignof(Effect)},
    {PlaceObjectTag::kHasClipActions, sizeof(array<swf_event*>), alignof(array<swf_event*>)},
    {PlaceObjectTag::kHasPreviousCxForm, sizeof(const CxForm*), alignof(const CxForm*)},
    {PlaceObjectTag::kHasPreviousMatrix, sizeof(const Matrix*), alignof(const Matrix*)},
    {PlaceObjectTag::kHasRatio, sizeof(uint16_t), alignof(uint16_t)},
    {PlaceObjectTag::kHasCharacter, sizeof(uint16_t), alignof(uint16_t)},
    {PlaceObjectTag::kHasClipDepth, sizeof(uint16_t), alignof(uint16_t)},
};

// Integer division drops the remainder, so adding alignment - 1 first rounds up: 10 at alignment 8
// gives 17 / 8 * 8 = 16, while 16 stays 16.
int alignUp(int offset, int alignment) { return (offset + alignment - 1) / alignment * alignment; }

// The offset of a field within the payload (the fields before it that are present, aligned), or
// the whole payload's size for flag 0.
int fieldOffset(uint32_t flags, uint32_t flag) {
  // With 8-byte pointers, a record carrying a name and a ratio has the name at 0 and the ratio at
  // 8. The fields end at 10, and the total is rounded up to 16.
  int offset = 0;
  for (const FieldLayout& field : kFieldOrder) {
    if (!(flags & field.flag)) continue;
    offset = alignUp(offset, field.alignment);
    // Flag 0 matches no table entry, so a call with it runs through the whole table to the size
    // below. The presence test above comes first, so asking for an absent field also yields the
    // total size and not a place; callers test the flag themselves.
    if (field.flag == flag) return offset;
    offset += field.size;
  }
  return alignUp(offset, alignof(void*));
}

// The addresses of these two shared values are kept in depth states and in the definition's
// tables, so they must refer to objects that outlive the tags and never to temporaries.
const Matrix& sharedIdentityMatrix() { return Character::identityMatrix(); }
const CxForm& sharedIdentityCxForm() { return Character::identityCxForm(); }

}  // namespace

// Packs the record in two steps: the flags are settled first, then they alone decide the size and
// every offset. The flags must not change afterwards, or the accessors would look in the wrong
// places.
PlaceObjectTag* PlaceObjectTag::create(PermanentAllocator& allocator, Fields& fields) {
  // The place type sits in bits 13 and 14. Any value the caller left there is cleared first, since
  // an OR over old bits could turn a move (1) into 3.
  uint32_t flags = fields.flags & ~(3u << kPlaceTypeShift);
  flags |= static_cast<uint32_t>(fields.placeType & 3) << kPlaceTypeShift;
  const int payload = fieldOffset(flags, 0);
  static_assert(sizeof(PlaceObjectTag) % alignof(void*) == 0, "the payload follows the record aligned");
  void* place = allocator.allocate(static_cast<int>(sizeof(PlaceObjectTag)) + payload);
  // Nothing has been moved out of fields yet, so on failure the caller still owns the clip events
  // and has to destroy them.
  if (!place) return nullptr;
  auto* tag = new (place) PlaceObjectTag(flags, fields.depth, payload);
  // The payload starts right behind the record itself. The assertion above keeps this address
  // aligned for pointers, and fieldOffset aligns relative to it.
  uint8_t* base = reinterpret_cast<uint8_t*>(tag + 1);
  auto at = [&](uint32_t flag) { return base + fieldOffset(flags, flag); };
  if (flags & kHasClassName) new (at(kHasClassName)) const String*(fields.className);
  if (flags & kHasName) new (at(kHasName)) const String*(fields.name);
  if (flags & kHasMatrix) new (at(kHasMatrix)) Matrix(fields.matrix);
  if (flags & kHasCxForm) new (at(kHasCxForm)) CxForm(fields.cxform);
  // The effect and the clip-action array are objects with destructors, so they are constructed in
  // place before being assigned; assigning into the raw block would treat its bytes as a live
  // object.
  if (flags & kHasEffect) {
    auto* effect = new (at(kHasEffect)) Effect();
    effect->blendMode = fields.effect.blendMode;
    effect->filters = fields.effect.filters;
  }
  if (flags & kHasClipActions) {
    auto* actions = new (at(kHasClipActions)) array<swf_event*>();
    *actions = std::move(fields.clipActions);
  }
  if (flags & kHasPreviousCxForm) new (at(kHasPreviousCxForm)) const CxForm*(fields.previousCxForm);
  if (flags & kHasPreviousMatrix) new (at(kHasPreviousMatrix)) const Matrix*(fields.previousMatrix);
  if (flags & kHasRatio) new (at(kHasRatio)) uint16_t(fields.ratio);
  if (flags & kHasCharacter) new (at(kHasCharacter)) uint16_t(fields.characterId);
  if (flags & kHasClipDepth) new (at(kHasClipDepth)) uint16_t(fields.clipDepth);
  return tag;
}

// Runs destructors only; the block belongs to the permanent allocator. Names and previous
// transforms are borrowed pointers and are left alone, since the string cache or other records own
// what they point at.
PlaceObjectTag::~PlaceObjectTag() {
  uint8_t* base = reinterpret_cast<uint8_t*>(this + 1);
  if (flags_ & kHasEffect) reinterpret_cast<Effect*>(base + fieldOffset(flags_, kHasEffect))->~Effect();
  if (flags_ & kHasClipActions) {
    auto* actions = reinterpret_cast<array<swf_event*>*>(base + fieldOffset(flags_, kHasClipActions));
    // The events live in the permanent allocator too: only their destructors run.
    for (swf_event* event : *actions) event->~swf_event();
    // The array goes after its events, because the loop above still reads the event pointers from
    // the array's buffer.
    actions->~array();
  }
}

// Gives the address of the field inside the payload, not its value. For the fields stored as
// pointers the accessors therefore dereference once more, while matrix, cxform, effect and
// clipActions hand out the payload address itself.
const void* PlaceObjectTag::field(uint32_t flag) const {
  if (!(flags_ & flag)) return nullptr;
  return reinterpret_cast<const uint8_t*>(this + 1) + fieldOffset(flags_, flag);
}

const String* PlaceObjectTag::className() const {
  const void* p = field(kHasClassName);
  return p ? *static_cast<const String* const*>(p) : nullptr;
}
const String* PlaceObjectTag::name() const {
  const void* p = field(kHasName);
  return p ? *static_cast<const String* const*>(p) : nullptr;
}
const Matrix* PlaceObjectTag::matrix() const { return static_cast<const Matrix*>(field(kHasMatrix)); }
const CxForm* PlaceObjectTag::cxform() const { return static_cast<const CxForm*>(field(kHasCxForm)); }
const Effect* PlaceObjectTag::effect() const { return static_cast<const Effect*>(field(kHasEffect)); }
const array<swf_event*>* PlaceObjectTag::clipActions() const {
  return static_cast<const array<swf_event*>*>(field(kHasClipActions));
}
// Null has two causes here: the field is absent, or a PlaceObject tag stored a null pointer
// because nothing came before it at its depth. The same holds for previousMatrix.
const CxForm* PlaceObjectTag::previousCxForm() const {
  const void* p = field(kHasPreviousCxForm);
  return p ? *static_cast<const CxForm* const*>(p) : nullptr;
}
const Matrix* PlaceObjectTag::previousMatrix() const {
  const void* p = field(kHasPreviousMatrix);
  return p ? *static_cast<const Matrix* const*>(p) : nullptr;
}
// An absent ratio, character id or clip depth reads as 0, the same as a stored 0; a caller that
// must tell them apart asks has().
int PlaceObjectTag::ratio() const {
  const void* p = field(kHasRatio);
  return p ? *static_cast<const uint16_t*>(p) : 0;
}
int PlaceObjectTag::characterId() const {
  const void* p = field(kHasCharacter);
  return p ? *static_cast<const uint16_t*>(p) : 0;
}
int PlaceObjectTag::clipDepth() const {
  const void* p = field(kHasClipDepth);
  return p ? *static_cast<const uint16_t*>(p) : 0;
}

const Matrix* PlaceObjectTag::matrixToPass(bool usePrevious) const {
  // An identity matrix is recorded by its flag alone, with no payload, so this test has to come
  // before the stored value: matrix() is null for such a tag although the tag did carry a matrix.
  if (has(kIdentityMatrix)) return &sharedIdentityMatrix();
  if (const Matrix* stored = matrix()) return stored;
  // Null tells the caller that the tag says nothing about the matrix. With usePrevious set the
  // result is never null, because a missing previous matrix falls back to the identity.
  if (!usePrevious) return nullptr;
  if (const Matrix* previous = previousMatrix()) return previous;
  return &sharedIdentityMatrix();
}

const CxForm* PlaceObjectTag::cxformToPass(bool usePrevious) const {
  if (has(kIdentityCxForm)) return &sharedIdentityCxForm();
  if (const CxForm* stored = cxform()) return stored;
  if (!usePrevious) return nullptr;
  if (const CxForm* previous = previousCxForm()) return previous;
  return &sharedIdentityCxForm();
}

void PlaceObjectTag::execute(Character* sprite) {
  if (!sprite) return;
  // The 16-bit ratio is scaled to the range 0 to 1: 65535 gives 1.0, 13107 gives 0.2, and a tag
  // without a ratio gives 0.
  const float ratio = static_cast<float>(this->ratio()) / 65535.0f;
  switch (placeType()) {
    case kPlace: {
      const String* instanceName = name() ? name() : &Character::emptyName();
      // Only the sprite call takes the class name, the clip events, the replace switch and the
      // bitmap caching flag; other kinds of character get the shorter call below without them. The
      // kind must be checked before the cast to Sprite.
      if (sprite->kind() == Character::kKindSprite) {
        Sprite::PlaceArgs args;
        args.id = characterId();
        args.className = className();
        args.name = instanceName;
        args.clipEvents = clipActions();
        args.depth = depth_;
        // False for tags read as the first PlaceObject form, true for the later forms.
        args.replace = !has(kFromPlaceObject);
        args.cxform = cxformToPass(false);
        args.matrix = matrixToPass(false);
        args.effect = effect();
        args.ratio = ratio;
        args.clipDepth = static_cast<uint16_t>(clipDepth());
        args.cacheAsBitmap = has(kCacheAsBitmap);
        static_cast<Sprite*>(sprite)->placeDisplayObject(args);
      } else {
        sprite->addDisplayObject(characterId(), instanceName, depth_, cxformToPass(false), matrixToPass(false),
                                 effect(), ratio, static_cast<uint16_t>(clipDepth()));
      }
      break;
    }
    case kMove:
      sprite->moveDisplayObject(depth_, cxformToPass(false), matrixToPass(false), effect(), ratio,
                                static_cast<uint16_t>(clipDepth()));
      break;
    // A replace passes the previous transforms of the depth for what it lacks, so the new
    // character appears where the old one stood.
    default:
      sprite->replaceDisplayObject(characterId(), name() ? name() : &Character::emptyName(), depth_,
                                   cxformToPass(true), matrixToPass(true), effect(), ratio,
                                   static_cast<uint16_t>(clipDepth()));
      break;
  }
}

// Undoes the tag when the timeline steps back. A replace cannot know what it replaced, so it looks
// up the earlier place or replace at its depth and runs that again; a move passes the transforms
// remembered at load time; a place removes what it put there.
void PlaceObjectTag::executeStateReverse(Character* sprite, int frame) {
  if (!sprite) return;
  switch (placeType()) {
    case kReplace: {
      ExecuteTag* previous = sprite->findPlaceTag(frame, depth_, -1);
      if (!previous) {
        logError("reverse REPLACE can't find previous replace or add tag(%d, %d)\n", frame, depth_);
        return;
      }
      previous->executeState(sprite);
      break;
    }
    case kMove: {
      const CxForm* cx = previousCxForm() ? previousCxForm() : &sharedIdentityCxForm();
      const Matrix* m = previousMatrix() ? previousMatrix() : &sharedIdentityMatrix();
      sprite->moveDisplayObject(depth_, cx, m, effect(), static_cast<float>(ratio()) / 65535.0f,
                                static_cast<uint16_t>(clipDepth()));
      break;
    }
    default:
      // The id is passed only for the first PlaceObject form; for the others -1 stands for
      // whatever is at the depth, the convention remove_object_2 uses as well.
      sprite->removeDisplayObject(depth_, has(kFromPlaceObject) ? characterId() : -1);
      break;
  }
}

// Mirrors execute: a place of the character already there (same id and name) moves it, any
// other place puts a new one with the identities for what it lacks; a move changes what it
// carries and always the ratio; a replace takes the previous transforms of the depth for what
// it lacks, and the old character's effect.
void PlaceObjectTag::foldDepthState(DepthState* state) const {
  const float ratio = static_cast<float>(this->ratio()) / 65535.0f;
  const int type = placeType();
  const String* instanceName = name() ? name() : &Character::emptyName();
  // Names are compared by text, not by pointer, because the state's name may come from another
  // source than this tag.
  const bool samePlaced = state->occupied && state->id == characterId() && state->name && *state->name == *instanceName;
  if (type == kMove || (type == kPlace && samePlaced)) {
    if (!state->occupied) return;
    if (const CxForm* cx = cxformToPass(false)) state->cxform = cx;
    if (const Matrix* m = matrixToPass(false)) state->matrix = m;
    if (const Effect* e = effect()) state->effect = e;
    state->ratio = ratio;
    return;
  }
  // Must be read before occupied is set. Removing a character only clears occupied and leaves the
  // old effect pointer behind, so a later test would take over the effect of a character that is
  // gone.
  const Effect* oldEffect = state->occupied ? state->effect : nullptr;
  state->occupied = true;
  state->id = characterId();
  state->ratio = ratio;
  if (type == kPlace) {
    state->name = instanceName;
    state->cxform = cxformToPass(false) ? cxformToPass(false) : &sharedIdentityCxForm();
    state->matrix = matrixToPass(false) ? matrixToPass(false) : &sharedIdentityMatrix();
    state->effect = effect() ? effect() : &Character::emptyEffect();
    return;
  }
  state->name = name() && name()->length() > 0 ? name() : &Character::emptyName();
  state->cxform = cxformToPass(true);
  state->matrix = matrixToPass(true);
  state->effect = effect() ? effect() : oldEffect ? oldEffect : &Character::emptyEffect();
}

// Builds one key from depth and id, the depth above the low 16 bits. At depth 5, a PlaceObject tag
// with character 12 gives 5 * 65536 + 12 = 327692, and a later form gives 327680 + 65535 = 393215
// whatever its character is. A move puts no character in place and returns -1.
int64_t PlaceObjectTag::getDepthIdOfReplaceOrAddTag() const {
  if (placeType() == kMove) return -1;
  const int id = has(kFromPlaceObject) ? characterId() : 0xFFFF;
  return (static_cast<int64_t>(depth_) << 16) | (id & 0xFFFF);
}

void remove_object_2::execute(Character* sprite) {
  if (sprite) sprite->removeDisplayObject(depth, id);
}

void remove_object_2::executeStateReverse(Character* sprite, int frame) {
  if (!sprite) return;
  ExecuteTag* previous = sprite->findPlaceTag(frame, depth, id);
  if (!previous) {
    logError("reverse REMOVE can't find previous replace or add tag(%d, %d)\n", frame, depth);
    return;
  }
  previous->executeState(sprite);
}

void remove_object_2::foldDepthState(DepthState* state) const {
  // An id of -1 empties the depth whoever is there; otherwise the id has to match, so a removal
  // naming another character changes nothing.
  if (state->occupied && (id == -1 || id == state->id)) state->occupied = false;
}

void SetBackgroundColorTag::execute(Character* sprite) {
  if (!sprite) return;
  // The alpha is taken from the sprite anew at each run and overwrites the stored one; only red,
  // green and blue come from the movie. Adding 0.5 rounds to nearest: an alpha of 0.5 gives 127.5
  // + 0.5 = 128.
  color.a = static_cast<uint8_t>(static_cast<int>(sprite->getBackgroundAlpha() * 255.0f + 0.5f));
  sprite->setBackgroundColor(color);
}

namespace {

// Reads the clip-action records after the has-clip-actions flag; events of records read before a
// bad one are kept.
void readClipActions(Stream* stream, MovieDefinitionSub* definition, array<swf_event*>* out) {
  Player* player = definition->getPlayer();
  const bool wide = definition->getVersion() >= 6;
  // This value and the summary of all event flags after it are not used, but they must be consumed
  // to reach the first record. From version 6 on, event flags are 32 bits wide, before that 16.
  stream->readU16();
  if (wide) {
    stream->readU32();
  } else {
    stream->readU16();
  }
  const int end = stream->getTagEndPosition();
  while (stream->getPosition() < end) {
    stream->align();
    const uint32_t flags = wide ? stream->readU32() : stream->readU16();
    if (flags == 0) break;
    const uint32_t length = stream->readU32();
    // The position is taken before the key code, because the record's length counts that byte
    // along with the actions.
    const int start = stream->getPosition();
    uint16_t keyCode = 0;
    if (flags & (1u << kClipEventKeyPressBit)) keyCode = stream->readU8();
    ActionBuffer actions;
    actions.read(stream);
    const int read = stream->getPosition() - start;
    // After a mismatch the start of the next record is unknown, so reading stops here instead of
    // taking action bytes for flags.
    if (static_cast<int64_t>(read) != static_cast<int64_t>(length)) {
      logError("swf_event::read(), event_length = %d, but read %d\n", static_cast<int>(length), read);
      break;
    }
    if (flags > 0x80000) logError("swf_event::read() -- unknown event type received, flags = 0x%x\n", flags);
    if (!player) continue;
    // One record may serve several events, and each set bit gets its own event and function over
    // the same shared actions. Flags of 0x3 make two events, with codes 10 and 12.
    for (int bit = 0; bit <= 18; ++bit) {
      if (!(flags & (1u << bit))) continue;
      array<WithStackEntry> noWith;
      smart_ptr<ASScriptFunction> function = new ASScriptFunction(player, actions.shared(), 0, noWith);
      function->setLength(actions.bytes().size());
      swf_event* event = newPermanent<swf_event>(player->permanentAllocator());
      if (!event) return;
      event->event.id = kClipEventCodes[bit];
      if (bit == kClipEventKeyPressBit) event->event.keyCode = keyCode;
      event->handler.setObject(function.get());
      if (!out->push_back(event)) {
        // The array did not take the event, so nobody else would run its destructor.
        event->~swf_event();
        return;
      }
    }
  }
}

const void* identityTableEntry(bool matrix) {
  return matrix ? static_cast<const void*>(&sharedIdentityMatrix()) : static_cast<const void*>(&sharedIdentityCxForm());
}

}  // namespace

// Reads the fields in exactly the stream's order, since each read starts where the last one ended.
// Then come the identity flags, the lookup of the previous transforms, the record, and the update
// of the tables; the later steps depend on that sequence.
void placeObjectLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  Player* player = definition->getPlayer();
  if (!player) return;
  PlaceObjectTag::Fields fields;
  bool hasMatrix = false;
  bool hasCxForm = false;
  if (tagType == kTagPlaceObject) {
    fields.flags |= PlaceObjectTag::kFromPlaceObject | PlaceObjectTag::kHasCharacter;
    fields.characterId = stream->readU16();
    fields.depth = stream->readU16();
    stream->readMatrix(&fields.matrix);
    hasMatrix = true;
    // The colour transform is optional in this form and has no flag; its absence shows only by the
    // tag ending after the matrix.
    if (stream->getPosition() < stream->getTagEndPosition()) {
      stream->readCxForm(&fields.cxform, false);
    } else {
      fields.cxform = CxForm::identity();
    }
    hasCxForm = true;
    fields.placeType = PlaceObjectTag::kPlace;
  } else {
    const bool hasClipActions = stream->readBool();
    const bool hasClipDepth = stream->readBool();
    const bool hasName = stream->readBool();
    const bool hasRatio = stream->readBool();
    hasCxForm = stream->readBool();
    hasMatrix = stream->readBool();
    const bool hasCharacter = stream->readBool();
    const bool move = stream->readBool();
    bool hasClassName = false, hasCacheAsBitmap = false, hasBlendMode = false, hasFilters = false;
    if (tagType == kTagPlaceObject3) {
      // The third form has a second byte of flags. Its first four bits are not used but must be
      // read, or the depth would start in the wrong place.
      stream->readUInt(3);
      stream->readBool();
      hasClassName = stream->readBool();
      hasCacheAsBitmap = stream->readBool();
      hasBlendMode = stream->readBool();
      hasFilters = stream->readBool();
    }
    fields.depth = stream->readU16();
    if (hasClassName) {
      String className;
      stream->readString(&className);
      // The local text ends with this block, while the record keeps a bare pointer, so the name
      // has to come from the permanent cache. If the cache returns null, the flag stays clear and
      // the tag counts as having no class name.
      fields.className = player->permanentStrings().get(className);
      if (fields.className) fields.flags |= PlaceObjectTag::kHasClassName;
    }
    if (hasCharacter) {
      fields.characterId = stream->readU16();
      fields.flags |= PlaceObjectTag::kHasCharacter;
    }
    if (hasMatrix) stream->readMatrix(&fields.matrix);
    if (hasCxForm) stream->readCxForm(&fields.cxform, true);
    if (hasRatio) {
      fields.ratio = stream->readU16();
      fields.flags |= PlaceObjectTag::kHasRatio;
    }
    if (hasName) {
      String name;
      stream->readString(&name);
      fields.name = player->permanentStrings().get(name);
      if (fields.name) fields.flags |= PlaceObjectTag::kHasName;
    }
    if (hasClipDepth) {
      fields.clipDepth = stream->readU16();
      fields.flags |= PlaceObjectTag::kHasClipDepth;
    }
    if (hasFilters) {
      readFilterList(stream, &fields.effect);
      fields.flags |= PlaceObjectTag::kHasEffect;
    }
    if (hasBlendMode) {
      fields.effect.blendMode = stream->readU8();
      fields.flags |= PlaceObjectTag::kHasEffect;
    }
    if (hasCacheAsBitmap) fields.flags |= PlaceObjectTag::kCacheAsBitmap;
    if (hasClipActions) {
      readClipActions(stream, definition, &fields.clipActions);
      fields.flags |= PlaceObjectTag::kHasClipActions;
    }
    // A character together with the move bit replaces, the move bit alone moves, and anything else
    // places.
    if (hasCharacter && move) {
      fields.placeType = PlaceObjectTag::kReplace;
    } else if (move) {
      fields.placeType = PlaceObjectTag::kMove;
    } else {
      fields.placeType = PlaceObjectTag::kPlace;
    }
  }

  // An identity costs no payload, but it still differs from a tag without a matrix: it resets the
  // transform, whereas a missing one leaves it or inherits it.
  if (hasMatrix) fields.flags |= fields.matrix.isIdentity() ? PlaceObjectTag::kIdentityMatrix : PlaceObjectTag::kHasMatrix;
  if (hasCxForm) fields.flags |= fields.cxform.isIdentity() ? PlaceObjectTag::kIdentityCxForm : PlaceObjectTag::kHasCxForm;

  hash<int, void*>& lastMatrices = definition->lastMatrixTable();
  hash<int, void*>& lastCxForms = definition->lastCxFormTable();
  void* previous = nullptr;
  // A PlaceObject tag gets the field even when the table has no entry, and then it holds null. The
  // lookup must precede the table update below, or the tag would find itself as its own
  // predecessor.
  if (lastCxForms.get(fields.depth, &previous) || tagType == kTagPlaceObject) {
    fields.previousCxForm = static_cast<const CxForm*>(previous);
    fields.flags |= PlaceObjectTag::kHasPreviousCxForm;
  }
  // Cleared again so that a missed lookup cannot leave the colour transform's pointer behind to be
  // stored as a matrix.
  previous = nullptr;
  if (lastMatrices.get(fields.depth, &previous) || tagType == kTagPlaceObject) {
    fields.previousMatrix = static_cast<const Matrix*>(previous);
    fields.flags |= PlaceObjectTag::kHasPreviousMatrix;
  }

  PlaceObjectTag* tag = PlaceObjectTag::create(player->permanentAllocator(), fields);
  if (!tag) {
    for (swf_event* event : fields.clipActions) event->~swf_event();
    logError("flinta: no room for a place tag at depth %d\n", fields.depth);
    return;
  }
  // The table now points into this record's payload, or at the shared identity. A tag without a
  // matrix leaves the entry alone: after matrix A, a move without one, and a move with matrix B at
  // one depth, the last tag's previous matrix is A.
  if (hasMatrix) {
    lastMatrices.set(fields.depth, const_cast<void*>(tag->matrix() ? static_cast<const void*>(tag->matrix())
                                                                    : identityTableEntry(true)));
  }
  if (hasCxForm) {
    lastCxForms.set(fields.depth, const_cast<void*>(tag->cxform() ? static_cast<const void*>(tag->cxform())
                                                                  : identityTableEntry(false)));
  }
  definition->addExecuteTag(tag);
}

void removeObjectLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  Player* player = definition->getPlayer();
  if (!player) return;
  int id = -1;
  // Only the older form names a character, and it stands before the depth. The newer one leaves
  // the id at -1, which removes whatever is at the depth.
  if (tagType == kTagRemoveObject) id = stream->readU16();
  const int depth = stream->readU16();
  if (auto* tag = newPermanent<remove_object_2>(player->permanentAllocator(), depth, id)) definition->addExecuteTag(tag);
}

void setBackgroundColorLoader(Stream* stream, int, MovieDefinitionSub* definition) {
  Player* player = definition->getPlayer();
  if (!player) return;
  RGBA color;
  stream->readRGB(&color);
  // The tag stores no alpha, so the colour starts opaque; running the tag puts the sprite's
  // background alpha in its place.
  color.a = 255;
  if (auto* tag = newPermanent<SetBackgroundColorTag>(player->permanentAllocator(), color)) definition->addExecuteTag(tag);
}

}  // namespace flinta
