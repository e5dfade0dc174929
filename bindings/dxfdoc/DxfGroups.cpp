/*
 * Turns raw DXF text into a checked, uniform form before the drawing is read from it. The text is
 * split into lines, which are paired into a group code and a value, and each pair is tested as it
 * arrives, so that the first bad one throws a FileError, mostly with its line number. The pairs
 * kept are then walked entity by entity to lower counts that promise more items than follow. Last,
 * they are written back out, one code line and one value line each. The stored values are views
 * into the caller's text, which must stay alive for the whole call.
 */
#include "bindings/dxfdoc/DxfGroups.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace lumbrava::dxfdoc::detail {

namespace {

// Lines of text, with line numbers, split at LF (CR LF and CR accepted).
struct LineReader {
    std::string_view text;
    std::size_t pos = 0;
    int line = 0;
    // Returns false only at the end of the text, so a blank line still counts as a line, while a
    // final line break adds none after it.
    bool next(std::string_view &out) {
        if (pos >= text.size())
            return false;
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        out = text.substr(pos, end - pos);
        pos = end;
        // CR LF is taken as one ending; taking only the CR would yield an extra empty line and
        // shift every code and value after it.
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
        ++line;
        return true;
    }
};

// Returns a narrower view of the same characters; nothing is copied.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isRealCode(int code) {
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
           (code >= 210 && code <= 239) || (code >= 460 && code <= 469) ||
           (code >= 1010 && code <= 1059);
}

// Group codes of 16-bit and 32-bit integers. Counts and flags (70 to 79) are read as 32-bit
// ones, as some programs write counts past 32,767 there.
bool isShortCode(int code) {
    return (code >= 60 && code <= 69) || (code >= 170 && code <= 179) ||
           (code >= 270 && code <= 289) || (code >= 370 && code <= 389) ||
           (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070);
}
bool isLongCode(int code) {
    return (code >= 70 && code <= 79) || (code >= 90 && code <= 99) ||
           (code >= 420 && code <= 429) || (code >= 440 && code <= 459) || code == 1071;
}

// dxflib reads a line into 1,024 bytes and never gets past a longer one.
constexpr std::size_t kMaxLineLength = 1023;

struct Group {
    int code = 0;
    std::string_view value; // trimmed
    int line = 0;           // of the value
    // Empty means that the value stands; a count lowered to zero is stored as "0", so the two
    // cannot be confused.
    std::string rewritten;  // a count brought down to what the entity holds
};

// A count group of an entity and the group that repeats once per counted item.
struct CountRule {
    std::string_view entity;
    int countCode;
    int itemCode;
};
constexpr std::array<CountRule, 5> kCounts{{{"LWPOLYLINE", 90, 10},
                                            {"SPLINE", 72, 40},
                                            {"SPLINE", 73, 10},
                                            {"SPLINE", 74, 11},
                                            {"LEADER", 76, 10}}};

} // namespace

