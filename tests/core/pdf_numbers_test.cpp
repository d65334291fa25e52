// PDF numbers: hundredths rounded as std::llround rounds them, and written from them,
// for every value a page holds and the halves between two hundredths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/formats/pdf/pdf_syntax.h"

namespace karvelo {
namespace {

std::string written(double value) {
    std::string out;
    appendPdfNumber(out, value);
    return out;
}

std::string fromLlround(double value) {
    char text[kPdfNumberRoom];
    return {text, static_cast<std::size_t>(putPdfHundredths(text, std::llround(value * 100)) - text)};
}

TEST(PdfNumbers, RoundAsLlroundDoes) {
    // Places on A4 in steps that are no hundredths, halves and the doubles
    // either side of them, negatives, and numbers far beyond a page.
    for (int step = -300000; step <= 300000; step += 7) {
        const double value = step / 347.0;
        ASSERT_EQ(written(value), fromLlround(value)) << value;
        ASSERT_EQ(pdfHundredths(value), std::llround(value * 100)) << value;
    }
    for (int half = -200000; half <= 200000; ++half) {
        const double value = (half + 0.5) / 100;
        for (const double near : {value, std::nextafter(value, -1e300), std::nextafter(value, 1e300)}) {
            ASSERT_EQ(written(near), fromLlround(near)) << near;
            ASSERT_EQ(pdfHundredths(near), std::llround(near * 100)) << near;
        }
    }
    for (const double value : {0.0, -0.0, 0.004999999999999999, 0.005, 1e13, -1e13, 4.5e15, 3.0e17, -3.0e17}) {
        EXPECT_EQ(written(value), fromLlround(value)) << value;
        EXPECT_EQ(pdfHundredths(value), std::llround(value * 100)) << value;
    }
}

TEST(PdfNumbers, Digits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0"},           {7, "7"},       {10, "10"},       {99.99, "99.99"},   {100.1, "100.1"},
                 {999.05, "999.05"}, {1000, "1000"}, {-12.3, "-12.3"}, {841.89, "841.89"}, {123456.78, "123456.78"}};
    for (const auto& c : cases) EXPECT_EQ(written(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace karvelo
