/*
 * Compiles a pattern into a small program and runs it over the text with a backtracking matcher.
 * MatchPattern strips a leading "(?i)", lets Scan check the structure, has Compiler turn the
 * pattern into groups, sequences and byte sets that refer to each other by index, and then starts
 * Matcher at one offset after another. Compiler relies on Scan having accepted the brackets and
 * escapes, so the two must agree on the syntax. Matcher keeps one step budget for the whole search
 * and carries what follows a group as a linked list of Continuation records on the call stack.
 */
#include "game/app/pattern_match.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxBrackets = 100;  // the whole pattern counts as bracket 0
constexpr int kMaxBranches = 100;
constexpr int kMaxDepth = 2000;    // nesting of the backtracking recursion
// The largest size_t, so the "less than max" tests need no special case for an open-ended repeat.
constexpr size_t kUnbounded = static_cast<size_t>(-1);
constexpr const char* kMetacharacters = "^$().[]*+?|\\Ssd";

enum class PieceKind { kStart, kEnd, kAny, kByte, kSet, kGroup };

// The defaults describe a piece without a quantifier, matched exactly once.
struct Piece {
  PieceKind kind = PieceKind::kByte;
  uint8_t byte = 0;
  int index = 0;  // set or group index
  size_t min = 1;
  size_t max = 1;
  bool lazy = false;
};

using Sequence = std::vector<Piece>;

struct Group {
  int capture = -1;               // capture entry, -1 for the whole pattern
  std::vector<int> branches;      // sequence indices
};

// One bit per byte value: 'a' is 97, so it sits in word 1 (97 >> 6) at bit 33 (97 & 63).
struct ByteSet {
  uint64_t bits[4] = {0, 0, 0, 0};
  void Add(uint8_t byte) { bits[byte >> 6] |= uint64_t{1} << (byte & 63); }
  bool Has(uint8_t byte) const { return (bits[byte >> 6] >> (byte & 63)) & 1; }
};

// ignoreCase must be set before compiling, because the byte sets are widened to both cases while
// they are built.
struct Program {
  std::vector<Sequence> sequences;
  std::vector<Group> groups;
  std::vector<ByteSet> sets;
  bool ignoreCase = false;
  bool anchored = false;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsMetacharacter(char c) {
  // strchr also finds the terminator of the list, so a zero byte has to be ruled out first.
  return c != '\0' && std::strchr(kMetacharacters, c) != nullptr;
}

// The length of a valid escape at p[i] ("\" included), or 0.
size_t EscapeLength(const char* p, size_t n, size_t i) {
  if (i + 1 >= n) return 0;
  // "\x" needs two hex digits after it, so the last index read is i + 3.
  if (p[i + 1] == 'x') return i + 3 < n && HexValue(p[i + 2]) >= 0 && HexValue(p[i + 3]) >= 0 ? 4 : 0;
  return IsMetacharacter(p[i + 1]) ? 2 : 0;
}

// The structural checks made before anything is compiled: brackets, escapes, branches.
int Scan(const char* p, size_t n, bool wantCaptures, int captureCount) {
  // Starts at 1 for the whole pattern, so brackets - 1 is the number of "(" read so far.
  int brackets = 1;
  int depth = 0;
  int branches = 0;
  for (size_t i = 0; i < n;) {
    const char c = p[i];
    if (c == '\\') {
      const size_t length = EscapeLength(p, n, i);
      if (length == 0) return kPatternBadEscape;
      i += length;
      continue;
    }
    if (c == '[') {
      // Inside a set only "]" and escapes matter, so "[(|]" adds neither a bracket nor a branch.
      for (++i; i < n && p[i] != ']';) {
        if (p[i] != '\\') {
          ++i;
          continue;
        }
        const size_t length = EscapeLength(p, n, i);
        if (length == 0) return kPatternBadEscape;
        i += length;
      }
      // A set left open is not reported here; Compiler::Set does that. With a bracket open as
      // well, as in "(a[", the depth test at the end answers kPatternUnbalanced first.
      if (i < n) ++i;
      continue;
    }
    if (c == '(') {
      if (++brackets > kMaxBrackets) return kPatternTooManyBrackets;
      // The matcher writes capture entries without a bounds check, so this test is what keeps
      // those writes inside the caller's array.
      if (wantCaptures && captureCount < brackets - 1) return kPatternTooFewCaptures;
      if (i + 1 < n && p[i + 1] == ')') return kPatternNoMatch;
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return kPatternUnbalanced;
      --depth;
    } else if (c == '|') {
      if (++branches > kMaxBranches) return kPatternTooManyBranches;
    }
    ++i;
  }
  return depth != 0 ? kPatternUnbalanced : 0;
}

class Compiler {
 public:
  Compiler(const char* p, size_t n, Program& program) : p_(p), n_(n), program_(program) {}

