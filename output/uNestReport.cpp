/*
 * Turns a computed nesting layout into the lines and ready-made page contents that WriteNestPdf
 * assembles into a PDF. GerarRelatorioPdf runs the dialogs and hands over to EscreverRelatorio,
 * which builds the summary text through LinhasRelatorio and the page contents through
 * PaginasRelatorio before the file is written. Pages are strings of PDF operators, and one
 * ReportScale carries the millimetre-to-point placement through a page's sheet, pieces and labels.
 * The input is read and not changed, and the summary and the drawings group the sheets with the
 * same call, so both show the same groups.
 */
#include "output/uNestReport.h"

#include "bindings/platform/Dialogs.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"
#include "output/uNestCutList.h"
#include "output/uNestPdf.h"
#include "output/uNestSheetGroups.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lumbrava::output {

namespace {

constexpr const char *kCaption = "Plycado Pro";
constexpr const char *kInvalidSize =
    "Dimensoes invalidas: chapa ate 10000 mm, margem e espacamento nao negativos.";

// The typed size after conversion: a box reading "275" with a unit factor of 10 becomes 2750 mm.
struct SheetSize {
    double widthMm = 0;
    double heightMm = 0;
};

// The two sheet boxes in millimetres; ConvertError for text that is not a number.
SheetSize readSheet(const ReportInput &input) {
    const double width = platform::parseFloat(input.widthText);
    const double height = platform::parseFloat(input.heightText);
    return {width * input.unitFactor, height * input.unitFactor};
}

// The separator a strftime-style format puts between its fields: its first punctuation
// outside a conversion, `fallback` when it has none.
char separatorOf(const char *format, char fallback) {
    // nl_langinfo supplies the format; "%d/%m/%Y" gives '/', because each conversion is skipped
    // together with its letter and the first character left over is the slash.
    if (format == nullptr)
        return fallback;
    for (const char *p = format; *p != '\0'; ++p) {
        if (*p == '%') {
            // Flags and modifiers may stand between '%' and the conversion letter, as in "%-d" or
            // "%Ey"; without this loop '-' would be taken for the letter. The test for the
            // terminator is needed because strchr also finds '\0'.
            while (p[1] != '\0' && std::strchr("EO_-0^#", p[1]) != nullptr)
                ++p;
            // %F, %T and %R expand to several fields, so their separators never appear in the
            // format itself and have to be known here.
            if (p[1] == 'F')
                return '-';
            if (p[1] == 'T' || p[1] == 'R')
                return ':';
            // Steps onto the conversion letter, and the loop's own increment steps past it. A lone
            // '%' at the end is left alone so that the loop still meets the terminator.
            if (p[1] != '\0')
                ++p;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        // Bytes from 0x80 up belong to multibyte characters, and one of them alone would not be a
        // valid separator.
        if (c < 0x80 && std::ispunct(c))
            return *p;
    }
    return fallback;
}

// Two decimals and a full stop; an exact half rounds away from zero, as every number of the
// report does.
std::string fixed2(double value) {
    // Works on the magnitude and puts the sign back at the end, so halves round away from zero on
    // both sides: 0.125 gives "0.13" and -0.125 gives "-0.13".
    double magnitude = std::fabs(value);
    // magnitude * 8 an odd integer: the third decimal is an exact 5, which to_chars would
    // round to even.
    const double scaled = std::ldexp(magnitude, 3);
    // A double lies exactly halfway between two hundredths only when it is an odd number of
    // eighths. 0.125 * 8 = 1 is odd, so the value moves up one step and rounds to 0.13; 0.25 * 8 =
    // 2 is even and stays as it is.
    if (scaled == std::floor(scaled) && std::fmod(scaled, 2.0) == 1.0)
        magnitude = std::nextafter(magnitude, HUGE_VAL);
    std::string text = platform::formatFixed(magnitude, 2);
    // The sign returns only if a nonzero digit survived the rounding, so -0.001 prints "0.00" and
    // not "-0.00".
    if (std::signbit(value) && text.find_first_not_of("0.") != std::string::npos)
        text.insert(text.begin(), '-');
    return text;
}

} // namespace

// The tighter of the two ratios wins, so the whole sheet fits with its proportions kept. For 2750
// x 1830 mm, 495 / 2750 = 0.18 is below 580 / 1830 = 0.317, which gives w = 495, h = 329.4, ox =
// 50 and oy = 125.3 + 80 = 205.3.
ReportScale EscalaRelatorio(double larguraMm, double alturaMm) {
    if (!(std::isfinite(larguraMm) && std::isfinite(alturaMm) && larguraMm > 0 && alturaMm > 0))
        throw ArgumentError(kInvalidSize);
    ReportScale r;
    r.s = std::min(495.0 / larguraMm, 580.0 / alturaMm);
    r.w = larguraMm * r.s;
    r.h = alturaMm * r.s;
    r.ox = (595.0 - r.w) / 2.0;
    r.oy = (580.0 - r.h) / 2.0 + 80.0;
    return r;
}

// Only the separators come from the locale; the order stays day, month, year and the clock stays
// at 24 hours. tm counts months from 0 and years from 1900, hence the two additions.
std::string TextoDataHora(const std::tm &when) {
    const char date = separatorOf(::nl_langinfo(D_FMT), '/');
    const char time = separatorOf(::nl_langinfo(T_FMT), ':');
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d %02d%c%02d", when.tm_mday, date,
                  when.tm_mon + 1, date, when.tm_year + 1900, when.tm_hour, time, when.tm_min);
    return buf;
}

