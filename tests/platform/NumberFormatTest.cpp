/*
 * Pins down how numbers turn into text and back under a decimal separator that comes from an
 * override or, without one, from LC_NUMERIC. Most tests walk a table: set the override, call the
 * parser or formatter, compare with the expected value. The override outlasts the call that sets
 * it, so the fixture clears it around its tests, and the single test outside the fixture has to
 * clear it itself. That last test covers the fixed notation, which ignores the separator
 * altogether.
 */
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/Errors.h"

#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace lumbrava::platform {
namespace {

// Every test starts and ends without a separator override.
class NumberFormat : public ::testing::Test {
protected:
    void SetUp() override { setDecimalSeparatorOverride(std::nullopt); }
    // A failed ASSERT leaves the test body early, so the reset belongs here and not at the end of
    // a test.
    void TearDown() override { setDecimalSeparatorOverride(std::nullopt); }
};

TEST_F(NumberFormat, SeparatorFollowsOverrideThenLocale) {
    EXPECT_EQ(decimalSeparator(), '.'); // the C locale of the test process
    setDecimalSeparatorOverride(',');
    EXPECT_EQ(decimalSeparator(), ',');
    setDecimalSeparatorOverride(std::nullopt);
    EXPECT_EQ(decimalSeparator(), '.');
}

struct ParseCase {
    char separator;
    const char *text;
    // Holds nullopt when the text must be refused as a whole, with no partial value.
    std::optional<double> expected;
};

// Blanks around a number are dropped, but a blank inside it is refused. Digits on one side of the
// separator are enough, the separator alone is not. Overflow is refused while underflow gives
// zero, and there is no grouping: "1.234,5" fails under the comma because the full stop is then a
// foreign character.
const ParseCase kParseCases[] = {
    {'.', "1220", 1220.0},
    {'.', "  12.5\t", 12.5},
    {'.', "-1.5e3", -1500.0},
    {'.', "+2", 2.0},
    {'.', ".5", 0.5},
    {'.', "5.", 5.0},
    {'.', "1E-2", 0.01},
    {'.', "1e-400", 0.0}, // too small: zero
    {'.', "1e400", std::nullopt},
    {'.', "nan", std::nullopt},
    {'.', "inf", std::nullopt},
    {'.', "", std::nullopt},
    {'.', "   ", std::nullopt},
    {'.', "12a", std::nullopt},
    {'.', "abc", std::nullopt},
    {'.', "1,5", std::nullopt},
    {'.', "1 000", std::nullopt},
    {'.', ".", std::nullopt},
    {'.', "-", std::nullopt},
    {'.', "e5", std::nullopt},
    {'.', "1e", std::nullopt},
    {'.', "1e+", std::nullopt},
    {'.', "--1", std::nullopt},
    {'.', "0x10", std::nullopt},
    {'.', "1.2.3", std::nullopt},
    {',', "1,5", 1.5},
    {',', "-0,25E1", -2.5},
    {',', "48,0314960629921", 48.0314960629921},
    {',', "1.5", std::nullopt}, // a file written under the other separator
    {',', "1.234,5", std::nullopt},
};

TEST_F(NumberFormat, ParsesWithTheLocaleSeparator) {
    for (const auto &c : kParseCases) {
        SCOPED_TRACE(std::string("'") + c.separator + "' \"" + c.text + "\"");
        setDecimalSeparatorOverride(c.separator);
        const auto value = tryParseFloat(c.text);
        // Both sides must agree on having a value before the dereference below. A mismatch ends
        // the test here instead of reading an empty optional.
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.expected);
        }
    }
}

TEST_F(NumberFormat, ParseFloatThrowsConvertErrorQuotingTheText) {
    EXPECT_DOUBLE_EQ(parseFloat("2440"), 2440.0);
    // Caught by hand because the message is checked as well as the type. Another exception type
    // would escape and fail the test.
    try {
        parseFloat("12a");
        FAIL() << "expected ConvertError";
    } catch (const ConvertError &e) {
        EXPECT_STREQ(e.what(), "'12a' is not a valid floating point value");
    }
}

struct GeneralCase {
    double value;
    const char *point; // with a full stop; the comma form swaps the separator
};

