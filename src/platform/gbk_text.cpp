#include "platform/gbk_text.h"

#include <string>

#include "core/platform/text_codec.h"

namespace karvelo {

QString textFromGbk(std::string_view gbk) {
    const std::u16string text = decodeGbk(gbk);
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace karvelo