std::vector<std::string> LinhasRelatorio(const ReportInput &input, std::string_view dataHora) {
    int placed = 0;
    double pieceArea = 0;
    for (const auto &sheet : input.sheets) {
        placed += static_cast<int>(sheet->Pecas.size());
        pieceArea += sheet->AreaUtilMm;
    }
    // The boxes are parsed even when stock lines replace the size line below, so they must hold
    // numbers in that case too.
    const SheetSize size = readSheet(input);
    const int sheetCount = static_cast<int>(input.sheets.size());
    double totalArea = sheetCount * size.widthMm * size.heightMm;
    // One size for all sheets no longer holds once there is a stock or a sheet with its own shape.
    // The total is then summed sheet by sheet, taking the shape's area where there is one and
    // otherwise the sheet's width times height, with the typed size handed over as the default.
    const bool ownSizes =
        !input.stockLines.empty() ||
        std::any_of(input.sheets.begin(), input.sheets.end(),
                    [](const auto &sheet) { return sheet->Forma != nullptr; });
    if (ownSizes) {
        totalArea = 0;
        for (const auto &sheet : input.sheets)
            totalArea += sheet->Forma ? geometry::SheetShapeArea(*sheet->Forma)
                                      : geometry::LarguraDaChapa(*sheet, size.widthMm) *
                                            geometry::AlturaDaChapa(*sheet, size.heightMm);
    }
    // No sheet (every piece refused) reads as no usage rather than a division by zero.
    const double usage = totalArea > 0 ? pieceArea * 100.0 / totalArea : 0.0;
    const int selected = static_cast<int>(input.loadedPieces);

    using i18n::Translate;
    using platform::formatText;
    std::vector<std::string> lines;
    lines.push_back(Translate("report_title"));
    lines.emplace_back(dataHora);
    lines.emplace_back();
    lines.push_back(formatText(Translate("report_material"), input.material));
    if (input.stockLines.empty())
        lines.push_back(formatText(Translate("report_size"), input.widthText, input.heightText,
                                   input.unitSymbol));
    lines.push_back(formatText(Translate("report_sheets"), sheetCount));
    lines.push_back(formatText(Translate("report_parts"), placed, selected, selected - placed));
    lines.push_back(formatText(Translate("report_usage"), usage));
    // Square millimetres to square metres.
    lines.push_back(formatText(Translate("report_area"), pieceArea / 1000000.0));
    lines.insert(lines.end(), input.summaryNotes.begin(), input.summaryNotes.end());
    lines.emplace_back();
    // A group is described by its first sheet, whose number, piece count, usage and area stand for
    // the others.
    for (const TGrupoChapas &group : AgruparChapas(input.sheets, input.groupSheets)) {
        const auto &sheet = input.sheets[group.primeira()];
        if (group.vezes() > 1)
            lines.push_back(formatText(Translate("report_sheet_group"), sheet->Numero,
                                       group.vezes(), static_cast<int>(sheet->Pecas.size()),
                                       sheet->Aproveitamento, sheet->AreaUtilMm / 1000000.0));
        else
            lines.push_back(formatText(Translate("report_sheet"), sheet->Numero,
                                       static_cast<int>(sheet->Pecas.size()), sheet->Aproveitamento,
                                       sheet->AreaUtilMm / 1000000.0));
    }
    if (!input.stockLines.empty()) {
        lines.emplace_back();
        lines.insert(lines.end(), input.stockLines.begin(), input.stockLines.end());
    }
    lines.emplace_back();
    lines.push_back(Translate("report_note_area"));
    lines.push_back(formatText(Translate("report_approximated"), input.approximatedContours));
    lines.push_back(Translate("report_note_check"));
    if (input.pieces) {
        std::vector<std::string> fora;
        for (const auto &peca : *input.pieces) {
            if (peca->Encaixou)
                continue;
            // Any reason other than SemEspaco is reported as too large, so a new enumerator would
            // need its own branch here.
            const std::string motivo =
                Translate(peca->MotivoNaoEncaixe == geometry::TMotivoNaoEncaixe::SemEspaco
                              ? "report_no_room"
                              : "report_too_large");
            fora.push_back(RotuloPecaRelatorio(*peca) + ": " + motivo);
        }
        // The heading carries the count and appears only when at least one piece was left out.
        if (!fora.empty()) {
            lines.emplace_back();
            lines.push_back(
                formatText(Translate("report_unplaced"), static_cast<int>(fora.size())));
            lines.insert(lines.end(), fora.begin(), fora.end());
        }
    }
    return lines;
}