// Values carry 15 significant digits with trailing zeros dropped: 2000 / 25.4 rounds to
// 78.7401574803150 and shows as 78.740157480315, and 0.1 + 0.2 loses its stray last digits. Plain
// notation holds from 0.0001 up to just below 1E15; outside that range the exponent form takes
// over, without a plus sign or padding zeros. Negative zero loses its sign.
const GeneralCase kGeneralCases[] = {
    {1220 / 25.4, "48.0314960629921"},
    {15 / 25.4, "0.590551181102362"},
    {1000 / 25.4, "39.3700787401575"},
    {2000 / 25.4, "78.740157480315"},
    {2440 / 25.4, "96.0629921259843"},
    {1220.0, "1220"},
    {1.5, "1.5"},
    {0.0, "0"},
    {-0.0, "0"},
    {-12.25, "-12.25"},
    {0.1 + 0.2, "0.3"},
    {0.0001, "0.0001"},
    {0.00012345, "0.00012345"},
    {1e-5, "1E-5"},
    {-2.5e-7, "-2.5E-7"},
    {1e20, "1E20"},
    {1e15, "1E15"},
    {123456789012345.0, "123456789012345"},
    {999999999999999.9, "1E15"}, // rounds up to 16 digits before the separator
    {1234567890123456789.0, "1.23456789012346E18"},
    {std::numeric_limits<double>::infinity(), "INF"},
    {std::nan(""), "NAN"},
};

TEST_F(NumberFormat, GeneralTextUnderBothSeparators) {
    for (const char separator : {'.', ','}) {
        setDecimalSeparatorOverride(separator);
        for (const auto &c : kGeneralCases) {
            std::string expected = c.point;
            // Texts without a full stop, such as 1E20 or INF, must come out alike under both
            // separators.
            for (char &ch : expected)
                if (ch == '.')
                    ch = separator;
            EXPECT_EQ(formatGeneral(c.value), expected) << c.point << " with '" << separator << "'";
        }
    }
}

TEST_F(NumberFormat, GeneralTextReadsBackToTheSameSizes) {
    // The sizes of the presets shown in inches and read back give the millimetres again
    // (15 digits do not round-trip every double, so this is no general claim).
    for (const double mm : {1220.0, 2440.0, 15.0, 1000.0, 2000.0, 1830.0, 2750.0}) {
        const double back = parseFloat(formatGeneral(mm / 25.4)) * 25.4;
        // Comparing the two texts rather than the doubles tolerates a difference in the last bits
        // that 15 digits do not show.
        EXPECT_EQ(formatGeneral(back), formatGeneral(mm));
    }
}

// The actual text is already computed when the table is built, so the loop at the end only
// compares strings.
struct FormatCase {
    const char *name;
    char separator;
    std::string expected;
    std::string actual;
};

