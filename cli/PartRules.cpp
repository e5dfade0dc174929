/*
 * Turns rule texts into PartRule records and applies them to the pieces of a nesting run. A rule
 * comes either singly through parseRule or line by line through readRulesFile; both use readRule,
 * which splits selector from settings and hands each setting to readSetting. Anything unreadable
 * is thrown as BadRule, and the two entry points turn it into an error that quotes the rule or
 * gives its file and line. applyRules then works in two passes: settings go onto the matching
 * pieces first, and the list is rebuilt with the requested copies afterwards.
 */
#include "cli/PartRules.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "cli/Commands.h"
#include "geometry/uNestSelection.h"
#include "i18n/uNestI18n.h"

#include <array>
#include <charconv>

namespace lumbrava::cli {

namespace {

// A rule that cannot be read; the caller says where it stood.
struct BadRule {
    std::string why;
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // Lines are split at '\n' only, so a file with CRLF endings leaves a '\r' here; without this
    // it would stick to the last setting and make it unknown.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Accepts a number only if it fills the whole text: "12x" stops before the end, "+5" and " 5" do
// not parse, and a value too large for int sets r.ec. All of these give nullopt, as does a number
// outside min..max, both ends included.
std::optional<int> wholeIn(std::string_view text, int min, int max) {
    int n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || n < min ||
        n > max)
        return std::nullopt;
    return n;
}

std::int32_t colourOf(std::string_view text) {
    std::string_view hex = text;
    if (!hex.empty() && hex.front() == '#')
        hex.remove_prefix(1);
    std::uint32_t v = 0;
    const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    // The length test is what refuses short forms such as "F80", which would parse as hex.
    // "#FF8000" gives 255*65536 + 128*256 + 0 = 16744448, and six digits always fit a positive
    // int32.
    if (hex.size() != 6 || r.ec != std::errc() || r.ptr != hex.data() + hex.size())
        throw BadRule{platform::formatText(i18n::Translate("rule_colour"), std::string(text))};
    return static_cast<std::int32_t>(v);
}

void readSetting(std::string_view item, PartRule &rule) {
    // The values of --rotation, in the angle-mode list's order.
    static constexpr std::array<std::string_view, 7> kRotations{"10", "30",   "45", "90",
                                                                "0",  "auto", "180"};
    std::string_view value = item;
    if (item.starts_with("rotation="))
        value = item.substr(9);
    // The stored value is the position in the list, not the angle: both "90" and "rotation=90"
    // give 3. Reordering the list changes the mode each word selects.
    for (std::size_t i = 0; i < kRotations.size(); ++i)
        if (value == kRotations[i]) {
            rule.rotation = static_cast<int>(i);
            return;
        }
    if (item == "mirror") {
        rule.mirror = true;
    } else if (item == "no-mirror") {
        rule.mirror = false;
    } else if (item == "filler") {
        rule.filler = true;
    } else if (item.starts_with("priority=")) {
        rule.priority = wholeIn(item.substr(9), -1000, 1000);
        if (!rule.priority)
            throw BadRule{
                platform::formatText(i18n::Translate("rule_priority"), std::string(item.substr(9)))};
    } else if (item.starts_with("copies=")) {
        rule.copies = wholeIn(item.substr(7), 1, 10000);
        if (!rule.copies)
            throw BadRule{
                platform::formatText(i18n::Translate("rule_copies"), std::string(item.substr(7)))};
    } else {
        throw BadRule{platform::formatText(i18n::Translate("rule_setting"), std::string(item))};
    }
}

PartRule readRule(std::string_view text) {
    PartRule rule;
    rule.text = std::string(text);
    // The last colon separates the two halves, so a name may itself hold colons: "a:b:90" selects
    // "a:b" with the setting "90".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        throw BadRule{i18n::Translate("rule_form")};
    const std::string_view selector = trimmed(text.substr(0, colon));
    const std::string_view settings = trimmed(text.substr(colon + 1));
    if (selector.empty() || settings.empty())
        throw BadRule{i18n::Translate("rule_form")};
    if (selector.starts_with("id=")) {
        rule.name = std::string(trimmed(selector.substr(3)));
    } else if (selector.starts_with("color=") || selector.starts_with("colour=")) {
        rule.selects = PartRule::Selects::Colour;
        rule.colour = colourOf(trimmed(selector.substr(selector.find('=') + 1)));
    } else if (selector.starts_with("layer=")) {
        rule.selects = PartRule::Selects::Layer;
        rule.name = std::string(trimmed(selector.substr(6)));
    } else if (selector.find('=') != std::string_view::npos) {
        // A bare name holding '=' is refused, which catches mistyped selector kinds; such a part
        // can still be named as "id=a=b".
        throw BadRule{platform::formatText(i18n::Translate("rule_selector"), std::string(selector))};
    } else {
        rule.name = std::string(selector);
    }
    // An empty name must not pass: nameOf and layerOf return an empty string for pieces without
    // one, so the rule would select all of those.
    if (rule.selects != PartRule::Selects::Colour && rule.name.empty())
        throw BadRule{platform::formatText(i18n::Translate("rule_selector"), std::string(selector))};
    std::size_t start = 0;
    // The bound is <= so that a trailing comma is seen: in "90," the second round starts at 3, the
    // size, and reads an empty setting, which readSetting refuses. After the last item start is
    // size + 1 and the loop ends.
    while (start <= settings.size()) {
        const std::size_t comma = std::min(settings.find(',', start), settings.size());
        readSetting(trimmed(settings.substr(start, comma - start)), rule);
        start = comma + 1;
    }
    return rule;
}

// A piece without a shape, or whose name cannot be read, yields an empty string instead of
// stopping the run; no rule from readRule matches that.
std::string nameOf(const geometry::TPecaNesting &p) {
    try {
        return p.ShapeRef ? p.ShapeRef->name() : std::string();
    } catch (const Error &) {
        return {};
    }
}

std::string layerOf(const geometry::TPecaNesting &p) {
    try {
        if (!p.ShapeRef)
            return {};
        const auto layer = p.ShapeRef->layer();
        return layer ? layer->name() : std::string();
    } catch (const Error &) {
        return {};
    }
}

bool selects(const PartRule &rule, const geometry::TPecaNesting &p) {
    switch (rule.selects) {
    case PartRule::Selects::Id:
        return nameOf(p) == rule.name;
    case PartRule::Selects::Colour:
        return p.CorRGB == rule.colour;
    case PartRule::Selects::Layer:
        return layerOf(p) == rule.name;
    }
    return false;
}

} // namespace

PartRule parseRule(std::string_view text) {
    try {
        return readRule(text);
    } catch (const BadRule &bad) {
        throw UsageError(
            platform::formatText(i18n::Translate("cli_rule_bad"), std::string(text), bad.why));
    }
}

std::vector<PartRule> readRulesFile(const std::string &path) {
    int error = 0;
    const std::optional<std::string> bytes = platform::readFileBytes(path, &error);
    if (!bytes)
        throw Error(platform::formatText(i18n::Translate("cli_rules_unreadable"), path));
    std::vector<PartRule> rules;
    std::string_view rest = *bytes;
    int line = 0;
    while (!rest.empty()) {
        // Counted before blank and comment lines are skipped, so the number in an error message is
        // the line's place in the file.
        ++line;
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view text = rest.substr(0, end);
        // The last line may lack a '\n'; end + 1 would then pass the end of rest, which
        // remove_prefix does not allow.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // A comment starts at a '#' that opens the line or follows a blank.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) {
                // In "color=#FF0000:90 # red" the first '#' follows '=' and stays, while the
                // second follows a blank and is cut off with the rest.
                text = text.substr(0, i);
                break;
            }
        text = trimmed(text);
        if (text.empty())
            continue;
        try {
            rules.push_back(readRule(text));
        } catch (const BadRule &bad) {
            throw Error(
                platform::formatText(i18n::Translate("cli_rules_line"), path, line, bad.why));
        }
    }
    return rules;
}

