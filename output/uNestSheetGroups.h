#pragma once
// Identical sheets grouped: sheets that hold the same outlines at the same places (as copies
// of one job often fill them) are cut the same way, so they are shown and written once, with
// how many times to cut them.

#include "geometry/NestRecords.h"
#include "output/uNestExport.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lumbrava::output {

// Points of two outlines, and positions of two parts, closer than this (mm) are the same.
inline constexpr double kToleranciaChapasIguaisMm = 0.01;

// Sheets of a layout that are alike: `chapas` are indices into the layout's list, in order;
// the first stands for the group.
struct TGrupoChapas {
    std::vector<std::size_t> chapas;
    std::size_t primeira() const { return chapas.front(); }
    int vezes() const { return static_cast<int>(chapas.size()); }
};

// Whether two sheets hold the same parts in the same layout: the same colour group, sheet
// size and sheet outline (the same SheetShape) and, part for part in any order, the same placed outline and open lines (point for point) of the same
// colour at the same place, within `toleranciaMm`.
bool ChapasIguais(const geometry::TChapaResultado &a, const geometry::TChapaResultado &b,
                  double toleranciaMm = kToleranciaChapasIguaisMm);

// The sheets grouped, each group where its first sheet stands; without `agrupar` one group
// per sheet.
std::vector<TGrupoChapas>
AgruparChapas(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
              bool agrupar = true);

// "Chapa 2" for a sheet cut once, "Chapa 2 (x4)" (sheet_group) for one cut `vezes` times.
std::string TituloGrupoChapa(int numero, int vezes);

// The window's and plycado's sheet label of a group's first sheet `chapa` among `total`
// sheets: "Sheet 2 (x4) of 6 (colour)" (sheet_group_label); for a sheet cut once, the usual
// "sheet_label".
std::string RotuloNavegacaoGrupo(const geometry::TChapaResultado &chapa, int vezes, int total);

// The file of a group of sheets, beside VectorSheetFileName's: its first sheet's name among
// `count` sheets, with "_x" and the count before the extension when it is cut more than once
// ("base_Chapa02_x4.svg"; "base_Chapa01_x3.svg" when three sheets are all alike).
std::string GroupSheetFileName(const std::string &fileName, int index, int count, int vezes,
                               VectorFormat format);

// Writes one file per group of `grupos` (named by GroupSheetFileName) as WriteVectorSheets
// writes a sheet, with the common lines (`common`) and `labels` of the group's first sheet
// when given, and returns the names written. Errors propagate; files already written stay.
std::vector<std::string>
WriteGroupedVectorSheets(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                         const std::vector<TGrupoChapas> &grupos, const std::string &fileName,
                         VectorFormat format, double larguraMm, double alturaMm,
                         bool includeSheetOutline, const TCommonLinesResult *common = nullptr,
                         const TNestSheetLabels *labels = nullptr);

} // namespace lumbrava::output
