/*
 * Checks ShaderParameter, a typed uniform value with a count. The tests go from parsing type
 * names, through bounds checks in the setters and the storage behind a value, to reading numbers
 * from text and clamping. A value either owns its bytes or is a view on a buffer of the caller,
 * and the rules for growing differ between the two. The last test needs a GL context: it uploads
 * one value of each type to a linked program when its bytes differ from the last upload, and reads
 * it back.
 */
#include <GLES3/gl3.h>

#include <clocale>
#include <cstring>

#include "engine/video/shader_parameter.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::video {
namespace {

// Names are matched without regard to case, and "3vec4" and "mat43" are two spellings of one type.
// After a refusal the fresh parameter still has type 0 and count 0, so a bad name leaves no
// half-set state. A count of 70000 is refused and not cut down to a smaller one.
TEST(ShaderParameterTest, TypeNames) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t type;
    uint32_t count;
  } cases[] = {
      {"vec4[8]", true, kUniformVec4, 8}, {"VEC4", true, kUniformVec4, 1},  {"3vec4", true, kUniformMat43, 1},
      {"mat43", true, kUniformMat43, 1},  {"2vec3", true, kUniformMat32, 1}, {"mat3", true, kUniformMat3, 1},
      {"float[2]", true, kUniformFloat, 2},
      // Unknown names and malformed counts are refused, not turned into a type by their length.
      {"vec5", false, 0, 0},  {"color", false, 0, 0}, {"", false, 0, 0},
      {"vec4[", false, 0, 0}, {"vec4[x]", false, 0, 0}, {"vec4[70000]", false, 0, 0}, {"vec4[2", false, 0, 0},
  };
  for (const Case& c : cases) {
    ShaderParameter p;
    EXPECT_EQ(p.SetTypeFromString(c.text), c.ok) << c.text;
    EXPECT_EQ(p.GetType(), c.type) << c.text;
    EXPECT_EQ(p.GetCount(), c.count) << c.text;
  }
}

// A write that does not fit is dropped as a whole and not shortened. The version rises with an
// accepted write only, so it tells whether the value may have changed.
TEST(ShaderParameterTest, SettersStayInsideTheValue) {
  ShaderParameter p(kUniformFloat, 3, nullptr);
  const float values[2] = {4, 5};
  p.SetFloats(2, values, 2);  // 2 + 2 > 3
  EXPECT_EQ(p.version, 0);
  // Start 1 plus 2 values ends exactly at the count of 3, the last write that fits; the second
  // value lands in element 2.
  p.SetFloats(1, values, 2);
  EXPECT_EQ(p.version, 1);
  EXPECT_EQ(static_cast<const float*>(p.GetData())[2], 5.0f);
  const float wide[16] = {};
  // One matrix is within the count of 3 but needs 64 bytes, and three floats have 12, so checking
  // the count alone would write past the end.
  p.SetMat4s(0, wide, 1);  // fits the count but not the bytes
  EXPECT_EQ(p.version, 1);
}

// Old bytes survive up to the size that was last in use, and what lies behind it must read as zero
// even if the storage held something there before.
TEST(ShaderParameterTest, GrownStorageIsZeroedAndKeepsOldBytes) {
  ShaderParameter p(kUniformVec4, 2, nullptr);
  const float v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  p.SetVec4s(0, v, 2);
  // Shrinking to one vec4 puts 5, 6, 7 and 8 outside the value while they may still lie in the
  // storage. Without clearing, they would show up again at indexes 4 to 7 after the growth to 40 *
  // 4 = 160 floats.
  ASSERT_TRUE(p.SetType(kUniformVec4, 1));
  ASSERT_TRUE(p.SetType(kUniformVec4, 40));  // past the inline room: heap
  const auto* data = static_cast<const float*>(p.GetData());
  EXPECT_EQ(data[0], 1.0f);
  EXPECT_EQ(data[3], 4.0f);
  for (int i = 4; i < 160; ++i) ASSERT_EQ(data[i], 0.0f) << i;
  // The copy is larger than the inline room, holds the same bytes and is no view, so it does not
  // depend on p for its storage.
  ShaderParameter copy(p);
  EXPECT_TRUE(copy.Equals(p.GetData()));
  EXPECT_FALSE(copy.IsView());
}

