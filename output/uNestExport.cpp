/*
 * Writes the sheets of a layout to SVG or DXF files and works out their names. ExportarVetor runs
 * the whole command: it checks for a layout, asks for a name, parses the sheet size, asks about
 * existing files and then writes, so a cancel or a bad number comes before the first write.
 * Ungrouped sheets go through WriteVectorSheets to WriteVectorSheet, which hands the parts, common
 * lines and labels to the writer of the format. SheetNumberOf reads the number back out of names
 * made by VectorSheetFileName, so the two must change together.
 */
#include "output/uNestExport.h"
#include "output/uNestSheetGroups.h"

#include "bindings/platform/Dialogs.h"
#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace lumbrava::output {

namespace {

constexpr const char *kCaption = "Plycado Pro";

// The question names this many files at most, then how many more there are.
constexpr std::size_t kNamesInQuestion = 10;

void showMessage(const std::string &text) {
    platform::dialogs().messageBox(text, kCaption, platform::MessageIcon::None,
                                   platform::MessageButtons::Ok);
}

// One question for every file of `names` that exists already; true when none does or the
// user lets them be replaced.
bool mayReplace(const std::vector<std::string> &names) {
    std::vector<std::string> existing;
    for (const std::string &name : names) {
        std::error_code error;
        // The error_code overloads do not throw on an unreadable path; it counts as not existing.
        // Folders are left out of the question, as they are not files to replace.
        if (std::filesystem::exists(name, error) && !std::filesystem::is_directory(name, error))
            existing.push_back(name);
    }
    if (existing.empty())
        return true;
    std::string text = i18n::Translate("overwrite_files") + "\n";
    for (std::size_t i = 0; i < existing.size() && i < kNamesInQuestion; ++i)
        text += "\n" + existing[i];
    // With 13 existing files, ten are named and the last line reads "... (+3)".
    if (existing.size() > kNamesInQuestion)
        text += platform::formatText("\n... (+%d)",
                                     static_cast<int>(existing.size() - kNamesInQuestion));
    // An answer other than Yes counts as a refusal.
    return platform::dialogs().messageBox(text, kCaption, platform::MessageIcon::Warning,
                                          platform::MessageButtons::YesNo) ==
           platform::DialogResult::Yes;
}

} // namespace

std::string VectorExtension(VectorFormat format) {
    return format == VectorFormat::Svg ? ".svg" : ".dxf";
}

std::string VectorSheetFileName(const std::string &fileName, int index, int count,
                                VectorFormat format) {
    // Whatever follows the last dot of the name is taken as its extension, so "job.v2" and
    // "job.svg" both give the base "job".
    const std::string base = std::filesystem::path(fileName).replace_extension().string();
    if (count == 1)
        return base + VectorExtension(format);
    // Two digits are a minimum: index 6 gives "_Chapa07" and index 99 gives "_Chapa100".
    return base + platform::formatText("_Chapa%.2d", index + 1) + VectorExtension(format);
}

int SheetNumberOf(const std::string &fileName, VectorFormat format, const std::string &candidate) {
    namespace fs = std::filesystem;
    const fs::path base = fs::path(fileName).replace_extension();
    const fs::path other(candidate);
    const std::string prefix = base.filename().string() + "_Chapa";
    const std::string name = other.filename().string();
    const std::string extension = VectorExtension(format);
    // The size test demands at least one character between prefix and extension, which also keeps
    // the subtraction below from wrapping. Letter case counts, so a name ending in ".SVG" does not
    // match.
    if (name.size() <= prefix.size() + extension.size() || !name.starts_with(prefix) ||
        !name.ends_with(extension))
        return 0;
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    // Nine digits at most keep std::stoi within a 32-bit int; with ten it could throw.
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(),
                                          [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int number = std::stoi(digits);
    // Only the spelling the export writes: "_Chapa7" or "_Chapa007" are someone else's.
    if (number < 1 || platform::formatText("%.2d", number) != digits)
        return 0;
    std::error_code ec;
    // Folders are compared after resolving, so "out" and "./out" count as the same one. A name
    // without a folder stands for the current folder, spelled ".".
    const fs::path folderA = fs::weakly_canonical(base.parent_path().empty() ? "." : base.parent_path(), ec);
    const fs::path folderB =
        fs::weakly_canonical(other.parent_path().empty() ? "." : other.parent_path(), ec);
    return !ec && folderA == folderB ? number : 0;
}

std::vector<std::string> OlderSheetFiles(const std::string &fileName, int count,
                                         VectorFormat format) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(fileName).parent_path();
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    // The iterator moves on with increment(ec) because ++ would throw. An error ends the loop, and
    // the files found until then are kept.
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Joined to the folder as given, so the results are spelled like `fileName`; without a
        // folder they stay bare names.
        const std::string path = (folder / it->path().filename()).string();
        const int number = SheetNumberOf(fileName, format, path);
        std::error_code kind;
        // A single sheet goes to the name without a number, so every numbered file is left over.
        // With count = 3, "_Chapa04" is listed and "_Chapa02" is not, as the export writes over
        // it.
        if ((count == 1 ? number >= 1 : number > count) && it->is_regular_file(kind))
            found.emplace_back(number, path);
    }
    // The pairs sort by number first, which puts 100 after 99; as text it would come before.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto &f : found)
        names.push_back(std::move(f.second));
    return names;
}

