#pragma once
// A placed part's label text: the name of its shape (its id) and, when the shape is nested
// several times, which copy of how many ("p-1 2/5"). The sheet files, the report and the
// cut list all name a part by it.

#include "geometry/NestRecords.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrava::output {

// The shape's id as the drawing gives it; empty when it has none or cannot be read.
std::string NomeForma(const geometry::TPecaNesting &peca);

// How many parts of `pecas` come from the same shape as `peca` (the shape itself and its
// copies); 1 for a part whose shape is not among them.
int CopiasDaForma(const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                  const geometry::TPecaNesting &peca);

// `nome` alone for a shape nested once; "nome k/n" for copy k (from 1) of n. An empty name
// reads as "report_no_id" in the current language.
std::string RotuloPeca(std::string_view nome, int copia, int copias);

// The label of `peca`, one of `copias` parts of its shape, under its shape's id.
std::string RotuloPeca(const geometry::TPecaNesting &peca, int copias);

} // namespace lumbrava::output
