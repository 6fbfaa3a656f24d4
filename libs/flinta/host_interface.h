#pragma once

// What the player asks of the program that embeds it: the log, the mapping of movie file names and
// the building of full paths. The game installs its implementation once at start-up; until then
// the player logs nothing and opens names as given.

#include <cstdint>

#include "libs/flinta/player_string.h"

namespace flinta {

class HostInterface {
 public:
  enum LogLevel { kLogMessage = 0, kLogError = 1 };

  virtual ~HostInterface() = default;

  // One formatted log line (it ends in a line feed); the default drops it.
  virtual void log(int level, const char* text);
  // A file the player found but cannot use whole (a font that is none, a movie it cannot read or
  // that is cut short), with what is wrong and what becomes of it (e.g. "is no font the player can
  // read; it is not used"). The default logs it as an error.
  virtual void refusedFile(const char* path, const char* why);
  // The name to open for a requested movie file name; the default keeps it.
  virtual String mapMovieFileName(const char* name);
  // A full path from a folder and a name: the name itself when it is absolute ('/' first, or ':'
  // as its second character), else folder + name.
  virtual String fullPath(const char* folder, const char* name);
  // An image the host has loaded already under that file name, else null.
  virtual void* findLoadedImage(const char* name) {
    (void)name;
    return nullptr;
  }
  // Loads an image file and gives its pixel size; null when there is none. The default has none.
  virtual void* loadImage(const char* name, int* width, int* height) {
    (void)name;
    (void)width;
    (void)height;
    return nullptr;
  }

  // The host's own texture for an exported bitmap: record holds the bitmap's two texture values;
  // the host fills width and height of the texture it returns. 0 when it has none (the default).
  struct ExportedTexture {
    uintptr_t texture[2] = {0, 0};
    int width = 0;
    int height = 0;
  };
  virtual uintptr_t exportedBitmap(const char* exportName, ExportedTexture* record);

  // The file of a device font: true with its path when the host has one for that name and style.
  // The default has none.
  struct FontRequest {
    const char* name = "";
    bool bold = false;
    bool italic = false;
  };
  virtual bool findFontFile(const FontRequest& request, String* path) {
    (void)request;
    (void)path;
    return false;
  }

  // The format a text field is about to lay out a run in; the host may change any of it. The
  // default keeps it.
  struct TextFormatRequest {
    void* field = nullptr;
    String fontName;
    bool bold = false;
    bool italic = false;
    float size = 12;
    float leading = 0;
    bool leftToRight = true;
    int glyphTextureIndex = 0;
  };
  virtual void formatText(TextFormatRequest* request) { (void)request; }
  // A text field took (open) or lost the focus: the host opens or closes its text input.
  virtual void textInput(bool open, void* field) {
    (void)open;
    (void)field;
  }
  // A text field's hyperlink was clicked; the default opens nothing.
  virtual void openLink(const char* target, void* field) {
    (void)target;
    (void)field;
  }
};

// The process-wide host interface, null until set; setting null removes it. Not owned.
void setHostInterface(HostInterface* host);
HostInterface* hostInterface();

// The default full path rule, for hosts that override fullPath only for some names.
String defaultFullPath(const char* folder, const char* name);

}  // namespace flinta
