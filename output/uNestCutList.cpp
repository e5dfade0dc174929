/*
 * Turns a computed layout into a list of its parts and their shapes, then renders that list as CSV
 * text or as PDF page content. MontarListaCorte comes first; the CSV and page functions read its
 * result and change nothing in it. The items hold plain pointers to the parts, so the parts must
 * stay alive while the list is in use. Sizes stay in millimetres in the list and are divided by
 * the unit factor when they are written.
 */
#include "output/uNestCutList.h"

#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "i18n/uNestI18n.h"
#include "output/uNestLabels.h"
#include "output/uNestPdf.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumbrava::output {

namespace {

// Table rows of a page, from just under the header line down to the footer band.
constexpr double kTopoTabela = 690;
// A row's baseline is kTopoTabela - 13 * row - 4 with rows counted from 1, so row 1 sits at 673
// and row 46 at 88. Changing one of the three figures moves that last baseline, so weigh them
// together.
constexpr double kAlturaLinha = 13;
constexpr int kLinhasPorPagina = 46;

struct Coluna {
    double x;
    // Nothing measures the drawn text, so this count has to suit the distance to the next column
    // at size 9.
    std::size_t caracteres; // longest text that fits, in characters
};

// Sheets "1-4, 6, 9-10".
std::string faixasChapas(const std::vector<int> &chapas) {
    // The numbers must be ascending and unique, as MontarListaCorte leaves them, since a run is
    // found by looking for the next number. {1, 2, 3, 4, 6, 9, 10} gives "1-4, 6, 9, 10": a run of
    // two is joined by a comma, and a dash takes three or more.
    std::string text;
    for (std::size_t i = 0; i < chapas.size();) {
        std::size_t j = i;
        while (j + 1 < chapas.size() && chapas[j + 1] == chapas[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += std::to_string(chapas[i]);
        if (j > i)
            text += (j == i + 1 ? ", " : "-") + std::to_string(chapas[j]);
        i = j + 1;
    }
    return text;
}

// `text` cut to `n` characters (UTF-8), the last one an ellipsis when it is cut.
std::string caber(const std::string &text, std::size_t n) {
    std::size_t chars = 0, at = 0;
    std::size_t cut = std::string::npos;
    while (at < text.size()) {
        // The byte where the n-th character starts, so a cut text is n - 1 characters and the
        // ellipsis. With n = 6 a word of eight letters keeps five.
        if (chars == n - 1)
            cut = at;
        ++chars;
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // The lead byte tells the length of the character, which keeps the cut from falling inside
        // one.
        at += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    if (chars <= n || cut == std::string::npos)
        return text;
    return text.substr(0, cut) + "\xE2\x80\xA6";
}

std::string textoEm(double x, double y, double size, const std::string &text) {
    return "BT /F1 " + FormatPdfNumber(size) + " Tf " + FormatPdfNumber(x) + " " +
           FormatPdfNumber(y) + " Td (" + EscapePdfText(text) + ") Tj ET\n";
}

// A titled table, its rows running over as many pages as they need.
void tabela(std::vector<std::string> &pages, const std::string &titulo,
            const std::vector<Coluna> &colunas, const std::vector<std::string> &cabecalho,
            const std::vector<std::vector<std::string>> &linhas) {
    std::size_t at = 0;
    // The body runs once even without rows, so an empty table still gets a page with its title and
    // header. A table of 100 rows gives pages of 46, 46 and 8.
    do {
        // The fill colour set here stays in force for the other texts of the page, as textoEm sets
        // none.
        std::string page =
            "0.12 0.16 0.23 rg BT /F1 16 Tf 42 716 Td (" + EscapePdfText(titulo) + ") Tj ET\n";
        for (std::size_t c = 0; c < colunas.size(); ++c)
            page +=
                textoEm(colunas[c].x, kTopoTabela, 9, caber(cabecalho[c], colunas[c].caracteres));
        page += "0.22 0.32 0.46 RG 0.6 w 42 " + FormatPdfNumber(kTopoTabela - 4) + " m 553 " +
                FormatPdfNumber(kTopoTabela - 4) + " l S\n";
        const std::size_t end = std::min(linhas.size(), at + kLinhasPorPagina);
        for (std::size_t r = at; r < end; ++r) {
            const double y = kTopoTabela - kAlturaLinha * static_cast<double>(r - at + 1) - 4;
            // Cells are read by column index, so a row needs one for every column, if only an
            // empty one, which draws nothing.
            for (std::size_t c = 0; c < colunas.size(); ++c)
                if (!linhas[r][c].empty())
                    page += textoEm(colunas[c].x, y, 9, caber(linhas[r][c], colunas[c].caracteres));
        }
        pages.push_back(std::move(page));
        at = end;
    } while (at < linhas.size());
}

std::string tamanho(double larguraMm, double alturaMm, double fator) {
    return NumeroListaCorte(larguraMm / fator) + " x " + NumeroListaCorte(alturaMm / fator);
}

std::string angulo(double graus) {
    return NumeroListaCorte(graus);
}

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string campo(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote within the field is doubled: 2" pine is written as "2"" pine".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string NumeroListaCorte(double value) {
    // A size divided by a zero factor is infinite or not a number; it comes out as an empty text
    // instead of "inf" or "nan".
    if (!std::isfinite(value))
        return "";
    const double rounded = std::round(value * 1000.0) / 1000.0;
    char buf[64];
    // The comparison with 0 also holds for -0.0, so -0.0001 prints as "0" and not "-0".
    // std::to_chars ignores the locale, which guarantees the full stop.
    const auto r = std::to_chars(buf, buf + sizeof buf, rounded == 0 ? 0.0 : rounded,
                                 std::chars_format::fixed, 3);
    std::string text(buf, r.ptr);
    // Three decimals are present here, so the loop stops at the decimal point at the latest and
    // leaves the zeros of the whole part alone: 12.500 gives "12.5", and 100.000 gives "100." and
    // then "100".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

TListaCorte MontarListaCorte(const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas) {
    TListaCorte lista;
    // Runs parallel to lista.formas: entry k is the shape behind formas[k]. A part without a shape
    // enters a null, which keeps the positions equal.
    std::vector<const vgcore::IVGShape *> chaves;
    for (std::size_t i = 0; i < pecas.size(); ++i) {
        const auto &p = pecas[i];
        const int numero = static_cast<int>(i) + 1;
        TItemCorte item;
        item.peca = p.get();
        item.forma = NomeForma(*p);
        item.copias = CopiasDaForma(pecas, *p);
        item.rotulo = TextoEtiqueta(*p, numero, item.copias);
        // A number above 0 marks a placed part from here on: the counts below and the CSV test
        // this number, not Encaixou.
        item.chapa = p->Encaixou ? p->IndiceChapa : 0;
        // Parts without a shape each stand for a shape of their own.
        const vgcore::IVGShape *chave = p->ShapeRef.get();
        auto it = chave ? std::find(chaves.begin(), chaves.end(), chave) : chaves.end();
        if (it == chaves.end()) {
            chaves.push_back(chave);
            TFormaCorte forma;
            forma.rotulo = TextoEtiqueta(*p, numero, 1);
            forma.forma = item.forma;
            forma.larguraMm = p->LarguraMm;
            forma.alturaMm = p->AlturaMm;
            forma.copias = item.copias;
            lista.formas.push_back(std::move(forma));
            it = chaves.end() - 1;
        }
        // An index and not a pointer, because lista.formas can move in memory as it grows.
        item.indiceForma = static_cast<std::size_t>(it - chaves.begin());
        TFormaCorte &forma = lista.formas[item.indiceForma];
        if (item.chapa > 0) {
            ++forma.colocadas;
            // Copies on the same sheet each add to `colocadas` but enter the sheet once. Three
            // copies on sheets 2, 1 and 2 give 3 placed and, after the sort at the end, sheets 1
            // and 2.
            if (std::find(forma.chapas.begin(), forma.chapas.end(), item.chapa) ==
                forma.chapas.end())
                forma.chapas.push_back(item.chapa);
        }
        lista.itens.push_back(std::move(item));
    }
    for (TFormaCorte &forma : lista.formas)
        std::sort(forma.chapas.begin(), forma.chapas.end());
    return lista;
}

std::string TextoListaCorteCsv(const TListaCorte &lista, double fatorUnidade,
                               const std::string &siglaUnidade) {
    std::string csv =
        "sheet,label,shape_id,width,height,unit,rotation,mirrored,copies,placed,sheets\r\n";
    std::vector<const TItemCorte *> ordem;
    for (const TItemCorte &item : lista.itens)
        ordem.push_back(&item);
    // The stable sort keeps the parts of one sheet in job order. Unplaced parts have sheet 0,
    // which would put them first, so they take a very large key instead.
    std::stable_sort(ordem.begin(), ordem.end(), [](const TItemCorte *a, const TItemCorte *b) {
        const int ka = a->chapa > 0 ? a->chapa : 1 << 30;
        const int kb = b->chapa > 0 ? b->chapa : 1 << 30;
        return ka < kb;
    });
    for (const TItemCorte *item : ordem) {
        const geometry::TPecaNesting &p = *item->peca;
        const TFormaCorte *forma =
            item->indiceForma < lista.formas.size() ? &lista.formas[item->indiceForma] : nullptr;
        std::string sheets;
        // The sheet numbers are parted by spaces, so the list stays a single field without quotes.
        if (forma)
            for (int k : forma->chapas)
                sheets += (sheets.empty() ? "" : " ") + std::to_string(k);
        // The fields must follow the order of the header row. An unplaced part leaves sheet,
        // rotation and mirrored empty but still shows the counts of its shape.
        csv += (item->chapa > 0 ? std::to_string(item->chapa) : std::string()) + "," +
               campo(item->rotulo) + "," + campo(item->forma) + "," +
               NumeroListaCorte(p.LarguraMm / fatorUnidade) + "," +
               NumeroListaCorte(p.AlturaMm / fatorUnidade) + "," + campo(siglaUnidade) + "," +
               (item->chapa > 0 ? angulo(p.AnguloRotacao) : std::string()) + "," +
               (item->chapa > 0 ? (p.Espelhada ? "yes" : "no") : "") + "," +
               std::to_string(item->copias) + "," + std::to_string(forma ? forma->colocadas : 0) +
               "," + sheets + "\r\n";
    }
    return csv;
}

void EscreverListaCorteCsv(const std::string &fileName, const TListaCorte &lista,
                           double fatorUnidade, const std::string &siglaUnidade) {
    platform::writeFileAtomically(fileName, TextoListaCorteCsv(lista, fatorUnidade, siglaUnidade));
}

std::vector<std::string> PaginasListaCorteChapa(const TListaCorte &lista,
                                                const geometry::TChapaResultado &chapa, int vezes,
                                                double fatorUnidade,
                                                const std::string &siglaUnidade) {
    using i18n::Translate;
    const std::string yes = Translate("cutlist_yes");
    const std::string no = Translate("cutlist_no");
    // tabela pairs columns, header texts and cells by position, so a new column has to go into all
    // three at the same place.
    const std::vector<Coluna> colunas{{42, 26},  {180, 22}, {300, 20},
                                      {405, 10}, {465, 10}, {525, 6}};
    const std::vector<std::string> cabecalho{
        Translate("cutlist_label"),
        Translate("cutlist_id"),
        platform::formatText(Translate("cutlist_size"), siglaUnidade),
        Translate("cutlist_rotation"),
        Translate("cutlist_mirrored"),
        Translate("cutlist_copies")};
    std::vector<std::vector<std::string>> linhas;
    for (const geometry::TPecaNesting *p : chapa.Pecas) {
        // Parts are matched by address, so `lista` must have been built from the same part objects
        // as the sheet. A part that is not found gets no row.
        const auto it = std::find_if(lista.itens.begin(), lista.itens.end(),
                                     [p](const TItemCorte &i) { return i.peca == p; });
        if (p == nullptr || it == lista.itens.end())
            continue;
        linhas.push_back({it->rotulo, it->forma, tamanho(p->LarguraMm, p->AlturaMm, fatorUnidade),
                          angulo(p->AnguloRotacao), p->Espelhada ? yes : no,
                          std::to_string(it->copias)});
    }
    std::vector<std::string> pages;
    tabela(pages,
           platform::formatText(Translate("cutlist_sheet_title"),
                                TituloGrupoChapa(chapa.Numero, vezes)),
           colunas, cabecalho, linhas);
    return pages;
}

std::vector<std::string> PaginasResumoCorte(const TListaCorte &lista, double fatorUnidade,
                                            const std::string &siglaUnidade) {
    using i18n::Translate;
    const std::vector<Coluna> colunas{{42, 24}, {170, 22}, {285, 16},
                                      {370, 8}, {425, 11}, {490, 12}};
    const std::vector<std::string> cabecalho{
        Translate("cutlist_label"),
        Translate("cutlist_id"),
        platform::formatText(Translate("cutlist_size"), siglaUnidade),
        Translate("cutlist_copies"),
        Translate("cutlist_placed"),
        Translate("cutlist_sheets")};
    std::vector<std::vector<std::string>> linhas;
    // A shape with no placed copy keeps its row, with 0 placed and an empty sheets cell.
    for (const TFormaCorte &f : lista.formas)
        linhas.push_back({f.rotulo, f.forma, tamanho(f.larguraMm, f.alturaMm, fatorUnidade),
                          std::to_string(f.copias), std::to_string(f.colocadas),
                          faixasChapas(f.chapas)});
    std::vector<std::string> pages;
    tabela(pages, Translate("cutlist_summary_title"), colunas, cabecalho, linhas);
    return pages;
}

} // namespace lumbrava::output
