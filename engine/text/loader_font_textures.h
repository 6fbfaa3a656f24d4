#pragma once

// The page-texture source of the running game: the engine's texture loader.

namespace kovo::text {

// Makes the texture loader the fonts' page-texture source (called once at start-up).
void InstallLoaderFontTextureSource();

}  // namespace kovo::text
