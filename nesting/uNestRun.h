#pragma once
// The placement run: fills rectangular sheets one after the other with the loaded pieces,
// largest first, each at the lowest-scoring position over the rotations (and mirrorings)
// tried. Toolkit-free: the window and the command-line program read their controls or
// options into TParametrosEncaixe, call ExecutarEncaixe and show the outcome.

#include "bindings/platform/Errors.h"
#include "geometry/NestRecords.h"
#include "geometry/SheetDefaults.h"
#include "nesting/PlacementRule.h"
#include "nesting/RunPolicy.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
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
    // Sheets the run may fill at most; 0 for no limit. Pieces left over when they are used
    // up stay unplaced, without room.
    int MaximoChapas = 0;
    // A sheet of this outline, holes and defects instead of the plain rectangle (ChapaLMm x
    // ChapaAMm is then its box); every sheet of the run has it. Null: the rectangle.
    std::shared_ptr<const geometry::SheetShape> FormaChapa;
};

// The angle mode `peca` is tried at: its rules' own, else the run's.
int ModoAnguloDaPeca(const geometry::TPecaNesting &peca, const TParametrosEncaixe &parametros);

// Whether a mirrored candidate of `peca` is tried: as its rules say, else as the run says.
bool EspelharPeca(const geometry::TPecaNesting &peca, const TParametrosEncaixe &parametros);

// Where the run put a piece: its cell on the sheet grid, and the rotation (and mirroring)
// of the mask it placed.
struct TColocacaoGrade {
    std::int32_t Gx = 0;
    std::int32_t Gy = 0;
    double Angulo = 0;
    bool Espelhada = false;
    bool operator==(const TColocacaoGrade &) const = default;
};

// A placement the run makes as given, before any other, on the first sheet
// (RunPlan::Exact): the piece, its rotation and mirroring, and where it goes: on a
// cell of the run's grid as TColocacaoGrade says, or anywhere in millimetres.
struct TColocacaoExata {
    std::size_t Peca = 0; // index into the piece list
    bool EmMm = false;    // false: on grid cell (Gx, Gy); true: box corner at (XMm, YMm)
    std::int32_t Gx = 0;
    std::int32_t Gy = 0;
    double XMm = 0; // lower-left corner of the turned box, from the sheet's lower-left corner
    double YMm = 0;
    double Angulo = 0;
    bool Espelhada = false;
};

// What the run does with an exact placement that its checks refuse.
enum class TSeRecusada : std::uint8_t {
    Erro,    // throws ColocacaoRecusada
    Relatar, // makes it as given and lists it in TResultadoEncaixe::Recusadas
};

// An exact placement the run's checks refused: the piece (index into the piece list), why,
// and for Perto the placed piece it comes too near (its index, or the piece list's size
// for none).
class ColocacaoRecusada : public Error {
public:
    enum class Motivo : std::uint8_t {
        Margem, // off the sheet or into the margin
        Perto,  // nearer than the spacing to a piece placed before it
        Grade,  // its cells meet cells taken on the grid (a grid cell placement only)
    };
    ColocacaoRecusada(std::size_t peca, Motivo motivo, std::size_t outra);
    std::size_t peca() const noexcept { return peca_; }
    Motivo motivo() const noexcept { return motivo_; }
    std::size_t outra() const noexcept { return outra_; }
    const char *className() const noexcept override { return "ColocacaoRecusada"; }

private:
    std::size_t peca_;
    Motivo motivo_;
    std::size_t outra_;
};

// Masks kept from one run to the next (see RunTuning::Masks).
struct TCacheMascaras;
std::shared_ptr<TCacheMascaras> NovoCacheMascaras();

// Lets the pieces of `pecas` share their masks in `cache`, position by position, with the
// first list given: `pecas` must be a copy of it (the same outlines in the same order), as
// the lists a search gives its threads are. A list of another length is left unshared. Call
// it before the runs that use the cache start.
void CompartilharMascaras(TCacheMascaras &cache,
                          const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas);

// How many masks `cache` keeps.
std::size_t MascarasGuardadas(TCacheMascaras &cache);