TEST_F(NumberFormat, FormatTextDirectives) {
    // The value does not fit a signed 32-bit integer, so the cast makes it negative. The hex
    // directive must still show eight digits, not a sign-extended sixteen; the -1LL case does give
    // sixteen because its argument is 64 bits wide.
    const std::int32_t changedMode = static_cast<std::int32_t>(0x80010106u);
    // Sets the separator right before formatting. Braced initializers are evaluated in order, so
    // each table entry formats under its own separator whatever the entry before it used.
    auto run = [](char separator, auto &&make) {
        setDecimalSeparatorOverride(separator);
        return make();
    };
    const FormatCase cases[] = {
        {"usage point", '.', "Aproveitamento: 73.3%",
         run('.', [] { return formatText("Aproveitamento: %.1f%%", {73.26}); })},
        {"usage comma", ',', "Aproveitamento: 73,3%",
         run(',', [] { return formatText("Aproveitamento: %.1f%%", {73.26}); })},
        {"COM error", '.', "Falha ao inicializar COM: 80010106",
         run('.', [&] { return formatText("Falha ao inicializar COM: %.8x", {changedMode}); })},
        {"hex padding", '.', "000000FF ff=FF",
         run('.',
             [] {
                 // Precision pads with zeros up to eight digits, and the letters come out in upper
                 // case although the directive is a small x.
                 return formatText("%.8x ff=%x", {255, 255u});
             })},
        {"hex 64-bit", '.', "FFFFFFFFFFFFFFFF", run('.', [] { return formatText("%x", {-1LL}); })},
        {"piece", '.', "Peça 2: tipo inválido",
         run('.',
             [] {
                 return formatText("Peça %d: %s", {2, "tipo inválido"});
             })},
        {"size_t and std::string", '.', "7 itens de 3",
         run('.',
             [] {
                 return formatText("%d itens de %s", {std::size_t{7}, std::string("3")});
             })},
        {"negative and widths", '.', "[  -42|ab   |x]",
         run('.',
             [] {
                 // A width pads on the left, a minus sign moves the padding to the right, and a
                 // precision on %s cuts the text, here "xyz" to "x". The case after this one needs
                 // two blanks, because its text has two characters although it takes four bytes in
                 // UTF-8.
                 return formatText("[%5d|%-5s|%.1s]", {-42, "ab", "xyz"});
             })},
        {"width counts characters", '.', "[  çã]",
         run('.', [] { return formatText("[%4s]", {"çã"}); })},
        {"precision of d", '.', "007", run('.', [] { return formatText("%.3d", {7}); })},
        {"default f is two decimals", ',', "3,14",
         run(',', [] { return formatText("%f", {3.14159}); })},
        {"many decimals", '.', "0.3333333333",
         run('.', [] { return formatText("%.10f", {1.0 / 3}); })},
        {"zero decimals", '.', "1221", run('.', [] { return formatText("%.0f", {1220.6}); })},
        {"halves away from zero", '.', "0.13 120.3 -0.38 3 2.67",
         run('.',
             [] {
                 // 2.675 is stored a little below the half, so it rounds down.
                 return formatText("%.2f %.1f %.2f %.0f %.2f", {0.125, 120.25, -0.375, 2.5, 2.675});
             })},
        {"rounds to zero unsigned", '.', "0.0",
         run('.', [] { return formatText("%.1f", {-0.04}); })},
        {"area", ',', "Área útil: 2,98 m²",
         run(',', [] { return formatText("Área útil: %.2f m²", {2.9768}); })},
        {"extra arguments ignored", '.', "1",
         run('.',
             [] {
                 return formatText("%d", {1, 2});
             })},
        {"variadic", '.', "Chapa 1 de 3 (Azul)",
         run('.', [] { return formatText("Chapa %d de %d (%s)", 1, 3, "Azul"); })},
        {"no directives", '.', "100%", run('.', [] { return formatText("100%%"); })},
        {"largest integers", '.', "-9223372036854775808 18446744073709551615",
         run('.',
             [] {
                 // The ends of the signed and unsigned 64-bit ranges. An argument has to remember
                 // whether it was signed, or the second would print as -1.
                 return formatText("%d %d", {std::numeric_limits<long long>::min(),
                                             std::numeric_limits<unsigned long long>::max()});
             })},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST_F(NumberFormat, FormatTextMismatchesThrowConvertError) {
    struct Bad {
        const char *format;
        // The arrays behind these lists live as long as the table below, whose initializer creates
        // them. A copy of a Bad kept beyond that would point at dead storage.
        std::initializer_list<FormatArg> args;
    };
    // Covers an argument of the wrong kind, too few arguments, an unknown directive, a lone
    // percent sign at the end and a point without precision digits. An integer is not converted
    // for %f or %s.
    const Bad bad[] = {
        {"%d", {1.5}},  {"%f", {1}}, {"%s", {1}}, {"%x", {"a"}},  {"%d", {}},
        {"%d %d", {1}}, {"%q", {1}}, {"50%", {}}, {"%.f", {1.0}},
    };
    for (const auto &b : bad)
        EXPECT_THROW(formatText(b.format, b.args), ConvertError) << b.format;
    try {
        formatText("Peça %d", {});
        FAIL();
    } catch (const ConvertError &e) {
        EXPECT_STREQ(e.what(), "No argument for format 'Peça %d'");
    }
}

// Switches LC_NUMERIC to de_DE.UTF-8 for the test's duration, building the locale into
// the build folder when the system does not have it.
class GermanLocale {
public:
    GermanLocale() {
        const char *current = std::setlocale(LC_NUMERIC, nullptr);
        // Copied into a string because a later setlocale call may overwrite the text the pointer
        // refers to.
        previous_ = current ? current : "C";
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            return;
        const std::string dir = std::string(LUMBRAVA_BINARY_DIR) + "/test-locales";
        // A locale built by an earlier run is used again.
        if (!std::filesystem::exists(dir + "/de_DE.UTF-8")) {
            std::filesystem::create_directories(dir);
            const std::string command =
                "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
            // A failing exit status alone does not settle it: if the locale is there all the same,
            // it is tried.
            if (std::system(command.c_str()) != 0 && !std::filesystem::exists(dir + "/de_DE.UTF-8"))
                return;
        }
        // Must come before the next setlocale, since glibc consults LOCPATH when it loads a
        // locale.
        env_.set("LOCPATH", dir);
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    // The destructor body runs before the members are destroyed, so previous_ is still valid here.
    ~GermanLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    bool active() const {
        // A null locale argument only queries. If the constructor gave up, the old name is still
        // in force and the test is skipped.
        const char *name = std::setlocale(LC_NUMERIC, nullptr);
        return name && std::string(name) == "de_DE.UTF-8";
    }

private:
    std::string previous_;
    lumbrava::testing::ScopedEnv env_;
};

TEST_F(NumberFormat, RealGermanLocaleUsesTheComma) {
    GermanLocale german;
    if (!german.active())
        GTEST_SKIP() << "de_DE.UTF-8 is not available";
    EXPECT_EQ(decimalSeparator(), ',');
    EXPECT_EQ(formatGeneral(1220 / 25.4), "48,0314960629921");
    EXPECT_DOUBLE_EQ(tryParseFloat("0,590551181102362").value_or(0), 15 / 25.4);
    EXPECT_EQ(tryParseFloat("1.5"), std::nullopt);
    EXPECT_EQ(formatText("Aproveitamento: %.1f%%", {73.26}), "Aproveitamento: 73,3%");
    setDecimalSeparatorOverride('.'); // the override beats the locale
    EXPECT_EQ(formatGeneral(1.5), "1.5");
}

} // namespace
} // namespace lumbrava::platform

namespace {

// Fixed notation in full for every finite double, the largest included, whatever the locale.
TEST(NumberFormatFixed, EveryFiniteDoubleInFull) {
    using lumbrava::platform::formatFixed;
    using lumbrava::platform::formatFixedShort;
    // The comma is set to show that it has no effect: the results below all use the full stop.
    lumbrava::platform::setDecimalSeparatorOverride(',');
    // 1.25 is an exact half and goes down to the even digit here, whereas formatText takes 120.25
    // up to 120.3.
    EXPECT_EQ(formatFixed(1.25, 1), "1.2");
    EXPECT_EQ(formatFixed(-0.0, 3), "-0.000");
    // The short form drops trailing zeros and also the sign of a negative zero, which the full
    // form keeps.
    EXPECT_EQ(formatFixedShort(-0.0, 3), "0");
    EXPECT_EQ(formatFixedShort(12.5000, 6), "12.5");
    // These are the exact digits of the double nearest to 1e60, not 17 digits followed by zeros.
    EXPECT_EQ(formatFixedShort(1e60, 6),
              "999999999999999949387135297074018866963645011013410073083904");
    const std::string max = formatFixed(-1.7976931348623157e308, 6);
    // Sign, 309 digits before the point, the point and six decimals: 317 characters.
    EXPECT_EQ(max.size(), 1 + 309 + 1 + 6u);
    EXPECT_EQ(max.substr(0, 8), "-1797693");
    EXPECT_EQ(max.substr(max.size() - 7), ".000000");
    EXPECT_EQ(formatFixed(HUGE_VAL, 2), "inf");
    // The checks above are EXPECTs, which do not leave the test, so a failing one still lets this
    // reset run.
    lumbrava::platform::setDecimalSeparatorOverride(std::nullopt);
}

} // namespace
