#pragma once

// The framework's diagnostic lines. Every line goes through PrintDiagnostic to the standard output
// (shown at the log's debug level only), so that tests can capture exactly what was printed. Any
// thread.

#include <functional>
#include <string>

namespace socialframework {

// printf-style; the text is written as formatted (line breaks are the caller's).
void PrintDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives every line in place of the standard output while set; null restores the output.
using DiagnosticSink = std::function<void(const std::string& text)>;
void SetDiagnosticSink(DiagnosticSink sink);

}  // namespace socialframework
