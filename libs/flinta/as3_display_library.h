#pragma once

// The display side of the ActionScript 3 library: the classes of flash.display that draw and
// show bitmaps (Graphics, Bitmap, BitmapData, BitmapDataChannel), the filter classes of
// flash.filters, flash.net's URLRequest and the empty flash.xml package.

namespace flinta {

class AS3Engine;
class Player;

// Registers the packages with the engine's registry, and installs the bitmap data's end of frame
// with the root.
void registerDisplayLibrary(Player* player, AS3Engine* engine);

}  // namespace flinta
