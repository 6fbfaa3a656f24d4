#include "engine/stream/include_expander.h"

#include <algorithm>
#include <vector>

#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"

namespace kovo {
namespace {

constexpr const char kIncludeDirective[] = "#include";
constexpr size_t kIncludeDirectiveLength = sizeof(kIncludeDirective) - 1;
constexpr const char kErrorText[] = "error";

// The file name of an include line's rest: the text between its first and last double quote, or the
// whole rest when it holds fewer than two quotes.
std::string IncludeName(const std::string& rest) {
  size_t first = rest.find('"');
  size_t last = rest.rfind('"');
  if (first == std::string::npos || first == last) return rest;
  return rest.substr(first + 1, last - first - 1);
}

stream::IStream* OpenIncluded(const String& name) {
  stream::StreamMgr& manager = stream::StreamMgr::GetInstance();
  stream::IStream* file = manager.Open(name);
  if (file == nullptr) file = manager.OpenInPackages(name);
  return file;
}

// The file's text with a line feed appended, up to its first zero byte; false when it cannot be read.
bool ReadIncluded(stream::IStream* file, std::string& text) {
  text.clear();
  file->Open();
  bool opened = file->IsOpen();
  if (opened) {
    uint32_t size = file->GetSize();
    if (size != 0) {
      text.resize(size);
      int32_t got = file->Read(text.data(), size);
      text.resize(got > 0 ? static_cast<size_t>(got) : 0);
      text += '\n';
      text.resize(std::min(text.size(), text.find('\0')));
    }
    file->Close();
  }
  delete file;
  return opened;
}

// chain holds the files being expanded around this text, outermost first.
bool Expand(const std::string& source, std::string& output, std::set<String>& includedNames,
            std::vector<String>& chain) {
  if (source.empty()) return false;
  output = source;
  size_t position = output.find(kIncludeDirective);
  while (position != std::string::npos) {
    size_t restStart = position + kIncludeDirectiveLength;
    size_t lineEnd = output.find('\n', restStart);
    std::string rest = output.substr(restStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - restStart);
    std::string nameText = IncludeName(rest);
    String name(std::string_view{nameText});

    if (std::find(chain.begin(), chain.end(), name) != chain.end()) return false;  // a cycle
    if (chain.size() >= static_cast<size_t>(kMaxIncludeDepth)) return false;
    stream::IStream* file = OpenIncluded(name);
    if (file == nullptr) return false;
    includedNames.insert(name);
    std::string text;
    if (!ReadIncluded(file, text)) return false;

    chain.push_back(name);
    std::string expanded;
    bool ok = Expand(text, expanded, includedNames, chain);
    chain.pop_back();
    if (!ok) return false;

    size_t replacedEnd = lineEnd == std::string::npos ? output.size() : lineEnd + 1;
    output.replace(position, replacedEnd - position, expanded);
    position = output.find(kIncludeDirective, position + expanded.size());
  }
  return true;
}

}  // namespace

bool ExpandIncludes(const std::string& source, std::string& output, std::set<String>& includedNames) {
  std::vector<String> chain;
  return Expand(source, output, includedNames, chain);
}

std::string ExpandIncludesOrError(const std::string& source) {
  std::set<String> includedNames;
  std::string output;
  if (!ExpandIncludes(source, output, includedNames)) return kErrorText;
  return output;
}

}  // namespace kovo
