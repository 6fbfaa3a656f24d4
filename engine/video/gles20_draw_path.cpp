// The OpenGL ES 2.0 driver's draw path: automatic parameter and texture source resolution,
// submission into the render lists, flushing (sorting, batching) and executing draw records.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/video/driver_options.h"
#include "engine/video/frame_counters.h"
#include "engine/video/geometry.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/shader_program.h"
#include "engine/video/texture_gles20.h"
#include "engine/video/text_util.h"
#include "engine/video/texture_resource.h"

namespace kovo::video {

namespace {

// One automatic source name. Several names can share a code and differ only in type:
// "matrix.world" and "matrix.world.mat3" both carry code 2, so the code picks the value and the
// type picks the layout in which UploadMatrix sends it.
struct AutoName {
  const char* name;
  // Key that GetAutoMatrix and UploadAutoParameters switch on, so renumbering an entry means
  // changing those switches too. The screen-oriented matrix variants, such as 4 and 6, have no
  // name in the table; UploadAutoParameters reaches them by adding one to the named code.
  uint32_t code;
  // Type forced onto the shader parameter by ResolveAutoParameter. It has to agree with the upload
  // call made for the code, for instance kUniformVec3 with a three-component UploadVector.
  UniformType type;
};

// Names of the automatic sources, matched without ASCII case over their whole length.
constexpr AutoName kAutoNames[] = {
    {"matrix.world", 2, kUniformMat4}, {"matrix.world.mat3", 2, kUniformMat3},
    {"matrix.world.3vec4", 2, kUniformMat43}, {"matrix.world.mat43", 2, kUniformMat43},
    {"matrix.view", 3, kUniformMat4}, {"matrix.proj", 5, kUniformMat4},
    {"matrix.texture0", 7, kUniformMat4}, {"matrix.texture1", 8, kUniformMat4},
    {"matrix.texture2", 9, kUniformMat4}, {"matrix.texture3", 10, kUniformMat4},
    {"matrix.texture4", 11, kUniformMat4}, {"matrix.texture5", 12, kUniformMat4},
    {"matrix.texture6", 13, kUniformMat4}, {"matrix.texture7", 14, kUniformMat4},
    {"matrix.texture0.2vec3", 7, kUniformMat32}, {"matrix.texture1.2vec3", 8, kUniformMat32},
    {"matrix.texture2.2vec3", 9, kUniformMat32}, {"matrix.texture3.2vec3", 10, kUniformMat32},
    {"matrix.texture4.2vec3", 11, kUniformMat32}, {"matrix.texture5.2vec3", 12, kUniformMat32},
    {"matrix.texture6.2vec3", 13, kUniformMat32}, {"matrix.texture7.2vec3", 14, kUniformMat32},
    {"matrix.texture0.mat32", 7, kUniformMat32}, {"matrix.texture1.mat32", 8, kUniformMat32},
    {"matrix.texture2.mat32", 9, kUniformMat32}, {"matrix.texture3.mat32", 10, kUniformMat32},
    {"matrix.texture4.mat32", 11, kUniformMat32}, {"matrix.texture5.mat32", 12, kUniformMat32},
    {"matrix.texture6.mat32", 13, kUniformMat32}, {"matrix.texture7.mat32", 14, kUniformMat32},
    {"matrix.worldI", 15, kUniformMat4}, {"matrix.worldT", 16, kUniformMat4},
    {"matrix.worldIT", 17, kUniformMat4}, {"matrix.worldIT.mat3", 17, kUniformMat3},
    {"matrix.worldIT.3vec4", 17, kUniformMat43}, {"matrix.worldIT.mat43", 17, kUniformMat43},
    {"matrix.viewI", 18, kUniformMat4}, {"matrix.viewT", 20, kUniformMat4},
    {"matrix.viewIT", 22, kUniformMat4}, {"matrix.projI", 26, kUniformMat4},
    {"matrix.worldViewProj", 28, kUniformMat4}, {"matrix.worldViewProjI", 30, kUniformMat4},
    {"matrix.worldViewProjT", 32, kUniformMat4}, {"matrix.worldViewProjIT", 34, kUniformMat4},
    {"matrix.worldView", 36, kUniformMat4}, {"matrix.worldViewI", 38, kUniformMat4},
    {"matrix.worldViewT", 40, kUniformMat4}, {"matrix.worldViewIT", 42, kUniformMat4},
    {"matrix.viewProj", 44, kUniformMat4}, {"matrix.viewProjI", 46, kUniformMat4},
    {"camera.position", 50, kUniformVec3}, {"camera.positionOS", 51, kUniformVec3},
    {"camera.front", 52, kUniformVec3}, {"camera.frontOS", 53, kUniformVec3},
    {"camera.right", 54, kUniformVec3}, {"camera.rightOS", 55, kUniformVec3},
    {"camera.up", 56, kUniformVec3}, {"camera.upOS", 57, kUniformVec3},
    {"camera.linearDepthPlane", 59, kUniformVec4},
    {"dlight.count", 61, kUniformInt}, {"dlight.direction", 62, kUniformVec3},
    {"dlight.directionOS", 63, kUniformVec3}, {"dlight.ambient", 64, kUniformVec3},
    {"dlight.diffuse", 65, kUniformVec3}, {"dlight.specular", 66, kUniformVec3},
    {"plight.count", 67, kUniformInt}, {"plight.position", 68, kUniformVec3},
    {"plight.positionOS", 69, kUniformVec3}, {"plight.ambient", 70, kUniformVec3},
    {"plight.diffuse", 71, kUniformVec3}, {"plight.specular", 72, kUniformVec3},
    {"fog.enabled", 75, kUniformInt}, {"fog.color", 76, kUniformVec4},
    {"fog.start", 77, kUniformFloat}, {"fog.end", 78, kUniformFloat},
    {"fog.range", 79, kUniformFloat}, {"fog.rangeI", 80, kUniformFloat},
    {"material.textureCount", 83, kUniformInt}, {"material.color", 84, kUniformVec4},
    {"mesh.center", 87, kUniformVec3}, {"mesh.lod", 88, kUniformInt},
    {"mesh.lodColor", 89, kUniformVec4}, {"mesh.nodetransforms", 90, kUniformVec4},
    {"driver.viewportSize", 95, kUniformVec2}, {"matrix.proj2d", 96, kUniformMat4},
    {"matrix.proj2d.2vec3", 96, kUniformMat32}, {"matrix.proj2d.mat32", 96, kUniformMat32},
    {"driver.frame", 97, kUniformInt}, {"driver.time", 98, kUniformFloat},
    {"driver.fractime", 99, kUniformFloat}, {"driver.wraptime", 100, kUniformFloat},
};

// Tests for a prefix, folding only ASCII letters. A text shorter than the prefix fails at its
// terminator, so nothing past its end is read. The length is written only on success, and the
// caller uses it to step to the part after the prefix.
bool StartsWithNoCase(const char* text, const char* prefix, size_t* length) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  *length = i;
  return true;
}

// --- matrices (row vectors: p' = p * M; A * B applies A first) ---

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) { return Matrix4::Multiply(a, b); }
// With row vectors the memory order of these matrices is already what GL expects for column
// vectors, so this is needed only for the sources whose names ask for a transpose, not for
// ordinary uploads.
Matrix4 Transpose(const Matrix4& a) { return Matrix4::Transpose(a); }
// A singular matrix is returned unchanged.
Matrix4 Inverse(const Matrix4& matrix) { return Matrix4::Inverse(matrix); }