// A view borrows 16 bytes that belong to the caller. Two vec2 and four floats both take 16 bytes,
// so that change of type is allowed; four vec4 need 64 and are refused, with type and count left
// as they were.
TEST(ShaderParameterTest, ViewsNeverGrowPastTheirBytes) {
  float buffer[4] = {1, 2, 3, 4};
  ShaderParameter view(kUniformVec2, 2, buffer);
  EXPECT_TRUE(view.IsView());
  EXPECT_TRUE(view.SetType(kUniformFloat, 4));  // same bytes: fine, still the outside buffer
  EXPECT_EQ(view.GetData(), buffer);
  EXPECT_FALSE(view.SetType(kUniformVec4, 4));
  EXPECT_EQ(view.GetCount(), 4u);
  ShaderParameter big(kUniformVec4, 4, nullptr);
  // Assignment obeys the same limit: it neither writes past the buffer nor detaches the view from
  // it.
  view = big;  // refused: the material's buffer is left intact
  EXPECT_EQ(buffer[3], 4.0f);
  EXPECT_EQ(view.GetData(), buffer);
}

// A text with fewer numbers than the parameter has elements changes the leading ones and keeps the
// rest: three numbers for five floats leave index 3 at 9. Two blanks in a row do not count as an
// empty value, and for vectors the comma separates the elements.
TEST(ShaderParameterTest, ValuesFromText) {
  ShaderParameter floats(kUniformFloat, 5, nullptr);
  const float keep[5] = {9, 9, 9, 9, 9};
  floats.SetFloats(0, keep, 5);
  floats.SetValuesFromString("1 2  3");
  const auto* f = static_cast<const float*>(floats.GetData());
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[2], 3.0f);
  EXPECT_EQ(f[3], 9.0f);

  ShaderParameter pairs(kUniformVec2, 2, nullptr);
  pairs.SetValuesFromString("1 2, 3 4");
  const auto* v = static_cast<const float*>(pairs.GetData());
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[3], 4.0f);

  ShaderParameter one(kUniformVec3, 1, nullptr);
  const float start[3] = {7, 7, 7};
  one.SetVec3s(0, start, 1);
  EXPECT_TRUE(one.SetValueFromString("0.5 -2", false));
  const auto* o = static_cast<const float*>(one.GetData());
  EXPECT_EQ(o[0], 0.5f);
  EXPECT_EQ(o[1], -2.0f);
  EXPECT_EQ(o[2], 7.0f);  // not given: kept
  // SetValueFromString takes a single element, so a parameter with a count of 2 is refused even
  // though the text is a valid number.
  ShaderParameter two(kUniformFloat, 2, nullptr);
  EXPECT_FALSE(two.SetValueFromString("1", false));

  ShaderParameter integer(kUniformInt, 1, nullptr);
  EXPECT_TRUE(integer.SetValueFromString("-42", false));
  EXPECT_EQ(*static_cast<const int32_t*>(integer.GetData()), -42);
}

// Under a locale with a decimal comma, the C number functions stop at the point and would read
// "0.25" as 0. The test switches the whole process to such a locale, so the old setting has to
// come back at the end; the checks are EXPECT and not ASSERT so that this line is reached.
TEST(ShaderParameterTest, NumbersIgnoreTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the text the pointer refers to.
  const std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  ShaderParameter p(kUniformFloat, 1, nullptr);
  EXPECT_TRUE(p.SetValueFromString("0.25", false));
  EXPECT_EQ(*static_cast<const float*>(p.GetData()), 0.25f);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Clamping works component by component, so (-1, 0.5, 2) between 0 and 1 becomes (0, 0.5, 1). The
// same out is used for a float, a vec3 and an array in turn and takes on the type and count of the
// value each time.
TEST(ShaderParameterTest, AssignClamped) {
  ShaderParameter value(kUniformFloat, 1, nullptr), low(kUniformFloat, 1, nullptr), high(kUniformFloat, 1, nullptr);
  const float five = 5, zero = 0, one = 1;
  value.SetFloats(0, &five, 1);
  low.SetFloats(0, &zero, 1);
  high.SetFloats(0, &one, 1);
  ShaderParameter out;
  out.AssignClamped(value, low, high);
  EXPECT_EQ(*static_cast<const float*>(out.GetData()), 1.0f);

  ShaderParameter v3(kUniformVec3, 1, nullptr), l3(kUniformVec3, 1, nullptr), h3(kUniformVec3, 1, nullptr);
  const float in[3] = {-1, 0.5f, 2}, lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  v3.SetVec3s(0, in, 1);
  l3.SetVec3s(0, lo, 1);
  h3.SetVec3s(0, hi, 1);
  out.AssignClamped(v3, l3, h3);
  const auto* c = static_cast<const float*>(out.GetData());
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[1], 0.5f);
  EXPECT_EQ(c[2], 1.0f);

  ShaderParameter array(kUniformFloat, 2, nullptr);
  const float big[2] = {5, 5};
  array.SetFloats(0, big, 2);
  out.AssignClamped(array, low, high);  // arrays are never clamped
  EXPECT_EQ(static_cast<const float*>(out.GetData())[1], 5.0f);
  ShaderParameter none;
  EXPECT_TRUE(none.Equals(nullptr));
}