std::string RotuloPecaRelatorio(const geometry::TPecaNesting &peca) {
    std::string nome;
    // A shape whose name cannot be read is treated like one without a name, so a single bad piece
    // does not stop the report.
    try {
        if (peca.ShapeRef)
            nome = peca.ShapeRef->name();
    } catch (const Error &) {
    }
    if (nome.empty())
        nome = i18n::Translate("report_no_id");
    // Copia is 0 for the first piece, which gets no suffix; Copia 1 is shown as copy 2.
    if (peca.Copia > 0)
        nome += platform::formatText(i18n::Translate("report_copy"), peca.Copia + 1);
    return nome;
}

// Builds the page in painting order: texts, sheet, clip, pieces, labels. Both branches that draw
// the sheet open with "q", and the single "Q" at the end closes either one, so a new branch must
// keep that pairing.
std::string PaginaChapa(const geometry::TChapaResultado &chapa, const ReportScale &scale,
                        const std::vector<TNestLabel> *labels) {
    const std::string box = FormatPdfNumber(scale.ox) + " " + FormatPdfNumber(scale.oy) + " " +
                            FormatPdfNumber(scale.w) + " " + FormatPdfNumber(scale.h);
    std::string page;
    const std::string titulo =
        platform::formatText(i18n::Translate("report_sheet_title"), chapa.Numero);
    // The usage with a full stop, whatever the locale, as every number of the drawing pages.
    const std::string uso = platform::formatText(i18n::Translate("report_sheet_usage"),
                                                 chapa.Pecas.size(), fixed2(chapa.Aproveitamento));
    page += "0.12 0.16 0.23 rg BT /F1 16 Tf 42 716 Td (" + EscapePdfText(titulo) + ") Tj ET\n";
    page += "BT /F1 10 Tf 42 696 Td (" + EscapePdfText(uso) + ") Tj ET\n";
    if (chapa.Forma) {
        // The sheet's own outline and holes, its defects hatched in a warm tone.
        const auto anel = [&](const geometry::RingMm &ring) {
            // Writes one closed subpath without painting it, so the caller can gather several
            // rings and paint them together. Ring coordinates go up the page from the sheet's
            // lower-left corner, without a flip.
            std::string ops;
            for (std::size_t i = 0; i < ring.size(); ++i)
                ops += FormatPdfNumber(scale.ox + ring[i].x * scale.s) + " " +
                       FormatPdfNumber(scale.oy + ring[i].y * scale.s) + (i == 0 ? " m\n" : " l\n");
            return ops + "h\n";
        };
        page += "q 0.93 0.93 0.93 rg " + box + " re f\n";
        // Outline and holes form one path because the even-odd "B*" leaves the holes unfilled,
        // letting the grey box behind show through; painting each ring by itself would fill them.
        page += "1 1 1 rg 0.22 0.32 0.46 RG 0.8 w\n" + anel(chapa.Forma->outline);
        for (const auto &hole : chapa.Forma->holes)
            page += anel(hole);
        page += "B*\n";
        if (!chapa.Forma->defects.empty()) {
            page += "0.99 0.86 0.70 rg 0.85 0.45 0.10 RG 0.6 w\n";
            for (const auto &defect : chapa.Forma->defects)
                page += anel(defect);
            page += "B*\n";
        }
    } else {
        page += "q 1 1 1 rg 0.22 0.32 0.46 RG 0.8 w " + box + " re B\n";
    }
    // Set after the sheet is drawn, so its border keeps its full line width while pieces and
    // labels are cut at the sheet's box. The "Q" at the end lifts the clip.
    page += box + " re W n\n";
    page += "0.90 0.97 0.96 rg 0.05 0.40 0.38 RG 0.45 w\n";
    for (const geometry::TPecaNesting *peca : chapa.Pecas) {
        if (peca == nullptr)
            continue;
        // The corner of the piece's box on the page: with s = 0.18 and ox = 50, a piece at 100 mm
        // starts at 68 points. The rotated height goes along so that the y-down outline can be
        // turned upright within that box.
        const double x = scale.ox + peca->PosXMm * scale.s;
        const double y = scale.oy + peca->PosYMm * scale.s;
        page += PathToPdfOps(peca->PathFinal.get(), x, y, scale.s, peca->AlturaRotacionadaMm);
        page += LinesToPdfOps(peca->LinhasFinais.get(), x, y, scale.s, peca->AlturaRotacionadaMm);
    }
    if (labels)
        page += PdfEtiquetas(*labels, scale.ox, scale.oy, scale.s);
    page += "Q\n";
    return page;
}