void TransformPoint(const float p[3], const Matrix4& m, float out[3]) {
  const Vec3 r = m.TransformPoint({p[0], p[1], p[2]});
  out[0] = r.x, out[1] = r.y, out[2] = r.z;
}

void TransformDirection(const float d[3], const Matrix4& m, float out[3]) {
  const Vec3 r = m.TransformVector({d[0], d[1], d[2]});
  out[0] = r.x, out[1] = r.y, out[2] = r.z;
}

// Unpacks 0xAARRGGBB into red, green, blue, alpha order in the range 0 to 1. For example
// 0xFF804000 gives about 0.502, 0.251, 0, 1.
void ColorToFloats(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

// Rearranges the view's first two columns for the display orientation.
Matrix4 ScreenView(const Matrix4& view, int orientation) {
  Matrix4 r = view;
  // All four rows are changed, the translation row included, so the whole view turns about the
  // viewing axis. A view-space point (x, y) becomes (-y, x) for orientation 1, (-x, -y) for 2 and
  // (y, -x) for 3; depth is untouched.
  for (int row = 0; row < 4; ++row) {
    const float c0 = view.m[row * 4];
    const float c1 = view.m[row * 4 + 1];
    switch (orientation) {
      case 1: r.m[row * 4] = -c1, r.m[row * 4 + 1] = c0; break;
      case 2: r.m[row * 4] = -c0, r.m[row * 4 + 1] = -c1; break;
      case 3: r.m[row * 4] = c1, r.m[row * 4 + 1] = -c0; break;
      default: break;
    }
  }
  return r;
}

// The projection for a quarter-turned display: the two fields of view trade places.
Matrix4 ScreenProjection(const Matrix4& projection, int orientation) {
  Matrix4 r = projection;
  // Only quarter turns change the projection; upright and half-turned displays keep it as it is.
  // The zero tests protect the divisions by both scale terms below.
  if ((orientation == 1 || orientation == 3) && projection.m[0] != 0.0f && projection.m[5] != 0.0f) {
    const float a = projection.m[5] / projection.m[0];
    const float m5 = 1.0f / std::tan(std::atan(std::tan(std::atan(1.0f / projection.m[5])) / a));
    r.m[5] = m5;
    r.m[0] = m5 / a;
  }
  return r;
}

}  // namespace

// --- resolution of automatic sources ---------------------------------------------------------

