// plycado nest: the nesting window's calculation without the window. Options stand for the
// window's controls, with the same defaults; lengths are read as the parameter boxes read
// them (the display unit, the user's decimal separator).

#include "bindings/platform/Errors.h"
#include "bindings/platform/SafeFile.h"
#include "bindings/platform/Services.h"
#include "cli/ApplyOutput.h"
#include "cli/Commands.h"
#include "cli/Drawing.h"
#include "cli/ReportOutput.h"
#include "cli/SheetOutput.h"
#include "cli/VectorOutput.h"
#include "geometry/uNestSelection.h"
#include "geometry/uNestUnits.h"
#include "host/uNestLog.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestRun.h"
#include "nesting/uNestStats.h"
#include "output/uNestExport.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>

namespace lumbrava::cli {

namespace {

struct NestOptions {
    std::string drawing;
    std::vector<std::string> selectIds;
    int unit = 0; // display unit index: 0 mm, 1 cm, 2 in
    std::optional<std::string> sheet;
    std::optional<int> preset;
    std::optional<std::string> spacing;
    std::optional<std::string> margin;
    nesting::TParametrosEncaixe run;
    std::optional<int> language;
    std::optional<std::string> applyPath;  // --apply OUT.svg
    VectorOutputs vector;                  // --svg, --dxf, --sheet-outline
    std::optional<std::string> pdfPath;    // --pdf FILE
    std::array<std::string, 2> sheetTexts; // the sheet as given, in the display unit
};

// Finds `text` in `names` and returns its position; UsageError naming the option otherwise.
template <std::size_t N>
int choose(std::string_view option, std::string_view text,
           const std::array<std::string_view, N> &names) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text)
            return static_cast<int>(i);
    std::string list;
    for (std::string_view n : names)
        list += (list.empty() ? "" : "|") + std::string(n);
    throw UsageError(std::string(option) + " must be one of " + list + ", not '" +
                     std::string(text) + "'");
}

NestOptions parseOptions(const Arguments &args) {
    static constexpr std::array<std::string_view, 3> kUnits{"mm", "cm", "in"};
    // Angle-mode list order: every 10, 30, 45, 90 degrees, fixed 0, automatic.
    static constexpr std::array<std::string_view, 6> kRotations{"10", "30", "45",
                                                                "90", "0",  "auto"};
    static constexpr std::array<std::string_view, 4> kOrigins{"bottom-left", "top-left",
                                                              "bottom-right", "top-right"};
    static constexpr std::array<std::string_view, 4> kLanguages{"pt", "es", "en", "ru"};

    NestOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--select")
            o.selectIds = parseIdList(value());
        else if (a == "--unit")
            o.unit = choose(a, value(), kUnits);
        else if (a == "--sheet")
            o.sheet = value();
        else if (a == "--preset") {
            const std::string &v = value();
            if (v.size() != 1 || v[0] < '1' || v[0] > '5')
                throw UsageError("--preset must be 1 to 5, not '" + v + "'");
            o.preset = v[0] - '0';
        } else if (a == "--spacing")
            o.spacing = value();
        else if (a == "--margin")
            o.margin = value();
        else if (a == "--rotation")
            o.run.ModoAngulo = choose(a, value(), kRotations);
        else if (a == "--origin")
            o.run.ModoOrigem = choose(a, value(), kOrigins);
        else if (a == "--holes")
            o.run.PermitirVazados = true;
        else if (a == "--no-holes")
            o.run.PermitirVazados = false;
        else if (a == "--by-color")
            o.run.DividirPorCor = true;
        else if (a == "--mirror")
            o.run.PermitirEspelhar = true;
        else if (a == "--lang")
            o.language = choose(a, value(), kLanguages);
        else if (a == "--apply")
            o.applyPath = value();
        else if (a == "--pdf")
            o.pdfPath = value();
        else if (parseVectorOption(args, i, o.vector))
            continue;
        else if (a.starts_with("-"))
            throw UsageError("unknown option '" + a + "'");
        else if (o.drawing.empty())
            o.drawing = a;
        else
            throw UsageError("one drawing at a time");
    }
    if (o.drawing.empty())
        throw UsageError("missing DRAWING.svg");
    if (o.sheet && o.preset)
        throw UsageError("--sheet and --preset exclude each other");
    return o;
}