namespace {
// The scale of a sheet of a stock, of its own size; `scale` for every other sheet.
ReportScale escalaDa(const geometry::TChapaResultado &chapa, const ReportScale &scale) {
    // Both sizes must be set, since EscalaRelatorio throws for a size of zero.
    if (chapa.LarguraChapaMm > 0 && chapa.AlturaChapaMm > 0)
        return EscalaRelatorio(chapa.LarguraChapaMm, chapa.AlturaChapaMm);
    return scale;
}
} // namespace

std::vector<std::string> PaginasDesenho(const ChapasCalculadas &sheets, const ReportScale &scale,
                                        const TNestSheetLabels *labels) {
    std::vector<std::string> pages;
    pages.reserve(sheets.size());
    // Labels are matched to sheets by position; a sheet beyond the end of the label list is drawn
    // without any.
    for (std::size_t k = 0; k < sheets.size(); ++k)
        pages.push_back(
            PaginaChapa(*sheets[k], escalaDa(*sheets[k], scale),
                        labels && k < labels->size() ? &(*labels)[k] : nullptr));
    return pages;
}

std::vector<std::string> PaginasRelatorio(const ReportInput &input, const ReportScale &scale) {
    // The cut list is built from the pieces, so the option has no effect without them.
    const bool cutList = input.cutList && input.pieces != nullptr;
    if (!cutList && !input.groupSheets)
        return PaginasDesenho(input.sheets, scale, input.labels);
    TListaCorte lista;
    if (cutList)
        lista = MontarListaCorte(*input.pieces);
    std::vector<std::string> pages;
    for (const TGrupoChapas &group : AgruparChapas(input.sheets, input.groupSheets)) {
        const geometry::TChapaResultado &sheet = *input.sheets[group.primeira()];
        // Labels are looked up by the sheet's index in input.sheets, not by the group's position,
        // which falls behind once a group holds several sheets.
        const std::size_t k = group.primeira();
        std::string page = PaginaChapa(
            sheet, escalaDa(sheet, scale), input.labels && k < input.labels->size() ? &(*input.labels)[k] : nullptr);
        if (group.vezes() > 1) {
            // The drawing's title names the group instead of the one sheet.
            const std::string one = "(" +
                                    EscapePdfText(platform::formatText(
                                        i18n::Translate("report_sheet_title"), sheet.Numero)) +
                                    ") Tj";
            const std::string many =
                "(" + EscapePdfText(TituloGrupoChapa(sheet.Numero, group.vezes())) + ") Tj";
            if (const std::size_t at = page.find(one); at != std::string::npos)
                page.replace(at, one.size(), many);
        }
        pages.push_back(std::move(page));
        if (cutList)
            for (std::string &table : PaginasListaCorteChapa(lista, sheet, group.vezes(),
                                                             input.unitFactor, input.unitSymbol))
                pages.push_back(std::move(table));
    }
    if (cutList)
        for (std::string &table : PaginasResumoCorte(lista, input.unitFactor, input.unitSymbol))
            pages.push_back(std::move(table));
    return pages;
}

