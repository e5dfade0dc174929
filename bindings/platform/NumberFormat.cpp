/*
 * Converts numbers to text and text to numbers, and expands percent-style format strings.
 * std::to_chars and std::from_chars work with a full stop whatever the locale, so the code swaps
 * the user's separator in after writing and out before reading. formatFixed and formatFixedShort
 * keep the full stop, while formatGeneral, tryParseFloat and the 'f' conversion of formatText ask
 * decimalSeparator(). That function looks at a process-wide atomic override first and then at the
 * C locale. Text written under one separator can be refused when read under another: "1,5" does
 * not parse while the separator is a full stop.
 */
#include "bindings/platform/NumberFormat.h"

#include "bindings/platform/Errors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <system_error>

namespace lumbrava::platform {

namespace {

// 0 means "no override"; a char is stored so that reads need no lock.
std::atomic<char> separatorOverride{0};

// Holds for every char value, where std::isdigit needs a non-negative one, so UTF-8 bytes may be
// passed.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Upper-case spellings for fixedText and formatGeneral; formatFixed has its own lower-case ones.
// tryParseFloat refuses them all, since they hold no digits.
std::string nonFiniteText(double value) {
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Digits and decimal exponent of `value` rounded to `digits` significant digits, with
// trailing zeros removed: 1234.5 gives {"12345", 3}. `value` must be finite and non-zero.
struct Decimal {
    std::string digits;
    int exponent = 0;
    bool negative = false;
};

// Scientific output has one digit before the point, so digits - 1 decimals give `digits`
// significant ones. A carry such as 9.99 becoming 10.0 is already reflected in the exponent that
// std::to_chars writes.
Decimal roundToSignificant(double value, int digits) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::scientific, digits - 1);
    (void)ec; // 64 characters always suffice for 15 digits and the exponent
    std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    Decimal d;
    if (text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    for (const char c : text.substr(0, e))
        if (isDigit(c))
            d.digits += c;
    std::string_view exp = text.substr(e + 1);
    // std::from_chars accepts a leading '-' but not a '+', so "e+03" would leave the exponent at
    // 0.
    if (exp.front() == '+')
        exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), d.exponent);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Widths and text precisions count characters, not UTF-8 bytes.
bool isContinuation(char c) {
    // "é" is the bytes C3 A9: A9 masked with C0 gives 80, so only C3 counts and the length is 1.
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        n += isContinuation(c) ? 0 : 1;
    return n;
}

// Cuts just before the lead byte of character number count + 1, so a multi-byte character is never
// split. Text with no more than `count` characters comes back whole.
std::string firstCharacters(const std::string &text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuation(text[i]))
            continue;
        if (seen++ == count)
            return text.substr(0, i);
    }
    return text;
}

// `width` is a minimum: text that is already wider is appended uncut.
void pad(std::string &out, std::string_view text, int width, bool left) {
    const int fill = width - static_cast<int>(characterCount(text));
    if (fill > 0 && !left)
        out.append(static_cast<std::size_t>(fill), ' ');
    out += text;
    if (fill > 0 && left)
        out.append(static_cast<std::size_t>(fill), ' ');
}

std::string fixedDigits(double value, int precision) {
    std::string buffer(static_cast<std::size_t>(330 + precision), '\0');
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed, precision);
    (void)ec; // the buffer holds the largest double's 309 digits plus the decimals
    buffer.resize(static_cast<std::size_t>(end - buffer.data()));
    return buffer;
}

// True when `value` lies exactly halfway between two numbers of `precision` decimals.
bool isHalfway(double value, int precision) {
    // A double's exact decimal expansion has at most 1074 decimals.
    constexpr int kExactDecimals = 1080;
    // Without this, the unsigned count of remaining decimals computed below would wrap around.
    if (precision >= kExactDecimals)
        return false;
    // A cheap test first: a true tie is exact at one more decimal and ends in 5 there. It is not
    // proof, because 0.1249999 at precision 2 also gives "0.125"; the full expansion below
    // decides.
    const std::string nextDigit = fixedDigits(value, precision + 1);
    if (nextDigit.back() != '5')
        return false;
    const std::string exact = fixedDigits(value, kExactDecimals);
    // `cut` is the position just after the first dropped decimal. For 0.125 at precision 2 the
    // text has 1082 characters, so cut is 1082 - 1077 = 5, exact[4] is '5' and only zeros follow:
    // a tie.
    const std::size_t cut = exact.size() - static_cast<std::size_t>(kExactDecimals - precision - 1);
    return exact[cut - 1] == '5' && exact.find_first_not_of('0', cut) == std::string::npos;
}

