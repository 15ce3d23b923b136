/*
 * Checks how numbers are written as text for CSV export and which texts count as the export's own
 * form. written() runs the buffer-based Cell::writeExportNumberText. The first test requires it to
 * match Cell::exportNumberText on fixed edge values and on random doubles. isOwnExportText is
 * checked on a fixed list and on random decimal texts. Every text it accepts must come back
 * unchanged when parsed and written again.
 */
#include "tools/convert/CSVNumberText.h"

#include "package/Cell.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Corvalen;

namespace {

std::string written(double x) {
    Cell::NumberTextBuffer buffer;
    return std::string(Cell::writeExportNumberText(x, buffer));
}

double read(const std::string& text) {
    double x = 0;
    // from_chars leaves x at 0 when the text does not parse; the tests only call read on texts
    // isOwnExportText accepted.
    std::from_chars(text.data(), text.data() + text.size(), x);
    return x;
}

} // namespace

TEST(CSVNumberText, WritesWhatCellExportWrites) {
    std::vector<double> values = {0.0, -0.0, 1, -1, 0.1, 0.30000000000000004, 1e15, 1e15 - 1, -1e15, 123456789012345678.0,
                                  1e300, 1e-300, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e-4,
                                  9.99999999999999e-5, 0.000099999999999999995, 12345678901234.5, 0.1234567890123456789,
                                  1.0 / 3, 2.0 / 3, 45000.5, 1e21, 1e16, -2.5e-5, 999999999999999.9, 0.999999999999999,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    // A fixed seed gives the same values on every run.
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::bit_cast<double>(random())); // every magnitude, sign and NaN payload
        // random() % 40 - 20 spans -20 to 19, so the scale runs from 1e-20 to 1e19.
        const double scale = std::pow(10.0, static_cast<int>(random() % 40) - 20);
        // A random integer from -1e12 up to just under 1e12, times that scale, gives
        // decimal-looking values of many sizes.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 2'000'000'000'000) - 1'000'000'000'000) * scale);
    }
    for (const double x : values) EXPECT_EQ(written(x), Cell::exportNumberText(x)) << x;
}

TEST(CSVNumberText, StoredTextIsOwnExportTextOnlyInItsPlainShape) {
    // The list shows the shape accepted. It allows at most 15 significant digits: 123456789012345
    // passes but 1234567890123456 does not. No trailing zero may follow the point, and there is no
    // leading zero, no plus sign, no exponent and no negative zero. 0.0001 passes while 0.00001
    // does not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0", true}, {"7", true}, {"-7", true}, {"123456789012345", true}, {"-123456789012345", true},
        {"1234567890123456", false}, {"3.25", true}, {"-0.5", true}, {"0.0001", true}, {"0.00012345678901234", true},
        {"0.00001", false}, {"12345678901234.5", true}, {"1234567890123.45", true}, {"123456789012345.6", false},
        {"0.123456789012345", true}, {"0.1234567890123456", false}, {"-0", false}, {"-0.0", false}, {"00", false},
        {"012", false}, {"1.50", false}, {"1.", false}, {".5", false}, {"1e5", false}, {"1E5", false}, {"+1", false},
        {"", false}, {"-", false}, {" 1", false}, {"1 ", false}, {"1,5", false}, {"0x10", false}, {"inf", false},
        {"nan", false}, {"1.2.3", false}, {"--1", false}, {"0.0", false}, {"10", true}, {"100.001", true}};
    for (const auto& [text, own] : cases) {
        EXPECT_EQ(CSVNumberText::isOwnExportText(text), own) << text;
        if (own) {
            EXPECT_EQ(Cell::exportNumberText(read(text)), text);
        }
    }
}

TEST(CSVNumberText, EveryOwnExportTextComesBackUnchanged) {
    // Random decimal texts of every length and point position around the limits.
    std::mt19937_64 random(5);
    int own = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        // Up to 16 integer digits and up to 17 fraction digits, with up to 5 leading fraction
        // zeros, reach past the digit and size limits on both sides.
        const int integerDigits = static_cast<int>(random() % 17);
        const int fractionDigits = static_cast<int>(random() % 18);
        // With no integer digits the text starts with 0; otherwise the first digit is 1 to 9, so
        // no text has a leading zero.
        if (integerDigits == 0) text += '0';
        for (int k = 0; k < integerDigits; ++k) text += static_cast<char>('0' + (k == 0 ? 1 + random() % 9 : random() % 10));
        if (fractionDigits > 0) {
            text += '.';
            const int zeros = static_cast<int>(random() % 6);
            for (int k = 0; k < fractionDigits; ++k)
                text += static_cast<char>('0' + (k < zeros ? 0 : random() % 10));
        }
        if (!CSVNumberText::isOwnExportText(text)) continue;
        ++own;
        ASSERT_EQ(Cell::exportNumberText(read(text)), text);
    }
    // More than 10,000 accepted texts shows the filter did not reject nearly everything.
    EXPECT_GT(own, 10000);
}