// A length option in the display unit, in millimetres.
double lengthMm(std::string_view option, std::string_view text, int unit) {
    if (const auto mm = geometry::TentarLerCaixaMm(text, unit))
        return *mm;
    throw UsageError(std::string(option) + ": '" + std::string(text) + "' is not a number");
}

void readLengths(NestOptions &o) {
    // Unset options keep the window's starting values, which are millimetres whatever unit
    // is chosen afterwards.
    o.run.ChapaLMm = 1220;
    o.run.ChapaAMm = 2440;
    std::optional<std::array<std::string, 2>> sheet;
    if (o.preset) {
        sheet = geometry::TextosPreset(*o.preset, o.unit);
    } else if (o.sheet) {
        const auto x = o.sheet->find_first_of("xX");
        if (x == std::string::npos)
            throw UsageError("--sheet must be WIDTHxHEIGHT, not '" + *o.sheet + "'");
        sheet = {o.sheet->substr(0, x), o.sheet->substr(x + 1)};
    }
    // Without a sheet option the boxes hold the starting size written in the display unit.
    o.sheetTexts = sheet ? *sheet
                         : std::array{geometry::TextoCaixa(1220 / geometry::FatorUnidade(o.unit)),
                                      geometry::TextoCaixa(2440 / geometry::FatorUnidade(o.unit))};
    if (sheet) {
        o.run.ChapaLMm = lengthMm("--sheet width", (*sheet)[0], o.unit);
        o.run.ChapaAMm = lengthMm("--sheet height", (*sheet)[1], o.unit);
    }
    o.run.EspacamentoMm = o.spacing ? lengthMm("--spacing", *o.spacing, o.unit) : 15;
    o.run.MargemMm = o.margin ? lengthMm("--margin", *o.margin, o.unit) : 15;
}

// Window texts end their lines with CR LF; a terminal wants LF.
std::string unixLines(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// The files one run writes. Until commit(), a failure part way through (a later file that
// cannot be written) puts back every file written over, the input drawing included, and
// removes every file created, so that a failed run leaves no output behind.
class OutputFiles {
public:
    OutputFiles() = default;
    OutputFiles(const OutputFiles &) = delete;
    OutputFiles &operator=(const OutputFiles &) = delete;
    ~OutputFiles() {
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
            try {
                if (it->before) {
                    platform::writeFileAtomically(it->path, *it->before);
                } else {
                    std::error_code error;
                    if (std::filesystem::is_regular_file(it->path, error))
                        std::filesystem::remove(it->path, error);
                }
            } catch (...) {
                // Putting back one file must not stop the others.
            }
        }
    }

    // Remembers what `path` holds before it is written. Throws, before anything is written,
    // FileError when two outputs name the same file (the later would replace the earlier),
    // and for an existing file that cannot be read.
    void expect(const std::string &path) {
        std::error_code canonical;
        std::string key = std::filesystem::weakly_canonical(path, canonical).string();
        if (canonical)
            key = path;
        const auto same = [&](const File &f) { return f.key == key; };
        if (std::any_of(files_.begin(), files_.end(), same))
            throw FileError("two outputs name the same file '" + path + "'");
        int error = 0;
        std::optional<std::string> before = platform::readFileBytes(path, &error);
        std::error_code ec;
        if (!before && error != ENOENT && std::filesystem::is_regular_file(path, ec))
            throw FileError("cannot write '" + path + "': it cannot be read");
        files_.push_back({path, std::move(key), std::move(before)});
    }

    // Every file was written: keep them.
    void commit() { files_.clear(); }

private:
    struct File {
        std::string path;
        std::string key; // the path made absolute, to tell two spellings of one file
        std::optional<std::string> before; // nullopt: the file did not exist
    };
    std::vector<File> files_;
};

} // namespace