std::string fixedText(double value, int precision) {
    if (!std::isfinite(value))
        return nonFiniteText(value);
    // Halves round away from zero, as people round (0.125 gives 0.13, 120.25 gives 120.3).
    if (isHalfway(value, precision))
        value = std::nextafter(value, value < 0 ? -INFINITY : INFINITY);
    std::string buffer = fixedDigits(value, precision);
    // A value that rounds to zero shows without a sign.
    if (buffer.front() == '-' && buffer.find_first_of("123456789") == std::string::npos)
        buffer.erase(0, 1);
    const auto dot = buffer.find('.');
    if (dot != std::string::npos)
        buffer[dot] = decimalSeparator();
    return buffer;
}

// Hexadecimal shows the bit pattern, never a sign: -1 gives FFFFFFFF when `narrow` is set and
// sixteen F's otherwise.
std::string integerText(const FormatArg::Integer &arg, bool hex, int precision) {
    std::array<char, 32> buffer{};
    char *first = buffer.data();
    char *last = buffer.data() + buffer.size();
    std::to_chars_result r{};
    bool negative = false;
    if (hex) {
        std::uint64_t bits = static_cast<std::uint64_t>(arg.value);
        if (arg.narrow)
            bits &= 0xFFFFFFFFu;
        r = std::to_chars(first, last, bits, 16);
    } else if (arg.isUnsigned) {
        r = std::to_chars(first, last, static_cast<std::uint64_t>(arg.value));
    } else {
        negative = arg.value < 0;
        // The magnitude as unsigned, so that the smallest value has one too.
        const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(arg.value)
                                                 : static_cast<std::uint64_t>(arg.value);
        r = std::to_chars(first, last, magnitude);
    }
    std::string digits(first, r.ptr);
    if (hex)
        for (char &c : digits)
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
    // Precision is a minimum number of digits and leaves the sign out: -7 with precision 3 gives
    // "-007". The -1 that stands for "not given" adds nothing.
    if (precision > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

// Being noreturn, it lets formatText dereference the std::get_if results right after their null
// checks.
[[noreturn]] void badFormat(std::string_view format) {
    throw ConvertError("Format '" + std::string(format) +
                       "' invalid or incompatible with argument");
}

} // namespace

// Unlike fixedText, this leaves ties to std::to_chars and keeps the sign of a value that rounds to
// zero. Negative `decimals` count as 0.
std::string formatFixed(double value, int decimals) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    return fixedDigits(value, std::clamp(decimals, 0, 1100));
}

std::string formatFixedShort(double value, int decimals) {
    std::string s = formatFixed(value, decimals);
    // Zeros are stripped only behind a point, otherwise 100 would shrink to "1".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    // -0.001 with 2 decimals goes from "-0.00" to "-0", which is shown as "0".
    return s == "-0" ? "0" : s;
}

char decimalSeparator() {
    if (const char c = separatorOverride.load(std::memory_order_relaxed); c != 0)
        return c;
    const std::lconv *conv = std::localeconv();
    if (conv == nullptr || conv->decimal_point == nullptr || conv->decimal_point[0] == '\0')
        return '.';
    return conv->decimal_point[0];
}

// nullopt stores 0, the mark for no override, which brings the C locale's separator back.
void setDecimalSeparatorOverride(std::optional<char> separator) {
    separatorOverride.store(separator.value_or('\0'), std::memory_order_relaxed);
}

