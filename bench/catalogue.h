// A generated catalogue of realistic 28-field GBK song lines, about 130 bytes
// a song, shared by the benchmarks (tools/make_catalogue.py writes the same
// kind of file for the whole-process comparisons).
#pragma once

#include <cstdio>
#include <random>
#include <string>

#include "core/base/text_codec.h"

namespace karvelo::bench {

inline std::string catalogue(int songs) {
    std::mt19937 random(7);
    const std::u16string common = u"爱你我的心情人生时光月亮星空雨夜风花海天梦想回忆永远朋友再见東瑋億";
    auto word = [&](int low, int high) {
        std::u16string w;
        const int n = low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
        for (int i = 0; i < n; ++i) w += common[random() % common.size()];
        return karvelo::encodeGbk(w);
    };
    std::string text;
    for (int s = 1; s <= songs; ++s) {
        char code[16];
        std::snprintf(code, sizeof code, "%08d", s);
        std::string line = "0||" + std::string(code) + "||" + code + ".mpg||" + word(2, 7) + "||ABCD||4||" +
                           karvelo::gbkFromUtf8("流行||国语||") + word(2, 3);
        for (int f = 9; f < 25; ++f) line += "||" + std::to_string(random() % 10);
        line += karvelo::gbkFromUtf8("||高清||12||MV\r\n");
        text += line;
    }
    return text;
}

}  // namespace karvelo::bench