bool GLES20Driver::ResolveAutoParameter(ShaderParameter& parameter, const String& name) {
  // Binds a parameter to the driver source called name. The lookup goes from "$" globals to the
  // fixed table and then to the render target prefixes, and the first match wins. On failure the
  // parameter is left unmodified; on success it holds the type, count and code that
  // UploadAutoParameters relies on.
  if (name.IsEmpty()) return false;
  const char* text = name.c_str();
  uint32_t code = 0;
  uint32_t type = kUniformNone;
  uint32_t count = 1;
  bool found = false;
  if (text[0] == '$') {
    const String globalName(text + 1);
    int32_t index = FindGlobalParameter(globalName);
    if (index < 0) {
      // An unknown global can be created only if the parameter already says what type it is;
      // otherwise there is nothing to size the new entry by.
      if (parameter.GetType() == kUniformNone) return false;
      // Registering the global now gives it an index at once, so a shader may name it before the
      // application has set a value. A count of zero is raised to one.
      ShaderParameter initial(parameter.GetType(), static_cast<uint16_t>(std::max<uint32_t>(parameter.GetCount(), 1)),
                              nullptr);
      index = SetGlobalParameter(globalName, initial);
    }
    // Type and count are taken from the global itself, not from the parameter, because
    // UploadAutoParameters later skips a global whose byte size differs from the uniform's.
    const ShaderParameter* global = GetFrameParameter(GetCurrentParameterFrame(), index);
    if (global == nullptr) return false;
    code = kAutoGlobalFirst + static_cast<uint32_t>(index);
    type = global->GetType();
    count = global->GetCount();
    found = true;
  }
  for (size_t i = 0; !found && i < sizeof(kAutoNames) / sizeof(kAutoNames[0]); ++i) {
    if (EqualsNoCase(text, kAutoNames[i].name)) {
      code = kAutoNames[i].code;
      type = kAutoNames[i].type;
      found = true;
    }
  }
  if (!found) {
    size_t prefix = 0;
    const bool ratio = StartsWithNoCase(text, "rendertarget.ratio.", &prefix);
    // Whichever of the two calls succeeds leaves its own prefix length in prefix, so text + prefix
    // is the bare target name in both cases.
    if (ratio || StartsWithNoCase(text, "rendertarget.size.", &prefix)) {
      const int32_t index = FindRenderTarget(String(text + prefix));
      // The default and previous targets are tested before the plain slot range because they have
      // codes of their own, placed ahead of the per-slot codes.
      if (index == kDefaultTargetIndex) {
        code = ratio ? kAutoRatioDefault : kAutoSizeDefault;
      } else if (index == kPreviousTargetIndex) {
        code = ratio ? kAutoRatioPrevious : kAutoSizePrevious;
      } else if (index >= 0 && index < kAutoTargetIndexCount) {
        code = (ratio ? kAutoRatioFirst : kAutoSizeFirst) + static_cast<uint32_t>(index);
      } else {
        // Only registry indices 0 to 31 have codes; a later slot would read another source's code.
        if (index >= kAutoTargetIndexCount) {
          log::Print("Automatic source \"%s\": render target slot %d has no size or ratio code", text, index);
        }
        return false;
      }
      type = kUniformVec2;
      found = true;
    }
  }
  if (!found) return false;
  // The type is set again only on a mismatch, so a parameter that already fits is not touched
  // needlessly.
  if (parameter.GetType() != type || parameter.GetCount() != count) {
    parameter.SetType(type, static_cast<uint16_t>(count));
  }
  ++parameter.version;
  parameter.SetAutomatic(code);
  return true;
}

// Turns a sampler's source name into a source code. A leading "$" means a global texture, a dot
// anywhere else means a texture file, and the remaining names are render targets. False is
// returned for an empty name or a file texture that could not be obtained, and the input is then
// unchanged.
bool GLES20Driver::ResolveTextureSource(SamplerInput& input, const String& name) {
  if (name.IsEmpty()) return false;
  const char* text = name.c_str();
  if (text[0] == '$') {
    const String globalName(text + 1);
    int32_t index = FindGlobalTexture(globalName);
    // An unknown global texture is registered with an empty pointer, which reserves its index so
    // that the code stored in the input can refer to it before a texture is assigned.
    if (index < 0) index = SetGlobalTexture(globalName, TexturePtr());
    input.sourceCode = kSourceGlobalTexture + static_cast<uint32_t>(index);
    input.driverSupplied = true;
    return true;
  }
  if (name.Find('.') >= 0) {
    // Reuses the entry of a file that was requested earlier, so samplers naming the same file
    // share one code. Codes contain the position in m_fileTextures, so entries must not be moved
    // or erased while an input still refers to them.
    for (size_t i = 0; i < m_fileTextures.size(); ++i) {
      if (m_fileTextures[i] != nullptr && m_fileTextures[i]->GetName() == name) {
        input.sourceCode = kSourceFileTexture + static_cast<uint32_t>(i);
        input.driverSupplied = true;
        return true;
      }
    }
    TexturePtr texture = RequestDriverTexture(name);
    if (texture == nullptr) return false;
    // Appended only after the request succeeded, so a failed file takes up no index and the next
    // call with that name asks again.
    m_fileTextures.push_back(texture);
    input.sourceCode = kSourceFileTexture + static_cast<uint32_t>(m_fileTextures.size() - 1);
    input.driverSupplied = true;
    return true;
  }
  // A leading "#" selects the depth texture of the target: "#shadow" reads the depth of "shadow",
  // while "shadow" reads its color.
  const bool depth = text[0] == '#';
  const String targetName(depth ? text + 1 : text);
  int32_t index = FindRenderTarget(targetName);
  // An unknown target is declared on the spot, so a material may refer to it before it is set up.
  // If that fails too, the input gets kSourceNone but still counts as resolved and driver
  // supplied.
  if (index < 0) index = DeclareRenderTarget(targetName);
  input.sourceCode = index < 0 ? kSourceNone : (depth ? kSourceTargetDepth : kSourceTargetColor) + static_cast<uint32_t>(index);
  input.driverSupplied = true;
  return true;
}

