#include "output/uNestSheetGroups.h"

#include "VectorFixtures.h"
#include "bindings/svgdoc/SvgDocument.h"
#include "geometry/SheetShape.h"
#include "output/uNestCutList.h"
#include "output/uNestLabels.h"

#include <gtest/gtest.h>

namespace lumbrava::output {
namespace {

using testing::pathFrom;

struct Part {
    const char *outline;
    double x;
    double y;
    std::int32_t colour = 0;
    const char *lines = nullptr;
};

// Sheets of parts, the parts owned here as the window owns them.
struct Layout {
    std::vector<std::unique_ptr<geometry::TPecaNesting>> pecas;
    std::vector<std::unique_ptr<geometry::TChapaResultado>> chapas;

    void sheet(std::vector<Part> parts, std::string group = "Geral") {
        auto chapa = std::make_unique<geometry::TChapaResultado>();
        chapa->Numero = static_cast<int>(chapas.size()) + 1;
        chapa->IdentificadorCor = std::move(group);
        for (const Part &p : parts) {
            auto peca = std::make_unique<geometry::TPecaNesting>();
            peca->PathFinal = pathFrom(p.outline);
            if (p.lines)
                peca->LinhasFinais = pathFrom(p.lines);
            peca->PosXMm = p.x;
            peca->PosYMm = p.y;
            peca->AlturaRotacionadaMm = 10;
            peca->CorRGB = p.colour;
            chapa->Pecas.push_back(peca.get());
            pecas.push_back(std::move(peca));
        }
        chapas.push_back(std::move(chapa));
    }
};

constexpr const char *kSquare = "M0 0 L10 0 L10 10 L0 10 Z";
constexpr const char *kTriangle = "M0 0 L10 0 L10 10 Z";

std::vector<std::vector<std::size_t>> groupsOf(const Layout &l) {
    std::vector<std::vector<std::size_t>> out;
    for (const TGrupoChapas &g : AgruparChapas(l.chapas))
        out.push_back(g.chapas);
    return out;
}

// Two sheets are alike when every part of one has its twin on the other, in any order, within
// the tolerance; anything that would cut differently keeps them apart.
TEST(SheetGroups, SheetsAreAlikeOnlyWhenTheyWouldBeCutAlike) {
    struct Case {
        const char *name;
        std::vector<Part> other;
        std::string group;
        bool alike;
    };
    const std::vector<Part> first{{kSquare, 15, 20}, {kTriangle, 40, 20}};
    const Case cases[] = {
        {"same", {{kSquare, 15, 20}, {kTriangle, 40, 20}}, "Geral", true},
        {"other order", {{kTriangle, 40, 20}, {kSquare, 15, 20}}, "Geral", true},
        {"within tolerance", {{kSquare, 15.004, 20}, {kTriangle, 40, 19.996}}, "Geral", true},
        {"moved", {{kSquare, 15.05, 20}, {kTriangle, 40, 20}}, "Geral", false},
        {"other outline", {{kSquare, 15, 20}, {kSquare, 40, 20}}, "Geral", false},
        {"part fewer", {{kSquare, 15, 20}}, "Geral", false},
        {"other colour group", {{kSquare, 15, 20}, {kTriangle, 40, 20}}, "#FF0000", false},
        {"other colour", {{kSquare, 15, 20, 255}, {kTriangle, 40, 20}}, "Geral", false},
        {"open lines", {{kSquare, 15, 20, 0, "M2 2 L8 2"}, {kTriangle, 40, 20}}, "Geral", false},
    };
    for (const Case &c : cases) {
        Layout l;
        l.sheet(first);
        l.sheet(c.other, c.group);
        EXPECT_EQ(ChapasIguais(*l.chapas[0], *l.chapas[1]), c.alike) << c.name;
    }
    // Sheets of two stock outlines with the same box are cut from different boards.
    Layout shaped;
    shaped.sheet(first);
    shaped.sheet(first);
    for (const auto &chapa : shaped.chapas) {
        chapa->LarguraChapaMm = 600;
        chapa->AlturaChapaMm = 500;
    }
    const auto outline = std::make_shared<const geometry::SheetShape>(
        geometry::RectangleSheet(600, 500));
    shaped.chapas[0]->Forma = outline;
    EXPECT_FALSE(ChapasIguais(*shaped.chapas[0], *shaped.chapas[1]));
    shaped.chapas[1]->Forma = outline;
    EXPECT_TRUE(ChapasIguais(*shaped.chapas[0], *shaped.chapas[1]));
}

// Groups keep the order of their first sheets and take alike sheets wherever they stand; no
// grouping gives a group per sheet.
TEST(SheetGroups, GroupsGatherAlikeSheetsUnderTheFirst) {
    Layout l;
    l.sheet({{kSquare, 15, 20}});
    l.sheet({{kTriangle, 15, 20}});
    l.sheet({{kSquare, 15, 20}});
    l.sheet({{kSquare, 15, 20}});
    EXPECT_EQ(groupsOf(l), (std::vector<std::vector<std::size_t>>{{0, 2, 3}, {1}}));
    EXPECT_EQ(AgruparChapas(l.chapas, false).size(), 4u);
}

TEST(SheetGroups, FileNamesCarryTheCount) {
    EXPECT_EQ(GroupSheetFileName("out/s.svg", 1, 6, 4, VectorFormat::Svg), "out/s_Chapa02_x4.svg");
    EXPECT_EQ(GroupSheetFileName("out/s.svg", 4, 6, 1, VectorFormat::Dxf), "out/s_Chapa05.dxf");
    EXPECT_EQ(GroupSheetFileName("s.txt", 0, 3, 3, VectorFormat::Svg), "s_Chapa01_x3.svg");
    EXPECT_EQ(GroupSheetFileName("s.svg", 0, 1, 1, VectorFormat::Svg), "s.svg");
}

// The cut list names each part as its label does: copies numbered of their count, a title
// before the id, a part without a shape by its number; the summary names a shape without a
// copy number.
TEST(PartLabels, TheCutListNamesPartsAsTheirLabels) {
    auto doc = svgdoc::SvgDocument::fromText(
        "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='100mm'>"
        "<rect id='p-1' width='5' height='5'/>"
        "<rect id='tag' width='5' height='5'><title>Tag</title></rect></svg>");
    // Copies share their shape, as the loading gives them.
    const auto shape = doc->shapeById("p-1");
    std::vector<std::unique_ptr<geometry::TPecaNesting>> pecas;
    for (int k = 0; k < 5; ++k) {
        pecas.push_back(std::make_unique<geometry::TPecaNesting>());
        pecas.back()->ShapeRef = shape;
        pecas.back()->Copia = k;
    }
    pecas.push_back(std::make_unique<geometry::TPecaNesting>());
    pecas.back()->ShapeRef = doc->shapeById("tag");
    pecas.push_back(std::make_unique<geometry::TPecaNesting>());
    struct Row {
        std::size_t piece;
        const char *label;
        const char *shape;
        int copies;
    };
    const TListaCorte lista = MontarListaCorte(pecas);
    ASSERT_EQ(lista.itens.size(), pecas.size());
    for (const Row &row :
         {Row{0, "p-1 1/5", "p-1", 5}, Row{1, "p-1 2/5", "p-1", 5}, Row{4, "p-1 5/5", "p-1", 5},
          Row{5, "Tag", "tag", 1}, Row{6, "7", "", 1}}) {
        const geometry::TPecaNesting &peca = *pecas[row.piece];
        EXPECT_EQ(TextoEtiqueta(peca, pecas), row.label) << row.piece;
        EXPECT_EQ(lista.itens[row.piece].rotulo, row.label) << row.piece;
        EXPECT_EQ(NomeForma(peca), row.shape) << row.piece;
        EXPECT_EQ(CopiasDaForma(pecas, peca), row.copies) << row.piece;
    }
    ASSERT_EQ(lista.formas.size(), 3u);
    EXPECT_EQ(lista.formas[0].rotulo, "p-1");
    EXPECT_EQ(lista.formas[0].copias, 5);
    EXPECT_EQ(lista.formas[1].rotulo, "Tag");
    EXPECT_EQ(lista.formas[2].rotulo, "7");
    EXPECT_EQ(lista.formas[2].forma, "");
}

} // namespace
} // namespace lumbrava::output