  int Compile() {
    // Group 0 is the whole pattern and must be pushed first: MatchPattern starts from groups[0],
    // and its capture stays -1.
    program_.groups.push_back(Group{});
    size_t i = 0;
    const int result = Branches(i, 0);
    return result;
  }

 private:
  // Reads branches into group g up to the end or a ")" (left unread).
  int Branches(size_t& i, int g) {
    // A group starts with one sequence even if nothing follows, so "a|" has a second, empty branch
    // that matches without using any text.
    int sequence = NewSequence(g);
    while (i < n_ && p_[i] != ')') {
      const char c = p_[i];
      if (c == '|') {
        sequence = NewSequence(g);
        ++i;
        continue;
      }
      // Quantifier has already taken the one that belongs to a piece, so this catches a leading
      // one and a doubled one: in "a**" the second "*" ends up here, while "a*?" is read as lazy.
      if (c == '*' || c == '+' || c == '?') return kPatternNothingToRepeat;
      Piece piece;
      const int result = Atom(i, piece);
      if (result < 0) return result;
      Quantifier(i, piece);
      // Indexed afresh on each push: a nested group adds sequences while its atom is read, which
      // can move the vector's storage and would leave a held reference dangling.
      program_.sequences[sequence].push_back(piece);
    }
    return 0;
  }

  int NewSequence(int g) {
    program_.sequences.emplace_back();
    const int index = static_cast<int>(program_.sequences.size() - 1);
    program_.groups[g].branches.push_back(index);
    return index;
  }

  // With no quantifier the piece stays as it is. The minimum is never set above 1, which
  // Matcher::Continue depends on.
  void Quantifier(size_t& i, Piece& piece) {
    if (i >= n_) return;
    const char c = p_[i];
    if (c == '*') {
      piece.min = 0, piece.max = kUnbounded;
    } else if (c == '+') {
      piece.min = 1, piece.max = kUnbounded;
    } else if (c == '?') {
      piece.min = 0, piece.max = 1;
    } else {
      return;
    }
    ++i;
    if (i < n_ && p_[i] == '?') {
      piece.lazy = true;
      ++i;
    }
  }

  int Atom(size_t& i, Piece& piece) {
    const char c = p_[i];
    switch (c) {
      case '^':
        piece.kind = PieceKind::kStart;
        ++i;
        return 0;
      case '$':
        piece.kind = PieceKind::kEnd;
        ++i;
        return 0;
      case '.':
        piece.kind = PieceKind::kAny;
        ++i;
        return 0;
      case '(': {
        program_.groups.push_back(Group{});
        const int g = static_cast<int>(program_.groups.size() - 1);
        // Numbered before the content is read, so captures follow the order of the opening
        // brackets: in "((a)b)" the outer one is entry 0 and the inner one entry 1.
        program_.groups[g].capture = nextCapture_++;
        ++i;
        const int result = Branches(i, g);
        if (result < 0) return result;
        ++i;  // the ")" the scan made sure of
        piece.kind = PieceKind::kGroup;
        piece.index = g;
        return 0;
      }
      case '[':
        return Set(i, piece);
      case '\\': {
        ByteSet set;
        bool isClass = false;
        uint8_t byte = 0;
        Escape(i, set, isClass, byte);
        if (isClass) {
          piece.kind = PieceKind::kSet;
          piece.index = AddSet(set);
        } else {
          piece.kind = PieceKind::kByte;
          piece.byte = byte;
        }
        return 0;
      }
      default:
        piece.kind = PieceKind::kByte;
        piece.byte = static_cast<uint8_t>(c);
        ++i;
        return 0;
    }
  }

