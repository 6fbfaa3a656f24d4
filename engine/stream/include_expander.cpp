#include "engine/stream/include_expander.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"

namespace kovo {
namespace {

constexpr const char kIncludeDirective[] = "#include";
constexpr size_t kIncludeDirectiveLength = sizeof(kIncludeDirective) - 1;
constexpr const char kErrorText[] = "error";

// The file name of an include line's rest: the text between its first and last double quote, or the
// whole rest when it holds fewer than two quotes.
std::string IncludeName(std::string_view rest) {
  size_t first = rest.find('"');
  size_t last = rest.rfind('"');
  if (first == std::string::npos || first == last) return std::string(rest);
  return std::string(rest.substr(first + 1, last - first - 1));
}

stream::IStream* OpenIncluded(const String& name) {
  stream::StreamMgr& manager = stream::StreamMgr::GetInstance();
  stream::IStream* file = manager.Open(name);
  if (file == nullptr) file = manager.OpenInPackages(name);
  return file;
}

// One expansion: where the text goes, the files met, and the bytes it may still handle. Every
// expanded text (each time it is included) and every byte written count, so each include line
// costs at least its own length and the work stays in proportion to the bound.
struct Expansion {
  std::string& output;
  std::set<String>& includedNames;
  std::vector<String> chain;  // the files being expanded, outermost first
  std::map<String, std::string> texts;  // each file's text, read once
  uint64_t bytesLeft = 0;
  uint64_t maxBytes = 0;

  bool Charge(uint64_t bytes, const String& name) {
    if (bytes <= bytesLeft) {
      bytesLeft -= bytes;
      return true;
    }
    log::Print("Include expansion refused at \"%s\": it passes %llu bytes\n", name.c_str(),
               static_cast<unsigned long long>(maxBytes));
    bytesLeft = 0;
    return false;
  }

  bool Affords(uint64_t bytes, const String& name) {
    if (bytes <= bytesLeft) return true;
    return Charge(bytes, name);
  }

  bool Emit(std::string_view text, const String& name) {
    if (!Charge(text.size(), name)) return false;
    output.append(text);
    return true;
  }
};

// The file's text with a line feed appended, up to its first zero byte; false when it cannot be
// read or is larger than the expansion may still take.
bool ReadIncluded(stream::IStream* file, const String& name, Expansion& expansion, std::string& text) {
  text.clear();
  file->Open();
  bool ok = file->IsOpen();
  if (ok) {
    uint32_t size = file->GetSize();
    if (size != 0) {
      ok = expansion.Affords(size, name);
      if (ok) {
        text.resize(size);
        int32_t got = file->Read(text.data(), size);
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        text += '\n';
        text.resize(std::min(text.size(), text.find('\0')));
      }
    }
    file->Close();
  }
  delete file;
  return ok;
}

// Appends source to the output with each include line replaced by its file's expansion; the text
// after an include line is searched on, never the text that replaced it. name is source's file.
bool Expand(const std::string& source, const String& name, Expansion& expansion) {
  if (source.empty() || !expansion.Charge(source.size(), name)) return false;
  const std::string_view text(source);
  size_t copied = 0;
  for (size_t position = text.find(kIncludeDirective); position != std::string::npos;
       position = text.find(kIncludeDirective, copied)) {
    if (!expansion.Emit(text.substr(copied, position - copied), name)) return false;
    const size_t restStart = position + kIncludeDirectiveLength;
    const size_t lineEnd = text.find('\n', restStart);
    const std::string nameText =
        IncludeName(text.substr(restStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - restStart));
    const String included(std::string_view{nameText});

    std::vector<String>& chain = expansion.chain;
    if (std::find(chain.begin(), chain.end(), included) != chain.end()) return false;  // a cycle
    if (chain.size() >= static_cast<size_t>(kMaxIncludeDepth)) return false;
    auto known = expansion.texts.find(included);
    if (known == expansion.texts.end()) {
      stream::IStream* file = OpenIncluded(included);
      if (file == nullptr) return false;
      expansion.includedNames.insert(included);
      std::string includedText;
      if (!ReadIncluded(file, included, expansion, includedText)) return false;
      known = expansion.texts.emplace(included, std::move(includedText)).first;
    }

    chain.push_back(included);
    const bool ok = Expand(known->second, included, expansion);
    chain.pop_back();
    if (!ok) return false;
    copied = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
  }
  return expansion.Emit(text.substr(copied), name);
}

uint64_t MaxIncludeBytes() {
  const Application* application = GetApplication();
  if (application == nullptr || !application->HasSetting(kMaxIncludeBytesSetting)) return kDefaultMaxIncludeBytes;
  const int value = application->GetSettingInt(kMaxIncludeBytesSetting, 0);
  return value > 0 ? static_cast<uint64_t>(value) : kDefaultMaxIncludeBytes;
}

}  // namespace

bool ExpandIncludes(const std::string& source, std::string& output, std::set<String>& includedNames,
                    uint64_t maxBytes) {
  output.clear();
  Expansion expansion{output, includedNames, {}, {}, maxBytes, maxBytes};
  if (Expand(source, String("(source)"), expansion)) return true;
  output.clear();
  return false;
}

bool ExpandIncludes(const std::string& source, std::string& output, std::set<String>& includedNames) {
  return ExpandIncludes(source, output, includedNames, MaxIncludeBytes());
}

std::string ExpandIncludesOrError(const std::string& source) {
  std::set<String> includedNames;
  std::string output;
  if (!ExpandIncludes(source, output, includedNames)) return kErrorText;
  return output;
}

}  // namespace kovo
