#include "host/native_ui.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/atomic_write.h"
#include "host/host_log.h"

namespace kovo::platform {

namespace {

TextFieldShowHandler g_showField = nullptr;
TextFieldHideHandler g_hideField = nullptr;

constexpr uint32_t kTagCff = 0x43464620;  // "CFF "
constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kOpenTypeCffVersion = 0x4F54544F;  // "OTTO"
constexpr size_t kHeaderBytes = 12;
constexpr size_t kDirectoryEntryBytes = 16;

void Put16(std::vector<uint8_t>* out, size_t at, uint32_t value) {
  (*out)[at] = static_cast<uint8_t>(value >> 8);
  (*out)[at + 1] = static_cast<uint8_t>(value);
}

void Put32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    (*out)[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
}

uint32_t TableChecksum(const std::vector<uint8_t>& data) {
  uint32_t sum = 0;
  for (size_t i = 0; i < data.size(); i += 4) {
    uint32_t word = 0;
    for (size_t b = 0; b < 4; ++b) {
      word = (word << 8) | (i + b < data.size() ? data[i + b] : 0);
    }
    sum += word;
  }
  return sum;
}

}  // namespace

void SetTextFieldHandlers(TextFieldShowHandler show, TextFieldHideHandler hide) {
  g_showField = show;
  g_hideField = hide;
}

void ShowTextField(const TextFieldRequest& request) {
  HideTextField();
  if (g_showField != nullptr) {
    g_showField(request);
  }
}

void HideTextField() {
  if (g_hideField != nullptr) {
    g_hideField();
  }
}

void BuildSfntFile(const std::vector<host::FontTable>& tables, std::vector<uint8_t>* file) {
  const uint32_t count = static_cast<uint32_t>(tables.size());
  uint64_t total = kHeaderBytes + kDirectoryEntryBytes * static_cast<uint64_t>(count);
  bool hasCff = false;
  for (const host::FontTable& table : tables) {
    total += (static_cast<uint64_t>(table.data.size()) + 3) & ~uint64_t{3};
    hasCff = hasCff || table.tag == kTagCff;
  }
  file->assign(static_cast<size_t>(total), 0);
  uint32_t entrySelector = 0;
  while ((2u << entrySelector) <= count) {
    ++entrySelector;
  }
  const uint32_t searchRange = count == 0 ? 0 : (1u << entrySelector) * 16;
  Put32(file, 0, hasCff ? kOpenTypeCffVersion : kTrueTypeVersion);
  Put16(file, 4, count);
  Put16(file, 6, searchRange);
  Put16(file, 8, count == 0 ? 0 : entrySelector);
  Put16(file, 10, count * 16 - searchRange);
  size_t offset = kHeaderBytes + kDirectoryEntryBytes * count;
  for (uint32_t i = 0; i < count; ++i) {
    const host::FontTable& table = tables[i];
    const size_t entry = kHeaderBytes + kDirectoryEntryBytes * i;
    Put32(file, entry, table.tag);
    Put32(file, entry + 4, TableChecksum(table.data));
    Put32(file, entry + 8, static_cast<uint32_t>(offset));
    Put32(file, entry + 12, static_cast<uint32_t>(table.data.size()));
    std::copy(table.data.begin(), table.data.end(), file->begin() + static_cast<std::ptrdiff_t>(offset));
    offset += (table.data.size() + 3) & ~size_t{3};
  }
}

bool ExportNativeFont(const char* fontName, const char* directory) {
  if (fontName == nullptr || directory == nullptr || fontName[0] == '\0') {
    return false;
  }
  const std::string name = fontName;
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
    host::LogFormat("font name %s is not a plain name", fontName);
    return false;
  }
  host::ForEachSystemFont([](const char* family, const char* font) {
    host::LogFormat("family: %s font: %s", family, font);
  });
  std::vector<host::FontTable> tables;
  if (!host::ReadSystemFontTables(fontName, &tables, nullptr)) {
    return false;
  }
  std::vector<uint8_t> file;
  BuildSfntFile(tables, &file);
  std::string lower;
  for (char c : name) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string path = std::string(directory) + "/" + lower + ".nttf";
  host::AtomicWriteError error;
  if (!host::WriteFileAtomically(path.c_str(), file.data(), file.size(), &error)) {
    host::LogFormat("font file %s was not written: cannot %s %s: %s", path.c_str(), error.step,
                    error.temporary.c_str(), std::strerror(error.error));
    return false;
  }
  return true;
}

}  // namespace kovo::platform