  // An escape the scan has validated: a class (into set) or one byte.
  void Escape(size_t& i, ByteSet& set, bool& isClass, uint8_t& byte) {
    const char kind = p_[i + 1];
    isClass = kind == 's' || kind == 'S' || kind == 'd';
    if (kind == 'x') {
      // "\x41" gives 4 * 16 + 1 = 65, the byte 'A'.
      byte = static_cast<uint8_t>(HexValue(p_[i + 2]) * 16 + HexValue(p_[i + 3]));
      i += 4;
      return;
    }
    i += 2;
    if (!isClass) {
      byte = static_cast<uint8_t>(kind);
      return;
    }
    // Tests all 256 values so that "\S" also covers the bytes above 127. Bits are only added, so
    // several classes can gather in one set.
    for (int b = 0; b < 256; ++b) {
      const bool space = std::isspace(b) != 0;
      const bool digit = std::isdigit(b) != 0;
      if ((kind == 's' && space) || (kind == 'S' && !space) || (kind == 'd' && digit)) {
        set.Add(static_cast<uint8_t>(b));
      }
    }
  }

  void AddByte(ByteSet& set, uint8_t byte) const {
    set.Add(byte);
    // Folding here lets the match be a plain bit lookup. It also comes before negation, so
    // "(?i)[^a]" excludes both 'a' and 'A'.
    if (program_.ignoreCase) {
      set.Add(static_cast<uint8_t>(std::tolower(byte)));
      set.Add(static_cast<uint8_t>(std::toupper(byte)));
    }
  }

  int Set(size_t& i, Piece& piece) {
    ByteSet set;
    ++i;
    bool negated = false;
    if (i < n_ && p_[i] == '^') {
      negated = true;
      ++i;
    }
    while (i < n_ && p_[i] != ']') {
      uint8_t low = 0;
      if (p_[i] == '\\') {
        bool isClass = false;
        Escape(i, set, isClass, low);
        // A class cannot start a range: in "[\d-z]" the "-" is then read as a byte of its own.
        if (isClass) continue;
      } else {
        low = static_cast<uint8_t>(p_[i++]);
      }
      uint8_t high = low;
      // A "-" right before the closing "]" is an ordinary byte, so "[a-]" holds 'a' and '-'.
      if (i + 1 < n_ && p_[i] == '-' && p_[i + 1] != ']') {
        ++i;
        if (p_[i] == '\\') {
          bool isClass = false;
          ByteSet ignored;
          Escape(i, ignored, isClass, high);
          if (isClass) {  // "a-\d": the range ends where it starts
            high = low;
            for (int b = 0; b < 256; ++b) {
              if (ignored.Has(static_cast<uint8_t>(b))) set.Add(static_cast<uint8_t>(b));
            }
          }
        } else {
          high = static_cast<uint8_t>(p_[i++]);
        }
      }
      // The counter is an int because a uint8_t would wrap at 255 and never end a range reaching
      // that far. A reversed range such as "z-a" adds nothing.
      for (int b = low; b <= high; ++b) AddByte(set, static_cast<uint8_t>(b));
    }
    if (i >= n_) return kPatternUnclosedSet;
    ++i;
    // Inverted only after every member is in, over all 256 values, so a negated set also accepts
    // line breaks.
    if (negated) {
      for (uint64_t& word : set.bits) word = ~word;
    }
    piece.kind = PieceKind::kSet;
    piece.index = AddSet(set);
    return 0;
  }

  int AddSet(const ByteSet& set) {
    program_.sets.push_back(set);
    return static_cast<int>(program_.sets.size() - 1);
  }

  const char* p_;
  size_t n_;
  Program& program_;
  int nextCapture_ = 0;
};

// What to do once a sequence has matched to its end.
struct Continuation {
  enum Kind { kResume, kGroupEnd } kind;
  int sequence;           // the sequence holding the piece
  size_t piece;           // resume at this piece, or the group piece whose iteration ended
  // Points at a record in a caller's stack frame, valid only while that call is still running.
  const Continuation* next;
  size_t iterationStart;  // kGroupEnd: where the iteration began
  size_t count;           // kGroupEnd: iterations finished before this one
};

class Matcher {
 public:
  Matcher(const Program& program, const uint8_t* text, size_t length, PatternCapture* captures, int64_t budget)
      : program_(program), text_(text), length_(length), captures_(captures), stepsLeft_(budget) {}

