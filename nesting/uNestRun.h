#pragma once
// The placement run: fills rectangular sheets one after the other with the loaded pieces,
// largest first, each at the lowest-scoring position over the rotations (and mirrorings)
// tried. Toolkit-free: the window and the command-line program read their controls or
// options into TParametrosEncaixe, call ExecutarEncaixe and show the outcome.

#include "geometry/NestRecords.h"
#include "geometry/SheetDefaults.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumbrava::nesting {

// Raster cell of the sheet grid and of every mask, in millimetres.
inline constexpr double kCelulaMm = 3.5;

// The run's inputs, lengths already in millimetres.
struct TParametrosEncaixe {
    double ChapaLMm = geometry::kPadraoLarguraMm;          // sheet width
    double ChapaAMm = geometry::kPadraoAlturaMm;           // sheet height
    double EspacamentoMm = geometry::kPadraoEspacamentoMm; // gap between pieces
    double MargemMm = geometry::kPadraoMargemMm;           // free strip along every sheet edge
    int ModoAngulo = 5;          // angle-mode index: 0..4 fixed lists, 5 angle search, else 0 only
    int ModoOrigem = 0;          // 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right; else 0
    bool PermitirVazados = true; // pieces may lie inside other pieces' holes
    bool DividirPorCor = false;  // each fill colour gets sheets of its own
    bool PermitirEspelhar = false; // a mirrored candidate is tried too (more time, tighter)
};

// Where the run put a piece: its cell on the sheet grid, and the rotation (and mirroring)
// of the mask it placed.
struct TColocacaoGrade {
    std::int32_t Gx = 0;
    std::int32_t Gy = 0;
    double Angulo = 0;
    bool Espelhada = false;
    bool operator==(const TColocacaoGrade &) const = default;
};

// Masks kept from one run to the next (see TControleEncaixe::Masks).
struct TCacheMascaras;
std::shared_ptr<TCacheMascaras> NovoCacheMascaras();

// Where a piece goes among the positions of one rotation that fit; the run chooses
// between rotations by the same measure. Only a driving search picks another rule than
// MaisBaixa (TControleEncaixe::PieceRules).
enum class TRegraPosicao : std::uint8_t {
    // The lowest far edge (the box side away from the origin edge), then nearest the origin
    // edge, then nearest the origin side: the run's own rule.
    MaisBaixa = 0,
    // The lowest centre of the piece's area, then nearest the origin edge and side.
    Gravidade = 1,
};

// What the run reports while it works, and the clock it measures with.
struct TControleEncaixe {
    // Called before each piece is tried with the "processing" text (sheet number, position
    // in the pending list, pending count). May be empty.
    std::function<void(const std::string &)> Progresso;
    // Milliseconds from any start, wrapping at 2^32; empty means the system tick count.
    std::function<std::uint32_t()> Relogio;

    // The choices of a search that drives the run (uNestOptimize); left empty, the run sorts
    // the pieces itself and tries the angle mode's rotations.
    // Order: the pending order as indices into the piece list, each index once; it replaces
    // the sort (with colour division the caller keeps the colours grouped).
    std::vector<std::size_t> Order;
    // PieceAngles: by piece index, the rotations (degrees) tried first, in order; when none of
    // them fits on the sheet being filled, the mode's own rotations are tried. An empty entry,
    // or a list shorter than the pieces, leaves the mode's rotations.
    std::vector<std::vector<double>> PieceAngles;
    // Head: the placements an earlier run made of the first pieces of the pending order
    // (TResultadoEncaixe::Head), given again when this run has the same parameters and the
    // same head of Order and PieceAngles. The run puts those pieces there without searching:
    // it is deterministic, so that is where it would have put them, and only the time changes.
    std::vector<TColocacaoGrade> Head;
    // Masks: the masks built by earlier runs given the same cache, on the very same piece
    // objects with the same parameters (a search's runs on one thread, one run at a time).
    // A mask is the same however often it is built, so only the time changes.
    std::shared_ptr<TCacheMascaras> Masks;
    // PieceRules: by piece index, the rule that places it; an entry missing (a shorter list)
    // means MaisBaixa.
    std::vector<TRegraPosicao> PieceRules;
    // Stop: when set and true, the run stops and reports Stopped: before its next piece, and
    // while it works one out, before its next rotation, mask, outline widening or position
    // test (a single widening of a long outline is not cut short).
    const std::atomic<bool> *Stop = nullptr;
    // Threads that work out a piece's angles at once: 0 every core, 1 the calling thread
    // alone. The layout is the same for every count.
    int Threads = 0;
    // CelulaMm: the raster cell of this run's grid and masks; 0 means kCelulaMm. A search may
    // decode on a finer raster than the plain run's.
    double CelulaMm = 0;
    // The plain reference path: one thread, every mask built afresh, every position of the
    // scan handed to the fit test. Same layouts, much slower; kept to check the fast path.
    bool Referencia = false;
};

