// The drawable behind the game's view: a framebuffer with a colour texture (never framebuffer 0,
// as on the phone), and the copy of that texture into the window when a frame is presented.
#pragma once

namespace kovo::host {

class Drawable {
 public:
  ~Drawable();

  // Makes the framebuffer and its colour texture; leaves the framebuffer bound.
  bool Create(int width, int height, bool rgb565);
  void Destroy();
  unsigned GetFramebuffer() const { return m_framebuffer; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

  // Draws the colour texture over framebuffer 0 of the given size, then rebinds the drawable.
  bool DrawToWindow(int windowWidth, int windowHeight);

 private:
  bool MakeCopyProgram();

  unsigned m_framebuffer = 0;
  unsigned m_colorTexture = 0;
  unsigned m_program = 0;
  unsigned m_vertexBuffer = 0;
  int m_width = 0;
  int m_height = 0;
};

}  // namespace kovo::host
