/*
 * Renders into an off-screen framebuffer backed by a colour texture and copies that texture to the
 * window with a small shader program. Create builds the framebuffer and texture, while the program
 * and vertex buffer are made on the first DrawToWindow and then reused. Destroy releases all of
 * them and zeroes the handles, and zero is how the other methods recognise what does not exist
 * yet. The GL calls, including those made from the destructor, need the owning context current on
 * the calling thread.
 */
#include "host/drawable.h"

#include <GLES2/gl2.h>

#include <cstdio>

namespace kovo::host {

namespace {

// Maps clip coordinates to texture coordinates: -1 becomes 0 and 1 becomes 1, so the quad's
// corners meet the texture's corners.
const char* const kCopyVertexShader =
    "attribute vec2 a_position;\n"
    "varying vec2 v_uv;\n"
    "void main() { v_uv = a_position * 0.5 + 0.5; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
const char* const kCopyFragmentShader =
    "precision mediump float;\n"
    "uniform sampler2D u_texture;\n"
    "varying vec2 v_uv;\n"
    "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n";

// Returns 0 on failure, after printing the log and deleting the shader, so the caller has nothing
// to release for it.
GLuint CompileShader(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
    std::fprintf(stderr, "host: present shader failed to compile: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

Drawable::~Drawable() {
  Destroy();
}

bool Drawable::Create(int width, int height, bool rgb565) {
  // Makes Create repeatable, for example on a resize. The copy program goes too and is rebuilt at
  // the next DrawToWindow; a non-positive size leaves the drawable empty.
  Destroy();
  if (width <= 0 || height <= 0) {
    return false;
  }
  glGenTextures(1, &m_colorTexture);
  glBindTexture(GL_TEXTURE_2D, m_colorTexture);
  // The texture has no mipmaps, so the default mipmapping filter would leave it incomplete.
  // Clamping is likewise required by OpenGL ES 2.0 for sizes that are not powers of two.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (rgb565) {
    // The null pointer allocates storage only; the pixels are undefined until something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &m_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colorTexture, 0);
  m_width = width;
  m_height = height;
  return glGetError() == GL_NO_ERROR;
}

void Drawable::Destroy() {
  if (m_framebuffer != 0) {
    glDeleteFramebuffers(1, &m_framebuffer);
    m_framebuffer = 0;
  }
  if (m_colorTexture != 0) {
    glDeleteTextures(1, &m_colorTexture);
    m_colorTexture = 0;
  }
  if (m_program != 0) {
    glDeleteProgram(m_program);
    m_program = 0;
  }
  if (m_vertexBuffer != 0) {
    glDeleteBuffers(1, &m_vertexBuffer);
    m_vertexBuffer = 0;
  }
  m_width = 0;
  m_height = 0;
}

bool Drawable::MakeCopyProgram() {
  GLuint vertex = CompileShader(GL_VERTEX_SHADER, kCopyVertexShader);
  GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kCopyFragmentShader);
  if (vertex == 0 || fragment == 0) {
    // One of the two may have compiled. Deleting shader 0 is silently ignored, so both can be
    // passed.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return false;
  }
  m_program = glCreateProgram();
  glAttachShader(m_program, vertex);
  glAttachShader(m_program, fragment);
  // Attribute locations take effect at link time, so this must come before glLinkProgram;
  // DrawToWindow relies on location 0.
  glBindAttribLocation(m_program, 0, "a_position");
  glLinkProgram(m_program);
  // Attached shaders are only marked for deletion and go away with the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = 0;
  glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
  if (!linked) {
    glDeleteProgram(m_program);
    m_program = 0;
    return false;
  }
  // Four corners in triangle-strip order, two triangles covering the whole clip space.
  static const float kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glGenBuffers(1, &m_vertexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  return true;
}

bool Drawable::DrawToWindow(int windowWidth, int windowHeight) {
  if (m_framebuffer == 0) {
    return false;
  }
  // After a failed build m_program stays 0, so the next call tries again.
  if (m_program == 0 && !MakeCopyProgram()) {
    return false;
  }
  // The engine's state cache is invalidated at the start of every frame, so the state changed
  // here needs no restoring beyond the drawable binding.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, windowWidth, windowHeight);
  // Leftover scissor, depth, stencil, blend, culling or colour mask state from the frame could
  // clip or alter the copy.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glUseProgram(m_program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m_colorTexture);
  glUniform1i(glGetUniformLocation(m_program, "u_texture"), 0);
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  glEnableVertexAttribArray(0);
  // With a buffer bound, the null pointer means offset 0 into that buffer.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  return true;
}

}  // namespace kovo::host
