// The batch tool's output on Windows. A console gets its own characters
// (UTF-16). A file or a pipe gets bytes in the code page that cmd's type,
// findstr and more and PowerShell 5 read there: the console's output code page
// when the program has a console (so after chcp 65001 the bytes are UTF-8),
// else the system's ANSI code page. A character that code page lacks is "?".
#include "core/base/console_output.h"

#include <cstdio>
#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace karvelo {
namespace {

std::wstring wideFromUtf8(std::string_view utf8) {
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

// The code page that readers of a redirected stream take its bytes in.
// Without a console GetConsoleOutputCP answers 0.
UINT redirectedCodePage() {
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : GetACP();
}

// Code pages that hold every character: nothing in them is "?".
bool holdsEveryCharacter(UINT codePage) { return codePage == CP_UTF8 || codePage == CP_UTF7 || codePage == 54936; }

// `wide` in `codePage`, each character it lacks as one "?" (a character
// beyond the 16-bit range included, which Windows would make two). No best
// fit: a lacking "Ā" becomes "?", not a look-alike "A". Empty when Windows
// does not convert to that code page.
std::string inCodePage(std::wstring wide, UINT codePage) {
    if (!holdsEveryCharacter(codePage)) {
        std::wstring single;
        single.reserve(wide.size());
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const bool pair = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                              wide[i + 1] < 0xE000;
            single += pair ? L'?' : wide[i];
            if (pair) ++i;
        }
        wide = std::move(single);
    }
    const int size = static_cast<int>(wide.size());
    // Some code pages take no flags (GB 18030, UTF-7, the ISO-2022 ones).
    DWORD flags = holdsEveryCharacter(codePage) ? 0 : WC_NO_BEST_FIT_CHARS;
    int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0 && flags != 0) {
        flags = 0;
        length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    }
    if (length <= 0) return {};
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace

void writeOutput(OutputStream stream, std::string_view utf8) {
    std::FILE* const file = stream == OutputStream::Standard ? stdout : stderr;
    const HANDLE handle = GetStdHandle(stream == OutputStream::Standard ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    const std::wstring wide = wideFromUtf8(utf8);
    if (handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) && !wide.empty()) {
        // A console: its own characters, as UTF-16. What the C library holds
        // for the stream goes first, so the lines keep their order.
        std::fflush(file);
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
    // A file or a pipe: the bytes in the readers' code page, through the C
    // library's text mode (line ends CR LF), as before. UTF-8 goes out as it
    // came; a code page Windows cannot write into gets the UTF-8 too.
    const UINT codePage = wide.empty() ? CP_UTF8 : redirectedCodePage();
    const std::string bytes = codePage == CP_UTF8 ? std::string() : inCodePage(wide, codePage);
    const std::string_view out = bytes.empty() ? utf8 : std::string_view(bytes);
    std::fwrite(out.data(), 1, out.size(), file);
    std::fflush(file);
}

}  // namespace karvelo
