#pragma once
// The user's number format: the decimal separator of the process locale, the general
// 15-digit number text, parsing with that separator, and printf-style formatting.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumbrava::platform {

// The locale's decimal separator (localeconv() at call time), or the test override.
char decimalSeparator();

// Makes decimalSeparator() answer `separator` until reset with nullopt (for tests).
void setDecimalSeparatorOverride(std::optional<char> separator);

// A decimal number written with the locale's separator: optional sign, digits with at
// most one separator, optional exponent ("e"/"E", sign, digits); no digit grouping;
// blanks around are allowed. nullopt for empty text, anything else, or a result that is
// not finite. A value too small to represent reads as zero.
std::optional<double> tryParseFloat(std::string_view text);

// As tryParseFloat; throws ConvertError "'<text>' is not a valid floating point value".
double parseFloat(std::string_view text);

// The general text of `value` with at most 15 significant digits: shortest form,
// trailing zeros and separator dropped, the locale's separator. Fixed notation when the
// value is 0 or 0.0001 <= |value| < 1e15, otherwise scientific as mantissa, "E", exponent
// with a "-" only when negative and no leading zeros: "1E-5", "-2.5E20". Non-finite
// values give "NAN", "INF" and "-INF".
std::string formatGeneral(double value);

// `value` in fixed notation with `decimals` decimals and a full stop, whatever the locale,
// in full for any finite double (the largest has 309 digits before the point). Non-finite
// values give "nan", "inf" and "-inf". For numbers in files and in program output.
std::string formatFixed(double value, int decimals);

// As formatFixed, with trailing zeros and a trailing point dropped and "-0" written "0".
std::string formatFixedShort(double value, int decimals);

// One argument of formatText: an integer (remembering whether it came from a 32-bit or
// unsigned type, which %x and %d need), a real, or a text.
struct FormatArg {
    struct Integer {
        long long value = 0;
        bool isUnsigned = false;
        bool narrow = false; // from a type of at most 32 bits
    };
    std::variant<Integer, double, std::string> value;

    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T v)
        : value(Integer{static_cast<long long>(v), std::is_unsigned_v<T>, sizeof(T) <= 4}) {}
    FormatArg(double v) : value(v) {}
    FormatArg(float v) : value(static_cast<double>(v)) {}
    FormatArg(const char *v) : value(std::string(v ? v : "")) {}
    FormatArg(std::string v) : value(std::move(v)) {}
    FormatArg(std::string_view v) : value(std::string(v)) {}
};

// printf-style formatting with the locale's decimal separator. Directives:
//   %[-][width][.precision]d   integer; precision = minimum digits
//   %[-][width][.precision]s   text; precision = most characters kept
//   %[-][width][.precision]f   real, fixed, `precision` decimals (2 when not given),
//                              halves rounded away from zero
//   %[-][width][.precision]x   integer in upper-case hexadecimal, at least `precision`
//                              digits; a negative 32-bit value shows as its 32-bit pattern
//   %%                         a percent sign
// A directive whose argument has another kind, a missing argument or an unknown directive
// throws ConvertError. Arguments left over are ignored.
std::string formatText(std::string_view format, std::initializer_list<FormatArg> args);

// formatText with the arguments listed directly: formatText("Peça %d: %s", i, message).
template <class... Args> std::string formatText(std::string_view fmt, const Args &...args) {
    return formatText(fmt, {FormatArg(args)...});
}

} // namespace lumbrava::platform
