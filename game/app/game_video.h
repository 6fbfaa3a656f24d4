#pragma once

#include <cstdint>

#include "game/app/game_hooks.h"

// The Game's graphics without a video driver (tools, the app layer's tests, a run before the
// driver is installed): the shell's render window alone, its surface, size and present. It has
// no capability and makes no render target; defines, global parameters and the texture loader's
// settings go nowhere, and a frame draws nothing.
class ShellWindowVideo : public GameVideo {
 public:
  // The API level a driver-less window reports: the level that takes the shadow defaults.
  static constexpr int kVersionLevel = 3;

  kovo::video::Window* GetWindow(int index) override;
  void ResizeWindow(int index, int width, int height) override;
  void SetWindowColourMode(int index, int mode) override;
  bool GetWindowSize(int index, uint32_t* width, uint32_t* height) override;
  void PresentWindow(int index) override;

  bool HasCapability(int capability) override;
  int GetVersionLevel() override;
  void DisableDriverOption() override;
  void AddShaderDefine(const char* name, const char* value) override;
  bool CreateRenderTarget(const char* name, const char* format, int width, int height) override;
  void SetGlobalIdentityMatrix(const char* name) override;
  void SetGlobalVector3(const char* name, float x, float y, float z) override;
  void ConfigureTextureLoader(int32_t level, uint8_t flag, uint32_t budgetBytes) override;
  // The switch is kept, so that the debug settings read back what they set.
  void SetTextureStreaming(bool enabled) override;
  bool IsTextureStreaming() override;
  void SetTextureStreamingLimits(uint32_t bytes, uint32_t count) override;

  void BeginFrame(int windowIndex) override;
  void EndFrame() override;
  void Finish() override;
  void Shutdown() override;

 private:
  bool m_textureStreaming = false;
  // Presenting waits for the first drawing surface.
  bool m_surfaceMade = false;
};