// --- automatic uniforms ----------------------------------------------------------------------

uint32_t GLES20Driver::UploadParameter(GLStateCache& cache, ShaderParameter& uniform, const void* value) {
  const uint32_t bytes = uniform.GetByteSize();
  if (value == nullptr || uniform.GetData() == nullptr || bytes == 0 || uniform.Equals(value)) return 0;
  // The stored copy mirrors what GL holds for this location and is what the next call compares
  // against, so it has to be updated together with the upload.
  std::memcpy(uniform.GetData(), value, bytes);
  ++uniform.version;
  const GLint location = uniform.binding;
  const auto n = static_cast<GLsizei>(uniform.GetCount());
  const auto* floats = static_cast<const GLfloat*>(uniform.GetData());
  switch (uniform.GetType()) {
    case kUniformInt: glUniform1iv(cache, location, n, static_cast<const GLint*>(uniform.GetData())); break;
    case kUniformFloat: glUniform1fv(cache, location, n, floats); break;
    case kUniformMat3: glUniformMatrix3fv(cache, location, n, GL_FALSE, floats); break;
    case kUniformMat4: glUniformMatrix4fv(cache, location, n, GL_FALSE, floats); break;
    case kUniformVec2: glUniform2fv(cache, location, n, floats); break;
    case kUniformVec3: glUniform3fv(cache, location, n, floats); break;
    case kUniformVec4: glUniform4fv(cache, location, n, floats); break;
    // GLSL ES 1.00 has no non-square matrices, so this type is an array of three vec4 per element,
    // and a count of 2 sends 6 vectors. kUniformMat32 likewise takes two vec3 per element.
    case kUniformMat43: glUniform4fv(cache, location, n * 3, floats); break;
    case kUniformMat32: glUniform3fv(cache, location, n * 2, floats); break;
    default: return 0;
  }
  return bytes;
}

// Rearranges a 4x4 matrix into the layout the uniform's type asks for, keeps that copy in the
// uniform and returns the bytes sent. It handles a single matrix, not an array.
uint32_t GLES20Driver::UploadMatrix(GLStateCache& cache, ShaderParameter& uniform, const Matrix4& matrix) {
  const float* m = matrix.m;
  auto* stored = static_cast<float*>(uniform.GetData());
  if (stored == nullptr) return 0;
  switch (uniform.GetType()) {
    case kUniformMat4:
      // The comparison is bitwise over 16 floats of 4 bytes. A matrix that has not changed since
      // the last draw with this program costs no GL call.
      if (std::memcmp(stored, m, 64) == 0) return 0;
      std::memcpy(stored, m, 64);
      // OpenGL ES 2.0 accepts only GL_FALSE for the transpose argument. Rows stored here are read
      // as columns by GL, so the shader computes matrix * vector and gets the same result as p * M
      // on this side.
      glUniformMatrix4fv(cache, uniform.binding, 1, GL_FALSE, stored);
      return 64;
    case kUniformMat3: {
      // Keeps the upper-left 3x3 part and drops the translation in m[12] to m[14], which suits
      // directions and normals.
      const float values[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
      std::memcpy(stored, values, sizeof(values));
      glUniformMatrix3fv(cache, uniform.binding, 1, GL_FALSE, stored);
      return 36;
    }
    case kUniformMat43: {
      // Each group of four is one column of the matrix, so the shader gets x', y' and z' as dot
      // products with vec4(p, 1). The fourth column is left out, which is right only for affine
      // matrices.
      const float values[12] = {m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14]};
      if (std::memcmp(stored, values, sizeof(values)) == 0) return 0;
      std::memcpy(stored, values, sizeof(values));
      glUniform4fv(cache, uniform.binding, 3, stored);
      return 48;
    }
    case kUniformMat32: {
      // Two vec3 for 2D coordinates: the dot product of vec3(u, v, 1) with (m[0], m[4], m[12])
      // gives u', and the second vector gives v'. The third row is skipped because there is no z
      // input.
      const float values[6] = {m[0], m[4], m[12], m[1], m[5], m[13]};
      if (std::memcmp(stored, values, sizeof(values)) == 0) return 0;
      std::memcpy(stored, values, sizeof(values));
      glUniform3fv(cache, uniform.binding, 2, stored);
      return 24;
    }
    default: return 0;
  }
}

