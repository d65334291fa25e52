// The batch tool's lines on standard output and standard error. Text is
// UTF-8 throughout the program; how it reaches the reader depends on where
// the stream goes. On a Windows console it is written as UTF-16
// (WriteConsoleW), which the console shows whatever its code page, so Chinese
// file names read right in a code page 936 console. Anywhere else (a file, a
// pipe, a terminal on Linux) the bytes are UTF-8. One file per system.
#pragma once

#include <string_view>

namespace karvelo {

enum class OutputStream { Standard, Error };

// Writes `utf8` as it is, line ends included, and flushes it.
void writeOutput(OutputStream stream, std::string_view utf8);

}  // namespace karvelo
