#pragma once

// The framework's diagnostics: Report writes one "[zkf] " line to the host's log whatever the
// log switches say, for failures the framework finds in its own work.

namespace zkf {

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zkf