// Sends one to four floats if they differ from the stored copy. The component count alone selects
// the GL call, so it must match the type that kAutoNames gives the source. A uniform without
// enough storage is skipped and counts as 0 bytes.
uint32_t GLES20Driver::UploadVector(GLStateCache& cache, ShaderParameter& uniform, const float* values,
                                    uint32_t components) {
  auto* stored = static_cast<float*>(uniform.GetData());
  if (stored == nullptr || uniform.GetByteSize() < components * 4) return 0;
  if (std::memcmp(stored, values, components * 4) == 0) return 0;
  std::memcpy(stored, values, components * 4);
  ++uniform.version;
  switch (components) {
    case 1: glUniform1fv(cache, uniform.binding, 1, stored); break;
    case 2: glUniform2fv(cache, uniform.binding, 1, stored); break;
    case 3: glUniform3fv(cache, uniform.binding, 1, stored); break;
    default: glUniform4fv(cache, uniform.binding, 1, stored); break;
  }
  return components * 4;
}

// Integer counterpart of UploadVector, returning 4 when the value was sent and 0 when it was
// already current or there is no room to store it.
uint32_t GLES20Driver::UploadInt(GLStateCache& cache, ShaderParameter& uniform, int32_t value) {
  auto* stored = static_cast<int32_t*>(uniform.GetData());
  if (stored == nullptr || uniform.GetByteSize() < 4 || *stored == value) return 0;
  *stored = value;
  ++uniform.version;
  glUniform1i(cache, uniform.binding, value);
  return 4;
}

// Returns the cached matrix for a code, rebuilding it when its inputs changed. Derived matrices
// are built from other entries by recursion: with a non-identity world, code 34 needs 30, which
// needs 28, which needs 2 and 44, and 44 needs 3 and 5. The reference points into the cache, so a
// later call for the same code may change its value.
const GLES20Driver::MatrixEntry& GLES20Driver::GetAutoMatrix(uint32_t code, DrawRecord& record) {
  static const MatrixEntry kIdentity{};
  if (code < kAutoWorld || code > kAutoMatrixLast) return kIdentity;
  MatrixEntry& entry = m_matrices[code];
  // These two flags state which stamps matter for a code. A new derived matrix has to be covered
  // here as well, or it would keep a stale value after the world or camera changes.
  const bool usesWorld = code == 2 || (code >= 15 && code <= 17) || (code >= 28 && code <= 43);
  const bool usesCamera = (code >= 3 && code <= 6) || code >= 18;
  const bool screenTarget = IsScreenTarget(record.target);
  // Orientation applies only when drawing to the screen; other targets are rendered upright.
  const int orientation = screenTarget && m_window != nullptr ? m_window->GetOrientation() : 0;
  // Packs camera and orientation into one number, so that a change of either rebuilds the matrix.
  // Camera 2 with orientation 1 gives 3 in the low bits and 1 from bit 40 up.
  const uint64_t cameraStamp = static_cast<uint64_t>(record.cameraIndex + 1) | (static_cast<uint64_t>(orientation) << 40);
  const bool isTexture = code >= 7 && code <= 14;
  // Texture matrices are recomputed on each call because they depend on the material pass, which
  // neither stamp records.
  if (!isTexture && (!usesWorld || entry.worldStamp == m_worldStamp) &&
      (!usesCamera || entry.cameraStamp == cameraStamp)) {
    return entry;
  }
  const uint32_t cameraCount = GetCameraCount();
  // A camera index past the end falls back to the last snapshot, and with no cameras at all
  // snapshot 0 is requested.
  const CameraSnapshot& camera =
      GetCameraSnapshot(cameraCount == 0 ? 0 : std::min<uint32_t>(record.cameraIndex, cameraCount - 1));
  // With an identity world, the inverse, transpose and product steps are skipped and the input
  // matrix is copied instead.
  const bool worldIdentity = record.job.IsIdentity();
  auto source = [&](uint32_t c) -> const Matrix4& { return GetAutoMatrix(c, record).value; };
  Matrix4 value;
  bool identity = false;
  switch (code) {
    case 2: value = record.job.world, identity = worldIdentity; break;
    case 3: value = camera.view; break;
    case 4: value = ScreenView(camera.view, orientation); break;
    case 5: value = camera.projection; break;
    case 6: value = ScreenProjection(camera.projection, orientation); break;
    case 15: value = worldIdentity ? source(2) : Inverse(source(2)); break;
    case 16: value = worldIdentity ? source(2) : Transpose(source(2)); break;
    case 17: value = worldIdentity ? source(2) : Transpose(source(15)); break;
    // From here on the codes come in pairs: the even one is built from the plain view and
    // projection (3 and 5), the odd one from the screen-oriented versions (4 and 6). The offsets
    // preserve parity, so 18 reads 3 and 19 reads 4.
    case 18: case 19: value = Inverse(source(code - 15)); break;
    case 20: case 21: value = Transpose(source(code - 17)); break;
    case 22: case 23: value = Transpose(source(code - 4)); break;
    case 24: case 25: value = Transpose(source(code - 19)); break;
    case 26: case 27: value = Inverse(source(code - 21)); break;
    // The world is applied first, then view and projection, and the product reuses the cached
    // view-projection of the same parity: 28 reads 44 and 29 reads 45.
    case 28: case 29: value = worldIdentity ? source(code + 16) : Multiply(source(2), source(code + 16)); break;
    case 30: case 31: value = Inverse(source(code - 2)); break;
    case 32: case 33: value = Transpose(source(code - 4)); break;
    case 34: case 35: value = Transpose(source(code - 4)); break;
    case 36: case 37: value = worldIdentity ? source(code - 33) : Multiply(source(2), source(code - 33)); break;
    case 38: case 39: value = Inverse(source(code - 2)); break;
    case 40: case 41: value = Transpose(source(code - 4)); break;
    case 42: case 43: value = Transpose(source(code - 4)); break;
    case 44: value = Multiply(source(3), source(5)); break;
    case 45: value = Multiply(source(4), source(6)); break;
    case 46: case 47: value = Inverse(source(code - 2)); break;
    default: {
      // Texture matrices of the material pass's bindings.
      const MaterialPass& pass = record.material.GetPass(static_cast<uint32_t>(record.passIndex));
      const uint32_t binding = code - kAutoTexture0;
      // A binding beyond the pass's samplers, or one without a matrix, leaves value as a
      // default-constructed Matrix4.
      if (binding < pass.samplerCount) {
        const SamplerBinding& b = record.material.GetBinding(pass.firstSampler + binding);
        if (b.hasMatrix && b.matrix != nullptr) value = *b.matrix;
      }
      break;
    }
  }
  MatrixEntry& target = m_matrices[code];
  target.value = value;
  target.identity = identity;
  ++target.version;
  // Both stamps are written whatever the code depends on; the test at the top looks only at those
  // that apply.
  target.worldStamp = m_worldStamp;
  target.cameraStamp = cameraStamp;
  return target;
}

