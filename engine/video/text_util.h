#pragma once

// Text helpers of the description readers: numbers parsed in the C locale whatever the process
// locale is, and whole-word keyword matching without ASCII case.

#include <cstdint>

namespace kovo::video {

// Reads up to count floats separated by white space from the start of text, as "%f %f ..." would
// in the C locale. Returns how many were read; values beyond that are left untouched.
int ScanFloats(const char* text, float* values, int count);
// Reads one decimal integer ("%d"); false when the text does not start with one.
bool ScanInt(const char* text, int32_t* value);
// A whole-text unsigned decimal (or, with base 16, hexadecimal with an optional "0x") number.
bool ParseUnsigned(const char* text, uint32_t* value, int base = 10);
// A whole-text real number in the C locale.
bool ParseDouble(const char* text, double* value);
// Equal ignoring ASCII letter case; null counts as "".
bool EqualsNoCase(const char* a, const char* b);

}  // namespace kovo::video
