#pragma once

// Parses JSON text with python3's json module and prints it back in a canonical form, so tests
// check the writer's output with an independent parser.

#include <cstdio>
#include <string>

#include "libs/wux1.1/src/tests/package_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"

namespace wux::testing {

// The canonical form (sorted keys, no spaces) or "<invalid>".
inline std::string PythonJson(const std::string& text) {
  TestDir dir;
  if (!WriteFile(dir / "in.json", text)) return "<invalid>";
  const std::string command = "python3 -c \"import json,sys; print(json.dumps(json.load(open(sys.argv[1])), "
                              "sort_keys=True, separators=(',', ':')))\" " + (dir / "in.json") + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<invalid>";
  std::string out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
  const int status = pclose(pipe);
  if (status != 0) return "<invalid>";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace wux::testing