std::vector<std::string> applyRules(const std::vector<PartRule> &rules,
                                    std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas) {
    std::vector<std::string> unused;
    // Runs parallel to pecas by index, so pecas must keep its order and size until the second pass
    // has read it.
    std::vector<std::optional<int>> copies(pecas.size());
    for (const PartRule &rule : rules) {
        bool any = false;
        for (std::size_t i = 0; i < pecas.size(); ++i) {
            geometry::TPecaNesting &p = *pecas[i];
            if (!selects(rule, p))
                continue;
            any = true;
            // These tests ask whether the setting was given, not its value: rotation index 0,
            // no-mirror and priority 0 are applied too, and whatever a rule leaves out keeps its
            // earlier value.
            if (rule.rotation)
                p.Regras.ModoAngulo = *rule.rotation;
            if (rule.mirror)
                p.Regras.Espelhar = *rule.mirror ? 1 : 0;
            if (rule.priority)
                p.Regras.Prioridade = *rule.priority;
            // A rule can only switch this on; no later rule clears it.
            if (rule.filler)
                p.Regras.Enchimento = true;
            if (rule.copies)
                copies[i] = rule.copies;
        }
        if (!any)
            unused.push_back(rule.text);
    }
    // A part given copies by a rule gets that many pieces in all, its loaded copies replaced.
    std::vector<std::unique_ptr<geometry::TPecaNesting>> all;
    // The copy count of the group being walked. A piece with Copia 0 opens a group and the pieces
    // after it with another Copia belong to it, so each original must come before its copies.
    std::optional<int> current;
    for (std::size_t i = 0; i < pecas.size(); ++i) {
        if (pecas[i]->Copia == 0) {
            // Only the count at the original's index is used; one recorded on a loaded copy has no
            // effect by itself.
            current = copies[i];
            all.push_back(std::move(pecas[i]));
            // The reference is to the piece, not to the vector's slot, so it stays valid when
            // push_back reallocates.
            const geometry::TPecaNesting &original = *all.back();
            // The original counts as one: with copies=5 and two loaded copies, four new pieces get
            // Copia 1 to 4 and the two loaded ones are left out below. With copies=1 only the
            // original remains.
            for (int k = 1; current && k < *current; ++k) {
                all.push_back(geometry::CopiarCarga(original));
                all.back()->Copia = k;
            }
        } else if (!current) {
            all.push_back(std::move(pecas[i]));
        }
    }
    // Loaded copies that were not moved into the new list are destroyed here, so pointers to them
    // must not be kept across this call.
    pecas = std::move(all);
    return unused;
}

} // namespace lumbrava::cli