int runNest(const Arguments &args, std::ostream &out, std::ostream &err) {
    for (const std::string &a : args) {
        if (a != "-h" && a != "--help")
            continue;
        for (const Command &c : commands()) {
            if (std::string_view(c.name) != "nest")
                continue;
            out << "Usage: plycado " << c.synopsis << "\n\nNests the selected shapes on sheets "
                << "as the nesting window does and prints, for every sheet, its label, figures "
                << "and part rotations, then the calculation time.\n\nOptions:\n";
            printOptions(out, c);
        }
        return kExitOk;
    }
    // What the user types and reads follows the user's locale, as in the window.
    std::setlocale(LC_ALL, "");
    NestOptions o = parseOptions(args);
    readLengths(o);
    checkVectorOutputs(o.vector);
    if (o.pdfPath)
        checkReportOutput(*o.pdfPath);
    if (o.applyPath)
        checkApplyOutput(*o.applyPath);
    if (o.language)
        i18n::UseLanguage(*o.language);

    const std::uint32_t t0 = platform::tickCount();
    OpenDrawing drawing = openDrawing(o.drawing, o.selectIds);
    geometry::SelectionLoad load;
    geometry::CarregarSelecao(drawing.application, load);
    const std::uint32_t reloadMs = platform::tickCount() - t0;
    if (load.pecas.empty()) {
        err << "plycado nest: " << unixLines(load.statusText) << '\n';
        return kExitBadInput;
    }

    // The progress line is rewritten in place on a terminal and wiped when the run ends.
    struct ProgressLine {
        std::ostream &err;
        bool shown = ::isatty(STDERR_FILENO) == 1;
        void show(const std::string &text) const { err << "\r\033[K" << text << std::flush; }
        ~ProgressLine() {
            if (shown)
                show("");
        }
    } progress{err};
    nesting::TControleEncaixe control;
    if (progress.shown)
        control.Progresso = [&progress](const std::string &text) { progress.show(text); };
    nesting::TResultadoEncaixe result;
    nesting::ExecutarEncaixe(load.pecas, o.run, control, result);
    const std::uint32_t totalMs = platform::tickCount() - t0;

    const int sheets = static_cast<int>(result.Chapas.size());
    for (int i = 0; i < sheets; ++i) {
        const auto stats = nesting::AtualizarEstatisticas(result.Chapas, i, load.pecas.size(),
                                                          geometry::FatorUnidade(o.unit),
                                                          geometry::SiglaUnidade(o.unit));
        if (i > 0)
            out << '\n';
        out << stats->Navegacao << '\n'
            << unixLines(stats->Estatisticas) << '\n'
            << unixLines(stats->Dica) << '\n';
    }
    if (sheets > 0)
        out << '\n';
    out << nesting::LinhaTempoCalculo(totalMs) << '\n';
    host::NestLog(nesting::LinhaPerfilEncaixe(o.run.ModoAngulo, load.pecas.size(), result, totalMs,
                                              reloadMs));
    // The outputs are written only now that the calculation is done; a failure while writing
    // them takes back the files already written.
    OutputFiles files;
    if (o.applyPath)
        files.expect(*o.applyPath);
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
    if (o.pdfPath)
        files.expect(*o.pdfPath);
    // The sheet files take the drawing's shapes where apply puts them, so they are applied
    // (in memory) for them too.
    if (o.applyPath || o.vector.wantsSheetFiles()) {
        ApplyRequest request;
        request.outPath = o.applyPath.value_or("");
        request.sheetWidthMm = o.run.ChapaLMm;
        request.sheetHeightMm = o.run.ChapaAMm;
        request.holes = o.run.PermitirVazados;
        request.sheetOutline = o.vector.sheetOutline;
        applyLayout(drawing, load.sourceDocument, result.Chapas, request);
        if (o.applyPath)
            saveApplied(drawing, *o.applyPath);
    }
    writeVectorOutputs(o.vector, result.Chapas, o.run.ChapaLMm, o.run.ChapaAMm, out);
    writeSheetFiles(o.vector, drawing, result.Chapas, o.run.ChapaLMm, o.run.ChapaAMm, out);
    if (o.pdfPath)
        writeReport({*o.pdfPath, o.unit, o.preset, o.sheetTexts}, result.Chapas, load.pecas.size());
    files.commit();
    return kExitOk;
}

} // namespace lumbrava::cli
