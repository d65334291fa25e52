/*
 * Passes the bytes unconverted to the C library's stream and flushes it on every call.
 */
#include "core/base/console_output.h"

#include <cstdio>

namespace karvelo {

void writeOutput(OutputStream stream, std::string_view utf8) {
    std::FILE* const file = stream == OutputStream::Standard ? stdout : stderr;
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fflush(file);
}

}  // namespace karvelo
