/*
 * Releases the OpenGL objects of a program and turns shader text into compiled stages.
 * CompileStage joins prefix and source through JoinStageSource, which uses SplitVersionLine to
 * keep a "#version" line ahead of the inserted text; the output of FormatDefines has the form such
 * a prefix needs. A shader name that CompileStage returns is the caller's to delete.
 */
#include "engine/video/shader_program.h"

#include <vector>

#include "engine/video/gl_state_cache.h"

namespace kovo::video {

ShaderProgram::ShaderProgram(uint8_t boneCount, uint32_t boneCapacity, std::vector<int32_t> indices)
    : bones(boneCount), maxBones(boneCapacity), valueIndices(std::move(indices)) {}

ShaderProgram::~ShaderProgram() { Reset(); }

void ShaderProgram::Reset() {
  if (program != 0 || vertexShader != 0 || fragmentShader != 0) {
    // The deletions need a current state cache; without one the names are only zeroed below.
    if (GLStateCache* cache = GLStateCache::GetCurrent()) {
      if (program != 0) glDeleteProgram(*cache, program);
      if (vertexShader != 0) glDeleteShader(*cache, vertexShader);
      if (fragmentShader != 0) glDeleteShader(*cache, fragmentShader);
    }
  }
  // Zeroed names make a second Reset, such as the destructor's, skip the deletions. The bone
  // numbers and valueIndices are kept, so the object still describes the same variant.
  program = vertexShader = fragmentShader = 0;
  samplerCount = alphaSamplerCount = 0;
  attributes.clear();
  uniforms.clear();
  samplers.clear();
  alphaSamplers.clear();
}

void SplitVersionLine(const std::string& source, std::string* versionLine, std::string* rest) {
  // "#version" must be the first thing in a source apart from white space and comments; only
  // white space is skipped here, which is how every shader of the engine is written.
  size_t start = 0;
  while (start < source.size() &&
         (source[start] == ' ' || source[start] == '\t' || source[start] == '\r' || source[start] == '\n')) {
    ++start;
  }
  if (source.compare(start, 8, "#version") != 0) {
    versionLine->clear();
    *rest = source;
    return;
  }
  size_t end = source.find('\n', start);
  // Steps past the line feed so that it stays with the version line; if there is none, the whole
  // source is that line and the rest is empty.
  end = end == std::string::npos ? source.size() : end + 1;
  *versionLine = source.substr(0, end);
  // Without a line feed here, an inserted prefix would continue the "#version" line.
  if (versionLine->back() != '\n') versionLine->push_back('\n');
  *rest = source.substr(end);
}

std::string FormatDefines(const std::map<String, String>& defines) {
  std::string text;
  for (const auto& [name, value] : defines) {
    text += "#define ";
    text += name.View();
    if (!value.IsEmpty()) {
      text += ' ';
      text += value.View();
    }
    text += '\n';
  }
  return text;
}

std::string JoinStageSource(const std::string& prefix, const std::string& source) {
  std::string versionLine;
  std::string body;
  SplitVersionLine(source, &versionLine, &body);
  // The lines of prefix count too, so line numbers in a compile log are shifted against the
  // source.
  return versionLine + prefix + body;
}

uint32_t CompileStage(GLStateCache& cache, uint32_t stage, const std::string& prefix, const std::string& source,
                      std::string* log) {
  log->clear();
  const GLuint shader = glCreateShader(cache, stage);
  if (shader == 0) {
    *log = "glCreateShader failed";
    return 0;
  }
  const std::string text = JoinStageSource(prefix, source);
  const GLchar* parts[1] = {text.c_str()};
  const GLint lengths[1] = {static_cast<GLint>(text.size())};
  glShaderSource(cache, shader, 1, parts, lengths);
  glCompileShader(cache, shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(cache, shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;

  GLint length = 0;
  glGetShaderiv(cache, shader, GL_INFO_LOG_LENGTH, &length);
  if (length > 0) {
    std::vector<GLchar> text(static_cast<size_t>(length) + 1, '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(cache, shader, length, &written, text.data());
    // The written count leaves out the terminating null, which therefore stays out of the log.
    log->assign(text.data(), static_cast<size_t>(written > 0 ? written : 0));
  }
  // Gives the caller a reason whenever 0 is returned. The log has to be fetched before the shader
  // is deleted.
  if (log->empty()) *log = "compilation failed without a log";
  glDeleteShader(cache, shader);
  return 0;
}

}  // namespace kovo::video