// What a run places and how: the choices of a search that drives it (uNestOptimize), and
// the placements it is to make as given. Left empty, the run sorts the pieces itself and
// tries the angle mode's rotations.
struct RunPlan {
    // Order: the pending order as indices into the piece list, each index once; it replaces
    // the sort (with colour division the caller keeps the colours grouped).
    std::vector<std::size_t> Order;
    // PieceAngles: by piece index, the rotations (degrees) tried first, in order; when none of
    // them fits on the sheet being filled, the mode's own rotations are tried. An empty entry,
    // or a list shorter than the pieces, leaves the mode's rotations.
    std::vector<std::vector<double>> PieceAngles;
    // PieceRules: by piece index, the rule that places it (TRegraPosicao, PlacementRules());
    // an entry missing (a shorter list) means MaisBaixa, one of no rule listed is an
    // InternalError.
    std::vector<TRegraPosicao> PieceRules;
    // Head: the placements an earlier run made of the first pieces of the pending order
    // (TResultadoEncaixe::Head), given again when this run has the same parameters and the
    // same head of Order and PieceAngles. The run puts those pieces there without searching:
    // it is deterministic, so that is where it would have put them, and only the time changes.
    std::vector<TColocacaoGrade> Head;
    // Exact: placements to make as given, in order, on the first sheet before the pending
    // pieces (which leave these pieces out). Each goes through the checks of every other
    // position: a grid cell through the grid and the exact check, a position in millimetres
    // (off the grid in general) through the exact check, its cells then taken on the grid with
    // a cell to spare all round. One that fails is dealt with as IfRefused says. The pieces
    // placed here are not part of TResultadoEncaixe::Head.
    std::vector<TColocacaoExata> Exact;
    TSeRecusada IfRefused = TSeRecusada::Erro;
    // FirstSheet: the number of the run's first sheet (its progress texts and Numero), for a
    // run that goes on from sheets laid out before it; 1 when not above 0.
    std::int32_t FirstSheet = 1;
};

// How finely and with what help a run works: the raster cell, the threads, the policy and
// the masks kept from earlier runs. Only the cell changes the layout.
struct RunTuning {
    // Threads that work out a piece's angles at once: 0 every core, 1 the calling thread
    // alone. The layout is the same for every count.
    int Threads = 0;
    // CelulaMm: the raster cell of this run's grid and masks; 0 means kCelulaMm. A search may
    // decode on a finer raster than the plain run's.
    double CelulaMm = 0;
    // How the run works its positions out (RunPolicy::Reference() for the plain path the
    // fast one is held to); the layout is the same under every policy.
    RunPolicy Policy;
    // Masks: the masks built by earlier runs given the same cache, on the very same piece
    // objects or on pieces shared by CompartilharMascaras, with the same parameters but for the
    // sheet size; one left undrawn as too large for a smaller sheet is built again where it
    // fits. Runs on several threads may use one cache at once, each on a piece list of its own;
    // a cache serves only runs with the raster cell, spacing and holes of its first. A mask is
    // the same however often it is built, so only the time changes.
    std::shared_ptr<TCacheMascaras> Masks;
};

// What the run reports while it works, the clock it measures with and the request to stop;
// beside them, the plan it follows and its tuning, each a part of its own.
struct TControleEncaixe {
    // Called before each piece is tried with the "processing" text (sheet number, position
    // in the pending list, pending count). May be empty.
    std::function<void(const std::string &)> Progresso;
    // Milliseconds from any start, wrapping at 2^32; empty means the system tick count.
    std::function<std::uint32_t()> Relogio;
    // Stop: when set and true, the run stops and reports Stopped: before its next piece, and
    // while it works one out, before its next rotation, mask, outline widening or position
    // test (a single widening of a long outline is not cut short).
    const std::atomic<bool> *Stop = nullptr;

    RunPlan Plan;
    RunTuning Tuning;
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
    // The exact placements refused and made nonetheless (TSeRecusada::Relatar), as indices
    // into the piece list, in order.
    std::vector<std::size_t> Recusadas;
};

// Order of the pending list: negative when `a` goes first. With `dividirPorCor` the smaller
// CorRGB first; then the larger box area (LarguraMm x AlturaMm), two areas being equal when
// they differ by at most max(1e-12 x the smaller magnitude, 1e-12).
int CompararPecas(const geometry::TPecaNesting &a, const geometry::TPecaNesting &b,
                  bool dividirPorCor);

// Sorts in place with CompararPecas by a quicksort on the middle element; not stable.
void OrdenarPecas(std::vector<geometry::TPecaNesting *> &pecas, bool dividirPorCor);

// Puts the pieces of higher Regras.Prioridade first, keeping the order within one priority.
void OrdenarPorPrioridade(std::vector<geometry::TPecaNesting *> &pecas);

// Runs the placement on `pecas` (every piece's placement result is reset first) and writes
// the kept sheets and figures into `resultado`, which it empties first. Nothing happens for
// an empty piece list. Throws Error "Há um grupo com objetos de cores diferentes. ..." when
// dividing by colour with a mixed-colour group, ArgumentError "Dimensoes invalidas: chapa
// ate 10000 mm, margem e espacamento nao negativos." for bad dimensions, and passes on the
// geometry and raster errors of mask building and the collision check, ColocacaoRecusada for
// an exact placement refused (RunPlan::IfRefused), and ArgumentError "Colocação exata
// de uma peça que não existe, sem contorno ou dada duas vezes." for an exact placement of no
// piece of the list, of one without an outline or of one given twice; on an error the
// sheets closed so far stay in `resultado`. A usable area narrower or lower than one cell
// ends the run silently with no sheets. Every piece left unplaced gets its
// MotivoNaoEncaixe: larger than the sheet grid at every angle tried, or without room.
// Pieces are tried by priority, so on every sheet each piece is tried before any piece of
// lower priority goes on it; filler pieces (Regras.Enchimento) are left to EncherSobras.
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