// Accepts outer blanks, a sign, digits with at most one separator, and an exponent. "5." and ".5"
// pass, but a lone separator, grouping marks or trailing text give nullopt.
std::optional<double> tryParseFloat(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    const char separator = decimalSeparator();

    // Rebuild the number with a full stop for from_chars, checking the syntax on the way.
    std::string number;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        // A '+' is dropped here because std::from_chars refuses it in front of a number.
        if (negative)
            number += '-';
        ++i;
    }
    // These counts locate the first non-zero digit. They matter only when std::from_chars reports
    // a range error, as it uses one code for both overflow and underflow.
    int intDigits = 0, fracDigits = 0, leadingZeros = 0, fracZerosBeforeFirst = 0;
    bool nonZero = false;
    for (; i < text.size() && isDigit(text[i]); ++i, ++intDigits) {
        if (text[i] != '0')
            nonZero = true;
        else if (!nonZero)
            ++leadingZeros;
        number += text[i];
    }
    if (i < text.size() && text[i] == separator) {
        number += '.';
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++fracDigits) {
            if (text[i] != '0')
                nonZero = true;
            else if (!nonZero)
                ++fracZerosBeforeFirst;
            number += text[i];
        }
    }
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        number += 'e';
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            expNegative = text[i] == '-';
            number += text[i];
            ++i;
        }
        const std::size_t start = i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            number += text[i];
            // Stops the sum before it can overflow; it stays below ten million however many digits
            // follow.
            if (exponent < 1'000'000)
                exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == start)
            return std::nullopt;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;

    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero, overflow is refused.
        const long long magnitude = (intDigits - leadingZeros > 0 ? intDigits - leadingZeros - 1
                                                                  : -fracZerosBeforeFirst - 1) +
                                    exponent;
        // "12e400" has magnitude 2 - 1 + 400 = 401 and is refused. "0.00012e-400" has -3 - 1 - 400
        // = -404 and reads as zero, keeping its sign.
        if (!nonZero || magnitude < 0)
            return negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double parseFloat(std::string_view text) {
    if (const auto value = tryParseFloat(text))
        return *value;
    throw ConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 shows as 0.3, but the exact double
// may not survive being read back.
std::string formatGeneral(double value) {
    if (!std::isfinite(value))
        return nonFiniteText(value);
    // Catches -0.0 too, and keeps zero away from roundToSignificant, which does not take it.
    if (value == 0)
        return "0";
    const Decimal d = roundToSignificant(value, 15);
    const char separator = decimalSeparator();
    std::string out = d.negative ? "-" : "";
    const int count = static_cast<int>(d.digits.size());
    // Plain notation covers exponents -4 to 14. Digits "12" with exponent -4 give 0.00012, with
    // exponent 3 they give 1200, and "125" with exponent 1 gives 12.5.
    if (d.exponent >= -4 && d.exponent < 15) {
        if (d.exponent < 0) {
            out += '0';
            out += separator;
            out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
            out += d.digits;
        } else if (count <= d.exponent + 1) {
            out += d.digits;
            out.append(static_cast<std::size_t>(d.exponent + 1 - count), '0');
        } else {
            out.append(d.digits, 0, static_cast<std::size_t>(d.exponent + 1));
            out += separator;
            out.append(d.digits, static_cast<std::size_t>(d.exponent + 1));
        }
        return out;
    }
    // Scientific form with a bare exponent: 0.00001234 gives "1.234E-5" and 1e15 gives "1E15".
    out += d.digits[0];
    if (count > 1) {
        out += separator;
        out.append(d.digits, 1);
    }
    out += 'E';
    out += std::to_string(d.exponent);
    return out;
}

// Each conversion is '%', an optional '-', a width, a '.' with precision, and a letter. Arguments
// are taken in order and surplus ones are ignored; a missing one throws ConvertError, as does a
// wrong type, so 'f' refuses an integer argument.
std::string formatText(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    auto next = args.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        // Returns whether a digit was read. The value is capped at 999,999, though further digits
        // are still consumed.
        auto readNumber = [&](int &n) {
            const std::size_t start = i;
            n = 0;
            for (; i < format.size() && isDigit(format[i]); ++i)
                if (n < 100'000)
                    n = n * 10 + (format[i] - '0');
            return i > start;
        };
        // Precision starts at -1 to tell "not given" from 0: "%s" prints the whole string, "%.0s"
        // nothing. A zero before the width is just a digit, so "%05d" pads with spaces.
        int width = 0, precision = -1;
        readNumber(width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!readNumber(precision))
                badFormat(format);
        }
        if (i >= format.size())
            badFormat(format);
        // Setting bit 0x20 makes "%D" and "%d" the same.
        const char kind = static_cast<char>(format[i++] | 0x20); // ASCII lower case
        if (kind != 'd' && kind != 's' && kind != 'f' && kind != 'x')
            badFormat(format);
        if (next == args.end())
            throw ConvertError("No argument for format '" + std::string(format) + "'");
        const FormatArg &arg = *next++;
        std::string text;
        if (kind == 'd' || kind == 'x') {
            const auto *integer = std::get_if<FormatArg::Integer>(&arg.value);
            if (!integer)
                badFormat(format);
            text = integerText(*integer, kind == 'x', precision);
        } else if (kind == 'f') {
            const auto *real = std::get_if<double>(&arg.value);
            if (!real)
                badFormat(format);
            text = fixedText(*real, precision < 0 ? 2 : precision);
        } else {
            const auto *string = std::get_if<std::string>(&arg.value);
            if (!string)
                badFormat(format);
            text = precision >= 0 ? firstCharacters(*string, static_cast<std::size_t>(precision))
                                  : *string;
        }
        // Width comes after precision: "%-6.2f" with 1.5 gives "1.50" and then two spaces.
        pad(out, text, width, left);
    }
    return out;
}

} // namespace lumbrava::platform