// Lines, scale and pages are all computed before WriteNestPdf starts, so an error in any of them
// leaves an existing file untouched. The typed size must be positive even when each sheet brings
// its own, because the common scale is worked out regardless.
void EscreverRelatorio(const std::string &fileName, const ReportInput &input) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const std::vector<std::string> lines = LinhasRelatorio(input, TextoDataHora(local));
    const SheetSize size = readSheet(input);
    const ReportScale scale = EscalaRelatorio(size.widthMm, size.heightMm);
    WriteNestPdf(fileName, lines, PaginasRelatorio(input, scale));
}

// An empty result means that there was no layout or that the user cancelled. Errors from writing
// are not caught here, so the "saved" message appears only after the file has been written.
std::optional<std::string> GerarRelatorioPdf(const ReportInput &input) {
    platform::DialogService &dialogs = platform::dialogs();
    if (!input.preAssemblyDone) {
        dialogs.messageBox(i18n::Translate("report_first"), kCaption,
                           platform::MessageIcon::Information, platform::MessageButtons::Ok);
        return std::nullopt;
    }
    platform::SaveFileRequest request;
    request.filter = "Documento PDF|*.pdf";
    request.defaultExtension = "pdf";
    request.fileName = "Plycado-Pro-relatorio.pdf";
    request.overwritePrompt = true;
    request.pathMustExist = true;
    const std::optional<std::string> fileName = dialogs.saveFile(request);
    if (!fileName)
        return std::nullopt;
    EscreverRelatorio(*fileName, input);
    // The path is appended directly, so the translated text has to bring its own space or line
    // break at the end.
    dialogs.messageBox(i18n::Translate("report_saved") + *fileName, kCaption,
                       platform::MessageIcon::Information, platform::MessageButtons::Ok);
    return fileName;
}

} // namespace lumbrava::output