  bool OverLimit() const { return overLimit_; }

  // The matching recursion passes through here at each step, so this is the one place where steps
  // and depth are counted. On success end receives the offset just past the match; on failure its
  // content has no meaning.
  bool MatchSequence(int sequence, size_t index, size_t position, const Continuation* next, size_t& end) {
    if (!Step()) return false;
    ++depth_;
    const bool matched = SequenceStep(sequence, index, position, next, end);
    --depth_;
    return matched;
  }

 private:
  bool Step() {
    if (overLimit_) return false;
    // Once set, overLimit_ stays set, so the pending alternatives give up as the recursion unwinds
    // instead of trying further.
    if (--stepsLeft_ < 0 || depth_ >= kMaxDepth) {
      overLimit_ = true;
      return false;
    }
    return true;
  }

  bool SequenceStep(int sequence, size_t index, size_t position, const Continuation* next, size_t& end) {
    const Sequence& pieces = program_.sequences[sequence];
    if (index == pieces.size()) return Continue(position, next, end);

    const Piece& piece = pieces[index];
    switch (piece.kind) {
      case PieceKind::kStart:
        // With a minimum of 0, as in "^?", the anchor is optional and passes at any offset.
        if (position != 0 && piece.min > 0) return false;
        return MatchSequence(sequence, index + 1, position, next, end);
      case PieceKind::kEnd:
        if (position != length_ && piece.min > 0) return false;
        return MatchSequence(sequence, index + 1, position, next, end);
      case PieceKind::kGroup:
        return Repeat(sequence, index, 0, position, next, end);
      default:
        break;
    }

    // Repeats of a single byte are counted in a loop, so a long run under "a*" does not deepen the
    // recursion.
    size_t available = 0;
    while (available < piece.max && position + available < length_ &&
           MatchesByte(piece, text_[position + available])) {
      ++available;
    }
    if (available < piece.min) return false;
    if (piece.lazy) {
      for (size_t count = piece.min; count <= available; ++count) {
        if (MatchSequence(sequence, index + 1, position + count, next, end)) return true;
        if (overLimit_) return false;
      }
      return false;
    }
    // Longest first, giving back one byte at a time. The decrement inside the test lets the
    // unsigned count reach 0 and still stop. For "a*ab" on "aaab", 3 bytes fail because no 'a' is
    // left, then 2 succeed with end 4.
    for (size_t count = available + 1; count-- > piece.min;) {
      if (MatchSequence(sequence, index + 1, position + count, next, end)) return true;
      if (overLimit_) return false;
    }
    return false;
  }

  bool Continue(size_t position, const Continuation* next, size_t& end) {
    // No continuation left means the whole pattern has matched.
    if (next == nullptr) {
      end = position;
      return true;
    }
    if (next->kind == Continuation::kResume) {
      return MatchSequence(next->sequence, next->piece, position, next->next, end);
    }
    const Piece& piece = program_.sequences[next->sequence][next->piece];
    const Group& group = program_.groups[piece.index];
    // The entry is overwritten before the rest is tried and put back if the rest fails, so an
    // abandoned path leaves no trace. On success the last iteration remains: "(a|b)*" on "ab"
    // captures "b".
    PatternCapture saved;
    if (captures_ != nullptr) {
      saved = captures_[group.capture];
      captures_[group.capture].start = reinterpret_cast<const char*>(text_ + next->iterationStart);
      captures_[group.capture].length = static_cast<int>(position - next->iterationStart);
    }
    bool matched;
    // Going on is allowed by the minimum too, since it is at most 1 and an iteration has just
    // finished. Without this case "(a*)*" would repeat at the same offset until a limit stopped
    // it.
    if (position == next->iterationStart) {
      // An empty iteration: more of them would match the same, so go on after the group.
      matched = MatchSequence(next->sequence, next->piece + 1, position, next->next, end);
    } else {
      matched = Repeat(next->sequence, next->piece, next->count + 1, position, next->next, end);
    }
    if (!matched && captures_ != nullptr) captures_[group.capture] = saved;
    return matched;
  }

