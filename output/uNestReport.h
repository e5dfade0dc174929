#pragma once
// The production report: a PDF with a summary page of the computed layout (material, sheet
// size, sheet and piece counts, usage) followed by one page per sheet with a scaled drawing
// of the sheet and its pieces. Every text is in the current language (the "report_*" keys;
// Portuguese as the report always read).

#include "geometry/NestRecords.h"
#include "output/uNestLabels.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::output {

using ChapasCalculadas = std::vector<std::unique_ptr<geometry::TChapaResultado>>;

// What the report reads from the nesting window. Texts are UTF-8.
struct ReportInput {
    const ChapasCalculadas &sheets;        // FChapasCalculadas, in list order
    bool preAssemblyDone = false;          // FPreMontagemCalculada
    std::size_t loadedPieces = 0;          // number of pieces in FPecas
    std::int32_t approximatedContours = 0; // FContornosAproximados
    std::string material{};                // the text of cmbPresets
    std::string widthText{};               // edtChapaLargura as typed, in the display unit
    std::string heightText{};              // edtChapaAltura as typed
    double unitFactor = 1;                 // FatorUnidade: millimetres per display unit
    std::string unitSymbol = "mm";         // SiglaUnidade
    // FPecas; when given, the summary ends with the list of the pieces left unplaced.
    const std::vector<std::unique_ptr<geometry::TPecaNesting>> *pieces = nullptr;
    // With `pieces`: each sheet's drawing page is followed by its cut-list table, and the
    // report ends with the summary table of every shape.
    bool cutList = false;
    // Identical sheets are listed and drawn once, as "Sheet 2 (x4)".
    bool groupSheets = false;
    // The part labels of every sheet, drawn on its page when given.
    const TNestSheetLabels *labels = nullptr;
    // A stock of several sizes: the lines of the stock used, which replace the sheet size in
    // the summary (each sheet then has its own size).
    std::vector<std::string> stockLines{};
    // Lines the summary adds after its figures (the sheet's outline file, the leftover).
    std::vector<std::string> summaryNotes{};
};

// How the report names a piece: its shape's name (or "report_no_id", "sem identificação"),
// and "report_copy" (" (cópia N)") for an extra copy.
std::string RotuloPecaRelatorio(const geometry::TPecaNesting &peca);

// Where a sheet of W x H mm is drawn on the A4 page: s points per millimetre, the sheet
// w x h points with its lower-left corner at (ox, oy), fitting 495 x 580 points centred
// horizontally between y = 80 and y = 660.
struct ReportScale {
    double s = 0;
    double ox = 0;
    double oy = 0;
    double w = 0;
    double h = 0;
};

// The scale for a sheet of `larguraMm` x `alturaMm`. Throws ArgumentError with the nesting
// run's invalid-size message when a size is not a positive finite number.
ReportScale EscalaRelatorio(double larguraMm, double alturaMm);

// The report's date line: "dd/mm/yyyy hh:nn" with the locale's date and time separators.
std::string TextoDataHora(const std::tm &when);

// The summary lines in order, numbers with the locale's decimal separator. `dataHora` is
// the second line. With `input.pieces`, a closing list names every piece left unplaced and
// why. Throws ConvertError when a sheet box does not hold a number.
std::vector<std::string> LinhasRelatorio(const ReportInput &input, std::string_view dataHora);

// One sheet's drawing page: title, count and usage (full stop), the sheet rectangle and every
// piece's outline and open lines at `scale`, clipped to the sheet, then `labels` when given.
std::string PaginaChapa(const geometry::TChapaResultado &chapa, const ReportScale &scale,
                        const std::vector<TNestLabel> *labels = nullptr);

// The drawing pages of every sheet, in list order, each with its `labels` when given.
std::vector<std::string> PaginasDesenho(const ChapasCalculadas &sheets, const ReportScale &scale,
                                        const TNestSheetLabels *labels = nullptr);

// The pages after the summary: every sheet's drawing (one per group of identical sheets with
// `input.groupSheets`, titled "Sheet 2 (x4)"), each followed by its cut-list table with
// `input.cutList`, and then the summary table. Without either option, PaginasDesenho.
std::vector<std::string> PaginasRelatorio(const ReportInput &input, const ReportScale &scale);

// Writes the whole report to `fileName` (replaced whole or not at all), dated now. Throws
// ConvertError for a sheet box that is not a number (before anything is written),
// lumbrava::Error for an outline that cannot be drawn and FileError when the file cannot be
// written. Ignores preAssemblyDone.
void EscreverRelatorio(const std::string &fileName, const ReportInput &input);

// The window's "Relatório PDF" command: without a computed layout shows "report_first";
// otherwise asks for the file through the dialog service (nothing happens on cancel),
// writes the report and shows "report_saved" with the path. Errors propagate for the window
// to show; no file is written then. Returns the file written, if any.
std::optional<std::string> GerarRelatorioPdf(const ReportInput &input);

} // namespace lumbrava::output