// Fills the program's automatic uniforms for one draw record. The pass's fixed inputs tell which
// uniforms to visit, each uniform's autoSource tells where its value comes from, and the bytes
// reported by the uploads are added to the frame counter at the end.
void GLES20Driver::UploadAutoParameters(GLStateCache& cache, DrawRecord& record, RenderPass& pass) {
  ShaderProgram& program = *record.program;
  const ShaderInputs& fixed = pass.fixedInputs;
  uint32_t counted = 0;
  const bool screenTarget = IsScreenTarget(record.target);
  const uint32_t cameraCount = GetCameraCount();
  const CameraSnapshot& camera =
      GetCameraSnapshot(cameraCount == 0 ? 0 : std::min<uint32_t>(record.cameraIndex, cameraCount - 1));
  for (const ShaderParameter& entry : fixed.uniforms.items) {
    // The binding of a fixed input is an index into program.uniforms, whereas the binding of the
    // uniform found there is its GL location. The two must not be mixed up.
    if ((entry.flags & ShaderParameter::kBound) == 0 || entry.binding < 0 ||
        static_cast<size_t>(entry.binding) >= program.uniforms.size()) {
      continue;
    }
    ShaderParameter& uniform = program.uniforms[static_cast<size_t>(entry.binding)];
    if ((uniform.flags & ShaderParameter::kBound) == 0 || (uniform.flags & ShaderParameter::kAutomatic) == 0) continue;
    uint32_t code = uniform.autoSource;
    if (code >= kAutoGlobalFirst) {
      // The value is read from the parameter frame stored in the record, not from the current one,
      // so a draw sees the globals that belong to its own frame.
      const ShaderParameter* global = GetFrameParameter(record.parameterFrame, static_cast<int32_t>(code - kAutoGlobalFirst));
      // UploadParameter copies as many bytes as the uniform holds, so a global whose size has
      // changed since it was resolved is skipped.
      if (global != nullptr && global->GetByteSize() == uniform.GetByteSize()) {
        counted += UploadParameter(cache, uniform, global->GetData());
      }
      continue;
    }
    if (code >= kAutoWorld && code <= kAutoMatrixLast) {
      // Texture matrices for stages the record does not use are not sent.
      if (code >= 7 && code <= 14 && static_cast<int32_t>(code - 7) >= record.textureCount) continue;
      // Switches to the screen-oriented twin when drawing to the screen, for example 3 to 4 and 28
      // to 29. World-only matrices (2, 15 to 17) have no twin and stay as they are.
      if (screenTarget && (code == 3 || code == 5 || (code >= 18 && code <= 46 && code % 2 == 0))) ++code;
      counted += UploadMatrix(cache, uniform, GetAutoMatrix(code, record).value);
      continue;
    }
    float v[4] = {0, 0, 0, 0};
    const LightSet& dir = m_directionalLights;
    const LightSet& point = m_pointLights;
    // World-space light data is the same for all objects, so it is sent only when the set's change
    // count differs from the one noted in uniform.version. For these uniforms version therefore
    // holds a light-set change count, cut to 16 bits to match the field.
    auto uploadLights = [&](const LightSet& set, const float (*values)[3]) {
      if (set.count == 0 || uniform.version == static_cast<uint16_t>(set.changes)) return;
      uniform.version = static_cast<uint16_t>(set.changes);
      glUniform3fv(cache, uniform.binding, set.count, &values[0][0]);
      counted += static_cast<uint32_t>(set.count) * 12;
    };
    // Object-space light data depends on the world matrix of each draw, so it is computed and sent
    // without a change check. The set's count must not exceed kMaxLightCount, the size of the
    // local array.
    auto uploadObjectSpace = [&](const LightSet& set, const float (*values)[3], bool asPoint) {
      if (set.count == 0) return;
      const Matrix4& worldI = GetAutoMatrix(kAutoWorldI, record).value;
      float transformed[kMaxLightCount][3];
      for (int32_t i = 0; i < set.count; ++i) {
        if (asPoint) {
          TransformPoint(values[i], worldI, transformed[i]);
        } else {
          TransformDirection(values[i], worldI, transformed[i]);
        }
      }
      glUniform3fv(cache, uniform.binding, set.count, &transformed[0][0]);
      counted += static_cast<uint32_t>(set.count) * 12;
    };
    switch (code) {
      case 50: counted += UploadVector(cache, uniform, camera.position, 3); break;
      case 51: TransformPoint(camera.position, GetAutoMatrix(kAutoWorldI, record).value, v);
        counted += UploadVector(cache, uniform, v, 3);
        break;
      case 52: counted += UploadVector(cache, uniform, camera.front, 3); break;
      case 54: counted += UploadVector(cache, uniform, camera.right, 3); break;
      case 56: counted += UploadVector(cache, uniform, camera.up, 3); break;
      case 53: case 55: case 57: {
        const float* d = code == 53 ? camera.front : (code == 55 ? camera.right : camera.up);
        TransformDirection(d, GetAutoMatrix(kAutoWorldI, record).value, v);
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // The inverse world matrix also carries the inverse scale: an object scaled by 2 shrinks a
        // unit vector to 0.5, and the division restores length 1. A vector of almost zero length
        // is left alone to avoid dividing by zero.
        if (length > 1.1920929e-07f) v[0] /= length, v[1] /= length, v[2] /= length;
        counted += UploadVector(cache, uniform, v, 3);
        break;
      }
      case 59: {
        const Matrix4& view = GetAutoMatrix(kAutoView, record).value;
        // The plane is the view matrix's depth column scaled by -1 / farPlane, so its dot product
        // with a world position gives linear depth. With a far plane of 100, a point at view-space
        // z = -25 gives 0.25. A far plane of 0 leaves the depth unscaled.
        const float scale = camera.farPlane != 0.0f ? -1.0f / camera.farPlane : -1.0f;
        const float plane[4] = {view.m[2] * scale, view.m[6] * scale, view.m[10] * scale, view.m[14] * scale};
        counted += UploadVector(cache, uniform, plane, 4);
        break;
      }
      case 61: counted += UploadInt(cache, uniform, record.dirLightCount); break;
      case 67: counted += UploadInt(cache, uniform, record.pointLightCount); break;
      case 75: counted += UploadInt(cache, uniform, record.fogEnabled); break;
      case 83: counted += UploadInt(cache, uniform, record.textureCount); break;
      case 88: counted += UploadInt(cache, uniform, record.lod); break;
      case 62: uploadLights(dir, dir.direction); break;
      // Directions carry no translation: the object-space direction drops worldI's last row.
      case 63: uploadObjectSpace(dir, dir.direction, false); break;
      case 64: uploadLights(dir, dir.ambient); break;
      case 65: uploadLights(dir, dir.diffuse); break;
      case 66: uploadLights(dir, dir.specular); break;
      case 68: uploadLights(point, point.position); break;
      case 69: uploadObjectSpace(point, point.position, true); break;
      case 70: uploadLights(point, point.ambient); break;
      case 71: uploadLights(point, point.diffuse); break;
      case 72: uploadLights(point, point.specular); break;
      case 76:
        // With fog off, v stays at zero and the shader receives transparent black.
        if (m_fogEnabled && !GetDriverOptions().disableFog) ColorToFloats(m_fogColor, v);
        counted += UploadVector(cache, uniform, v, 4);
        break;
      case 77: counted += UploadVector(cache, uniform, &m_fogStart, 1); break;
      case 78: counted += UploadVector(cache, uniform, &m_fogEnd, 1); break;
      case 79: counted += UploadVector(cache, uniform, &m_fogRange, 1); break;
      case 80: counted += UploadVector(cache, uniform, &m_fogRangeI, 1); break;
      case 84: ColorToFloats(record.material.GetColor(), v);
        counted += UploadVector(cache, uniform, v, 4);
        break;
      case 87:
        // Without a center of its own, the job reports the camera position.
        if (record.job.HasCenter()) {
          v[0] = record.job.center.x, v[1] = record.job.center.y, v[2] = record.job.center.z;
        } else {
          std::memcpy(v, camera.position, sizeof(float) * 3);
        }
        counted += UploadVector(cache, uniform, v, 3);
        break;
      case 89: ColorToFloats(record.job.lodColor, v);
        counted += UploadVector(cache, uniform, v, 4);
        break;
      case 90: {
        // Bounded by both the shader's array and the job's list. With no transforms, nothing is
        // sent.
        const size_t n = std::min<size_t>(program.GetNodeTransformCapacity(), record.job.nodeTransforms.size());
        if (n == 0) break;
        m_nodeTransformScratch.resize(n * 12);
        for (size_t i = 0; i < n; ++i) {
          const float* m = record.job.nodeTransforms[i].m;
          // Same layout as the kUniformMat43 case in UploadMatrix: three vec4 per node, 12 floats
          // or 48 bytes. Ten nodes make 30 vectors and 480 bytes.
          const float rows[12] = {m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14]};
          std::memcpy(&m_nodeTransformScratch[i * 12], rows, sizeof(rows));
        }
        glUniform4fv(cache, uniform.binding, static_cast<GLsizei>(n * 3), m_nodeTransformScratch.data());
        counted += static_cast<uint32_t>(n * 48);
        break;
      }
      case 95: {
        const RenderTargetSize size = record.target != nullptr ? record.target->GetSize() : RenderTargetSize{};
        const float viewport[2] = {static_cast<float>(size.width), static_cast<float>(size.height)};
        std::memcpy(uniform.GetData(), viewport, std::min<uint32_t>(8, uniform.GetByteSize()));
        glUniform2fv(cache, uniform.binding, 1, viewport);
        counted += 8;
        break;
      }
      // Screen draws use a separate 2D projection, the counterpart of the switch to oriented
      // matrices above.
      case 96: counted += UploadMatrix(cache, uniform, screenTarget ? m_screenProjection2d : m_projection2d); break;
      case 97: UploadInt(cache, uniform, static_cast<int32_t>(GetFrameNumber())); break;
      // The time values come from the record, so they do not depend on the moment at which it is
      // executed.
      case 98: UploadVector(cache, uniform, &record.time, 1); break;
      case 99: UploadVector(cache, uniform, &record.fracTime, 1); break;
      case 100: UploadVector(cache, uniform, &record.wrapTime, 1); break;
      default:
        if ((code >= kAutoRatioDefault && code < kAutoRatioFirst + kAutoTargetIndexCount) ||
            (code >= kAutoSizeDefault && code < kAutoSizeFirst + kAutoTargetIndexCount)) {
          // Decodes what ResolveAutoParameter encoded. Within each group the default target comes
          // first, the previous target second and registry slots after them, so an offset of 5
          // means slot 3. The ratio codes must lie below the size codes for this test to work.
          const bool ratio = code < kAutoSizeDefault;
          const uint32_t base = ratio ? kAutoRatioDefault : kAutoSizeDefault;
          const uint32_t slot = code - base;
          const int32_t index = slot == 0 ? kDefaultTargetIndex
                                          : (slot == 1 ? kPreviousTargetIndex : static_cast<int32_t>(slot - 2));
          RenderTarget* target = ResolveTargetIndex(index, record.pingPongPrevious);
          // A target that cannot be resolved leaves the uniform at its earlier value.
          if (target == nullptr) break;
          const RenderTargetSize size = target->GetSize();
          const RenderTargetSize texture = target->GetTextureSize();
          if (ratio) {
            // Share of the texture that the target really covers, for scaling texture coordinates:
            // a width of 800 in a texture 1024 wide gives 0.78125. A texture dimension of 0 yields
            // 1 instead of a division by zero.
            v[0] = texture.width != 0 ? static_cast<float>(size.width) / static_cast<float>(texture.width) : 1.0f;
            v[1] = texture.height != 0 ? static_cast<float>(size.height) / static_cast<float>(texture.height) : 1.0f;
          } else {
            v[0] = static_cast<float>(size.width), v[1] = static_cast<float>(size.height);
          }
          counted += UploadVector(cache, uniform, v, 2);
        }
        break;
    }
  }
  AddFrameCount(kCounterUniformBytes, static_cast<int32_t>(counted));
}

}  // namespace kovo::video
