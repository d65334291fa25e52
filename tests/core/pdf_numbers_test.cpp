// PDF numbers: written from hundredths rounded to the nearest, halves away
// from zero (as C's llround is meant to), for every value a page holds and the
// halves between two hundredths. The reference rounds by hand: the Windows
// build's C library rounds -0.49999999999999994 to -1, and the books of both
// builds must be the same bytes.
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
    const double hundredths = value * 100;
    double whole = std::trunc(hundredths);
    if (std::fabs(hundredths - whole) >= 0.5) whole += hundredths < 0 ? -1 : 1;  // the difference is exact
    char text[kPdfNumberRoom];
    return {text, static_cast<std::size_t>(putPdfHundredths(text, static_cast<long long>(whole)) - text)};
}

TEST(PdfNumbers, RoundToTheNearestHundredth) {
    // Places on A4 in steps that are no hundredths, halves and the doubles
    // either side of them, negatives, and numbers far beyond a page.
    for (int step = -300000; step <= 300000; step += 7) {
        const double value = step / 347.0;
        ASSERT_EQ(written(value), fromLlround(value)) << value;
    }
    for (int half = -200000; half <= 200000; ++half) {
        const double value = (half + 0.5) / 100;
        for (const double near : {value, std::nextafter(value, -1e300), std::nextafter(value, 1e300)})
            ASSERT_EQ(written(near), fromLlround(near)) << near;
    }
    for (const double value : {0.0, -0.0, 0.004999999999999999, 0.005, 1e13, -1e13, 4.5e15, -4.5e15})
        EXPECT_EQ(written(value), fromLlround(value)) << value;
    // No page's: written as the most a long long's hundredths hold, or 0.
    EXPECT_EQ(written(3.0e17), "46116860184273879.04");
    EXPECT_EQ(written(-1e300), "-46116860184273879.04");
    EXPECT_EQ(written(std::nan("")), "0");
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
