#include "core/base/console_output.h"

#include <cstdio>
#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace karvelo {

void writeOutput(OutputStream stream, std::string_view utf8) {
    std::FILE* const file = stream == OutputStream::Standard ? stdout : stderr;
    const HANDLE handle = GetStdHandle(stream == OutputStream::Standard ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) && !utf8.empty()) {
        // A console: its own characters, as UTF-16. What the C library holds
        // for the stream goes first, so the lines keep their order.
        std::fflush(file);
        const int size = static_cast<int>(utf8.size());
        const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
        if (length > 0) {
            std::wstring wide(static_cast<std::size_t>(length), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
            // A console line ends in CR LF, as the C library's text mode writes it.
            std::wstring lines;
            lines.reserve(wide.size() + 8);
            for (const wchar_t c : wide) {
                if (c == L'\n' && (lines.empty() || lines.back() != L'\r')) lines += L'\r';
                lines += c;
            }
            const wchar_t* at = lines.data();
            DWORD left = static_cast<DWORD>(lines.size());
            while (left > 0) {
                DWORD written = 0;
                if (!WriteConsoleW(handle, at, left, &written, nullptr) || written == 0) break;
                at += written;
                left -= written;
            }
            return;
        }
    }
    // A file or a pipe: the UTF-8 bytes.
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fflush(file);
}

}  // namespace karvelo
