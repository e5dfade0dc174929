// plycado nest with rules per part: a rotation mode per colour, a priority that displaces
// another part, filler copies, and the rules refused.

#include "tests/cli/CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using lumbrava::testing::CliResult;
namespace fs = std::filesystem;

const std::string kData = std::string(LUMBRAVA_TEST_DATA);

// Each test works in a fresh folder that TearDown deletes, so rule files and output files from one
// test are not there for the next.
class PlycadoRules : public ::testing::Test {
protected:
    void SetUp() override { home_ = lumbrava::testing::freshTestFolder("plycado-rules"); }
    void TearDown() override { fs::remove_all(home_); }

    // The arguments are taken by value because the drawing and language go in front of them, so a
    // caller's vector such as oneSheet can be used again. English is forced because the helpers
    // and checks below match English report text.
    CliResult nest(const std::string &drawing, std::vector<std::string> args) {
        args.insert(args.begin(), {kData + "/" + drawing, "--lang", "en"});
        return lumbrava::testing::runNest(args, home_);
    }
    std::string write(const std::string &name, const std::string &text) {
        const fs::path p = home_ / name;
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before plycado opens it.
        std::ofstream(p) << text;
        return p.string();
    }

    fs::path home_;
};

// The rotation lines "Part 1 (id): 90.00 degrees", by part id.
std::map<std::string, double> rotations(const std::string &out) {
    // Keyed by the text in parentheses, so two lines with the same label would collapse into one
    // entry. Tests that use size() as a count of placed parts depend on each copy having its own
    // label.
    std::map<std::string, double> by;
    // The greedy group runs to the last "): " that fits on the line, so a copy keeps its inner
    // parentheses: "(oak2 (copy 2)): 0.00 degrees" gives the key "oak2 (copy 2)".
    const std::regex line(R"(Part \d+ \((.+)\): (-?[0-9.]+) degrees)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        by[(*it)[1]] = std::stod((*it)[2]);
    return by;
}

// The parts named in the "Not placed" list.
std::vector<std::string> unplaced(const std::string &out) {
    std::vector<std::string> names;
    const auto at = out.find("Not placed:");
    // With no such heading everything was placed, and the empty list says so.
    if (at == std::string::npos)
        return names;
    // An entry is a line indented by two spaces, with its name ending at the first colon: "  big:
    // no room left" gives "big". The leading newline ties the match to the start of a line.
    const std::regex line(R"(\n  ([^:\n]+): )");
    // The slice stops at the blank line that closes the list, so indented lines later in the
    // report are not taken for part names.
    const std::string rest = out.substr(at, out.find("\n\n", at) - at + 1);
    for (std::sregex_iterator it(rest.begin(), rest.end(), line), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

TEST_F(PlycadoRules, GrainRulePerColourHoldsTheOakAndLeavesTheRestFree) {
    // Tall parts lie down when free; the oak (#8b4513) keeps its grain upright.
    const std::string file = write("grain.rules", "# the grain of the oak\n"
                                                  "\n"
                                                  "color=#8b4513 : 180   # 0 or 180 only\n");
    struct Row {
        const char *name;
        std::vector<std::string> args;
        bool pvcLiesDown; // the search may stand the free parts up again
    };
    // The same rule is spelled in several ways that must act alike: on the command line or from a
    // file, with or without the "#", in either letter case, and as a bare 180 or as rotation=180.
    const std::vector<Row> rows{
        {"--rule, fixed steps", {"--rotation", "90", "--rule", "color=#8b4513:180"}, true},
        {"--rules, fixed steps", {"--rotation", "90", "--rules", file}, true},
        {"automatic angles", {"--rule", "color=8B4513:180"}, true},
        {"searched", {"--rotation", "90", "--rule", "color=#8b4513:180", "--rounds", "8"}, false},
        {"searched, automatic",
         {"--rule", "color=#8b4513:rotation=180", "--rounds", "8"},
         false},
    };
    // This run without a rule is the control: it shows that oak1 turns to 90 on this drawing, so
    // an upright oak in the rows below is the rule's doing.
    const auto free = nest("rules_grain.svg", {"--sheet", "400x400", "--rotation", "90"});
    ASSERT_EQ(free.code, 0) << free.err;
    EXPECT_EQ(rotations(free.out).at("oak1"), 90) << "without the rule the oak lies down too";
    for (const Row &row : rows) {
        std::vector<std::string> args{"--sheet", "400x400"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliResult r = nest("rules_grain.svg", args);
        ASSERT_EQ(r.code, 0) << row.name << ": " << r.err;
        // A rule that selects nothing prints a line on stderr and still exits with 0, so an empty
        // stderr also shows that the colour matched some part.
        EXPECT_EQ(r.err, "") << row.name;
        const auto by = rotations(r.out);
        // This is an ASSERT because the at() calls below throw when a part is missing from the
        // report.
        ASSERT_EQ(by.size(), 4u) << row.name << "\n" << r.out;
        for (const char *oak : {"oak1", "oak2"})
            EXPECT_TRUE(by.at(oak) == 0 || by.at(oak) == 180) << row.name << ": " << oak;
        if (row.pvcLiesDown) {
            // The test is for any turn away from upright, not for exactly 90, since the row with
            // automatic angles may settle on another one.
            EXPECT_TRUE(by.at("pvc1") != 0 && by.at("pvc1") != 180) << row.name << "\n" << r.out;
        }
    }
    // A later rule overrides an earlier one for the same part: every part of the layer keeps
    // its grain, but for pvc1.
    const CliResult r = nest("rules_grain.svg", {"--sheet", "400x400", "--rotation", "90", "--rule",
                                                 "layer=wood:180", "--rule", "id=pvc1:90"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto by = rotations(r.out);
    // Both rules match pvc1, the first through its layer and the second through its id, so 90 here
    // means that the later one won.
    EXPECT_EQ(by.at("pvc1"), 90);
    EXPECT_TRUE(by.at("pvc2") == 0 || by.at("pvc2") == 180) << r.out;
}

TEST_F(PlycadoRules, APriorityPartDisplacesAnother) {
    // One sheet: "long" goes first by size and leaves no room for "big", only for "small";
    // "big" first takes the room "small" had.
    const std::vector<std::string> oneSheet{"--sheet",   "130x115", "--margin",     "5",
                                            "--spacing", "0",       "--max-sheets", "1"};
    const CliResult plain = nest("rules_priority.svg", oneSheet);
    // A part left over for lack of room is a result and not an error, so the exit code stays 0.
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(unplaced(plain.out), std::vector<std::string>{"big"}) << plain.out;
    EXPECT_NE(plain.out.find("  big: no room left"), std::string::npos) << plain.out;

    std::vector<std::string> args = oneSheet;
    args.insert(args.end(), {"--rule", "big:priority=1"});
    const CliResult r = nest("rules_priority.svg", args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(unplaced(r.out), std::vector<std::string>{"small"}) << r.out;
    EXPECT_EQ(rotations(r.out).count("big"), 1u);
    // The search keeps the priority part first in every order it tries.
    args.insert(args.end(), {"--rounds", "6"});
    const CliResult searched = nest("rules_priority.svg", args);
    ASSERT_EQ(searched.code, 0) << searched.err;
    EXPECT_EQ(rotations(searched.out).count("big"), 1u) << searched.out;
    // Only the number of parts left out is checked, not which one, because the search may choose
    // differently among the parts without priority.
    EXPECT_EQ(unplaced(searched.out).size(), 1u) << searched.out;
    // Without the sheet limit every part is placed, the priority part on the first sheet.
    const CliResult all = nest("rules_priority.svg", {"--sheet", "130x115", "--margin", "5",
                                                      "--spacing", "0", "--rule", "big:priority=1"});
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(unplaced(all.out), std::vector<std::string>{});
    EXPECT_NE(all.out.find("=== SHEET 1/2 ===\nOn this sheet: 2 parts"), std::string::npos);
    // If "(big)" were missing, find would return npos, the largest value, and the comparison would
    // fail as it should.
    EXPECT_LT(all.out.find("(big)"), all.out.find("=== SHEET 2/2"));
}

TEST_F(PlycadoRules, FillerCopiesFillTheUsedSheetsOnly) {
    const std::string applied = (home_ / "applied.svg").string();
    const std::string sheets = (home_ / "s.svg").string();
    // Without the filler rule the drawing already needs two sheets, which is the count the filler
    // runs must keep.
    const CliResult plain = nest("rules_filler.svg", {"--sheet", "300x300"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.out.find("Sheet 1 of 2"), std::string::npos) << plain.out;

    // The empty string stands for a run without --rounds, so filler is checked both with and
    // without the search. Both passes write to the same paths.
    for (const char *rounds : {"", "4"}) {
        std::vector<std::string> args{"--sheet", "300x300", "--rule", "dot:filler", "--apply",
                                      applied, "--svg", sheets};
        if (*rounds)
            args.insert(args.end(), {"--rounds", rounds});
        const CliResult r = nest("rules_filler.svg", args);
        ASSERT_EQ(r.code, 0) << r.err;
        // The same two sheets, no third one for the filler.
        EXPECT_NE(r.out.find("Sheet 1 of 2"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Not placed"), std::string::npos) << r.out;
        const auto by = rotations(r.out);
        int dots = 0;
        // rfind with position 0 is a test for a prefix, so "dot" and labels of its copies that
        // start with "dot" all count.
        for (const auto &[id, angle] : by)
            dots += id.rfind("dot", 0) == 0 ? 1 : 0;
        // This is a lower bound because the number of copies depends on the room the layout
        // leaves.
        EXPECT_GE(dots, 10) << r.out;
        EXPECT_EQ(by.size(), static_cast<std::size_t>(dots) + 2);
        const std::regex total(R"(Total: (\d+) of (\d+))");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, total));
        // Filler copies count on both sides of the total: with 10 dots and the two other parts the
        // line reads "Total: 12 of 12".
        EXPECT_EQ(m[1], m[2]);
        EXPECT_EQ(std::stoi(m[1]), dots + 2);
        // Every copy is a shape of the applied drawing, which a real reader opens.
        const std::string text = lumbrava::testing::slurp(applied);
        std::ptrdiff_t circles = 0;
        for (std::size_t at = text.find("<circle"); at != std::string::npos;
             at = text.find("<circle", at + 1))
            ++circles;
        // This relies on the two other parts not being drawn as circle elements, so that each one
        // found is a dot.
        EXPECT_EQ(circles, dots) << rounds;
        EXPECT_EQ(std::system(("/usr/bin/rsvg-convert '" + applied + "' >/dev/null").c_str()), 0);
        EXPECT_TRUE(fs::exists(home_ / "s_Chapa02.svg"));
        EXPECT_FALSE(fs::exists(home_ / "s_Chapa03.svg"));
    }
    // With colour division filler goes only on sheets of its colour: here there are none.
    const CliResult byColour =
        nest("rules_filler.svg", {"--sheet", "300x300", "--by-color", "--rule", "dot:filler"});
    ASSERT_EQ(byColour.code, 0) << byColour.err;
    // Filler that finds no sheet is listed as one part, whatever number of copies might have
    // fitted, and the job still succeeds.
    EXPECT_NE(byColour.out.find("Not placed: 1 of 3 parts\n  dot: no room left"), std::string::npos)
        << byColour.out;
    // Filler alone gets one sheet, never a second.
    const CliResult alone = nest("rules_filler.svg", {"--sheet", "230x200", "--rule", "dot:filler"});
    ASSERT_EQ(alone.code, 0) << alone.err;
    EXPECT_NE(alone.out.find("Sheet 1 of 1"), std::string::npos) << alone.out;
    EXPECT_GE(rotations(alone.out).size(), 4u);
}

TEST_F(PlycadoRules, CopiesByRule) {
    const CliResult r = nest("rules_grain.svg", {"--sheet", "400x400", "--copies", "oak1=3", "--rule",
                                                 "color=#8b4513:copies=2"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The colour rule gives two copies to each oak, and with the two pvc parts that makes 2 + 2 +
    // 1 + 1 = 6. Had --copies oak1=3 stood, the total would be 7.
    EXPECT_NE(r.out.find("Total: 6 of 6"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(oak2 (copy 2))"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("(oak1 (copy 3))"), std::string::npos) << "the rule replaced --copies";
}

TEST_F(PlycadoRules, BadRulesAreRefusedNamingTheRuleOrTheLine) {
    const std::string bad = write("bad.rules", "# rules\noak1: 180\n\npvc1: sideways\n");
    struct Row {
        const char *name;
        std::vector<std::string> args;
        // Mistakes in the command line's own values exit with 2, while a rules file that is
        // unreadable or holds a bad rule exits with 1.
        int code;
        std::string err; // the first line of stderr
    };
    const std::string setting = " (10, 30, 45, 90, 0, auto, 180, mirror, no-mirror, priority=N, "
                                "filler, copies=N)";
    const std::string form =
        "a rule is SELECTOR:SETTING,... (NAME, id=NAME, color=#RRGGBB or layer=NAME)";
    const std::vector<Row> rows{
        {"no colon", {"--rule", "oak1"}, 2, "--rule 'oak1': " + form},
        {"no selector", {"--rule", ":90"}, 2, "--rule ':90': " + form},
        {"no setting", {"--rule", "oak1:"}, 2, "--rule 'oak1:': " + form},
        {"empty setting", {"--rule", "oak1:90,,mirror"}, 2,
         "--rule 'oak1:90,,mirror': unknown setting ''" + setting},
        {"unknown selector", {"--rule", "shape=oak1:90"}, 2,
         "--rule 'shape=oak1:90': unknown selector 'shape=oak1' (NAME, id=NAME, color=#RRGGBB "
         "or layer=NAME)"},
        {"short colour", {"--rule", "color=#8b451:90"}, 2,
         "--rule 'color=#8b451:90': '#8b451' is not a colour #RRGGBB"},
        {"unknown angle", {"--rule", "oak1:91"}, 2, "--rule 'oak1:91': unknown setting '91'" + setting},
        {"priority", {"--rule", "oak1:priority=high"}, 2,
         "--rule 'oak1:priority=high': priority=N takes a whole number from -1000 to 1000, not "
         "'high'"},
        {"copies", {"--rule", "oak1:copies=0"}, 2,
         "--rule 'oak1:copies=0': copies=N takes a whole number from 1 to 10000, not '0'"},
        {"file line", {"--rules", bad}, 1,
         bad + ", line 4: unknown setting 'sideways'" + setting},
        {"no file", {"--rules", (home_ / "none.rules").string()}, 1,
         "cannot read the rules file " + (home_ / "none.rules").string()},
        {"max sheets", {"--max-sheets", "0"}, 2,
         "--max-sheets must be a whole number from 1 to 100000, not '0'"},
    };
    for (const Row &row : rows) {
        const CliResult r = nest("rules_grain.svg", row.args);
        EXPECT_EQ(r.code, row.code) << row.name;
        // The whole first line is compared, not just a part of it, so a change to the wording or
        // to the list of settings must be made here too. Further lines on stderr are allowed.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "plycado nest: " + row.err) << row.name;
        // An empty stdout shows that the rule was refused before any of the report was printed.
        EXPECT_EQ(r.out, "") << row.name;
    }
    // A rule that selects nothing is said, and the job goes on.
    const CliResult r = nest("rules_grain.svg", {"--rule", "layer=metal:90"});
    EXPECT_EQ(r.code, 0);
    // Here all of stderr is compared, so the warning must appear once and alone.
    EXPECT_EQ(r.err, "plycado nest: the rule 'layer=metal:90' selects no part\n");
}

} // namespace