  // Decides between one more iteration and moving past the group; count is the number of
  // iterations already finished.
  bool Repeat(int sequence, size_t index, size_t count, size_t position, const Continuation* next, size_t& end) {
    const Piece& piece = program_.sequences[sequence][index];
    const Group& group = program_.groups[piece.index];
    const bool canRepeat = count < piece.max;
    const bool canStop = count >= piece.min;
    auto again = [&]() {
      for (int branch : group.branches) {
        // Remembers where this iteration began and what follows the group. Continue reads it when
        // the branch reaches its end.
        const Continuation iterationEnd{Continuation::kGroupEnd, sequence, index, next, position, count};
        if (MatchSequence(branch, 0, position, &iterationEnd, end)) return true;
        if (overLimit_) return false;
      }
      return false;
    };
    auto stop = [&]() { return MatchSequence(sequence, index + 1, position, next, end); };
    // Lazy tries to leave first, greedy tries to repeat first. The limit is tested between the two
    // so that an exhausted search does not start the second choice.
    if (piece.lazy) return (canStop && stop()) || (!overLimit_ && canRepeat && again());
    return (canRepeat && again()) || (!overLimit_ && canStop && stop());
  }

  bool MatchesByte(const Piece& piece, uint8_t byte) const {
    switch (piece.kind) {
      case PieceKind::kAny:
        return true;
      case PieceKind::kSet:
        return program_.sets[piece.index].Has(byte);
      case PieceKind::kByte:
        // Single bytes are folded here, at match time, whereas sets were already widened by
        // AddByte.
        if (program_.ignoreCase) return std::tolower(byte) == std::tolower(piece.byte);
        return byte == piece.byte;
      default:
        return false;
    }
  }

  const Program& program_;
  const uint8_t* text_;
  size_t length_;
  PatternCapture* captures_;
  int64_t stepsLeft_;
  int depth_ = 0;
  bool overLimit_ = false;
};

}  // namespace

int MatchPattern(const char* pattern, const char* text, int textLength, PatternCapture* captures, int captureCount,
                 int64_t stepBudget) {
  if (pattern == nullptr || (text == nullptr && textLength > 0) || textLength < 0) return kPatternNoMatch;
  Program program;
  size_t patternLength = std::strlen(pattern);
  // Removed before the scan and compile, where the "?" after "(" would count as having nothing to
  // repeat.
  if (patternLength >= 4 && std::memcmp(pattern, "(?i)", 4) == 0) {
    program.ignoreCase = true;
    pattern += 4;
    patternLength -= 4;
  }
  int result = Scan(pattern, patternLength, captures != nullptr, captureCount);
  if (result < 0) return result;
  Compiler compiler(pattern, patternLength, program);
  result = compiler.Compile();
  if (result < 0) return result;
  // Looks only at the first character, so in "^a|b" both branches are tried at offset 0 alone.
  program.anchored = patternLength > 0 && pattern[0] == '^';

  // Reached only by a pattern that compiled; a syntax error leaves the caller's entries untouched.
  if (captures != nullptr) {
    for (int i = 0; i < captureCount; ++i) captures[i] = PatternCapture{};
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text != nullptr ? text : "");
  const size_t length = static_cast<size_t>(textLength);
  Matcher matcher(program, bytes, length, captures, stepBudget);
  const Group& whole = program.groups[0];
  // The offset at the very end is included so that an empty match can succeed there: "$" on "abc"
  // answers 3.
  const size_t lastStart = program.anchored ? 0 : length;
  for (size_t start = 0; start <= lastStart; ++start) {
    // The first branch that matches wins, not the longest: "a|ab" on "ab" answers 1.
    for (int branch : whole.branches) {
      size_t end = 0;
      if (matcher.MatchSequence(branch, 0, start, nullptr, end)) return static_cast<int>(end);
      if (matcher.OverLimit()) return kPatternLimit;
    }
  }
  return kPatternNoMatch;
}

bool PatternApplies(const char* pattern, const char* text, int textLength) {
  if (pattern == nullptr || pattern[0] == '\0') return true;
  // 0 is a valid match, an empty one at the start, so the test must include it; all the error
  // results are negative.
  return MatchPattern(pattern, text, textLength) >= 0;
}