// The layout and the run's profile figures.
struct TResultadoEncaixe {
    // Kept sheets in number order (1..N without gaps); they point into the caller's pieces.
    std::vector<std::unique_ptr<geometry::TChapaResultado>> Chapas;
    std::int32_t GridCols = 0; // columns of the sheet grid (0 when the run ended before it)
    std::int32_t GridRows = 0;
    std::uint64_t MaskTick = 0; // ms spent building masks (summed over the threads)
    std::uint64_t ScanTick = 0; // ms spent scanning positions (summed over the threads)
    std::int64_t MaskCount = 0; // masks built
    std::int64_t FitCount = 0;  // positions handed to the raster fit test
    bool Stopped = false;       // ended by TControleEncaixe::Stop; the layout is partial
    // The placements of the longest head of the pending order that all went on the first
    // sheet, one after the other, in order.
    std::vector<TColocacaoGrade> Head;
};

// Order of the pending list: negative when `a` goes first. With `dividirPorCor` the smaller
// CorRGB first; then the larger box area (LarguraMm x AlturaMm), two areas being equal when
// they differ by at most max(1e-12 x the smaller magnitude, 1e-12).
int CompararPecas(const geometry::TPecaNesting &a, const geometry::TPecaNesting &b,
                  bool dividirPorCor);

// Sorts in place with CompararPecas by a quicksort on the middle element; not stable.
void OrdenarPecas(std::vector<geometry::TPecaNesting *> &pecas, bool dividirPorCor);

// Runs the placement on `pecas` (every piece's placement result is reset first) and writes
// the kept sheets and figures into `resultado`, which it empties first. Nothing happens for
// an empty piece list. Throws Error "Há um grupo com objetos de cores diferentes. ..." when
// dividing by colour with a mixed-colour group, ArgumentError "Dimensoes invalidas: chapa
// ate 10000 mm, margem e espacamento nao negativos." for bad dimensions, and passes on the
// geometry and raster errors of mask building and the collision check; on an error the
// sheets closed so far stay in `resultado`. A usable area narrower or lower than one cell
// ends the run silently with no sheets. Every piece left unplaced gets its
// MotivoNaoEncaixe: larger than the sheet grid at every angle tried, or without room.
void ExecutarEncaixe(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                     const TParametrosEncaixe &parametros, const TControleEncaixe &controle,
                     TResultadoEncaixe &resultado);

// As above, returning the result (a partial result is lost with the error).
TResultadoEncaixe ExecutarEncaixe(std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                                  const TParametrosEncaixe &parametros,
                                  const TControleEncaixe &controle = {});

// The label of a sheet's colour group: "Cor #RRGGBB" (upper-case, at least six digits) or
// the "no_color" text for a negative colour when dividing by colour; the "general" text
// otherwise.
std::string IdentificadorCorChapa(std::int32_t corRGB, bool dividirPorCor);

// The "time" line for `milissegundos` ("Tempo de cálculo: %.1f s" in Portuguese).
std::string LinhaTempoCalculo(std::uint64_t milissegundos);

// The profile line of a successful run for the diagnostic log: angle mode, loaded pieces,
// sheets, total and reload milliseconds, then the mask and scan figures of `resultado`.
std::string LinhaPerfilEncaixe(int modoAngulo, std::size_t pecasCarregadas,
                               const TResultadoEncaixe &resultado, std::uint64_t totalMs,
                               std::uint64_t recargaMs);

} // namespace lumbrava::nesting
