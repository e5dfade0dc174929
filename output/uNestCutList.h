#pragma once
// The cut list: every part of a computed layout with its label, shape, size, rotation and
// mirroring, sheet by sheet, and a summary of every shape with how many of it were placed and
// on which sheets; as table pages of the production report and as a CSV file.

#include "geometry/NestRecords.h"
#include "output/uNestSheetGroups.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lumbrava::output {

// One part of the job.
struct TItemCorte {
    const geometry::TPecaNesting *peca = nullptr;
    std::string rotulo;          // TextoEtiqueta
    std::string forma;           // the shape's id, may be empty
    int copias = 1;              // parts of its shape in the job
    int chapa = 0;               // Numero of its sheet, 0 when not placed
    std::size_t indiceForma = 0; // its shape in TListaCorte::formas
};

// One shape of the job, with its copies.
struct TFormaCorte {
    std::string rotulo; // TextoEtiqueta of its first part without a copy number
    std::string forma;
    double larguraMm = 0; // the shape's own size, before any turn
    double alturaMm = 0;
    int copias = 0;
    int colocadas = 0;
    std::vector<int> chapas; // sheet numbers holding it, ascending, each once
};

struct TListaCorte {
    std::vector<TItemCorte> itens;   // in the order of the parts
    std::vector<TFormaCorte> formas; // in the order of their first part
};

// The cut list of `pecas` after a run.
TListaCorte MontarListaCorte(const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas);

// The CSV text (UTF-8, CR LF line ends, RFC 4180 quoting, numbers with a full stop): a header
// row, then one row per part, placed ones first in sheet order, then those left unplaced.
// Columns: sheet, label, shape_id, width, height, unit, rotation, mirrored, copies, placed,
// sheets (lengths in the display unit of `fatorUnidade` mm, `siglaUnidade`).
std::string TextoListaCorteCsv(const TListaCorte &lista, double fatorUnidade,
                               const std::string &siglaUnidade);

// Writes TextoListaCorteCsv to `fileName`, whole or not at all; FileError when it cannot.
void EscreverListaCorteCsv(const std::string &fileName, const TListaCorte &lista,
                           double fatorUnidade, const std::string &siglaUnidade);

// The report's table of one sheet (cut `vezes` times, titled with TituloGrupoChapa), running
// on over as many pages as it needs; each page is content as BuildNestPdf takes drawing
// pages, texts in the current language.
std::vector<std::string> PaginasListaCorteChapa(const TListaCorte &lista,
                                                const geometry::TChapaResultado &chapa, int vezes,
                                                double fatorUnidade,
                                                const std::string &siglaUnidade);

// The report's summary table: every shape, its size, copies, how many were placed and on
// which sheets ("1-4, 6").
std::vector<std::string> PaginasResumoCorte(const TListaCorte &lista, double fatorUnidade,
                                            const std::string &siglaUnidade);

// A length in the display unit: at most three decimals, trailing zeros dropped, full stop.
std::string NumeroListaCorte(double value);

} // namespace lumbrava::output