// Groups are collected before anything is written because a count can come before the items it
// counts.
std::string checkGroups(std::string_view text, const std::string &name) {
    if (text.starts_with("AutoCAD Binary DXF"))
        throw FileError(platform::formatText(i18n::Translate("dxf_binary"), name));
    if (text.find('\0') != std::string_view::npos)
        throw FileError(platform::formatText(i18n::Translate("dxf_binary_data"), name));
    const auto at = [&](int line) { return name + ":" + std::to_string(line) + ": "; };
    LineReader r{text};
    std::string_view codeLine, value;
    bool sawSection = false, sawEof = false;
    std::vector<Group> groups;
    while (r.next(codeLine)) {
        const std::string_view c = trim(codeLine);
        // A blank last line is tolerated here; a blank code line further up fails the parse below
        // and throws.
        if (c.empty() && r.pos >= text.size())
            break;
        int code = -1;
        const auto res = std::from_chars(c.data(), c.data() + c.size(), code);
        // The end pointer must reach the end of the line, so "10x" is refused rather than read as
        // 10.
        if (res.ec != std::errc() || res.ptr != c.data() + c.size() || code < 0 || code > 1071)
            throw FileError(at(r.line) + platform::formatText(i18n::Translate("dxf_no_group_code"),
                                                              c.substr(0, 40)));
        const int codeLineNo = r.line;
        if (!r.next(value))
            throw FileError(at(codeLineNo) + i18n::Translate("dxf_ends_in_group"));
        const std::string_view v = trim(value);
        // Measured after trimming, since the trimmed value is what gets written out.
        if (v.size() > kMaxLineLength)
            throw FileError(at(r.line) + platform::formatText(i18n::Translate("dxf_long_line"),
                                                              std::to_string(v.size()),
                                                              std::to_string(kMaxLineLength)));
        groups.push_back({code, v, r.line, {}});
        if (code == 0 && v == "SECTION")
            sawSection = true;
        // Whatever follows the end marker is neither checked nor passed on.
        if (code == 0 && v == "EOF") {
            sawEof = true;
            break;
        }
        if (isRealCode(code)) {
            std::string_view n = v;
            // std::from_chars does not accept a leading plus sign.
            if (!n.empty() && n.front() == '+')
                n.remove_prefix(1);
            double d = 0;
            const auto rr = std::from_chars(n.data(), n.data() + n.size(), d);
            // std::from_chars parses "inf" and "nan" successfully, hence the separate finite test.
            // An empty value throws here too.
            if (rr.ec != std::errc() || rr.ptr != n.data() + n.size() || !std::isfinite(d))
                throw FileError(at(r.line) + platform::formatText(i18n::Translate("dxf_not_finite"),
                                                                  n.substr(0, 40)));
            // Among the real codes this covers 10 to 40; higher ones need only be finite.
            if (code <= 40 && std::abs(d) > kMaxCoordinate)
                throw FileError(at(r.line) +
                                platform::formatText(i18n::Translate("dxf_coordinate_range"),
                                                     n.substr(0, 40), std::to_string(code)));
        } else if (isShortCode(code) || isLongCode(code)) {
            // A whole number that its type cannot hold; other text is read as dxflib reads it.
            std::string_view n = v;
            if (!n.empty() && n.front() == '+')
                n.remove_prefix(1);
            long long k = 0;
            const auto rr = std::from_chars(n.data(), n.data() + n.size(), k);
            const long long limit = isShortCode(code) ? 32767 : 2147483647;
            // On overflow std::from_chars still moves past all the digits, so the end test holds
            // for huge numbers too. With code 60, 32768 throws and -32768 passes; with code 70,
            // 32768 passes.
            if (rr.ptr == n.data() + n.size() && !n.empty() &&
                (rr.ec == std::errc::result_out_of_range ||
                 (rr.ec == std::errc() && (k > limit || k < -limit - 1))))
                throw FileError(at(r.line) +
                                platform::formatText(i18n::Translate("dxf_number_range"),
                                                     v.substr(0, 40), std::to_string(code)));
        }
    }
    if (!sawSection)
        throw FileError(platform::formatText(i18n::Translate("dxf_no_section"), name));
    if (!sawEof)
        throw FileError(at(r.line) + i18n::Translate("dxf_no_eof"));

    // Counts against the items that follow them in their entity.
    for (std::size_t begin = 0; begin < groups.size();) {
        // An entity runs from its code 0 group up to the next one, or to the end of the list.
        std::size_t end = begin + 1;
        while (end < groups.size() && groups[end].code != 0)
            ++end;
        for (const CountRule &rule : kCounts) {
            if (groups[begin].value != rule.entity)
                continue;
            long long items = 0;
            for (std::size_t k = begin + 1; k < end; ++k)
                items += groups[k].code == rule.itemCode;
            for (std::size_t k = begin + 1; k < end; ++k) {
                if (groups[k].code != rule.countCode)
                    continue;
                long long declared = 0;
                const auto rr =
                    std::from_chars(groups[k].value.data(),
                                    groups[k].value.data() + groups[k].value.size(), declared);
                // Counts are only ever lowered: an LWPOLYLINE with 90 set to 5 but three 10 groups
                // gets "3", while one set to 2 keeps it.
                if (rr.ec == std::errc() && declared > items)
                    groups[k].rewritten = std::to_string(items);
            }
        }
        begin = end;
    }
    std::string out;
    out.reserve(text.size());
    for (const Group &g : groups) {
        // Two lines per group, as in the input, so line numbers in the result still match the
        // source.
        out += std::to_string(g.code);
        out += '\n';
        out += g.rewritten.empty() ? g.value : std::string_view(g.rewritten);
        out += '\n';
    }
    return out;
}

} // namespace lumbrava::dxfdoc::detail
