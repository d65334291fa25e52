// A failure's words as the window shows them: the core's UTF-8 text, decoded
// here and nowhere else.
#pragma once

#include <QString>

#include <string>

#include "core/platform/failure.h"

namespace karvelo {

inline QString failureDisplayText(const Failure& failure) {
    const std::string text = failureText(failure);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace karvelo
