// plycado nest: the nesting window's calculation without the window. Options stand for the
// window's controls, with the same defaults; lengths are read as the parameter boxes read
// them (the display unit, the user's decimal separator).

#include "cli/NestCommand.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "bindings/platform/Services.h"
#include "cli/ApplyOutput.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Drawing.h"
#include "cli/OutputFolder.h"
#include "cli/PartRules.h"
#include "cli/ReportOutput.h"
#include "cli/SheetOutput.h"
#include "cli/SheetShapeFile.h"
#include "cli/VectorOutput.h"
#include "diagnostics/uNestLog.h"
#include "geometry/uNestSelection.h"
#include "geometry/uNestUnits.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestFiller.h"
#include "nesting/uNestOptimize.h"
#include "nesting/uNestRun.h"
#include "nesting/uNestStats.h"
#include "nesting/uNestStock.h"
#include "output/uNestCommonLines.h"
#include "output/uNestCutList.h"
#include "output/uNestExport.h"
#include "output/uNestSheetGroups.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <ostream>
#include <string_view>

namespace lumbrava::cli {

namespace {

// Holds what the command line asks for and carries it through one run. declareNestOptions binds
// the fields to options, checkNestOptions refuses combinations that contradict each other, and
// readLengths turns the typed lengths into the millimetres kept in `run`. runNest then adds the
// sheet outline or stock, loads the selected shapes, lays them out with or without a search, fills
// the leftover room and joins common lines. It gathers the figures as text before writeOutputs
// produces the files, so OutputFiles can take those back if one fails. Lengths stay as text until
// the unit and the locale are both settled.
struct NestOptions {
    std::string drawing;
    std::vector<std::string> selectIds;
    std::vector<std::string> fixedIds; // --fixed
    DrawingReading reading; // --px-per-inch
    int unit = 0; // display unit index: 0 mm, 1 cm, 2 in
    std::optional<std::string> sheet;
    std::optional<int> preset;
    std::optional<std::string> stockPath;         // --stock FILE
    // Empty unless --stock is given, and runNest uses that emptiness to choose between the
    // single-sheet calls and the stock calls.
    std::vector<nesting::StockEntry> stock; // its sheets, read once the unit is known
    std::optional<std::string> spacing;
    std::optional<std::string> margin;
    nesting::TParametrosEncaixe run;
    // The option itself accepts 1 to 1024, so 0 can only mean that --threads was not given.
    int threads = 0; // 0: every core
    std::optional<int> language;
    std::optional<std::string> applyPath;  // --apply OUT.svg
    VectorOutputs vector;                  // --svg, --dxf, --sheet-outline
    std::optional<std::string> pdfPath;    // --pdf FILE
    std::optional<std::string> cutListPath; // --cut-list FILE.csv
    // Width first, then height. The report receives these texts, so a sheet typed as 122x244 in
    // centimetres is shown as typed and not as a conversion from millimetres.
    std::array<std::string, 2> sheetTexts; // the sheet as given, in the display unit
    // Either this or `rounds` turns the search on; with both, whichever limit is reached first
    // ends it.
    std::optional<double> optimizeSeconds; // --optimize SECONDS
    std::optional<std::uint64_t> seed;     // --seed N
    std::optional<std::int64_t> rounds;    // --rounds N
    geometry::TOpcoesCarga load;           // --close-gaps, --skip-refused, --keep-inner, --copies
    // Kept as text because its number is read with the user's decimal separator, which is known
    // only once runNest has set the locale.
    std::optional<std::string> closeGaps;
    // The flag's value alone cannot tell "not given" from "no", so the choice that counts is
    // written to load.Internas by the option's callback.
    bool keepInner = false; // --keep-inner / --no-keep-inner, read into load.Internas
    bool failUnplaced = false;
    bool commonLines = false;        // --common-lines
    std::optional<std::string> kerf; // --kerf MM
    // Used as it stands when --kerf is absent. It must agree with the default shown in the --kerf
    // help text.
    double kerfMm = 0.2;
    std::vector<std::string> rulesFiles; // --rules FILE, in the order given
    // These are applied after the rules from `rulesFiles`, so a --rule overrides a file's rule for
    // the same part.
    std::vector<PartRule> rules;         // --rule, in the order given
    std::optional<std::string> sheetShapePath; // --sheet-shape FILE
    std::optional<std::string> leftoverPath;   // --leftover FILE
};

// Set by Ctrl-C while the optimising search runs; the search polls it.
std::atomic<bool> gStopSearch{false};

// It runs as a signal handler, where very little is allowed, so it does no more than store to an
// atomic. The search notices the flag at its next poll.
extern "C" void stopSearchOnInterrupt(int) {
    gStopSearch.store(true);
}

// Ctrl-C ends the search (which keeps its best layout) instead of the program while this
// lives; the previous disposition of SIGINT comes back with its end.
class InterruptEndsSearch {
public:
    // Clears the flag before the handler goes in: a stop left from an earlier search cannot end
    // this one, and an interrupt that arrives right after sigaction is not wiped.
    InterruptEndsSearch() {
        gStopSearch.store(false);
        struct sigaction action {};
        action.sa_handler = stopSearchOnInterrupt;
        sigemptyset(&action.sa_mask);
        // Remembers whether the handler was really installed. If sigaction failed, `previous_`
        // holds nothing to restore and the destructor leaves SIGINT alone.
        installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
    }
    // Not copyable, since a copy's destructor would put the old disposition back while the
    // original still counts on its own handler.
    InterruptEndsSearch(const InterruptEndsSearch &) = delete;
    InterruptEndsSearch &operator=(const InterruptEndsSearch &) = delete;
    ~InterruptEndsSearch() {
        if (installed_)
            ::sigaction(SIGINT, &previous_, nullptr);
    }

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

// --optimize's seconds: a plain decimal number above 0, at most a day.
double parseSeconds(const std::string &text) {
    double seconds = 0;
    const char *end = text.data() + text.size();
    // from_chars ignores the locale, so the decimal sign here is a point whatever the user's
    // locale is: 1.5 is accepted, while 1,5 stops at the comma and is refused.
    const auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
    // The `ptr != end` test refuses trailing text such as 10s. Writing the range as !(seconds > 0)
    // also refuses NaN, which from_chars can parse and which would pass a test for seconds <= 0.
    if (ec != std::errc() || ptr != end || !(seconds > 0) || seconds > 86400)
        throw UsageError(platform::formatText(i18n::Translate("cli_optimize_seconds"), text));
    return seconds;
}

// Takes the full unsigned 64-bit range, 0 included. A minus sign is not part of an unsigned number
// for from_chars, so -1 is refused and does not wrap round; a larger number than fits is refused
// through `ec`.
std::uint64_t parseSeed(const std::string &text) {
    std::uint64_t seed = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, seed);
    if (ec != std::errc() || ptr != end || text.empty())
        throw UsageError(platform::formatText(i18n::Translate("cli_seed"), text));
    return seed;
}

// A whole number of copies, 1 to 10000.
int copyCount(std::string_view text) {
    // The whole text has to be the number: 12 gives 12, but 12x, 1.5 and an empty text are
    // refused, as are 0 and 10001. Overflow sets `ec` and ends in the same message.
    int n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1 || n > 10000)
        throw UsageError(platform::formatText(i18n::Translate("cli_copies_count"), text));
    return n;
}

// --copies N (every part N times) or --copies ID=N,ID=N.
void parseCopies(std::string_view text, geometry::TOpcoesCarga &load) {
    // A single = anywhere selects the form by name. Thus 3 sets one count for the parts, and
    // A=2,B=3 records a count for A and another for B.
    if (text.find('=') == std::string_view::npos) {
        load.Copias = copyCount(text);
        return;
    }
    for (const std::string &item : parseIdList(text)) {
        // Splits at the first =, so an id cannot contain one: A=2=3 reads as id A with the count
        // 2=3, which copyCount refuses. An item with no =, or with nothing before it, is refused
        // as a wrong form.
        const auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError(platform::formatText(i18n::Translate("cli_copies_form"), text));
        std::string id = item.substr(0, eq);
        // The same id twice is an error, not a case of the later one winning, because the two
        // counts may differ and neither is clearly meant.
        for (const auto &[seen, n] : load.CopiasPorNome)
            if (seen == id)
                throw UsageError(platform::formatText(i18n::Translate("cli_copies_twice"), id));
        load.CopiasPorNome.emplace_back(std::move(id), copyCount(item.substr(eq + 1)));
    }
}

std::string oneDecimal(double v) {
    // Negative zero compares equal to 0, so it is replaced here by plain zero and does not print
    // as -0.0.
    return platform::formatFixed(v == 0 ? 0.0 : v, 1);
}

// "Peça 2 (p-1, at 120.0, 40.5 mm): reason" in the current language: the selected shape, its
// id and its left and top edges in the drawing.
std::string describeRefusal(const geometry::TFormaRecusada &r) {
    const geometry::TFormaNomeada &f = r.Forma;
    const std::string motivo = i18n::TranslateMessage(r.Motivo);
    // A shape without an id is told apart by its number and position alone; the other message adds
    // the id.
    if (f.Nome.empty())
        return platform::formatText(i18n::Translate("refused_shape"), f.Numero,
                                    oneDecimal(f.LeftMm), oneDecimal(f.TopMm), motivo);
    return platform::formatText(i18n::Translate("refused_shape_named"), f.Numero, f.Nome,
                                oneDecimal(f.LeftMm), oneDecimal(f.TopMm), motivo);
}

// A part by its shape's id (its place in the drawing when it has none), and which copy.
std::string partLabel(const geometry::TPecaNesting &p, double f) {
    // `f` is millimetres per document unit. It is needed only for the fallback text, which gives
    // the left and top edges in millimetres when the shape has no id.
    std::string id = p.ShapeRef ? p.ShapeRef->name() : std::string();
    if (id.empty())
        id = platform::formatText(i18n::Translate("cli_part_at"), oneDecimal(p.OriginalLeft * f),
                                  oneDecimal(p.OriginalTop * f));
    // Copia counts from 0, so the first copy carries no copy number and Copia 1 is shown as copy
    // 2.
    return p.Copia > 0 ? platform::formatText(i18n::Translate("cli_part_copy"), id, p.Copia + 1)
                       : id;
}

// Binds the options to the fields of `o` by reference, in the callbacks too, so `o` has to stay
// alive and in place until the command line is parsed. Checks that need one value alone are made
// in these callbacks; those that compare options wait for checkNestOptions, since the options may
// come in any order.
void declareNestOptions(OptionSet &set, NestOptions &o) {
    // The position in the list is the stored value: cm is 1, the index that the unit functions
    // take. Reordering any of these lists changes what a choice means.
    static constexpr std::array<std::string_view, 3> kUnits{"mm", "cm", "in"};
    // Angle-mode list order: every 10, 30, 45, 90 degrees, fixed 0, automatic, every 180.
    static constexpr std::array<std::string_view, 7> kRotations{"10", "30",   "45", "90",
                                                                "0",  "auto", "180"};
    static constexpr std::array<std::string_view, 4> kOrigins{"bottom-left", "top-left",
                                                              "bottom-right", "top-right"};
    static constexpr std::array<std::string_view, 4> kLanguages{"pt", "es", "en", "ru"};

    set.drawing(o.drawing);
    declareSelect(set, o.selectIds, "shapes to nest");
    declarePxPerInch(set, o.reading.pxPerInch);
    set.choice("--unit", kUnits, o.unit, "unit of the lengths below");
    set.text("--sheet", "WxH", "sheet width and height", o.sheet, "1220x2440 mm");
    set.value("--preset", "1-5",
              "a fixed sheet instead of --sheet: 1 ACM 122x244, 2 ACM 150x500, 3 acrylic "
              "100x200, 4 MDF 185x275, 5 PVC 122x244",
              [&o](const std::string &v) {
                  // Exactly one character from 1 to 5 is accepted, so subtracting '0' yields the
                  // preset number directly: '3' becomes 3. 12 and an empty text fail on the size.
                  if (v.size() != 1 || v[0] < '1' || v[0] > '5')
                      throw UsageError(platform::formatText(i18n::Translate("cli_preset"), v));
                  o.preset = v[0] - '0';
              });
    set.text("--stock", "FILE",
             "sheets of several sizes instead of --sheet: one a line, WIDTHxHEIGHT [COUNT|*] "
             "[PRICE] in --unit, or FILE [COUNT|*] [PRICE] for a sheet outline as --sheet-shape "
             "reads it, beside the list (no count: unlimited; # a comment); the job takes the "
             "sheets that cost least (no prices: fewest sheets, then least area)",
             o.stockPath);
    set.text("--sheet-shape", "FILE",
             "the sheet is the outline drawn in FILE (SVG or DXF), its box's lower-left corner "
             "at the sheet's origin; its holes and the shapes on a layer named defects are kept "
             "free; instead of --sheet",
             o.sheetShapePath);
    set.text("--spacing", "S", "gap between parts", o.spacing, "15 mm");
    set.text("--margin", "M", "free strip along the sheet edges", o.margin, "15 mm");
    set.choice("--rotation", kRotations, o.run.ModoAngulo,
               "angle steps tried, or the automatic angle search; 180 keeps the grain: 0 and 180 "
               "only");
    set.choice("--origin", kOrigins, o.run.ModoOrigem, "corner the filling starts from");
    set.flag("--holes,!--no-holes", o.run.PermitirVazados,
             "allow parts inside other parts' cutouts");
    set.flag("--by-color", o.run.DividirPorCor, "every fill colour gets sheets of its own");
    set.value("--fixed", "ID,...",
              "these selected shapes keep their place on the first sheet, whose lower-left "
              "corner is the page's; the rest nest round them",
              [&o](const std::string &v) { o.fixedIds = parseIdList(v); });
    set.flag("--mirror", o.run.PermitirEspelhar, "allow mirroring parts");
    declareVectorOptions(set, o.vector);
    set.text("--apply", "OUT.svg",
             "save the drawing with the shapes moved into the layout, the sheets side by side "
             "200 mm apart (OUT.dxf: as DXF)",
             o.applyPath);
    set.text("--pdf", "FILE", "the production report (summary and one page per sheet)",
             o.pdfPath);
    set.text("--leftover", "FILE",
             "write what remains of the last sheet (SVG or DXF, by the extension, in the "
             "drawing's unit), to be the --sheet-shape of a later job",
             o.leftoverPath);
    set.text("--cut-list", "FILE.csv",
             "the cut list as CSV (every part: sheet, label, shape, size, rotation, mirrored, "
             "copies); the --pdf report gains its tables",
             o.cutListPath);
    set.flag("--group-sheets", o.vector.groupSheets,
             "identical sheets are shown and written once, with their count (Sheet 2 (x4), "
             "FILE_Chapa02_x4.svg)");
    set.text("--close-gaps", "MM",
             "outlines ending this close to their start read as closed, and open pieces "
             "meeting this close are chained; 0 refuses every open outline and line",
             o.closeGaps, "0.2");
    set.flag("--skip-refused", o.load.PularRecusadas,
             "list and leave out shapes whose outline is refused");
    set.flag("--keep-inner,!--no-keep-inner", o.keepInner,
             "shapes inside another selected shape travel with it, or each is a part of its own; "
             "without either, they do in a line drawing (no shape but text has a fill)",
             "by the drawing")
        ->each([&o](const std::string &v) {
            o.load.Internas =
                v == "true" ? geometry::TInternas::Sempre : geometry::TInternas::Nunca;
        });
    set.value("--copies", "N|ID=N,...", "nest every part, or the named parts, N times",
              [&o](const std::string &v) { parseCopies(v, o.load); }, "1");
    set.flag("--common-lines", o.commonLines,
             "straight edges of neighbouring parts at the spacing (5 mm long at least) are "
             "brought to the kerf apart and cut once, on a layer of their own in --svg and --dxf");
    set.text("--kerf", "MM", "width of the cut that --common-lines leaves between two parts",
             o.kerf, "0.2");
    set.value("--rule", "SELECTOR:SETTING,...",
              "a rule for the parts a selector names (NAME or id=NAME, color=#RRGGBB, "
              "layer=NAME): a rotation as --rotation, mirror or no-mirror, priority=N, filler, "
              "copies=N; every one counts, a later one overriding an earlier one",
              [&o](const std::string &v) { o.rules.push_back(parseRule(v)); }, "none");
    set.value("--rules", "FILE",
              "rules as --rule takes them, one a line, # starting a comment; the --rule ones "
              "come after the file's",
              [&o](const std::string &v) { o.rulesFiles.push_back(v); }, "none");
    set.value(
        "--max-sheets", "N",
        "fill N sheets at most (with --stock, N in all within its counts); parts left over "
        "are not placed (no room)",
        [&o](const std::string &v) {
            // The range is checked before the cast, so the value fits an int. The same holds for
            // --threads.
            o.run.MaximoChapas = static_cast<int>(wholeNumber("--max-sheets", v, 1, 100000));
        },
        "no limit");
    set.flag("--fail-unplaced", o.failUnplaced, "exit with 3 when a part is not placed");
    set.choice("--lang", kLanguages, o.language,
               "language of the figures, the messages and the report, for this run only",
               "the stored language");
    set.value(
        "--threads", "N", "threads the calculation uses; the layout is the same for every count",
        [&o](const std::string &v) {
            o.threads = static_cast<int>(wholeNumber("--threads", v, 1, 1024));
        },
        "every core");
    set.value("--optimize", "SECONDS",
              "from the layout, search for a better one (more parts, fewer sheets, a shorter "
              "last sheet), SECONDS in all with the first layout; Ctrl-C ends the search and "
              "keeps the best found",
              [&o](const std::string &v) { o.optimizeSeconds = parseSeconds(v); }, "off");
    set.value(
        "--rounds", "N",
        "search N rounds (and on a one-sheet layout as many rounds of squeezing it); alone, the "
        "same seed gives the same layout on any machine, at any load and with any --threads; "
        "with --optimize, whichever limit comes first ends the search",
        [&o](const std::string &v) { o.rounds = wholeNumber("--rounds", v, 1, 1000000000); },
        "no limit");
    set.value(
        "--seed", "N",
        "seed of the search: the same seed gives the same layout after the same number of rounds",
        [&o](const std::string &v) { o.seed = parseSeed(v); }, "1");
}

// What the options cannot say each on its own.
void checkNestOptions(const NestOptions &o) {
    // Goes first so that a missing drawing is reported before any quarrel between options.
    requireDrawing(o.drawing);
    if (o.sheet && o.preset)
        throw UsageError(i18n::Translate("cli_sheet_and_preset"));
    // --sheet, --preset, --stock and --sheet-shape each describe the sheet by themselves, so these
    // tests let one of them through at most. runNest relies on it: a sheet outline overwrites the
    // size that readLengths set.
    if (o.stockPath && (o.sheet || o.preset))
        throw UsageError(i18n::Translate("cli_stock_and_sheet"));
    if (o.sheetShapePath && (o.sheet || o.preset))
        throw UsageError(i18n::Translate("cli_sheet_shape_and_sheet"));
    if (o.stockPath && o.sheetShapePath)
        throw UsageError(platform::formatText(i18n::Translate("cli_stock_excludes"), "--sheet-shape"));
    // A seed has an effect only in the search, and the search needs a time limit or a round limit
    // to be started.
    if (o.seed && !o.optimizeSeconds && !o.rounds)
        throw UsageError(i18n::Translate("cli_seed_needs_optimize"));
    if (o.kerf && !o.commonLines)
        throw UsageError(i18n::Translate("cli_kerf_needs_common_lines"));
    // --fixed ties parts to the first sheet, while --by-color gives each colour sheets of its own;
    // fixed parts of two colours could not satisfy both.
    if (!o.fixedIds.empty() && o.run.DividirPorCor)
        throw UsageError(i18n::Translate("cli_fixed_by_color"));
}

// The shape's own id of a part (its first copy), or nothing.
std::string shapeId(const geometry::TPecaNesting &p) {
    return p.ShapeRef ? p.ShapeRef->name() : std::string();
}

// The exact placements of the --fixed parts: each where it stands, the sheet's lower-left
// corner on the page's, `f` millimetres per document unit. Throws an Error naming the drawing
// and an id that no selected part has.
std::vector<nesting::TColocacaoExata>
fixedPlacements(const NestOptions &o,
                const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas, double f) {
    // Each entry names its part by its index in `pecas`. The list must therefore keep its order
    // from here until the layout is done, which is why the rules are applied before this call.
    std::vector<nesting::TColocacaoExata> out;
    for (const std::string &id : o.fixedIds) {
        std::size_t k = 0;
        // Looks for the first copy (Copia 0) with this id. Later copies of a fixed shape get no
        // exact placement and are nested like other parts.
        while (k < pecas.size() && (pecas[k]->Copia != 0 || shapeId(*pecas[k]) != id))
            ++k;
        // No part has the id, but it may belong to a shape that travels with another part. That
        // case gets its own message naming the carrying part, since the user would have to fix
        // that one instead.
        if (k == pecas.size())
            for (const auto &p : pecas)
                for (const auto &rider : p->Acompanhantes)
                    if (shapeId(*rider) == id)
                        throw Error(platform::formatText(i18n::Translate("cli_fixed_rider"),
                                                         o.drawing, id, shapeId(*p)));
        if (k == pecas.size())
            throw Error(
                platform::formatText(i18n::Translate("cli_fixed_not_a_part"), o.drawing, id));
        // An id listed twice yields one placement; a second one would put the same part on the
        // sheet twice.
        if (std::any_of(out.begin(), out.end(),
                        [k](const nesting::TColocacaoExata &e) { return e.Peca == k; }))
            continue;
        // The index is valid here, as both error paths above have thrown when nothing was found.
        const geometry::TPecaNesting &p = *pecas[k];
        // The outline's box in its own frame: from the shape's left and top edges, y down.
        const gdiplus::RectF box = p.PathOriginal->GetBounds();
        nesting::TColocacaoExata e;
        e.Peca = k;
        // Marks the position as millimetres and not as steps of the placement grid, so the part
        // stays exactly where the drawing has it.
        e.EmMm = true;
        e.XMm = p.OriginalLeft * f + box.X;
        // Drawing heights count up from the page's lower edge while the path's y runs down from
        // the shape's top, so the box is subtracted to reach its lower edge. With the top at 300
        // mm, box.Y 0 and a height of 80, YMm is 220.
        e.YMm = p.OriginalTop * f - box.Y - box.Height;
        out.push_back(e);
    }
    return out;
}

// The one line that tells why a fixed part cannot stay where it is.
std::string fixedRefusal(const NestOptions &o, const nesting::ColocacaoRecusada &r,
                         const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas) {
    // The exception carries indexes into `pecas`, so the list passed here must be the one given to
    // the calculation. at() throws on a bad index where [] would read past the end.
    const std::string id = shapeId(*pecas.at(r.peca()));
    switch (r.motivo()) {
    case nesting::ColocacaoRecusada::Motivo::Margem:
        // Both texts say that the part does not fit inside the sheet; which one applies depends on
        // whether the sheet is a drawn outline or a rectangle.
        return platform::formatText(
            i18n::Translate(o.run.FormaChapa ? "cli_fixed_off_shape" : "cli_fixed_off_sheet"),
            o.drawing, id);
    case nesting::ColocacaoRecusada::Motivo::Perto:
        return platform::formatText(i18n::Translate("cli_fixed_too_near"), o.drawing, id,
                                    shapeId(*pecas.at(r.outra())));
    default:
        throw InternalError(r.what()); // a position in millimetres is not tested on the grid
    }
}

// A length option in the display unit, in millimetres.
double lengthMm(std::string_view option, std::string_view text, int unit) {
    // Reads the text by the rules of the parameter boxes, so 12,5 or 12.5 depends on the locale
    // set by runNest. `option` serves only to name the culprit in the message, which is why the
    // two halves of --sheet pass their own labels.
    if (const auto mm = geometry::TentarLerCaixaMm(text, unit))
        return *mm;
    throw UsageError(platform::formatText(i18n::Translate("cli_not_a_number"), option, text));
}

// Must run after the language and the locale are set, because it parses numbers and may throw
// translated messages. It fills in `run`, `sheetTexts`, `kerfMm` and the contour settings; a later
// --sheet-shape replaces the sheet size and its texts.
void readLengths(NestOptions &o) {
    // Unset options keep the window's starting values, which are millimetres whatever unit
    // is chosen afterwards.
    o.run.ChapaLMm = geometry::kPadraoLarguraMm;
    o.run.ChapaAMm = geometry::kPadraoAlturaMm;
    std::optional<std::array<std::string, 2>> sheet;
    if (o.preset) {
        // A preset is turned into texts in the display unit and then read back like a typed sheet,
        // so both ways share the conversion below and the report gets matching texts.
        sheet = geometry::TextosPreset(*o.preset, o.unit);
    } else if (o.sheet) {
        // Splits at the first x or X: 1220x2440 becomes 1220 and 2440. A second x stays in the
        // height, whose text then goes to lengthMm as a whole.
        const auto x = o.sheet->find_first_of("xX");
        if (x == std::string::npos)
            throw UsageError(platform::formatText(i18n::Translate("cli_sheet_form"), *o.sheet));
        sheet = {o.sheet->substr(0, x), o.sheet->substr(x + 1)};
    }
    // Without a sheet option the boxes hold the starting size written in the display unit.
    const double unitMm = geometry::FatorUnidade(o.unit);
    // The default size is only written out here and not read back, so `run` keeps the exact
    // millimetres even if the text is rounded. A width of 1220 mm shown in centimetres is divided
    // by 10 and gives 122.
    o.sheetTexts = sheet ? *sheet
                         : std::array{geometry::TextoCaixa(o.run.ChapaLMm / unitMm),
                                      geometry::TextoCaixa(o.run.ChapaAMm / unitMm)};
    if (sheet) {
        o.run.ChapaLMm = lengthMm(i18n::Translate("cli_sheet_width"), (*sheet)[0], o.unit);
        o.run.ChapaAMm = lengthMm(i18n::Translate("cli_sheet_height"), (*sheet)[1], o.unit);
    }
    o.run.EspacamentoMm = o.spacing ? lengthMm("--spacing", *o.spacing, o.unit)
                                    : geometry::kPadraoEspacamentoMm;
    o.run.MargemMm = o.margin ? lengthMm("--margin", *o.margin, o.unit)
                                  : geometry::kPadraoMargemMm;
    if (o.kerf) {
        // Millimetres whatever the unit, as a cutting machine's kerf is given.
        const double kerf = lengthMm("--kerf", *o.kerf, 0);
        // !(kerf > 0) also catches NaN, and isfinite refuses infinity. Zero is not allowed: a cut
        // has some width.
        if (!(kerf > 0) || !std::isfinite(kerf))
            throw UsageError(platform::formatText(i18n::Translate("cli_kerf_width"), *o.kerf));
        o.kerfMm = kerf;
    }
    if (o.closeGaps) {
        // Millimetres whatever the unit; 0 reads every open subpath strictly.
        const double gap = lengthMm("--close-gaps", *o.closeGaps, 0);
        // Zero passes here, unlike for the kerf, because it is the request for strict reading.
        // Negative values, NaN and infinity are refused.
        if (!(gap >= 0) || !std::isfinite(gap))
            throw UsageError(platform::formatText(i18n::Translate("cli_close_gaps"), *o.closeGaps));
        // Zero swaps in the whole strict setting, while another gap changes just the closing
        // distance and keeps the remaining contour defaults.
        if (gap == 0)
            o.load.Contorno = geometry::kContornoEstrito;
        else
            o.load.Contorno.FolgaFechamentoMm = gap;
    }
}

// "a, b, c".
std::string joinNames(const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

// Window texts end their lines with CR LF; a terminal wants LF.
std::string unixLines(std::string text) {
    // Drops each carriage return and keeps the line feeds, so CR LF becomes LF.
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// The files one run writes (the input drawing included, with --apply), rolled back by
// platform::FileRollback when a later one fails.
class OutputFiles {
public:
    explicit OutputFiles(std::string inputPath) : inputPath_(std::move(inputPath)) {}

    using TakenBack = platform::FileRollback::RolledBack;
    // The result separates the files that were undone from those that had to be kept, so runNest
    // can report both by name.
    TakenBack takeBack() { return rollback_.rollBack(); }

    // Remembers what `path` holds before it is written. Throws, before anything is written,
    // FileError for a path checkOutputPath refuses, when two outputs name the same file (the
    // later would replace the earlier), and for an existing file that cannot be read.
    void expect(const std::string &path,
                InputOverwrite overwrite = InputOverwrite::Refused) {
        // The path check comes first so that a refused path is not remembered. The input drawing
        // counts as refused unless the caller passes Allowed, as --apply does.
        checkOutputPath(path, inputPath_, overwrite);
        switch (rollback_.remember(path)) {
        case platform::FileRollback::Refusal::None:
            return;
        case platform::FileRollback::Refusal::SameFile:
            throw FileError(platform::formatText(i18n::Translate("cli_same_file"), path));
        case platform::FileRollback::Refusal::Unreadable:
            throw FileError(platform::formatText(i18n::Translate("cli_unreadable_output"), path));
        }
    }

    // Every file was written: keep them.
    void commit() { rollback_.commit(); }

private:
    std::string inputPath_;
    platform::FileRollback rollback_;
};

// What remains of the last sheet (the whole sheet when nothing was placed), as --leftover
// writes it: the parts cut out with the spacing round them, stretches narrower than twice the
// margin (5 mm at least) dropped, since no part could use them.
std::optional<geometry::SheetShape> leftoverOf(const NestOptions &o,
                                               const nesting::TResultadoEncaixe &result) {
    // The last sheet at its own size and shape; with nothing placed, the job's sheet, on a
    // stock the first one in stock.
    geometry::SheetShape sheet =
        o.run.FormaChapa ? *o.run.FormaChapa
                         : geometry::RectangleSheet(o.run.ChapaLMm, o.run.ChapaAMm);
    if (!result.Chapas.empty()) {
        const geometry::TChapaResultado &last = *result.Chapas.back();
        // The sheet's outline goes before its width and height: for a drawn outline these give no
        // more than the enclosing box.
        if (last.Forma)
            sheet = *last.Forma;
        else if (last.LarguraChapaMm > 0)
            sheet = geometry::RectangleSheet(last.LarguraChapaMm, last.AlturaChapaMm);
    } else {
        // Skips entries whose count is 0, since no sheet of that size can be used.
        const auto first = std::find_if(o.stock.begin(), o.stock.end(),
                                        [](const nesting::StockEntry &e) { return e.Count != 0; });
        if (first != o.stock.end())
            sheet = first->Shape ? *first->Shape
                                 : geometry::RectangleSheet(first->WidthMm, first->HeightMm);
    }
    std::vector<geometry::RingMm> parts;
    if (!result.Chapas.empty())
        for (const geometry::TPecaNesting *p : result.Chapas.back()->Pecas) {
            // A part without a final outline has nothing to cut out of the sheet.
            if (p == nullptr || !p->PathFinal)
                continue;
            for (const auto &figure : geometry::FigurasDoPath(*p->PathFinal)) {
                geometry::RingMm &ring = parts.emplace_back();
                // Turns the path's downward y into the sheet's upward y. For a part at PosYMm 100
                // with a rotated height of 50, a point at q.Y 0 lands at 150 and one at q.Y 50 at
                // 100.
                for (const gdiplus::PointF &q : figure)
                    ring.push_back({p->PosXMm + q.X, p->PosYMm + p->AlturaRotacionadaMm - q.Y});
            }
        }
    // A margin of 15 mm drops stretches under 30 mm; a margin of 2 mm would give 4, so the floor
    // raises it to 5.
    return geometry::LeftoverOf(sheet, parts, o.run.EspacamentoMm,
                                std::max(2 * o.run.MargemMm, 5.0));
}

// An area in mm² in the display unit squared, one decimal.
std::string areaText(double mm2, int unit) {
    // The factor is a length, so an area is divided by its square: 10000 mm² in centimetres is
    // 10000 / (10 * 10), or 100.0.
    const double f = geometry::FatorUnidade(unit);
    return platform::formatFixed(mm2 / (f * f), 1);
}

// Writes the files the options ask for, each path checked and remembered by `files` first.
void writeOutputs(const NestOptions &o, const OpenDrawing &drawing,
                  const geometry::SelectionLoad &load, const nesting::TResultadoEncaixe &result,
                  const output::TCommonLinesResult *common, OutputFiles &files, std::ostream &out,
                  std::ostream &err) {
    // First registers the output paths with `files`, then applies the layout and writes. Keeping
    // the two apart means that a clash of names or an unreadable old file ends the run before
    // anything is changed on disk.
    const int sheets = static_cast<int>(result.Chapas.size());
    // The one output that may replace the input drawing.
    if (o.applyPath)
        files.expect(*o.applyPath, InputOverwrite::Allowed);
    if (o.vector.groupSheets) {
        // With grouping, the file names depend on which sheets are identical and how many there
        // are, so they come from sheetFileNames. They must be the names that are written later, or
        // the rollback would watch the wrong files.
        const auto expectAll = [&](const std::optional<std::string> &path,
                                   output::VectorFormat format) {
            if (path)
                for (const std::string &name :
                     sheetFileNames(o.vector, *path, result.Chapas, format))
                    files.expect(name);
        };
        expectAll(o.vector.svgPath, output::VectorFormat::Svg);
        expectAll(o.vector.dxfPath, output::VectorFormat::Dxf);
        expectAll(o.vector.sheetsSvgPath, output::VectorFormat::Svg);
        expectAll(o.vector.sheetsDxfPath, output::VectorFormat::Dxf);
    } else {
        // Without grouping there is one file per sheet and per requested kind. With no sheets the
        // loop registers nothing.
        for (int k = 0; k < sheets; ++k) {
            if (o.vector.svgPath)
                files.expect(output::VectorSheetFileName(*o.vector.svgPath, k, sheets,
                                                         output::VectorFormat::Svg));
            if (o.vector.dxfPath)
                files.expect(output::VectorSheetFileName(*o.vector.dxfPath, k, sheets,
                                                         output::VectorFormat::Dxf));
            if (o.vector.sheetsSvgPath)
                files.expect(output::VectorSheetFileName(*o.vector.sheetsSvgPath, k, sheets,
                                                         output::VectorFormat::Svg));
            if (o.vector.sheetsDxfPath)
                files.expect(output::VectorSheetFileName(*o.vector.sheetsDxfPath, k, sheets,
                                                         output::VectorFormat::Dxf));
        }
    }
    if (o.pdfPath)
        files.expect(*o.pdfPath);
    if (o.cutListPath)
        files.expect(*o.cutListPath);
    if (o.leftoverPath)
        files.expect(*o.leftoverPath);
    std::optional<geometry::SheetShape> leftover;
    std::vector<std::string> summaryNotes;
    const std::string unitSymbol = geometry::SiglaUnidade(o.unit);
    // FormaChapa is set in runNest from --sheet-shape alone, so dereferencing the path here is
    // sound.
    if (o.run.FormaChapa)
        summaryNotes.push_back(platform::formatText(
            i18n::Translate("report_sheet_shape"),
            std::filesystem::path(*o.sheetShapePath).filename().string(),
            areaText(geometry::SheetShapeArea(*o.run.FormaChapa), o.unit), unitSymbol));
    if (o.leftoverPath) {
        // Worked out once, before the layout is applied, and used for both the report's note and
        // the file, so the two show the same area.
        leftover = leftoverOf(o, result);
        if (leftover)
            summaryNotes.push_back(platform::formatText(
                i18n::Translate("report_leftover"),
                std::filesystem::path(*o.leftoverPath).filename().string(),
                areaText(geometry::SheetShapeArea(*leftover), o.unit), unitSymbol));
    }
    // The sheet files take the drawing's shapes where apply puts them, so they are applied
    // (in memory) for them too.
    std::vector<std::vector<platform::ComPtr<vgcore::IVGShape>>> placed;
    std::vector<std::vector<std::size_t>> placedParts;
    if (o.applyPath || o.vector.wantsSheetFiles()) {
        // Without --apply the layout is applied in memory only, for the sheet files.
        if (!o.applyPath && result.Chapas.empty())
            throw Error(i18n::Translate("cli_nothing_to_export"));
        // The fixed parts' shapes stand on the first sheet already.
        std::vector<const geometry::TPecaNesting *> fixedParts;
        // The same test as in fixedPlacements: the first copy with a listed id. Later copies are
        // not held in place and move into the layout as usual.
        for (const auto &p : load.pecas)
            if (p->Copia == 0 &&
                std::find(o.fixedIds.begin(), o.fixedIds.end(), shapeId(*p)) != o.fixedIds.end())
                fixedParts.push_back(p.get());
        ApplyRequest request;
        // An empty path stands for "not saved": the shapes are moved in memory so that the sheet
        // files can take them from there.
        request.outPath = o.applyPath.value_or("");
        request.sheetWidthMm = o.run.ChapaLMm;
        request.sheetHeightMm = o.run.ChapaAMm;
        request.holes = o.run.PermitirVazados;
        request.sheetOutline = o.vector.sheetOutline;
        request.contour = o.load.Contorno;
        for (const geometry::TPecaNesting *p : fixedParts)
            request.stay.push_back(p);
        request.sheetShape = o.run.FormaChapa;
        request.marginMm = o.run.MargemMm;
        // Moves the drawing's shapes into the layout and hands them back sheet by sheet, with the
        // matching part indexes in `placedParts`. writeSheetFiles needs both, so this has to come
        // before it.
        placed = applyLayout(drawing, load.sourceDocument, result.Chapas, request, &placedParts);
        if (o.applyPath)
            saveApplied(drawing, *o.applyPath);
    }
    // Labels are worked out from the finished layout (common lines joined) and change no
    // placement.
    std::optional<output::TNestSheetLabels> labels;
    if (o.vector.labels || o.vector.labelsAsOutlines)
        labels = output::EtiquetasDasChapas(result.Chapas, load.pecas, o.run.ChapaLMm,
                                            o.run.ChapaAMm, o.vector.labelsAsOutlines);
    // Points into the optional above, so `labels` must outlive the writers below; null tells them
    // that no labels were asked for.
    const output::TNestSheetLabels *labelsOrNone = labels ? &*labels : nullptr;
    writeVectorOutputs(o.vector, result.Chapas, o.run.ChapaLMm, o.run.ChapaAMm, out, err, common,
                       labelsOrNone);
    writeSheetFiles(o.vector, drawing, placed, o.run.ChapaLMm, o.run.ChapaAMm, out, result.Chapas,
                    labelsOrNone, &placedParts);
    // The braces fill the report's settings by position, so their order has to follow the struct's
    // fields. The stock lines stay empty without --stock.
    if (o.pdfPath)
        writeReport({*o.pdfPath, o.unit, o.preset, o.sheetTexts, o.cutListPath.has_value(),
                     o.vector.groupSheets,
                     o.stock.empty() ? std::vector<std::string>{}
                                     : nesting::stockUseLines(result.Chapas, o.stock,
                                                                 geometry::FatorUnidade(o.unit),
                                                                 geometry::SiglaUnidade(o.unit)),
                     summaryNotes},
                    result.Chapas, load.pecas, labelsOrNone);
    if (o.cutListPath)
        output::EscreverListaCorteCsv(*o.cutListPath, output::MontarListaCorte(load.pecas),
                                      geometry::FatorUnidade(o.unit),
                                      geometry::SiglaUnidade(o.unit));
    // When nothing usable remains, no file is written and a line says so; the run still counts as
    // a success.
    if (o.leftoverPath) {
        if (leftover) {
            platform::writeFileAtomically(
                *o.leftoverPath, sheetShapeText(*o.leftoverPath, *leftover, drawing.document->unit()));
            out << platform::formatText(i18n::Translate("cli_leftover"), *o.leftoverPath,
                                        areaText(geometry::SheetShapeArea(*leftover), o.unit),
                                        unitSymbol)
                << '\n';
        } else {
            out << i18n::Translate("cli_leftover_none") << '\n';
        }
    }
}

// The order matters: options are checked and output paths vetted before the drawing is opened, so
// a mistake shows at once and not after a long calculation. Results go to `stdOut`, while
// progress, notes and errors go to `err`, which keeps piped output clean.
int runNest(NestOptions &o, std::ostream &stdOut, std::ostream &err) {
    checkNestOptions(o);
    // Every message of the run speaks the chosen language, those of the checks below too.
    if (o.language)
        i18n::UseLanguage(*o.language);
    // What the user types and reads follows the user's locale, as in the window.
    std::setlocale(LC_ALL, "");
    // Needs the locale set just above for the decimal separator, and fixes the millimetre values
    // that the sheet outline may replace further down.
    readLengths(o);
    checkVectorOutputs(o.vector, o.drawing);
    if (o.pdfPath)
        checkReportOutput(*o.pdfPath, o.drawing);
    if (o.cutListPath)
        checkReportOutput(*o.cutListPath, o.drawing);
    if (o.applyPath)
        checkApplyOutput(*o.applyPath, o.drawing);
    if (o.leftoverPath)
        checkLeftoverOutput(*o.leftoverPath, o.drawing);
    if (o.sheetShapePath) {
        // A copy, so that the outline is read with the same options as the drawing while its notes
        // go to `err` under this command's name.
        DrawingReading reading = o.reading;
        reading.notes = &err;
        reading.command = "nest";
        auto shape =
            std::make_shared<const geometry::SheetShape>(readSheetShape(*o.sheetShapePath, reading));
        // The outline's box replaces the default size from readLengths, and the texts for the
        // report are rewritten in the display unit to match it.
        o.run.ChapaLMm = shape->widthMm;
        o.run.ChapaAMm = shape->heightMm;
        o.sheetTexts = {geometry::TextoCaixa(shape->widthMm / geometry::FatorUnidade(o.unit)),
                        geometry::TextoCaixa(shape->heightMm / geometry::FatorUnidade(o.unit))};
        o.run.FormaChapa = std::move(shape);
    }

    if (o.stockPath) {
        DrawingReading reading = o.reading;
        reading.notes = &err;
        reading.command = "nest";
        // Bare sizes in the list are scaled by the display unit's factor; entries that name a file
        // are read through the callback, in the same way as --sheet-shape.
        o.stock = nesting::readStockFile(
            *o.stockPath, geometry::FatorUnidade(o.unit),
            [&reading](const std::string &path) { return readSheetShape(path, reading); });
    }

    // The time shown to the user starts here, so it covers opening the drawing as well as the
    // calculation, but not reading a sheet outline or stock list.
    const std::uint32_t t0 = platform::tickCount();
    o.reading.notes = &err;
    o.reading.command = "nest";
    OpenDrawing drawing = openDrawing(o.drawing, o.selectIds, o.reading);
    reportLeftOut(err, "nest", drawing);
    geometry::SelectionLoad load;
    try {
        // Copies and inner shapes are settled here according to o.load. A refused outline that is
        // not skipped ends the run through the catch; skipped ones come back in load.recusadas and
        // are listed below.
        geometry::CarregarSelecao(drawing.application, load, o.load);
    } catch (const geometry::PecaRecusada &e) {
        throw Error(describeRefusal(e.recusa()));
    }
    const std::uint32_t reloadMs = platform::tickCount() - t0;
    for (const geometry::TFormaRecusada &r : load.recusadas)
        err << "plycado nest: "
            << platform::formatText(i18n::Translate("cli_skipped"), describeRefusal(r)) << '\n';
    if (load.internasSeparadas > 0)
        err << "plycado nest: "
            << platform::formatText(i18n::Translate("inner_shapes_apart"), load.internasSeparadas)
            << '\n';
    if (!o.rulesFiles.empty() || !o.rules.empty()) {
        // Rules from files go in first, in the order of their options, then those of --rule. Since
        // a later rule overrides an earlier one, this order lets the command line correct a file.
        std::vector<PartRule> rules;
        for (const std::string &file : o.rulesFiles) {
            std::vector<PartRule> read = readRulesFile(file);
            rules.insert(rules.end(), read.begin(), read.end());
        }
        rules.insert(rules.end(), o.rules.begin(), o.rules.end());
        // A rule that matches no part is reported but does not stop the run.
        for (const std::string &unused : applyRules(rules, load.pecas))
            err << "plycado nest: "
                << platform::formatText(i18n::Translate("cli_rule_selects_nothing"), unused)
                << '\n';
    }
    if (load.pecas.empty()) {
        // The window's text speaks of selecting in an editor; here the drawing is the selection.
        err << "plycado nest: "
            << (load.recusadas.empty() ? i18n::Translate("nothing_to_nest")
                                       : i18n::Translate("cli_all_refused"))
            << '\n';
        // Ends here before any layout: nothing was selected, or each selected shape was refused
        // and skipped.
        return kExitBadInput;
    }

    // The progress line is rewritten in place on a terminal and wiped when the run ends.
    struct ProgressLine {
        std::ostream &err;
        bool shown = ::isatty(STDERR_FILENO) == 1;
        // The carriage return goes back to the line's start and the escape sequence clears to its
        // end, so a shorter text leaves no remains of a longer one. The flush is needed because no
        // newline follows.
        void show(const std::string &text) const { err << "\r\033[K" << text << std::flush; }
        // Also runs when an exception leaves runNest, so an error message does not start behind a
        // half-written progress line.
        ~ProgressLine() {
            if (shown)
                show("");
        }
    } progress{err};
    // Declared after `progress`, which its callback refers to, and reused for the first layout and
    // for the filler.
    nesting::TControleEncaixe control;
    control.Tuning.Threads = o.threads;
    control.Plan.Exact =
        fixedPlacements(o, load.pecas, geometry::FatorUnidadeDocumento(drawing.application));
    if (progress.shown)
        control.Progresso = [&progress](const std::string &text) { progress.show(text); };
    nesting::TResultadoEncaixe result;
    std::optional<nesting::OptimizeSummary> search;
    if (o.optimizeSeconds || o.rounds) {
        nesting::OptimizeOptions options;
        // Zero seconds and -1 rounds stand for "no such limit". At least one of them is real here,
        // as the branch is entered only when an option was given.
        options.seconds = o.optimizeSeconds.value_or(0);
        options.maxRounds = o.rounds.value_or(-1);
        options.seed = o.seed.value_or(1);
        options.threads = o.threads;
        const double factor = geometry::FatorUnidade(o.unit);
        const std::string suffix = geometry::SiglaUnidade(o.unit);
        // Progress compares the best layout so far with the first one, both last-sheet lengths
        // converted to the display unit. Its references to `factor` and `suffix` hold because the
        // search ends within this block.
        if (progress.shown)
            options.progress = [&](const nesting::OptimizeProgress &f) {
                progress.show(platform::formatText(
                    i18n::Translate("cli_optimizing"), static_cast<double>(f.elapsedMs) / 1000.0,
                    f.rounds, f.best.placed, load.pecas.size(), f.best.sheets,
                    f.best.lastLengthMm / factor, suffix.c_str(), f.greedy.lastLengthMm / factor,
                    suffix.c_str()));
            };
        // Ctrl-C ends the search; the runs after it (the filler) are not stopped.
        nesting::TControleEncaixe searchControl = control;
        // Set on the copy alone. On the shared control, a Ctrl-C that ended the search would also
        // stop the filler that runs after it.
        searchControl.Stop = &gStopSearch;
        // Lives to the end of this branch, so from the filler onwards Ctrl-C has its former effect
        // again.
        const InterruptEndsSearch interrupt;
        try {
            search = o.stock.empty()
                         ? nesting::optimizeLayout(load.pecas, o.run, searchControl, options,
                                                   result)
                         : nesting::optimizeOnStock(load.pecas, o.run, o.stock, searchControl,
                                                    options, result);
        } catch (const nesting::ColocacaoRecusada &r) {
            // A fixed part that cannot stay in place is the user's to solve, so it becomes a
            // message naming the shape. The two branches without a search do the same.
            throw Error(fixedRefusal(o, r, load.pecas));
        }
    } else if (!o.stock.empty()) {
        try {
            nesting::nestOnStock(load.pecas, o.run, o.stock, control, result);
        } catch (const nesting::ColocacaoRecusada &r) {
            throw Error(fixedRefusal(o, r, load.pecas));
        }
    } else {
        try {
            nesting::ExecutarEncaixe(load.pecas, o.run, control, result);
        } catch (const nesting::ColocacaoRecusada &r) {
            throw Error(fixedRefusal(o, r, load.pecas));
        }
    }
    // Runs after each of the three ways to a layout and adds to the same result. It has to come
    // before the common lines, which work on the final neighbours.
    if (o.stock.empty())
        nesting::EncherSobras(load.pecas, o.run, control, result);
    else
        nesting::fillOnStock(load.pecas, o.run, o.stock, control, result);
    const std::uint32_t totalMs = platform::tickCount() - t0;
    std::optional<output::TCommonLinesResult> common;
    // Joining moves parts closer together, so it must come before the figures, the labels and the
    // files, which read the positions from `result`.
    if (o.commonLines) {
        output::TCommonLinesParams params;
        params.SpacingMm = o.run.EspacamentoMm;
        params.MarginMm = o.run.MargemMm;
        params.SheetWidthMm = o.run.ChapaLMm;
        params.SheetHeightMm = o.run.ChapaAMm;
        params.KerfMm = o.kerfMm;
        // Fixed parts are named as ones to stay, so a neighbour may be brought to them but they
        // keep their place in the drawing.
        for (const nesting::TColocacaoExata &e : control.Plan.Exact)
            params.Stay.push_back(load.pecas[e.Peca].get());
        common = output::JoinCommonLines(result.Chapas, params);
    }

    // The figures are printed once the files are written: a reader that stops early (a
    // pipe into head) must not cost the files.
    std::ostringstream out;
    const int sheets = static_cast<int>(result.Chapas.size());
    bool firstSheet = true;
    for (const output::TGrupoChapas &group :
         output::AgruparChapas(result.Chapas, o.vector.groupSheets)) {
        // The first sheet stands for its group. Without --group-sheets each sheet is a group of
        // its own and is printed separately.
        const int i = static_cast<int>(group.primeira());
        const auto stats = nesting::AtualizarEstatisticas(result.Chapas, i, load.pecas.size(),
                                                          geometry::FatorUnidade(o.unit),
                                                          geometry::SiglaUnidade(o.unit));
        if (!firstSheet)
            out << '\n';
        firstSheet = false;
        // A group of several sheets gets a heading with its count; a single sheet keeps the usual
        // navigation text.
        out << (group.vezes() > 1 ? output::RotuloNavegacaoGrupo(*result.Chapas[group.primeira()],
                                                                 group.vezes(), sheets)
                                  : stats->Navegacao)
            << '\n';
        // The text is empty when there is nothing to say about the sheet's stock, and then no
        // blank line is printed.
        if (const std::string line = nesting::stockSheetLine(
                *result.Chapas[group.primeira()], geometry::FatorUnidade(o.unit),
                geometry::SiglaUnidade(o.unit), &o.stock);
            !line.empty())
            out << line << '\n';
        out << unixLines(stats->Estatisticas) << '\n'
            << unixLines(stats->Dica) << '\n';
    }
    if (sheets > 0)
        out << '\n';
    if (!o.stock.empty()) {
        for (const std::string &line :
             nesting::stockUseLines(result.Chapas, o.stock, geometry::FatorUnidade(o.unit),
                                       geometry::SiglaUnidade(o.unit)))
            out << line << '\n';
        out << '\n';
    }
    if (common) {
        std::size_t lines = 0;
        for (const auto &sheet : common->Sheets)
            lines += sheet.Lines.size();
        out << platform::formatText(i18n::Translate("common_lines_saved"), lines,
                                    common->SavedMm / geometry::FatorUnidade(o.unit),
                                    geometry::SiglaUnidade(o.unit).c_str())
            << '\n';
    }
    if (search) {
        const double factor = geometry::FatorUnidade(o.unit);
        const std::string suffix = geometry::SiglaUnidade(o.unit);
        out << platform::formatText(i18n::Translate("cli_optimization"), search->figures.rounds,
                                    search->figures.evaluations,
                                    static_cast<double>(search->figures.elapsedMs) / 1000.0,
                                    search->stopped ? i18n::Translate("cli_stopped") : "",
                                    search->figures.best.lastLengthMm / factor, suffix.c_str(),
                                    search->figures.greedy.lastLengthMm / factor, suffix.c_str())
            << '\n';
    }
    // Every part left off the sheets, by its id, and why.
    const double f = geometry::FatorUnidadeDocumento(drawing.application);
    std::vector<const geometry::TPecaNesting *> unplaced;
    // Encaixou is read after the filler has run, so parts that it still found room for are not
    // listed.
    for (const auto &p : load.pecas)
        if (!p->Encaixou)
            unplaced.push_back(p.get());
    if (!unplaced.empty()) {
        out << platform::formatText(i18n::Translate("cli_not_placed"), unplaced.size(),
                                    load.pecas.size())
            << '\n';
        for (const geometry::TPecaNesting *p : unplaced)
            out << "  " << partLabel(*p, f) << ": "
                << (p->MotivoNaoEncaixe == geometry::TMotivoNaoEncaixe::SemEspaco
                        ? i18n::Translate("report_no_room")
                        : i18n::Translate("report_too_large"))
                << '\n';
        out << '\n';
    }
    out << nesting::LinhaTempoCalculo(totalMs) << '\n';
    // Goes to the diagnostic log with the loading time kept apart from the total, which includes
    // it.
    diagnostics::NestLog(nesting::LinhaPerfilEncaixe(o.run.ModoAngulo, load.pecas.size(), result, totalMs,
                                              reloadMs));
    // The outputs are written only now that the calculation is done; a failure while writing
    // them takes back the files already written, and the lines naming them are not printed.
    OutputFiles files(o.drawing);
    // The lines that name written files are held back here and join the output only on success;
    // otherwise they would name files that have been taken back.
    std::ostringstream exported;
    try {
        writeOutputs(o, drawing, load, result, common ? &*common : nullptr, files, exported, err);
    } catch (const Error &e) {
        // The layout itself succeeded, so its figures are printed even though the files failed.
        // They are flushed before the error so that the two appear in order.
        stdOut << out.str() << std::flush;
        err << "plycado nest: " << i18n::TranslateMessage(e.what()) << '\n';
        // Puts the files back before the report, so the lists of undone and kept files describe
        // what is really on disk.
        const OutputFiles::TakenBack back = files.takeBack();
        if (!back.undone.empty())
            err << "plycado nest: "
                << platform::formatText(i18n::Translate("files_taken_back"), back.undone.size(),
                                        joinNames(back.undone))
                << '\n';
        if (!back.kept.empty())
            err << "plycado nest: "
                << platform::formatText(i18n::Translate("files_kept"), back.kept.size(),
                                        joinNames(back.kept))
                << '\n';
        return kExitBadInput;
    } catch (...) {
        stdOut << out.str() << std::flush;
        // An exception of another kind still gets the figures out and then goes on to the caller.
        throw;
    }
    // Commits before printing, so trouble on standard output, such as a closed pipe, comes when
    // the files are already settled.
    files.commit();
    stdOut << out.str() << exported.str();
    // Unplaced parts change the exit code only on request, and only after the files are written:
    // with --fail-unplaced the output is still there to look at.
    return o.failUnplaced && !unplaced.empty() ? kExitUnplaced : kExitOk;
}

} // namespace

// Ties the options to runNest, so parsing fills a NestOptions that the run then receives and may
// change.
CommandRun declareNest(CLI::App &app) {
    return bindOptions<NestOptions>(app, declareNestOptions, runNest);
}

} // namespace lumbrava::cli
