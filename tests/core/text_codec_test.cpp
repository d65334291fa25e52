#include "platform/text_codec.h"

#include <gtest/gtest.h>

using namespace karvelo;

TEST(TextCodec, DecodesCodePage936) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"", u""},
        {"00012345", u"00012345"},
        {"\xB8\xE8\xC7\xFA", u"歌曲"},
        {"\x96\x7C", u"東"},         // trail byte 0x7C
        {"\x80", u"€"},               // windows-936's euro sign
        {"a\x81\x30z", u"a\uFFFD0z"},  // a lead byte without a valid trail
        {"\x81", u"\uFFFD"},          // lead byte at the end
    };
    for (const auto& c : cases) EXPECT_EQ(decodeGbk(c.bytes), c.text) << c.bytes;
}

TEST(TextCodec, Utf8LiteralsRoundTrip) {
    const std::string gbk = gbkFromUtf8("消息：共分析出歌曲数");
    EXPECT_EQ(utf8FromGbk(gbk), "消息：共分析出歌曲数");
    EXPECT_EQ(gbkFromUtf8("東"), "\x96\x7C");
}
