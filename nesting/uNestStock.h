#pragma once
// Stock of several sheet sizes, each with a count and an optional price: the stock list's
// reading, the run that takes each next sheet from it so that the job costs least, and what
// the layout used of it.

#include "geometry/NestRecords.h"
#include "nesting/uNestOptimize.h"
#include "nesting/uNestRun.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::nesting {

// Count of an entry without a limit.
inline constexpr std::int32_t kUnlimitedStock = -1;

// One line of a stock list: a sheet size, how many are in stock and what one costs.
struct StockEntry {
    double WidthMm = 0;
    double HeightMm = 0;
    std::int32_t Count = kUnlimitedStock; // sheets in stock, or kUnlimitedStock
    std::optional<double> Price;          // price of one sheet
    int Line = 0;                         // line of the list it was read from
};

// Reads a stock list: one sheet a line, "WIDTHxHEIGHT [COUNT|*] [PRICE]", lengths in the unit
// of `mmPorUnidade` millimetres, numbers with a full stop or a comma; a missing count means
// unlimited, "#" starts a comment, blank lines are skipped. Every line gives a price or none
// does. Throws Error "NAME:LINE: ..." (in the current language) for a bad line, and
// "NAME: ..." for a list without sheets.
std::vector<StockEntry> readStock(std::string_view texto, const std::string &nome,
                                  double mmPorUnidade);

// The same for the file `caminho`; Error "NAME: ..." when it cannot be read.
std::vector<StockEntry> readStockFile(const std::string &caminho, double mmPorUnidade);

// True when every entry has a price (the list is costed), false when none has.
bool stockHasPrices(const std::vector<StockEntry> &estoque);

// The placement run on a stock instead of one sheet size (parametros' ChapaLMm and ChapaAMm
// are not read). Sheet by sheet, every size still in stock is tried for the next sheet (with
// no prices, those another size in stock contains are left out) and the one that costs least
// per area placed is taken (no prices: the most area placed, then the smaller sheet); at the
// end the last two sheets are laid out again as one where some size holds them for less
// (while that succeeds), and the last sheet on a cheaper (no prices: smaller) size that holds
// its parts; with colour division, the last sheets of every colour. Every kept
// sheet knows its size and stock entry; no size is used more often than it is in stock, and
// a part that fits no sheet left is unplaced with SemEspaco. The trials of the next sheet
// run side by side on copies of the pieces (sharing one mask cache) and are weighed in list
// order: the same layout for every thread count. The control's search choices (Order, PieceAngles, Head,
// PieceRules) and Masks are not used. Errors as ExecutarEncaixe's.
void nestOnStock(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                 const TParametrosEncaixe &parametros, const std::vector<StockEntry> &estoque,
                 const TControleEncaixe &controle, TResultadoEncaixe &resultado);

// The optimising search on a stock: the stock run's layout first, then the search on the
// sheets of each stock size in turn (their parts on that size, the time shared out by parts,
// every group with the seed and the round limit), a group's result kept only when it places
// all its parts on no more sheets than it had, and the last sheet laid out again as the stock
// run does. The summary adds up rounds, layouts and time; its figures of the first and best
// layouts are those of the group of the last sheet. The control's Stop and Relogio are the
// search's, as for optimizeLayout; the stock run is always completed.
OptimizeSummary optimizeOnStock(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                                const TParametrosEncaixe &parametros,
                                const std::vector<StockEntry> &estoque,
                                const TControleEncaixe &controle, const OptimizeOptions &opcoes,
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
// and followed by `sigla`: a heading, one line per entry (size, used of in stock, and the
// cost when priced) and, on a costed list, the total cost.
std::vector<std::string>
stockUseLines(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
              const std::vector<StockEntry> &estoque, double mmPorUnidade,
              const std::string &sigla);

// "Stock sheet: 600 x 400 mm" for a sheet taken from the stock; empty for one that was not.
std::string stockSheetLine(const geometry::TChapaResultado &chapa, double mmPorUnidade,
                           const std::string &sigla);

} // namespace lumbrava::nesting
