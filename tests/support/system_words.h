// The system's words for the failures the GUI tests provoke, as the program
// shows them: the C library's on Linux, Windows' own (FormatMessageW, in the
// user's language) on Windows.
#pragma once

#include <QString>

#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace karvelo::testing {

#ifdef Q_OS_WIN
inline QString windowsWords(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString words = text ? QString::fromWCharArray(text) : QString();
    LocalFree(text);
    while (!words.isEmpty() && QStringLiteral("\r\n .\u3002").contains(words.back())) words.chop(1);
    return words;
}
#endif

enum class Missing {
    File,    // a file that does not exist, in a folder that does
    Folder,  // a file in a folder that does not exist
};

inline QString missingWords([[maybe_unused]] Missing what) {
#ifdef Q_OS_WIN
    return windowsWords(what == Missing::File ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
#else
    return QStringLiteral("No such file or directory");
#endif
}

// A folder read or written as a file.
inline QString folderWords() {
#ifdef Q_OS_WIN
    return windowsWords(ERROR_ACCESS_DENIED);
#else
    return QStringLiteral("Is a directory");
#endif
}

}  // namespace karvelo::testing
