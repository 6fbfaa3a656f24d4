// Fuzz target of render-target descriptions: every "target" element of any XML text is read as
// the screen target reads it, and its format string is parsed as an off-screen target parses it,
// without an OpenGL context and without crashing or leaking.

#include <pugixml.hpp>

#include <cstdint>
#include <string>

#include "engine/video/render_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pugi::xml_document document;
  if (!document.load_buffer(data, size)) return 0;
  for (const pugi::xpath_node found : document.select_nodes("//target")) {
    const pugi::xml_node element = found.node();
    kovo::video::RenderTargetDesc desc;
    std::string error;
    kovo::video::ReadRenderTargetDesc(element, &desc, &error);
    kovo::video::RenderTargetFormat format;
    kovo::video::ParseRenderTargetFormat(element.attribute("format").value(), &format, &error);
    kovo::video::GLES20RenderTargetWrapper target;
    target.Load(element);
  }
  return 0;
}
