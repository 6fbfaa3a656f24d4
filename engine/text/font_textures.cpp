/*
 * Holds one process-wide pointer to the texture source, not owned, null until one is installed.
 */
#include "engine/text/font_textures.h"

namespace kovo::text {

namespace {
FontTextureSource* g_source = nullptr;
}  // namespace

void SetFontTextureSource(FontTextureSource* source) { g_source = source; }
FontTextureSource* GetFontTextureSource() { return g_source; }

}  // namespace kovo::text
