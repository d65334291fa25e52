// The batch tool's lines on standard output and standard error. Text is
// UTF-8 throughout the program; how it reaches the reader depends on where
// the stream goes. On a Windows console it is written as UTF-16
// (WriteConsoleW), which the console shows whatever its code page, so Chinese
// file names read right in a code page 936 console. A file or a pipe on
// Windows gets the code page its readers there (type, findstr) decode: the
// console's output code page, or without a console the system's ANSI code
// page. On Linux the bytes are UTF-8 wherever they go. One file per system.
#pragma once

#include <string_view>

namespace karvelo {

enum class OutputStream { Standard, Error };

// Writes `utf8` as it is, line ends included, and flushes it.
void writeOutput(OutputStream stream, std::string_view utf8);

}  // namespace karvelo
