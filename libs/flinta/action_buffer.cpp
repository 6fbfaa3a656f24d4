/*
 * Copies action records out of a movie stream and makes calls from native code into movie objects.
 * Each loader creates a do_action in the player's permanent allocator, fills its buffer from the
 * stream and hands it to the definition. callMethodByName stands apart from that path and works on
 * the environment's stack.
 */
#include "libs/flinta/action_buffer.h"

#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/player.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {
namespace {

constexpr int kHeaderSize = 8;

}  // namespace

ActionBuffer::ActionBuffer() : buffer_(smart_ptr_counted_buffer::create()) {}

void ActionBuffer::read(Stream* stream) {
  if (!buffer_) return;
  membuf& bytes = buffer_->bytes;
  const int64_t end = stream->getTagEndPosition();
  const int64_t position = stream->getPosition();
  const int64_t wanted = bytes.size() + (end > position ? end - position : 0);
  if (wanted <= kMaxBlockBytes) bytes.reserve(static_cast<int>(wanted));
  // Taken before the loop moves the stream: position 100 in a compressed movie is kept as 108.
  buffer_.second = static_cast<int32_t>(position + (stream->isDecompressing() ? kHeaderSize : 0));
  while (stream->getPosition() < end) {
    const uint8_t code = stream->readU8();
    if (!bytes.append(code)) return;
    if (code == 0) return;
    if (code & 0x80) {
      // The length is stored low byte first: code 0x81 with length 0x0102 becomes 81 02 01, then
      // up to 258 bytes, fewer if the tag ends sooner.
      const uint16_t length = stream->readU16();
      bytes.append(static_cast<uint8_t>(length & 0xFF));
      bytes.append(static_cast<uint8_t>(length >> 8));
      for (int i = 0; i < length && stream->getPosition() < end; ++i) {
        if (!bytes.append(stream->readU8())) return;
      }
    }
  }
}

void ActionBuffer::execute(ASEnvironment* env) const {
  if (env) env->withStack().clear();
}

void do_action::execute(Character* sprite) {
  // Sprites collect action buffers for their frame scripts; with no interpreter nothing runs.
  (void)sprite;
}

void callMethodByName(ASValue* result, ASEnvironment* env, ASObject* object, const char* name, const ASValue* args,
                      int count) {
  if (!result || !env || !object || !name) return;
  result->dropRefs();
  // Pushing backwards leaves args[0] on top, so the top index read next is the first argument's.
  for (int i = count - 1; i >= 0; --i) env->push(args[i]);
  const int firstArg = env->topIndex();
  ASValue method;
  // ActionScript 3 methods live in their class's shared slots, found by the name's engine id.
  Player* player = object->getPlayer();
  const int id = player && player->isAS3() ? player->as3Engine().getStringId(String(name), true) : -1;
  object->getMemberBySlot(id, StringI(name), &method);
  // A missing member or one that is no function is reported by call_method, as every call is.
  call_method(result, method, env, object, count, firstArg, name);
  // The early returns come before the pushes, so this one drop balances the stack.
  env->drop(count);
}

void doActionLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  Player* player = definition->getPlayer();
  if (!player) return;
  do_action* tag = newPermanent<do_action>(player->permanentAllocator());
  if (!tag) return;
  tag->buffer.read(stream);
  definition->addExecuteTag(tag);
}

void doInitActionLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  Player* player = definition->getPlayer();
  if (!player) return;
  // The sprite id precedes the records; left unread, its two bytes would be taken for action
  // codes.
  const int spriteId = stream->readU16();
  do_action* tag = newPermanent<do_action>(player->permanentAllocator());
  if (!tag) return;
  tag->spriteId = spriteId;
  tag->buffer.read(stream);
  definition->addInitAction(tag, spriteId);
}

}  // namespace flinta
