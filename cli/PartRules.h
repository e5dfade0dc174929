#pragma once
// Rules per part for plycado nest: `--rule SELECTOR:SETTING,...` and `--rules FILE`. A
// selector names parts by shape id (`NAME` or `id=NAME`), fill colour (`color=#RRGGBB`) or
// layer (`layer=NAME`); the settings are a rotation mode (as --rotation), `mirror` or
// `no-mirror`, `priority=N`, `filler` and `copies=N`. Rules apply in the order given, a
// later one overriding an earlier one's settings for the same part.

#include "geometry/NestRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::cli {

struct PartRule {
    std::string text; // as given, for messages
    enum class Selects { Id, Colour, Layer } selects = Selects::Id;
    std::string name;         // Id, Layer
    std::int32_t colour = 0;  // Colour: red*65536 + green*256 + blue
    std::optional<int> rotation; // angle-mode index
    std::optional<bool> mirror;
    std::optional<int> priority;
    bool filler = false;
    std::optional<int> copies;
};

// One rule; UsageError "--rule 'TEXT': why" for a bad one.
PartRule parseRule(std::string_view text);

// The rules of a file, one a line; blank lines and those starting with `#` (after blanks)
// are skipped, and so is what follows a `#` that comes after a blank. Error
// "FILE, line N: why" for a bad rule, and one naming the file when it cannot be read.
std::vector<PartRule> readRulesFile(const std::string &path);

// Puts the settings of `rules` on the pieces they select (Regras), and gives each piece a
// rule's copies names the number of pieces in all (replacing the copies loaded for it).
// Returns the texts of the rules that select no piece.
std::vector<std::string> applyRules(const std::vector<PartRule> &rules,
                                    std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas);

} // namespace lumbrava::cli
