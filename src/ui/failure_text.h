// A failure's words as the window shows them: the core's UTF-8 text, decoded
// here and nowhere else, and the file's name in the system's own form.
#pragma once

#include <QDir>
#include <QString>

#include <string>

#include "core/base/failure.h"

namespace karvelo {

inline QString failureDisplayText(const Failure& failure) {
    const std::string text = failureText(failure);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A file's name as the user's system writes it (on Windows with '\\').
inline QString displayPath(const QString& path) { return QDir::toNativeSeparators(path); }
inline QString displayPath(const std::string& path) { return displayPath(QString::fromStdString(path)); }

}  // namespace karvelo