TNestVectorEntries VectorEntries(const geometry::TChapaResultado &chapa,
                                 const TCommonLinesSheet *common) {
    TNestVectorEntries entries;
    entries.reserve(chapa.Pecas.size());
    // Entry i pairs piece i with Omitted[i], so both lists must have the same order. The entries
    // take raw pointers, so the sheet and `common` must outlive them, and no piece may be null.
    for (std::size_t i = 0; i < chapa.Pecas.size(); ++i) {
        const geometry::TPecaNesting *peca = chapa.Pecas[i];
        entries.push_back(
            {peca->PathFinal.get(), peca->PosXMm, peca->PosYMm, peca->AlturaRotacionadaMm,
             peca->LinhasFinais.get(),
             common != nullptr && i < common->Omitted.size() ? &common->Omitted[i] : nullptr});
    }
    return entries;
}

void WriteVectorSheet(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                      std::size_t index, const std::string &name, VectorFormat format,
                      double larguraMm, double alturaMm, bool includeSheetOutline,
                      const TCommonLinesResult *common, const TNestSheetLabels *labels) {
    // `index` must lie within `chapas`, but `common` and `labels` may be shorter: a sheet beyond
    // their end is written without common lines or labels.
    const TCommonLinesSheet *sheet =
        common != nullptr && index < common->Sheets.size() ? &common->Sheets[index] : nullptr;
    const TNestVectorEntries entries = VectorEntries(*chapas[index], sheet);
    const std::vector<TNestLine> *lines = sheet != nullptr ? &sheet->Lines : nullptr;
    const std::vector<TNestLabel> *sheetLabels =
        labels != nullptr && index < labels->size() ? &(*labels)[index] : nullptr;
    const double w = geometry::LarguraDaChapa(*chapas[index], larguraMm);
    const double h = geometry::AlturaDaChapa(*chapas[index], alturaMm);
    const geometry::SheetShape *shape = chapas[index]->Forma.get();
    if (format == VectorFormat::Svg)
        WriteNestSvg(name, w, h, entries, includeSheetOutline, lines, sheetLabels, shape);
    else
        WriteNestDxf(name, w, h, entries, includeSheetOutline, lines, sheetLabels, shape);
}

int WriteVectorSheets(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                      const std::string &fileName, VectorFormat format, double larguraMm,
                      double alturaMm, bool includeSheetOutline, const TCommonLinesResult *common,
                      const TNestSheetLabels *labels) {
    const int count = static_cast<int>(chapas.size());
    // `count` goes into every name, so the form without a number is used just when the layout has
    // a single sheet.
    for (int k = 0; k < count; ++k)
        WriteVectorSheet(chapas, static_cast<std::size_t>(k),
                         VectorSheetFileName(fileName, k, count, format), format, larguraMm,
                         alturaMm, includeSheetOutline, common, labels);
    return count;
}

int ExportarVetor(const VectorExportRequest &request) {
    if (!request.preMontagemCalculada || request.chapas.empty()) {
        showMessage(i18n::Translate("export_first"));
        return 0;
    }
    const VectorFormat format = request.senderIsSvgButton ? VectorFormat::Svg : VectorFormat::Dxf;
    const std::string extension = VectorExtension(format);

    platform::SaveFileRequest save;
    save.filter = format == VectorFormat::Svg ? "SVG (*.svg)|*.svg" : "AutoCAD DXF (*.dxf)|*.dxf";
    save.defaultExtension = extension.substr(1);
    save.fileName = "PlycadoPro" + extension;
    // The chosen name itself is written only for one sheet, and then with the format's
    // extension: the files to be written are asked about below instead.
    save.overwritePrompt = false;
    save.pathMustExist = true;
    const std::optional<std::string> chosen = platform::dialogs().saveFile(save);
    if (!chosen)
        return 0;

    // The texts are in display units: 96 with a factor of 25.4 gives 2438.4 mm. Parsing comes
    // before the question and the writing, so a text that is not a number stops the command with
    // no file changed.
    const double larguraMm = platform::parseFloat(request.larguraTexto) * request.fatorUnidade;
    const double alturaMm = platform::parseFloat(request.alturaTexto) * request.fatorUnidade;
    const int count = static_cast<int>(request.chapas.size());
    std::vector<std::string> names;
    // One grouping serves both the question and the grouped writer, so both mean the same files.
    // Ungrouped sheets are named by VectorSheetFileName when they are written, so
    // GroupSheetFileName has to agree with it for the question to name the right files.
    const std::vector<TGrupoChapas> grupos = AgruparChapas(request.chapas, request.groupSheets);
    for (const TGrupoChapas &g : grupos)
        names.push_back(
            GroupSheetFileName(*chosen, static_cast<int>(g.primeira()), count, g.vezes(), format));
    if (!mayReplace(names))
        return 0;
    // Neither writer gets common lines from this command. The result counts files, which with
    // grouping can be fewer than the sheets.
    const int written =
        request.groupSheets
            ? static_cast<int>(WriteGroupedVectorSheets(
                                   request.chapas, grupos, *chosen, format, larguraMm, alturaMm,
                                   request.drawSheetOutline, nullptr, request.labels)
                                   .size())
            : WriteVectorSheets(request.chapas, *chosen, format, larguraMm, alturaMm,
                                request.drawSheetOutline, nullptr, request.labels);
    showMessage(platform::formatText(i18n::Translate("exported"), written));
    return written;
}

} // namespace lumbrava::output
