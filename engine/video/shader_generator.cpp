/*
 * Turns a pass's shader element into linked OpenGL programs: a base plus variants by flavour
 * values and bone count. Read loads sources and flavour tables, Build links the base and the
 * precompiled variants, and GetProgram builds further ones on demand under a VariantKey. All go
 * through BuildProgram, which adds skinning and defines, compiles, links and checks active inputs
 * against two shared ShaderInputs lists. Those lists are walked material first, then fixed, and
 * running indexes depend on that order. SetInputs and Read must precede Build, and the base must
 * precede skinned programs, since it sets m_maxBones and the bound flags.
 */
#include "engine/video/shader_generator.h"

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "engine/core/engine_utils.h"
#include "engine/core/log.h"
#include "engine/core/stat_server.h"
#include "engine/core/task_manager.h"
#include "engine/stream/include_expander.h"
#include "engine/video/driver.h"
#include "engine/video/driver_options.h"
#include "engine/video/frame_counters.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/material.h"
#include "engine/video/text_util.h"

namespace kovo::video {

namespace {

// Longer logs are cut to this size, except after a failed link, where BuildProgram sizes its own
// buffer.
constexpr size_t kInfoLogBytes = 2048;

// Once the added line makes these uniforms active, the pass must declare both; otherwise
// BuildProgram finds them undeclared and leaves m_status at 0.
const char* const kLodDebugUniforms = "uniform lowp vec4 _kovo_debugColor;\n uniform mediump int _kovo_debugLod;\n";
// Blends half of the fragment colour with half of the debug colour and keeps alpha: red 0.8 with
// debug red 0.2 gives 0.5.
const char* const kLodDebugLine =
    "\n if (_kovo_debugLod != 0) {  gl_FragColor = vec4(gl_FragColor.rgb * 0.5 + _kovo_debugColor.rgb * 0.5, "
    "gl_FragColor.a) ; } \n";

// A bone transform is passed as three vec4 rows. mul4x3 includes their w column, so a point is
// translated too; mul3x3 takes just the xyz part, so normals and tangents are turned but not
// moved.
const char* const kSkinningFunctions =
    "highp vec4 mul4x3(highp vec4 trans[3], highp vec4 v)\n{\n\thighp vec4 ret;\n\tret.x = dot(trans[0], v);\n"
    "\tret.y = dot(trans[1], v);\n\tret.z = dot(trans[2], v);\n\tret.w = 1.0;\n\treturn ret;\n}\n"
    "highp vec3 mul3x3(highp vec4 trans[3], highp vec3 v)\n{\n\thighp vec3 ret;\n\tret.x = dot(trans[0].xyz, v);\n"
    "\tret.y = dot(trans[1].xyz, v);\n\tret.z = dot(trans[2].xyz, v);\n\treturn ret;\n}\n";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

// Just after the opening brace of "void main ( ) {", or npos. Each "void" is tried in turn, so
// helper functions declared before main do not hide it.
size_t FindMainBody(const std::string& text) {
  for (size_t at = text.find("void"); at != std::string::npos; at = text.find("void", at + 4)) {
    size_t p = at + 4;
    // Skips a match that ends a longer identifier, as in "avoid"; the search goes on at the next
    // occurrence.
    if (at > 0 && IsWordChar(text[at - 1])) continue;
    if (p >= text.size() || !IsSpace(text[p])) continue;
    while (p < text.size() && IsSpace(text[p])) ++p;
    if (text.compare(p, 4, "main") != 0) continue;
    p += 4;
    // Skips white space, then consumes one expected character and moves p past it, so the three
    // calls must run in source order. For "void main() {" they leave p at 13, just behind the
    // brace.
    auto expect = [&](char c) {
      while (p < text.size() && IsSpace(text[p])) ++p;
      if (p >= text.size() || text[p] != c) return false;
      ++p;
      return true;
    };
    if (expect('(') && expect(')') && expect('{')) return p;
    return std::string::npos;  // main with parameters (or void) in its parentheses: no injection
  }
  return std::string::npos;
}

void PostShaderMessage(const std::string& title, const std::string& text) {
  if (StatServer* server = StatServer::GetInstance()) server->PostPair(String(title), String(text));
  log::Print("Shader \"%s\": %s", title.c_str(), text.c_str());
}

bool OnGLThread() {
  TaskMgr* tasks = TaskMgr::GetInstance();
  // Without a task manager the calling thread counts as the GL thread, so BuildProgram skips its
  // extra flushes.
  return tasks == nullptr || tasks->IsCurrentThreadIn(TaskMgr::kGroupMainVideo);
}

void CountedFlush(GLStateCache& cache) {
  glFlush(cache);
  AddFrameCount(kCounterGpuFlush);
}

// Names an active uniform may be declared under: uniforms, samplers and alpha samplers.
bool IsDeclared(const ShaderInputs* inputs, const String& name) {
  if (inputs == nullptr) return false;
  if (inputs->uniforms.Find(name) >= 0 || inputs->samplers.Find(name) >= 0) return true;
  for (const String& alpha : inputs->alphaSamplers.names) {
    // An alpha sampler entry may have an empty name; the first test keeps it out of the
    // comparison.
    if (!alpha.IsEmpty() && alpha == name) return true;
  }
  return false;
}

// Uploads a declared default right after linking. The glUniform calls act on the current program,
// so BuildProgram must have made it current. A parameter without data or with count 0 uploads
// nothing and keeps the zero that OpenGL sets at link time, as do types without a case here.
void UploadInitialValue(GLStateCache& cache, GLint location, const ShaderParameter& value) {
  const auto* floats = static_cast<const GLfloat*>(value.GetData());
  const GLsizei n = static_cast<GLsizei>(value.GetCount());
  if (floats == nullptr || n == 0) return;
  switch (value.GetType()) {
    case kUniformInt: glUniform1iv(cache, location, n, static_cast<const GLint*>(value.GetData())); break;
    case kUniformFloat: glUniform1fv(cache, location, n, floats); break;
    case kUniformVec2: glUniform2fv(cache, location, n, floats); break;
    case kUniformVec3: glUniform3fv(cache, location, n, floats); break;
    case kUniformVec4: glUniform4fv(cache, location, n, floats); break;
    case kUniformMat4: glUniformMatrix4fv(cache, location, n, GL_FALSE, floats); break;
    default: break;
  }
}

std::string ReadProgramLog(GLStateCache& cache, GLuint program) {
  char buffer[kInfoLogBytes + 1] = {};
  GLsizei written = 0;
  glGetProgramInfoLog(cache, program, kInfoLogBytes, &written, buffer);
  // The length OpenGL reports excludes the terminator; it stays 0 if the call writes nothing,
  // which gives an empty log.
  return std::string(buffer, static_cast<size_t>(std::max<GLsizei>(written, 0)));
}

std::string ReadShaderLog(GLStateCache& cache, GLuint shader) {
  char buffer[kInfoLogBytes + 1] = {};
  GLsizei written = 0;
  glGetShaderInfoLog(cache, shader, kInfoLogBytes, &written, buffer);
  return std::string(buffer, static_cast<size_t>(std::max<GLsizei>(written, 0)));
}

// The source of a stage: the extra text, then the element's text, with includes expanded.
std::string ReadStageSource(const String& extra, const pugi::xml_node& element) {
  std::string text = extra.ToStdString();
  // A missing element is a null pugixml node whose child_value is an empty string, so the stage
  // then consists of the extra text.
  text += element.child_value();
  return ExpandIncludesOrError(text);
}

ShaderDeviceLimits g_limits;
std::once_flag g_limitsOnce;
// Counts link attempts: BuildProgram raises it before it reads the link status, so failed links
// are included. Relaxed order is enough for a counter that guards no other data.
std::atomic<uint64_t> g_linkedPrograms{0};

}  // namespace

uint64_t GetLinkedProgramCount() { return g_linkedPrograms.load(std::memory_order_relaxed); }

// Reads the device limits once. The first call needs a current context: call_once does not repeat
// a lambda that returned normally, so without a context the initial values of ShaderDeviceLimits
// stay in force. BuildProgram asks after it has found a context.
const ShaderDeviceLimits& GetShaderDeviceLimits() {
  std::call_once(g_limitsOnce, [] {
    GLStateCache* cache = GLStateCache::GetCurrent();
    if (cache == nullptr) return;
    GLint value = 0;
    glGetIntegerv(*cache, GL_MAX_VERTEX_UNIFORM_VECTORS, &value);
    if (value > 0) g_limits.maxVertexUniformVectors = value;
    // Cleared between queries, so a query that writes nothing is not taken for the previous limit.
    value = 0;
    glGetIntegerv(*cache, GL_MAX_VERTEX_ATTRIBS, &value);
    if (value > 0) g_limits.maxVertexAttribs = value;
    value = 0;
    glGetIntegerv(*cache, GL_MAX_TEXTURE_IMAGE_UNITS, &value);
    if (value > 0) g_limits.maxTextureImageUnits = value;
  });
  return g_limits;
}

// The driver may supply its own Shader, and the caller owns the raw pointer it returns. Without a
// driver, or if it returns null, the plain Shader is used.
std::unique_ptr<Shader> CreateShader(RenderTechnique* technique) {
  if (Driver* driver = GetCurrentDriver()) {
    if (Shader* made = driver->CreateShader(technique)) return std::unique_ptr<Shader>(made);
  }
  return std::make_unique<Shader>(technique);
}

// --- source rewriting ------------------------------------------------------------------------

namespace shadergen {

// Returns vec3 or vec4, the declared type of an attribute, or an empty string. It reads up to
// three words behind the keyword: for "attribute highp vec4 pos;" these are highp, vec4 and pos,
// and vec4 is returned. InjectSkinning passes the start of main's body as limit, so declarations
// behind it are not considered.
std::string FindAttributeType(const std::string& text, const std::string& name, size_t limit) {
  static const std::string kKeyword = "attribute";
  for (size_t at = text.find(kKeyword); at != std::string::npos && at < limit; at = text.find(kKeyword, at + 1)) {
    const size_t after = at + kKeyword.size();
    if (at != 0 && !(IsSpace(text[at - 1]) && after < text.size() && IsSpace(text[after]))) continue;
    size_t p = after;
    std::string type;
    for (int word = 0; word < 3; ++word) {
      while (p < text.size() && IsSpace(text[p])) ++p;
      const size_t begin = p;
      while (p < text.size() && IsWordChar(text[p])) ++p;
      // A character outside a word, such as the semicolon, leaves p unmoved and ends this
      // declaration.
      if (p == begin) break;
      const std::string token = text.substr(begin, p - begin);
      if (token == "vec3" || token == "vec4") {
        type = token;
      } else if (token == name && !type.empty()) {
        return type;
      }
    }
  }
  return std::string();
}

// Adds matrix skinning to a vertex shader: declarations and helpers go in front, the bone blend
// goes to the start of main, and later uses of position, normal and tangent become the skinned
// values. The text comes back unchanged if the bone count is outside 1 to 4, if there is no bound
// position declared as vec3 or vec4, or if main's body is not found.
std::string InjectSkinning(const std::string& vertex, uint32_t bones, uint32_t maxBones, const ShaderInputs* first,
                           const ShaderInputs* second) {
  if (bones < 1 || bones > 4) return vertex;
  std::string names[3];  // position, normal, tangent
  for (const ShaderInputs* inputs : {first, second}) {
    if (inputs == nullptr) continue;
    for (size_t i = 0; i < inputs->attributes.Size(); ++i) {
      const AttributeInput& input = inputs->attributes.items[i];
      // The bound flag comes from an earlier build, which clears it for attributes the linked
      // program does not use. If both lists have the same semantic, the second list wins, as it is
      // read last.
      if (input.bound && input.semantic <= kSemanticTangents0) {
        names[input.semantic] = inputs->attributes.names[i].ToStdString();
      }
    }
  }
  if (names[0].empty()) return vertex;
  const size_t insertAt = FindMainBody(vertex);
  if (insertAt == std::string::npos) return vertex;
  std::string types[3];
  for (int i = 0; i < 3; ++i) {
    if (!names[i].empty()) types[i] = FindAttributeType(vertex, names[i], insertAt);
  }
  if (types[0].empty()) return vertex;

  char declaration[96];
  // Three vectors per bone: 70 bones give an array of 210.
  std::snprintf(declaration, sizeof(declaration), "uniform highp vec4 _u_node_transforms_[%u];\n", maxBones * 3);
  std::string prefix = declaration;
  prefix += kSkinningFunctions;
  prefix += "attribute highp vec4 _a_node_indices_;\n";
  // A single bone has an implied weight of 1, so weights are neither declared nor read.
  if (bones >= 2) prefix += "attribute highp vec4 _a_node_weights_;\n";

  // Indexed by bone count. The attribute holds bone numbers, which are scaled to the first of
  // three rows: bone 5 uses vectors 15, 16 and 17.
  static const char* const kIndexDeclarations[] = {
      "", "\nint _kovo_indices_ = int(3.0*_a_node_indices_.x);\n",
      "\nivec2 _kovo_indices_ = ivec2(3.0*_a_node_indices_.xy);\n",
      "\nivec3 _kovo_indices_ = ivec3(3.0*_a_node_indices_.xyz);\n",
      "\nivec4 _kovo_indices_ = ivec4(3.0 * _a_node_indices_);\n"};
  std::string body = kIndexDeclarations[bones];
  body += "highp vec4 _kovo_skin_trans_[3];\n";
  if (bones == 1) {
    body +=
        "_kovo_skin_trans_[0] = _u_node_transforms_[_kovo_indices_];\n"
        "_kovo_skin_trans_[1] = _u_node_transforms_[_kovo_indices_+1];\n"
        "_kovo_skin_trans_[2] = _u_node_transforms_[_kovo_indices_+2];\n";
  } else {
    static const char kComponents[] = "xyzw";
    // The first bone assigns and the others add, so the three rows become a weighted sum. For b =
    // 1 and row 2 the line is _kovo_skin_trans_[2] +=
    // _u_node_transforms_[_kovo_indices_.y+2]*_a_node_weights_.y; Nothing here normalises the
    // weights, so the mesh must supply weights that add up to 1.
    for (uint32_t b = 0; b < bones; ++b) {
      const char c = kComponents[b];
      const char* op = b == 0 ? "=" : "+=";
      for (int row = 0; row < 3; ++row) {
        char line[128];
        const char* offset = row == 0 ? " " : (row == 1 ? "+1" : "+2");
        std::snprintf(line, sizeof(line), "_kovo_skin_trans_[%d] %s _u_node_transforms_[_kovo_indices_.%c%s]*_a_node_weights_.%c;\n",
                      row, op, c, offset, c);
        body += line;
      }
    }
  }
  // The declared type doubles as a constructor: vec3 drops the w of the mul4x3 result, while vec4
  // keeps it, and there it is 1.
  body += "\nhighp " + types[0] + " _kovo_inPos_ = " + types[0] + "(mul4x3(_kovo_skin_trans_, vec4(" + names[0] +
          ".xyz, 1.0)));";
  // A normal or tangent without a recognised type is neither skinned here nor replaced below.
  if (!names[1].empty() && !types[1].empty()) {
    if (types[1] == "vec3") {
      body += "\nhighp vec3 _kovo_inNormal_ = mul3x3(_kovo_skin_trans_, " + names[1] + ".xyz);";
    } else {
      body += "\nhighp vec4 _kovo_inNormal_ = vec4(mul3x3(_kovo_skin_trans_, " + names[1] + ".xyz), 0.0);";
    }
  }
  const bool hasTangent = !names[2].empty() && !types[2].empty();
  if (hasTangent) {
    if (types[2] == "vec3") {
      body += "\nhighp vec3 _kovo_inTangent_ = vec3(mul3x3(_kovo_skin_trans_, " + names[2] + ".xyz));";
    } else {
      // The w of a vec4 tangent is copied from the attribute, because mul3x3 returns three
      // components and would lose it.
      body += "\nhighp " + types[2] + " _kovo_inTangent_ = " + types[2] + "(mul3x3(_kovo_skin_trans_, " + names[2] +
              ".xyz).xyz, " + names[2] + ".w);";
    }
  }
  body += "\n";

  // Whole-word uses after the insertion point, replaced from the back so positions stay valid.
  struct Edit {
    size_t position;
    size_t length;
    std::string text;
  };
  // Positions are found in the unedited text, so the attribute names inside the inserted body are
  // not replaced. They must stay, because that body reads the raw attributes.
  std::vector<Edit> edits;
  edits.push_back({insertAt, 0, body});
  static const char* const kReplacements[] = {"_kovo_inPos_", "_kovo_inNormal_", "_kovo_inTangent_"};
  for (int i = 0; i < 3; ++i) {
    if (names[i].empty() || (i > 0 && types[i].empty())) continue;
    for (size_t at = vertex.find(names[i], insertAt); at != std::string::npos;
         at = vertex.find(names[i], at + names[i].size())) {
      if (at == insertAt && insertAt > 0) continue;
      // Keeps longer identifiers intact: for the name aPos, aPosition is no match.
      const bool wordBefore = at > 0 && IsWordChar(vertex[at - 1]);
      const size_t end = at + names[i].size();
      const bool wordAfter = end < vertex.size() && IsWordChar(vertex[end]);
      if (wordBefore || wordAfter) continue;
      edits.push_back({at, names[i].size(), kReplacements[i]});
    }
  }
  // Descending order means that an edit at 400 leaves one at 120 valid. The body has the lowest
  // position and so goes in last.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.position > b.position; });
  std::string edited = vertex;
  for (const Edit& edit : edits) edited.replace(edit.position, edit.length, edit.text);

  std::string versionLine;
  std::string rest;
  // GLSL allows nothing but comments and white space ahead of #version, so the prefix goes behind
  // that line.
  SplitVersionLine(edited, &versionLine, &rest);
  return versionLine + prefix + rest;
}

// Replaces kovoAlphaTexture2D calls by plain texture2D calls. It edits a copy that is stored at
// the end, so on false the fragment text is untouched. False means a call that cannot be parsed or
// one whose sampler is marked driverSupplied; a text without such calls returns true.
bool RewriteAlphaTexture(std::string* fragment, const ShaderInputs* materialInputs, const ShaderInputs* fixedInputs) {
  static const std::string kCall = "kovoAlphaTexture2D";
  std::string work = *fragment;
  for (size_t at = work.find(kCall); at != std::string::npos; at = work.find(kCall, at)) {
    const size_t open = at + kCall.size();
    if (open >= work.size() || work[open] != '(') return false;
    // The first closing parenthesis also serves for nested calls. With (s, uv(x)) the arguments
    // end after x, the replacement is texture2D(s, uv(x), and the outer parenthesis left in the
    // text closes it.
    const size_t close = work.find(')', open);
    if (close == std::string::npos) return false;
    const std::string arguments = work.substr(open + 1, close - open - 1);
    const size_t comma = arguments.find(',');
    if (comma == std::string::npos) return false;
    const String sampler(Trim(arguments.substr(0, comma)));
    for (const ShaderInputs* inputs : {materialInputs, fixedInputs}) {
      if (inputs == nullptr) continue;
      const int32_t found = inputs->samplers.Find(sampler);
      if (found >= 0) {
        if (inputs->samplers.items[found].driverSupplied) return false;
        // The material list is searched first, so its entry decides when both lists know the name.
        break;
      }
    }
    const std::string replacement = "texture2D(" + Trim(arguments) + ")";
    work.replace(at, close + 1 - at, replacement);
    at += replacement.size();
  }
  *fragment = work;
  return true;
}

// Inserts the debug line before the last closing brace of the text, which takes main to be the
// last function of the fragment shader.
std::string AddLodDebug(const std::string& fragment) {
  std::string text = fragment;
  const size_t brace = text.rfind('}');
  if (brace != std::string::npos) text.insert(brace, kLodDebugLine);
  std::string versionLine;
  std::string rest;
  SplitVersionLine(text, &versionLine, &rest);
  return versionLine + kLodDebugUniforms + rest;
}

// Packs bone count and value indexes into the map key; unset values (-1) add nothing. With 2 bones
// and two variables of 3 and 2 values at indexes 1 and 0, the key is 2 + 2 * 6 + 1 * 19 = 33, the
// second factor being 6 + 3 + 10. No bones and nothing set gives 0, the key of the base program.
uint64_t VariantKey(uint32_t bones, const std::vector<int32_t>& valueIndices, const ShaderFlavour& flavour) {
  uint64_t key = bones;
  uint64_t m = 6;
  for (size_t k = 0; k < flavour.names.size(); ++k) {
    const int64_t index = k < valueIndices.size() ? valueIndices[k] : -1;
    key += static_cast<uint64_t>(index + 1) * m;
    m += flavour.values[k].size() + 10;
  }
  return key;
}

// Writes the defines that select a variant. For variant 2 and a variable FOG with values off and
// on at index 1, it defines IS_FLAVOR2 and sets DU_FOG to on. Variant 0 gets the base macros
// instead, without the flavour's variables. HAS_SKINNING carries the bone count and stays
// undefined without bones.
std::string BuildPreamble(uint32_t variant, const ShaderFlavour& flavour, const std::vector<int32_t>& valueIndices,
                          uint32_t bones) {
  std::string text;
  if (variant > 0) {
    text = "#define IS_FLAVOR" + std::to_string(variant) + "\n";
    for (size_t k = 0; k < flavour.names.size(); ++k) {
      const int32_t index = k < valueIndices.size() ? valueIndices[k] : -1;
      const std::vector<String>& values = flavour.values[k];
      // A variable left unset takes its first listed value, so the macro is always usable.
      const String value = index >= 0 && static_cast<size_t>(index) < values.size()
                               ? values[static_cast<size_t>(index)]
                               : (values.empty() ? String() : values[0]);
      text += "#define DU_" + flavour.names[k].ToStdString() + " " + value.ToStdString() + "\n";
    }
    text += "\n\n\n";
  } else {
    text = "#define BASE_FLAVOR\t1\n#define IS_FLAVOR 0\n\n\n\n";
  }
  if (bones > 0) text += "#define HAS_SKINNING " + std::to_string(bones) + "\n";
  return text;
}

// Number of bones that fit beside the declared uniforms, at three vectors per bone. A float counts
// as a whole vector per element, which can be more than a packed layout takes. With a limit of 256
// and 46 vectors in use, (256 - 46) / 3 gives 70; with 255 in use the division gives 0.
uint32_t ComputeMaxBones(int32_t maxVertexUniformVectors, const ShaderInputs* first, const ShaderInputs* second) {
  int64_t used = 0;
  for (const ShaderInputs* inputs : {first, second}) {
    if (inputs == nullptr) continue;
    for (const ShaderParameter& uniform : inputs->uniforms.items) {
      const int64_t count = uniform.GetCount();
      switch (uniform.GetType()) {
        case kUniformMat3:
        case kUniformMat43: used += 3 * count; break;
        case kUniformMat4: used += 4 * count; break;
        case kUniformMat32: used += 2 * count; break;
        default: used += count; break;
      }
    }
  }
  // Declared uniforms may already use every vector: then no bone transform fits.
  if (used >= maxVertexUniformVectors) return 0;
  return static_cast<uint32_t>((maxVertexUniformVectors - used) / 3);
}

}  // namespace shadergen

// --- Shader ----------------------------------------------------------------------------------

Shader::Shader(RenderTechnique* technique) : m_technique(technique) {}

// m_defaultProgram points into the first flavour, which owns the program, so it is reset before
// the flavours go.
Shader::~Shader() {
  m_defaultProgram = nullptr;
  m_flavours.clear();
}

// Keeps the pointers without taking ownership, so both lists must outlive the builds. Builds also
// write to them: bindings, bound flags and, in the fixed list, the skinning entries. Either may be
// null.
void Shader::SetInputs(ShaderInputs* fixedInputs, ShaderInputs* materialInputs) {
  m_fixedInputs = fixedInputs;
  m_materialInputs = materialInputs;
}

std::string Shader::Title() const {
  return m_technique != nullptr && !m_technique->GetName().IsEmpty() ? m_technique->GetName().ToStdString()
                                                                     : std::string("default");
}

// Sets up flavour 0, which has no variables and holds the base program under key 0. Moving the
// unique_ptr into the map leaves the program at its address, so m_defaultProgram stays valid. The
// old flavours are destroyed here, and with them the programs handed out earlier.
void Shader::CreateDefaultFlavour() {
  auto flavour = std::make_unique<ShaderFlavour>();
  flavour->programs.reserve(11);
  auto program = std::make_unique<ShaderProgram>(0, 0, std::vector<int32_t>());
  m_defaultProgram = program.get();
  flavour->programs.emplace(0, std::move(program));
  m_flavours.clear();
  m_flavours.push_back(std::move(flavour));
}

// A second Read replaces the sources and flavours of the first. m_read is set at the end, and
// Build does no work without it.
void Shader::Read(const pugi::xml_node& element) {
  const String noText;
  m_vertexSource = ReadStageSource(m_technique != nullptr ? m_technique->extraVertexText : noText,
                                   element.child("vshader"));
  m_fragmentSource = ReadStageSource(m_technique != nullptr ? m_technique->extraFragmentText : noText,
                                     element.child("fshader"));
  if (GetDriverOptions().showModelLod) m_fragmentSource = shadergen::AddLodDebug(m_fragmentSource);

  CreateDefaultFlavour();
  for (const pugi::xml_node flavourElement : element.children("flavor")) {
    auto flavour = std::make_unique<ShaderFlavour>();
    flavour->programs.reserve(11);
    for (const pugi::xml_node var : flavourElement.children("var")) {
      flavour->names.emplace_back(var.attribute("name").value());
      flavour->values.push_back(SplitString(var.attribute("val").value(), ", "));
    }
    // Makes one index list per precompiled variant, with -1 for a variable that is missing or
    // whose value is not listed. With FOG of off and on, and LIGHTS of 1, 2 and 3, an entry that
    // sets just LIGHTS to 3 gives {-1, 2}; BuildPreamble then defines DU_FOG as off.
    for (const pugi::xml_node variant : flavourElement.child("precompiled").children("flavor")) {
      std::vector<int32_t> indices(flavour->names.size(), -1);
      for (const pugi::xml_node var : variant.children("var")) {
        const char* varName = var.attribute("name").value();
        const char* varValue = var.attribute("val").value();
        for (size_t k = 0; k < flavour->names.size(); ++k) {
          if (!EqualsNoCase(flavour->names[k].c_str(), varName)) continue;
          indices[k] = -1;
          for (size_t v = 0; v < flavour->values[k].size(); ++v) {
            if (EqualsNoCase(flavour->values[k][v].c_str(), varValue)) {
              indices[k] = static_cast<int32_t>(v);
              break;
            }
          }
          break;
        }
      }
      flavour->precompiled.push_back(indices);
    }
    m_flavours.push_back(std::move(flavour));
  }
  m_read = true;
}

// Links the base program and the precompiled variants, which have no bones; skinned programs are
// left to GetProgram.
void Shader::Build() {
  m_status = 0;
  if (!m_read || m_flavours.empty() || m_defaultProgram == nullptr) {
    // A visible pass needs a "shader" element: without one there is nothing to build, and the
    // draw path skips the pass.
    m_lastError = "the pass has no shader element";
    PostShaderMessage(Title(), m_lastError);
    return;
  }
  // Needs the lists from SetInputs to recognise driver-supplied samplers. If it returns false, the
  // calls stay in the source, and compiling then depends on a definition of kovoAlphaTexture2D in
  // the source or the defines.
  shadergen::RewriteAlphaTexture(&m_fragmentSource, m_materialInputs, m_fixedInputs);
  // Comes first because it computes m_maxBones, with which the variants below are created.
  BuildProgram(*m_flavours[0], *m_defaultProgram, 0);
  const uint8_t baseStatus = m_status;
  for (auto& flavour : m_flavours) {
    for (const std::vector<int32_t>& variant : flavour->precompiled) {
      const uint64_t key = shadergen::VariantKey(0, variant, *flavour);
      auto program = std::make_unique<ShaderProgram>(0, m_maxBones, variant);
      ShaderProgram* raw = program.get();
      flavour->programs[key] = std::move(program);
      // The map size serves as the variant number. The program is inserted before it is built, so
      // the number is at least 1 and cannot be the 0 of the base.
      BuildProgram(*flavour, *raw, static_cast<uint32_t>(flavour->programs.size()));
    }
  }
  // The pass draws with the base program: a failing variant is reported but does not hide it.
  if (!m_flavours.empty() && m_flavours.size() > 1) m_status = baseStatus && m_status;
}

// Recreates the programs under their old keys, with the same bone counts and indexes. Pointers
// returned by GetProgram before this call dangle afterwards.
void Shader::Rebuild() {
  if (Driver* driver = GetCurrentDriver()) driver->Finish();
  struct Entry {
    uint64_t key;
    uint8_t bones;
    std::vector<int32_t> indices;
  };
  for (auto& flavour : m_flavours) {
    std::vector<Entry> entries;
    // The clear below destroys the programs, so what is needed to create them again is copied out
    // first.
    for (auto& [key, program] : flavour->programs) entries.push_back({key, program->bones, program->valueIndices});
    // Low keys first: in flavour 0 the base program with key 0 comes before the skinned ones with
    // keys 1 to 4, which need its m_maxBones. Sorting also makes the variant numbers independent
    // of the map's order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    flavour->programs.clear();
    for (const Entry& entry : entries) {
      auto program = std::make_unique<ShaderProgram>(entry.bones, m_maxBones, entry.indices);
      ShaderProgram* raw = program.get();
      flavour->programs[entry.key] = std::move(program);
      BuildProgram(*flavour, *raw, static_cast<uint32_t>(flavour->programs.size()));
    }
  }
  m_defaultProgram = nullptr;
  if (!m_flavours.empty()) {
    auto found = m_flavours[0]->programs.find(0);
    if (found != m_flavours[0]->programs.end()) m_defaultProgram = found->second.get();
  }
}

// Returns the program for the current parameter values and builds it on first use. A flavour
// applies if each selector's current value equals one of its candidates. Flavour 0 is created
// without selectors and so matches: with 2 bones its key is 2. With 0 bones its key is 0, the loop
// moves on to the other flavours, and m_defaultProgram is the last resort. Bones must stay below
// 5, the range IsBuilt accepts for m_built.
ShaderProgram* Shader::GetProgram(uint32_t bones, const Material* material, uint32_t passIndex, const Driver* driver,
                                  int32_t parameterFrame) {
  for (auto& flavourPtr : m_flavours) {
    ShaderFlavour& flavour = *flavourPtr;
    flavour.scratch.clear();
    bool matches = true;
    for (size_t k = 0; k < flavour.selectors.size() && matches; ++k) {
      // The conditional copies the candidate list, and the const reference keeps that temporary
      // alive for this round.
      const std::vector<ShaderParameter>& candidates = k < flavour.typedValues.size()
                                                           ? flavour.typedValues[k]
                                                           : std::vector<ShaderParameter>();
      int32_t found = -1;
      for (size_t v = 0; v < candidates.size() && found < 0; ++v) {
        const ShaderParameter& candidate = candidates[v];
        const ShaderParameter* current = nullptr;
        ShaderParameter view;
        // Automatic candidates are compared with a frame parameter of the driver, the others with
        // the material's value for this pass. If that source is absent, current stays null and the
        // candidate cannot match.
        if ((candidate.flags & ShaderParameter::kAutomatic) != 0) {
          if (driver != nullptr && candidate.autoSource >= 174) {
            current = driver->GetFrameParameter(parameterFrame, static_cast<int32_t>(candidate.autoSource - 174));
          }
        } else if (material != nullptr) {
          const ShaderParameter* decl = material->GetParameterDecl(passIndex, flavour.selectors[k]);
          const uint8_t* data = material->GetParameterData(passIndex, flavour.selectors[k]);
          if (decl != nullptr && data != nullptr) {
            view = ShaderParameter(decl->GetType(), static_cast<uint16_t>(decl->GetCount()),
                                   const_cast<uint8_t*>(data));
            current = &view;
          }
        }
        // Type and count are compared first because Equals receives a bare pointer without a size.
        if (current != nullptr && current->GetType() == candidate.GetType() &&
            current->GetCount() == candidate.GetCount() && candidate.GetData() != nullptr &&
            current->Equals(candidate.GetData())) {
          found = static_cast<int32_t>(v);
        }
      }
      if (found < 0) matches = false;
      flavour.scratch.push_back(found);
    }
    if (!matches) continue;
    const uint64_t key = shadergen::VariantKey(bones, flavour.scratch, flavour);
    // Key 0 belongs to the base program, which is returned after the loop instead.
    if (static_cast<int64_t>(key) <= 0) continue;
    if (auto it = flavour.programs.find(key); it != flavour.programs.end()) return it->second.get();
    auto program = std::make_unique<ShaderProgram>(static_cast<uint8_t>(bones), m_maxBones, flavour.scratch);
    ShaderProgram* raw = program.get();
    // Stored before it is built and kept if the build fails, so a failing variant is not built
    // again at the next call. After FailBuild its program member is 0.
    flavour.programs[key] = std::move(program);
    BuildProgram(flavour, *raw, static_cast<uint32_t>(flavour.programs.size()));
    return raw;
  }
  return m_defaultProgram;
}

// The flag belongs to a bone count, not to a variant: the latest link with that count decides it.
bool Shader::IsBuilt(uint32_t bones) const { return bones < 5 && m_built[bones]; }

// Leaves out the defines that BuildProgram prepends. With bones, the result depends on m_maxBones
// and the bound flags, so a base build has to come first.
void Shader::GetSources(std::string* vertex, std::string* fragment, uint32_t bones) {
  *vertex = bones == 0 ? m_vertexSource
                       : shadergen::InjectSkinning(m_vertexSource, bones, m_maxBones, m_materialInputs, m_fixedInputs);
  *fragment = m_fragmentSource;
}

// Adds the inputs of the injected skinning code to the fixed list. Existing entries are kept, so
// repeated base builds add no duplicates. Without declared entries, the checks at the end of
// BuildProgram would turn down a skinned program.
void Shader::CompleteSkinningInputs() {
  if (m_fixedInputs == nullptr) return;
  if (m_fixedInputs->FindUniform(String(kNodeTransformsUniform)) < 0) {
    ShaderParameter transforms;
    transforms.SetTypeFromString("vec4");
    transforms.SetValueFromString("mesh.nodetransforms", true);
    m_fixedInputs->AddUniform(String(kNodeTransformsUniform), transforms);
  }
  const struct {
    const char* name;
    const char* source;
  } kSkinningAttributes[] = {{kNodeIndicesAttribute, "mesh.nodeindices"}, {kNodeWeightsAttribute, "mesh.nodeweights"}};
  for (const auto& entry : kSkinningAttributes) {
    if (m_fixedInputs->FindAttribute(String(entry.name)) >= 0) continue;
    AttributeInput input;
    ParseMeshSource(entry.source, &input.semantic, &input.source);
    m_fixedInputs->AddAttribute(String(entry.name), input);
  }
}

// Copies the inputs into the program, where BuildProgram later stores locations and texture units,
// and gives each shared entry its index in the program's list. With 2 material and 3 fixed
// uniforms, the first fixed one gets index 2. The program's lists must be empty at the start,
// because BuildProgram walks them from 0 in the same order.
void Shader::BindInputs(ShaderProgram& program) {
  for (ShaderInputs* inputs : {m_materialInputs, m_fixedInputs}) {
    if (inputs == nullptr) continue;
    for (AttributeInput& entry : inputs->attributes.items) {
      program.attributes.push_back(entry);
      program.attributes.back().bound = false;
      entry.bound = true;
      entry.binding = static_cast<int32_t>(program.attributes.size() - 1);
    }
    for (ShaderParameter& entry : inputs->uniforms.items) {
      program.uniforms.push_back(entry);
      program.uniforms.back().ClearBinding();
      entry.SetBinding(static_cast<int32_t>(program.uniforms.size() - 1));
    }
    for (SamplerInput& entry : inputs->samplers.items) {
      program.samplers.push_back(entry);
      program.samplers.back().bound = false;
      entry.bound = true;
      entry.binding = static_cast<int32_t>(program.samplers.size() - 1);
    }
    for (SamplerInput& entry : inputs->alphaSamplers.items) {
      program.alphaSamplers.push_back(entry);
      program.alphaSamplers.back().bound = false;
      entry.bound = true;
      entry.binding = static_cast<int32_t>(program.alphaSamplers.size() - 1);
    }
  }
}

// OpenGL delays the deletion of a program that is in use, so the glUseProgram call with 0 is what
// lets the deleted program go.
void Shader::FailBuild(const std::string& title, const std::string& message, ShaderProgram& program) {
  m_lastError = message;
  if (!message.empty()) PostShaderMessage(title, message);
  if (GLStateCache* cache = GLStateCache::GetCurrent()) {
    if (program.program != 0) glDeleteProgram(*cache, program.program);
    program.program = 0;
    glUseProgram(*cache, 0);
    CountedFlush(*cache);
  }
  m_status = 0;
}

// Builds one program in place and reports through m_status and m_lastError, which each call
// overwrites.
void Shader::BuildProgram(ShaderFlavour& flavour, ShaderProgram& program, uint32_t variant) {
  m_status = 0;
  m_lastError.clear();
  const std::string title = Title();
  GLStateCache* cachePtr = GLStateCache::GetCurrent();
  if (cachePtr == nullptr) {
    m_lastError = "no OpenGL context on this thread";
    PostShaderMessage(title, m_lastError);
    return;
  }
  GLStateCache& cache = *cachePtr;
  const ShaderDeviceLimits& limits = GetShaderDeviceLimits();
  program.Reset();

  // A build without bones refreshes the bone limit. The skinning inputs are added first so that
  // their uniform is counted among the declared ones.
  if (program.bones == 0) {
    CompleteSkinningInputs();
    m_maxBones = shadergen::ComputeMaxBones(limits.maxVertexUniformVectors, m_materialInputs, m_fixedInputs);
  }
  if (program.bones > 0 && m_maxBones == 0) {
    FailBuild(title, "the declared uniforms leave no room for bone transforms", program);
    return;
  }
  std::string vertexText = m_vertexSource;
  if (program.bones > 0) {
    // Must run before BindInputs, which sets bound on the shared attributes again and would bring
    // back those that an earlier link found unused.
    vertexText = shadergen::InjectSkinning(m_vertexSource, program.bones, m_maxBones, m_materialInputs, m_fixedInputs);
  }
  BindInputs(program);

  const std::string preamble = shadergen::BuildPreamble(variant, flavour, program.valueIndices, program.bones);
  Driver* driver = GetCurrentDriver();
  // The driver's defines come ahead of the variant's, and both stages get the same prefix.
  const std::string prefix = (driver != nullptr ? FormatDefines(driver->GetDefines()) : std::string()) + preamble;
  std::string log;
  program.vertexShader = CompileStage(cache, GL_VERTEX_SHADER, prefix, vertexText, &log);
  if (program.vertexShader == 0) {
    FailBuild(title, "vertex shader: " + log, program);
    return;
  }
  program.fragmentShader = CompileStage(cache, GL_FRAGMENT_SHADER, prefix, m_fragmentSource, &log);
  if (program.fragmentShader == 0) {
    FailBuild(title, "fragment shader: " + log, program);
    return;
  }
  // Off the GL thread this submits the compile commands now instead of leaving them queued in this
  // context.
  if (!OnGLThread()) CountedFlush(cache);

  program.program = glCreateProgram(cache);
  if (program.program == 0) {
    FailBuild(title, "Generic OpenGL Error", program);
    return;
  }
  glAttachShader(cache, program.program, program.vertexShader);
  glAttachShader(cache, program.program, program.fragmentShader);

  const String indicesName(kNodeIndicesAttribute);
  const String weightsName(kNodeWeightsAttribute);
  auto isSkinningAttribute = [&](const String& name) { return name == indicesName || name == weightsName; };
  // Attribute locations take effect at the next link, so they are bound before glLinkProgram.
  for (ShaderInputs* inputs : {m_materialInputs, m_fixedInputs}) {
    if (inputs == nullptr) continue;
    for (size_t i = 0; i < inputs->attributes.Size(); ++i) {
      const String& name = inputs->attributes.names[i];
      if (program.bones == 0 && isSkinningAttribute(name)) continue;
      // glBindAttribLocation rejects an index at or above the device limit; such an attribute is
      // left for the linker to place.
      if (static_cast<int32_t>(i) >= limits.maxVertexAttribs) continue;
      glBindAttribLocation(cache, program.program, static_cast<GLuint>(i), name.c_str());
    }
  }

  glLinkProgram(cache, program.program);
  g_linkedPrograms.fetch_add(1, std::memory_order_relaxed);
  // The glUniform calls below write to the current program, so it is made current here.
  glUseProgram(cache, program.program);
  m_built[program.bones] = true;

  const std::string programLog = ReadProgramLog(cache, program.program);
  GLint linked = GL_FALSE;
  glGetProgramiv(cache, program.program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    GLint length = 0;
    // This length includes the terminator: for 20, the call writes 19 characters and the resize
    // drops the rest. With length 0 the text stays empty and the message says "no log".
    glGetProgramiv(cache, program.program, GL_INFO_LOG_LENGTH, &length);
    std::string fullLog(static_cast<size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(cache, program.program, length, &written, fullLog.data());
    fullLog.resize(static_cast<size_t>(std::max<GLsizei>(written, 0)));
    m_built[program.bones] = false;
    FailBuild(title, "link failed: " + (fullLog.empty() ? std::string("no log") : fullLog), program);
    return;
  }
  // A successful link can still produce warnings; they are posted without changing the status.
  for (const std::string& text :
       {programLog, ReadShaderLog(cache, program.vertexShader), ReadShaderLog(cache, program.fragmentShader)}) {
    if (!text.empty()) PostShaderMessage(title, text);
  }

  // Every active attribute must be declared by the pass.
  GLint activeAttributes = 0;
  glGetProgramiv(cache, program.program, GL_ACTIVE_ATTRIBUTES, &activeAttributes);
  for (GLint i = 0; i < activeAttributes; ++i) {
    char name[256] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveAttrib(cache, program.program, static_cast<GLuint>(i), sizeof(name) - 1, &length, &size, &type, name);
    const String attributeName(name);
    const bool declared = (m_materialInputs != nullptr && m_materialInputs->FindAttribute(attributeName) >= 0) ||
                          (m_fixedInputs != nullptr && m_fixedInputs->FindAttribute(attributeName) >= 0);
    if (!declared) {
      // An undeclared attribute ends the build and deletes the program, whereas an undeclared
      // uniform below does neither.
      FailBuild(title, std::string("attribute ") + name + " has not been declared in the xml", program);
      return;
    }
  }

  // Runs on across both lists to stay aligned with the copies made by BindInputs; a continue still
  // advances it.
  size_t uniformIndex = 0;
  for (ShaderInputs* inputs : {m_materialInputs, m_fixedInputs}) {
    if (inputs == nullptr) continue;
    for (size_t i = 0; i < inputs->uniforms.Size(); ++i, ++uniformIndex) {
      ShaderParameter& copy = program.uniforms[uniformIndex];
      const GLint location = glGetUniformLocation(cache, program.program, inputs->uniforms.names[i].c_str());
      // A negative location means that the linked program has no active uniform of this name, so
      // the copy is marked unbound.
      if (location < 0) {
        copy.ClearBinding();
        continue;
      }
      copy.SetBinding(location);
      UploadInitialValue(cache, location, copy);
    }
  }

  // Samplers and alpha samplers share this counter, so no unit is given out twice. Inactive ones
  // take none: with 3 samplers, one of them unused, units 0 and 1 are taken and the first active
  // alpha sampler gets 2.
  int32_t unit = 0;
  size_t samplerIndex = 0;
  for (ShaderInputs* inputs : {m_materialInputs, m_fixedInputs}) {
    if (inputs == nullptr) continue;
    for (size_t i = 0; i < inputs->samplers.Size(); ++i, ++samplerIndex) {
      const GLint location = glGetUniformLocation(cache, program.program, inputs->samplers.names[i].c_str());
      if (location < 0) continue;
      SamplerInput& copy = program.samplers[samplerIndex];
      copy.bound = true;
      copy.binding = unit;
      glUniform1i(cache, location, unit);
      ++unit;
      ++program.samplerCount;
    }
  }
  size_t alphaIndex = 0;
  for (ShaderInputs* inputs : {m_materialInputs, m_fixedInputs}) {
    if (inputs == nullptr) continue;
    for (size_t i = 0; i < inputs->alphaSamplers.Size(); ++i, ++alphaIndex) {
      const String& name = inputs->alphaSamplers.names[i];
      // An unnamed entry takes no unit but keeps its place in the list, so alphaIndex still
      // advances.
      if (name.IsEmpty()) continue;
      const GLint location = glGetUniformLocation(cache, program.program, name.c_str());
      if (location < 0) continue;
      SamplerInput& copy = program.alphaSamplers[alphaIndex];
      copy.bound = true;
      copy.binding = unit;
      glUniform1i(cache, location, unit);
      ++unit;
      ++program.alphaSamplerCount;
    }
  }

  size_t attributeIndex = 0;
  for (ShaderInputs* inputs : {m_materialInputs, m_fixedInputs}) {
    if (inputs == nullptr) continue;
    for (size_t i = 0; i < inputs->attributes.Size(); ++i, ++attributeIndex) {
      const String& name = inputs->attributes.names[i];
      AttributeInput& copy = program.attributes[attributeIndex];
      const bool skinning = isSkinningAttribute(name);
      if (program.bones == 0 && skinning) continue;
      const GLint location = glGetAttribLocation(cache, program.program, name.c_str());
      if (location < 0) {
        // Tells a later InjectSkinning that this attribute is unused and needs no skinning. The
        // two skinning attributes keep their flag.
        if (!skinning) inputs->attributes.items[i].bound = false;
        continue;
      }
      copy.bound = true;
      copy.binding = location;
    }
  }

  bool allDeclared = true;
  GLint activeUniforms = 0;
  glGetProgramiv(cache, program.program, GL_ACTIVE_UNIFORMS, &activeUniforms);
  for (GLint i = 0; i < activeUniforms; ++i) {
    char name[256] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(cache, program.program, static_cast<GLuint>(i), sizeof(name) - 1, &length, &size, &type, name);
    // OpenGL reports an array with a subscript, so _u_node_transforms_[0] is cut to
    // _u_node_transforms_ before the lookup.
    if (char* bracket = std::strchr(name, '[')) *bracket = '\0';
    const String uniformName(name);
    if (IsDeclared(m_materialInputs, uniformName) || IsDeclared(m_fixedInputs, uniformName)) continue;
    // The loop goes on, so further undeclared uniforms are posted too, while m_lastError keeps the
    // last one. The linked program stays alive although m_status becomes 0.
    allDeclared = false;
    m_lastError = String::Format("(%s) Uniform %s has not been declared in the xml", title.c_str(), name).ToStdString();
    PostShaderMessage(title, m_lastError);
  }
  m_status = allDeclared ? 1 : 0;
  if (!OnGLThread()) CountedFlush(cache);
  // Stored at the end because a base build computes m_maxBones after its program object was
  // constructed with an older value.
  program.maxBones = m_maxBones;
}

}  // namespace kovo::video
