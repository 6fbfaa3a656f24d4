#pragma once

// ActionScript 2 action blocks: the bytes of a DoAction or DoInitAction tag, kept but never run
// (the menus run ActionScript 3 and native code), and the call of a method by name that native
// code uses to call into movies.

#include <cstdint>

#include "libs/flinta/as_value.h"
#include "libs/flinta/execute_tag.h"
#include "libs/flinta/membuf.h"

namespace flinta {

class ASEnvironment;
class ASObject;
class Stream;

// The block's bytes (shared), a value that starts at -1 and the block's position in the file.
class ActionBuffer {
 public:
  ActionBuffer();
  // Appends the action records of the current tag: codes, and for codes with bit 7 set a 16-bit
  // length and that many bytes, up to and including the end code 0 or the tag's end. Records the
  // block's file position (compressed movies count the 8 header bytes too).
  void read(Stream* stream);
  // Runs nothing: action bytecode is not interpreted.
  void execute(ASEnvironment* env) const;

  const membuf& bytes() const { return buffer_->bytes; }
  int filePosition() const { return buffer_.second; }
  // The shared bytes, for functions made over the block.
  const smart_ptr_counted_buffer& shared() const { return buffer_; }

 private:
  smart_ptr_counted_buffer buffer_;
};

// A frame's action block.
class do_action : public ExecuteTag {
 public:
  void execute(Character* sprite) override;
  bool isActionTag() const override { return true; }
  int64_t numericQuery() const override { return buffer.filePosition(); }

  ActionBuffer buffer;
  // The sprite a DoInitAction block initialises; -1 for DoAction.
  int spriteId = -1;
};

// Calls a method of an object by name with count arguments (args[0] first): the arguments go on
// the environment's stack from the last to the first, the method is looked up on the object and
// called with the object as `this`. Native functions run; other functions, and names that name no
// function, leave the result undefined. The arguments are popped again.
void callMethodByName(ASValue* result, ASEnvironment* env, ASObject* object, const char* name, const ASValue* args,
                      int count);

}  // namespace flinta
