#pragma once

// The display side of the ActionScript 3 library: the classes of flash.display that load and
// draw (Loader, LoaderInfo, Graphics, Bitmap, BitmapData, BitmapDataChannel), the filter classes of
// flash.filters, flash.net's URLRequest and the empty flash.xml package.

namespace flinta {

class AS3Engine;
class ASClass;
class ASPackage;
class Player;

// flash.display's Loader (on the container class) and LoaderInfo (on the event dispatcher), with
// the loader's completion installed; for the package's builder, which keeps the classes' order.
void addLoaderClasses(Player* player, ASPackage* display, ASClass* container, ASClass* dispatcher);
// flash.display's BitmapDataChannel, BitmapData, Bitmap (on the display object class) and
// Graphics, with the bitmap data's end of frame installed with the root.
void addBitmapClasses(Player* player, ASPackage* display, ASClass* displayObject);

// Registers flash.filters, flash.net, flash.text, flash.xml and zkuic.extensions with the
// engine's registry.
void registerDisplayLibrary(Player* player, AS3Engine* engine);

}  // namespace flinta
