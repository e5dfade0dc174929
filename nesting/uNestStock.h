#pragma once
// Stock of several sheet sizes, each with a count and an optional price: the stock list's
// reading, the run that takes each next sheet from it so that the job costs least, and what
// the layout used of it.

#include "geometry/NestRecords.h"
#include "geometry/SheetShape.h"
#include "nesting/uNestOptimize.h"
#include "nesting/uNestRun.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::nesting {

// Count of an entry without a limit.
inline constexpr std::int32_t kUnlimitedStock = -1;

// One line of a stock list: a sheet size or outline, how many are in stock and what one costs.
struct StockEntry {
    double WidthMm = 0; // the sheet's box
    double HeightMm = 0;
    std::int32_t Count = kUnlimitedStock; // sheets in stock, or kUnlimitedStock
    std::optional<double> Price;          // price of one sheet
    int Line = 0;                         // line of the list it was read from
    // The outline, holes and defects of a sheet read from a drawing; null for a rectangle.
    std::shared_ptr<const geometry::SheetShape> Shape;
    std::string File; // the drawing as the line names it, for a shaped sheet
};

// Reads the sheet drawing at `path` (made whole from the stock list's folder) as a sheet
// outline; throws an Error naming that file when it cannot be one.
using StockShapeReader = std::function<geometry::SheetShape(const std::string &path)>;

// Reads a stock list: one sheet a line, "WIDTHxHEIGHT [COUNT|*] [PRICE]" or, with
// `lerForma`, "FILE [COUNT|*] [PRICE]" for a sheet drawing (.svg or .dxf, relative to the
// folder of `nome` or absolute, in double quotes when it holds a blank); lengths in the unit
// of `mmPorUnidade` millimetres, numbers with a full stop or a comma; a missing count means
// unlimited, "#" (outside quotes) starts a comment, blank lines are skipped. Every line gives
// a price or none does. Throws Error "NAME:LINE: ..." (in the current language) for a bad
// line and for a drawing `lerForma` refuses, and "NAME: ..." for a list without sheets.
std::vector<StockEntry> readStock(std::string_view texto, const std::string &nome,
                                  double mmPorUnidade, const StockShapeReader &lerForma = {});

// The same for the file `caminho`; Error "NAME: ..." when it cannot be read.
std::vector<StockEntry> readStockFile(const std::string &caminho, double mmPorUnidade,
                                      const StockShapeReader &lerForma = {});

// The area of one sheet of `entrada`: its outline less holes and defects, or its rectangle.
double stockSheetArea(const StockEntry &entrada);

// True when every entry has a price (the list is costed), false when none has.
bool stockHasPrices(const std::vector<StockEntry> &estoque);

// The placement run on a stock instead of one sheet size (parametros' ChapaLMm and ChapaAMm
// are not read; its MaximoChapas caps the sheets taken in all). Sheet by sheet, every size still in stock is tried for the next sheet (with
// no prices, those another size in stock contains are left out) and the one that costs least
// per area placed is taken (no prices: the most area placed, then the smaller sheet); at the
// end the last two sheets are laid out again as one where some size holds them for less
// (while that succeeds), and the last sheet on a cheaper (no prices: smaller) size that holds
// its parts; with colour division, the last sheets of every colour. Every kept
// sheet knows its size and stock entry; no size is used more often than it is in stock, and
// a part that fits no sheet left is unplaced with SemEspaco. The trials of the next sheet
// run side by side on copies of the pieces (sharing one mask cache) and are weighed in list
// order: the same layout for every thread count. The control's Exact placements (with
// IfRefused) go on the first sheet, of the first entry in list order still in stock that
// takes them all (the first entry's ColocacaoRecusada when none does), and that sheet is
// not laid out again. The control's search choices (Order, PieceAngles, Head, PieceRules)
// and Masks are not used. Errors as ExecutarEncaixe's.
void nestOnStock(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                 const TParametrosEncaixe &parametros, const std::vector<StockEntry> &estoque,
                 const TControleEncaixe &controle, TResultadoEncaixe &resultado);

// The optimising search on a stock: the stock run's layout first, then the search on the
// sheets of each stock size in turn (their parts on that size, the time shared out by parts,
// every group with the seed and the round limit; the group of the first sheet with the
// control's Exact placements), a group's result kept only when it places all its parts on no
// more sheets than it had, and the last sheet laid out again as the stock run does. The
// summary adds up rounds, layouts and time; its figures of the first and best layouts are
// those of the group of the last sheet. The control's Stop and Relogio are the search's, as
// for optimizeLayout; the stock run is always completed.
OptimizeSummary optimizeOnStock(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                                const TParametrosEncaixe &parametros,
                                const std::vector<StockEntry> &estoque,
                                const TControleEncaixe &controle, const OptimizeOptions &opcoes,
                                TResultadoEncaixe &resultado);

// The filler pass (EncherSobras) on a layout made on `estoque`: each sheet filled at its own
// size and shape; a job of filler alone gets one sheet of the first entry in the list still
// in stock. Returns the pieces placed.
std::size_t fillOnStock(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                        const TParametrosEncaixe &parametros,
                        const std::vector<StockEntry> &estoque, const TControleEncaixe &controle,
                        TResultadoEncaixe &resultado);

// What a layout used of each stock entry.
struct StockUse {
    std::size_t Entry = 0;      // index into the stock list
    std::int32_t Used = 0;      // sheets of it in the layout
    std::optional<double> Cost; // Used x its price, when priced
};

// One item per stock entry, in list order.
std::vector<StockUse>
stockUse(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
         const std::vector<StockEntry> &estoque);

// The lines of the stock used, in the current language, lengths divided by `mmPorUnidade`
// and followed by `sigla`: a heading, one line per entry (size, or drawing and its box; used
// of in stock; the cost when priced) and, on a costed list, the total cost.
std::vector<std::string>
stockUseLines(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
              const std::vector<StockEntry> &estoque, double mmPorUnidade,
              const std::string &sigla);

// "Stock sheet: 600 x 400 mm" for a sheet taken from the stock, "Stock sheet: left.dxf (600 x
// 400 mm)" for one of a drawing in `estoque` (the stock it was taken from, when given); empty
// for a sheet not taken from a stock.
std::string stockSheetLine(const geometry::TChapaResultado &chapa, double mmPorUnidade,
                           const std::string &sigla,
                           const std::vector<StockEntry> *estoque = nullptr);

} // namespace lumbrava::nesting