// Every uniform type through a compare-then-upload round into a real program.
class UniformRoundTest : public test::GLTest {};

TEST_F(UniformRoundTest, EveryTypeUploadsOnlyWhenChanged) {
  struct Case {
    const char* glslType;
    const char* declaration;
    UniformType type;
    uint16_t count;
  } cases[] = {
      {"int", "uniform int u;", kUniformInt, 1},     {"float", "uniform float u;", kUniformFloat, 1},
      {"mat3", "uniform mat3 u;", kUniformMat3, 1},  {"mat4", "uniform mat4 u;", kUniformMat4, 1},
      {"vec2", "uniform vec2 u;", kUniformVec2, 1},  {"vec3", "uniform vec3 u;", kUniformVec3, 1},
      {"vec4", "uniform vec4 u;", kUniformVec4, 1},  {"3vec4", "uniform vec4 u[3];", kUniformMat43, 1},
      {"2vec3", "uniform vec3 u[2];", kUniformMat32, 1}, {"float[3]", "uniform float u[3];", kUniformFloat, 3},
  };
  GLStateCache& c = Cache();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.glslType);
    std::string use;
    // The expression has to use the uniform, or the linker may drop it and its location would be
    // -1. For arrays it reaches up to the last element, since the linker may also shorten an array
    // to the highest index in use.
    switch (tc.type) {
      case kUniformInt: use = "float(u)"; break;
      case kUniformMat3: use = "u[0][0]"; break;
      case kUniformMat4: use = "u[0][0]"; break;
      case kUniformMat43: use = "u[0].x + u[2].w"; break;
      case kUniformMat32: use = "u[0].x + u[1].z"; break;
      default: use = tc.count > 1 ? "u[0] + u[2]" : (tc.type == kUniformFloat ? "u" : "u.x"); break;
    }
    const std::string fragment = std::string("precision highp float; ") + tc.declaration +
                                 " void main() { gl_FragColor = vec4(" + use + "); }";
    const char* vertex = "attribute vec4 p; void main() { gl_Position = p; }";
    const char* fs = fragment.c_str();
    GLuint v = glCreateShader(c, GL_VERTEX_SHADER), f = glCreateShader(c, GL_FRAGMENT_SHADER);
    glShaderSource(c, v, 1, &vertex, nullptr);
    glShaderSource(c, f, 1, &fs, nullptr);
    glCompileShader(c, v);
    glCompileShader(c, f);
    GLuint program = glCreateProgram(c);
    glAttachShader(c, program, v);
    glAttachShader(c, program, f);
    glLinkProgram(c, program);
    GLint linked = 0;
    glGetProgramiv(c, program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    glUseProgram(c, program);
    const GLint location = glGetUniformLocation(c, program, tc.type == kUniformMat43 || tc.type == kUniformMat32 || tc.count > 1 ? "u[0]" : "u");
    ASSERT_GE(location, 0);

    ShaderParameter value(tc.type, tc.count, nullptr);
    const uint32_t words = value.GetByteSize() / 4;
    // The words all differ, so a swapped or shifted element shows on reading back. Values of the
    // form i + 0.5 are exact in a float, which lets the test compare without a tolerance.
    for (uint32_t i = 0; i < words; ++i) {
      if (tc.type == kUniformInt) {
        static_cast<int32_t*>(value.GetData())[i] = static_cast<int32_t>(i + 7);
      } else {
        static_cast<float*>(value.GetData())[i] = 0.5f + static_cast<float>(i);
      }
    }
    ShaderParameter uploaded;  // what the program holds
    int uploads = 0;
    // Uploads and records the value if it differs from the last upload. The type is compared
    // first, because Equals gets a bare pointer and cannot see a change of type; it also makes the
    // first call upload, as a new parameter has no type yet.
    auto upload = [&] {
      if (uploaded.GetType() == value.GetType() && uploaded.Equals(value.GetData())) return;
      const void* d = value.GetData();
      switch (tc.type) {
        case kUniformInt: glUniform1iv(c, location, tc.count, static_cast<const GLint*>(d)); break;
        case kUniformFloat: glUniform1fv(c, location, tc.count, static_cast<const GLfloat*>(d)); break;
        case kUniformMat3: glUniformMatrix3fv(c, location, tc.count, GL_FALSE, static_cast<const GLfloat*>(d)); break;
        case kUniformMat4: glUniformMatrix4fv(c, location, tc.count, GL_FALSE, static_cast<const GLfloat*>(d)); break;
        case kUniformVec2: glUniform2fv(c, location, tc.count, static_cast<const GLfloat*>(d)); break;
        case kUniformVec3: glUniform3fv(c, location, tc.count, static_cast<const GLfloat*>(d)); break;
        case kUniformVec4: glUniform4fv(c, location, tc.count, static_cast<const GLfloat*>(d)); break;
        // The program declares this type as an array of vec4, so one value counts as three
        // vectors; the next case is two vec3 in the same way.
        case kUniformMat43: glUniform4fv(c, location, 3 * tc.count, static_cast<const GLfloat*>(d)); break;
        case kUniformMat32: glUniform3fv(c, location, 2 * tc.count, static_cast<const GLfloat*>(d)); break;
        default: break;
      }
      uploaded = value;
      ++uploads;
    };
    upload();
    upload();  // unchanged: no second upload
    EXPECT_EQ(uploads, 1);
    // Read back what OpenGL holds, element by element.
    const int elementWords = static_cast<int>(GetUniformTypeSize(tc.type) / 4);
    // Reading back goes by location and not by value. A kUniformMat43 has 12 words spread over 3
    // locations of 4 words, so word 1 of u[2] is word 2 * 4 + 1 = 9 of the value, which holds 9.5.
    const int arrayLength = tc.type == kUniformMat43 ? 3 : tc.type == kUniformMat32 ? 2 : tc.count;
    const int wordsPerLocation = tc.type == kUniformMat43 ? 4 : tc.type == kUniformMat32 ? 3 : elementWords;
    for (int e = 0; e < arrayLength; ++e) {
      GLint at = location;
      if (arrayLength > 1) {
        const std::string name = "u[" + std::to_string(e) + "]";
        // The location is asked for by name for each element, since consecutive numbers are not
        // promised for the elements of an array.
        at = glGetUniformLocation(c, program, name.c_str());
      }
      float got[16] = {};
      if (tc.type == kUniformInt) {
        GLint gotInt = 0;
        ::glGetUniformiv(program, at, &gotInt);
        EXPECT_EQ(gotInt, static_cast<const int32_t*>(value.GetData())[e]);
        continue;
      }
      ::glGetUniformfv(program, at, got);
      for (int w = 0; w < wordsPerLocation; ++w) {
        EXPECT_EQ(got[w], static_cast<const float*>(value.GetData())[e * wordsPerLocation + w]) << e << "," << w;
      }
    }
    // Flips a single bit, the smallest change there is. The comparison has to work on the exact
    // bytes to notice it.
    static_cast<uint8_t*>(value.GetData())[0] ^= 1;  // a change: uploaded again
    upload();
    EXPECT_EQ(uploads, 2);
    // A program in use is only marked for deletion, so it is taken out of use first.
    glUseProgram(c, 0);
    glDeleteProgram(c, program);
    glDeleteShader(c, v);
    glDeleteShader(c, f);
  }
}

}  // namespace
}  // namespace kovo::video
