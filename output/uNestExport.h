#pragma once
// The sheet export command: every sheet of a computed layout written to its own SVG or DXF
// file, named after one file name the user picks.

#include "geometry/NestRecords.h"
#include "output/uNestCommonLines.h"
#include "output/uNestLabels.h"
#include "output/uNestVector.h"

#include <memory>
#include <string>
#include <vector>

namespace lumbrava::output {

enum class VectorFormat { Svg, Dxf };

// What the export reads from the window when one of its two buttons is clicked.
struct VectorExportRequest {
    bool preMontagemCalculada = false; // FPreMontagemCalculada
    // FChapasCalculadas
    const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas;
    bool senderIsSvgButton = false; // the sender is FExportSvgButton; any other means DXF
    std::string larguraTexto;       // edtChapaLargura's text as typed
    std::string alturaTexto;        // edtChapaAltura's text as typed
    double fatorUnidade = 1;        // FatorUnidade: millimetres per display unit
    bool drawSheetOutline = true;   // FDrawSheetOutline is checked
    bool groupSheets = false;       // FGroupSheets is checked: identical sheets written once
    const TNestSheetLabels *labels = nullptr; // the part labels, when they are shown
};

// The export button's command (ExportarVetorClick without the toolkit): without a layout it
// shows "export_first"; otherwise it asks for a file name (cancel: nothing written, nothing
// shown), reads the sheet size from the two box texts, asks once whether the sheet files
// that already exist may be replaced, naming them (no: nothing written, nothing shown),
// writes every sheet (with groupSheets, one file per group of identical sheets, named by
// GroupSheetFileName) and shows "exported" with the number of files. Returns the number of files
// written. A box text that is not a number raises ConvertError before any file is written;
// an outline or file failure propagates (files of earlier sheets stay).
int ExportarVetor(const VectorExportRequest &request);

// ".svg" or ".dxf".
std::string VectorExtension(VectorFormat format);

// The file of sheet `index` (from 0) of `count`, for the chosen `fileName`: its extension
// is dropped (path kept); one sheet gives base + extension, more give
// base + "_Chapa" + two or more digits of index + 1 + extension. The format's extension is
// used whatever extension the user typed.
std::string VectorSheetFileName(const std::string &fileName, int index, int count,
                                VectorFormat format);

// The sheet number (from 1) when `candidate` names a file of a several-sheet export to
// `fileName` ("base_Chapa07.svg" for "base.svg", in the same folder); 0 otherwise.
int SheetNumberOf(const std::string &fileName, VectorFormat format, const std::string &candidate);

// The files of an earlier export to `fileName` that an export of `count` sheets does not
// write over (base_ChapaNN files numbered above `count`, or all of them for one sheet), in
// the order of their numbers. Nothing is deleted; an unreadable folder gives none.
std::vector<std::string> OlderSheetFiles(const std::string &fileName, int count,
                                         VectorFormat format);

// The writers' entries for a sheet: one per piece, in list order; with `common`, each leaves
// out the stretches its common lines cut.
TNestVectorEntries VectorEntries(const geometry::TChapaResultado &chapa,
                                 const TCommonLinesSheet *common = nullptr);

// Writes sheet `index` of `chapas` (W x H mm, with or without the sheet outline) to `name`:
// with `common` (of these sheets), with its common lines, and with its `labels` when given.
void WriteVectorSheet(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                      std::size_t index, const std::string &name, VectorFormat format,
                      double larguraMm, double alturaMm, bool includeSheetOutline,
                      const TCommonLinesResult *common, const TNestSheetLabels *labels);

// Writes every sheet of `chapas` (W x H mm each, with or without the sheet outline) under
// the names of VectorSheetFileName and returns the number written; with `common` (of these
// sheets), with their common lines, and each sheet with its `labels` when given. Errors
// propagate; files already written stay.
int WriteVectorSheets(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                      const std::string &fileName, VectorFormat format, double larguraMm,
                      double alturaMm, bool includeSheetOutline,
                      const TCommonLinesResult *common = nullptr,
                      const TNestSheetLabels *labels = nullptr);

} // namespace lumbrava::output
