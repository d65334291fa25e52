#include "platform/gbk_text.h"

#include <algorithm>
#include <string>

#include "core/base/text_codec.h"

namespace karvelo {
namespace {

QString qStringFrom(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString textFromGbk(std::string_view gbk) { return qStringFrom(decodeGbk(gbk)); }

QString shownTextFromGbk(std::string_view gbk, qsizetype maxCharacters) {
    const auto limit = static_cast<std::size_t>(std::max<qsizetype>(maxCharacters, 0));
    // Every character takes one or two bytes, and which it takes depends on
    // its own bytes and the next one only: the first 2 × limit + 1 bytes
    // decode to the same first `limit` characters as the whole text does.
    const std::size_t window = limit < gbk.size() / 2 ? 2 * limit + 1 : gbk.size();
    std::u16string text = decodeGbk(gbk.substr(0, window));
    // A window short of the whole text holds more than `limit` characters.
    if (window == gbk.size() && text.size() <= limit) return qStringFrom(text);
    std::size_t kept = limit;
    // Never half of a surrogate pair.
    if (kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF) --kept;
    text.resize(kept);
    text += u'\u2026';
    return qStringFrom(text);
}

}  // namespace karvelo
