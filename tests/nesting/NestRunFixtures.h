#pragma once
// Pieces, parameters and the layout check shared by the placement run's and the search's
// tests.

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Pen.h"
#include "bindings/gdiplus/Region.h"
#include "geometry/uNestRefine.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestAngles.h"
#include "nesting/uNestRun.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace lumbrava::nesting::fixtures {

using gdiplus::FillMode;
using gdiplus::GraphicsPath;
using gdiplus::Matrix;
using gdiplus::PointF;
using gdiplus::RectF;
using gdiplus::Region;
using geometry::TChapaResultado;
using geometry::TPecaNesting;

using Pecas = std::vector<std::unique_ptr<TPecaNesting>>;

// Runs every test in Portuguese with the user's settings out of reach.
class RunInPortuguese : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("APPDATA", appData_.path().string());
        i18n::ReloadForTests(module_.path().string());
    }
    void TearDown() override { i18n::ReloadForTests(); }

    lumbrava::testing::ScopedEnv env_;
    lumbrava::testing::TempDir appData_;
    lumbrava::testing::TempDir module_;
};

// Outlines in the piece frame: mm, origin at the box's top-left, y down.
inline std::unique_ptr<GraphicsPath> retangulo(float w, float h) {
    auto path = std::make_unique<GraphicsPath>(FillMode::Alternate);
    path->AddRectangle(RectF(0, 0, w, h));
    return path;
}

inline std::unique_ptr<GraphicsPath> anel(float w, float h, float wall) {
    auto path = retangulo(w, h);
    path->AddRectangle(RectF(wall, wall, w - 2 * wall, h - 2 * wall));
    return path;
}

inline std::unique_ptr<GraphicsPath> poligono(std::vector<PointF> points) {
    auto path = std::make_unique<GraphicsPath>(FillMode::Alternate);
    path->AddPolygon(points);
    return path;
}

// An L: a bar of thickness t up the left side and a foot along the bottom.
inline std::unique_ptr<GraphicsPath> ele(float w, float h, float t) {
    return poligono({{0, 0}, {t, 0}, {t, h - t}, {w, h - t}, {w, h}, {0, h}});
}

// A piece as selection loading fills it: size from the outline's box, area without holes.
inline std::unique_ptr<TPecaNesting> peca(std::unique_ptr<GraphicsPath> path,
                                          std::int32_t cor = -1) {
    auto p = std::make_unique<TPecaNesting>();
    const RectF b = path->GetBounds();
    p->LarguraMm = b.Width;
    p->AlturaMm = b.Height;
    p->AreaMm = geometry::RegionFromPath(*path, true)->GetArea();
    p->CorRGB = cor;
    p->PathOriginal = std::move(path);
    return p;
}

inline TParametrosEncaixe parametros(double l, double a, double esp, double marg, int modo = 4) {
    TParametrosEncaixe p;
    p.ChapaLMm = l;
    p.ChapaAMm = a;
    p.EspacamentoMm = esp;
    p.MargemMm = marg;
    p.ModoAngulo = modo;
    return p;
}

// The placed outline in the sheet frame (mm from the lower-left corner, y up).
inline std::unique_ptr<GraphicsPath> naChapa(const TPecaNesting &p) {
    auto path = p.PathFinal->Clone();
    const Matrix m(1, 0, 0, -1, static_cast<float>(p.PosXMm),
                   static_cast<float>(p.PosYMm + p.AlturaRotacionadaMm));
    path->Transform(m);
    return path;
}

// Pieces of varied shapes and three colours (and one without): rings whose holes can take
// the small pieces, L-shapes, triangles, rectangles.
inline Pecas pecasVariadas() {
    const std::int32_t a = 0xC03020, b = 0x2040A0, c = 0x20A040;
    Pecas pecas;
    pecas.push_back(peca(anel(100, 90, 15), a));
    pecas.push_back(peca(anel(70, 70, 12), b));
    pecas.push_back(peca(retangulo(80, 40), a));
    pecas.push_back(peca(ele(70, 60, 15), b));
    pecas.push_back(peca(poligono({{0, 0}, {70, 0}, {0, 50}}), a));
    pecas.push_back(peca(retangulo(50, 30), c));
    pecas.push_back(peca(ele(50, 50, 10), c));
    pecas.push_back(peca(poligono({{0, 50}, {60, 50}, {30, 0}}), b));
    pecas.push_back(peca(retangulo(15, 15), a));
    pecas.push_back(peca(retangulo(12, 20), b));
    pecas.push_back(peca(retangulo(10, 10), c));
    pecas.push_back(peca(retangulo(18, 12), a));
    pecas.push_back(peca(poligono({{0, 0}, {20, 0}, {0, 20}}), b));
    pecas.push_back(peca(anel(30, 30, 8), c));
    pecas.push_back(peca(retangulo(25, 8), a));
    pecas.push_back(peca(retangulo(8, 8), -1));
    return pecas;
}

// Checks a layout on the outlines alone: sheet records, margin, spacing and holes (each
// sheet of its own size where it has one).
// Returns the number of pieces lying in another piece's hole.
inline int verificarLayout(const Pecas &pecas, const TResultadoEncaixe &r,
                           const TParametrosEncaixe &par, const std::string &caso) {
    SCOPED_TRACE(caso);
    const double esp = par.EspacamentoMm;
    const double tol = 0.02;
    std::map<const TPecaNesting *, int> folha;
    for (std::size_t k = 0; k < r.Chapas.size(); ++k) {
        const TChapaResultado &c = *r.Chapas[k];
        EXPECT_EQ(c.Numero, static_cast<int>(k) + 1);
        double area = 0;
        for (const TPecaNesting *p : c.Pecas) {
            EXPECT_TRUE(folha.emplace(p, c.Numero).second) << "piece on two sheets";
            area += p->AreaMm;
            if (par.DividirPorCor) {
                EXPECT_EQ(p->CorRGB, c.Pecas.front()->CorRGB);
            }
        }
        EXPECT_NEAR(c.AreaUtilMm, area, 1e-6);
        EXPECT_NEAR(c.Aproveitamento,
                    area / (geometry::LarguraDaChapa(c, par.ChapaLMm) *
                            geometry::AlturaDaChapa(c, par.ChapaAMm)) * 100,
                    1e-9);
    }
    const std::vector<int> angulos = AngulosDoModo(par.ModoAngulo);
    for (const auto &p : pecas) {
        const auto it = folha.find(p.get());
        if (it == folha.end()) {
            EXPECT_FALSE(p->Encaixou);
            EXPECT_EQ(p->IndiceChapa, 0);
            EXPECT_EQ(p->PathFinal, nullptr);
            continue;
        }
        EXPECT_TRUE(p->Encaixou);
        EXPECT_EQ(p->IndiceChapa, it->second);
        if (!par.PermitirEspelhar) {
            EXPECT_FALSE(p->Espelhada);
        }
        if (par.ModoAngulo != 5) {
            EXPECT_NE(std::find(angulos.begin(), angulos.end(), p->AnguloRotacao), angulos.end())
                << p->AnguloRotacao;
        }
        if (!p->PathFinal) {
            ADD_FAILURE() << "placed without an outline";
            continue;
        }
        const RectF b = p->PathFinal->GetBounds();
        EXPECT_NEAR(b.X, 0, 1e-3);
        EXPECT_NEAR(b.Y, 0, 1e-3);
        EXPECT_NEAR(b.Width, p->LarguraRotacionadaMm, 1e-3);
        EXPECT_NEAR(b.Height, p->AlturaRotacionadaMm, 1e-3);
        EXPECT_NEAR(geometry::RegionFromPath(*p->PathFinal, true)->GetArea(), p->AreaMm,
                    1e-3 * p->AreaMm)
            << "the placed outline is the piece turned, not reshaped";
        const TChapaResultado &c = *r.Chapas[static_cast<std::size_t>(it->second - 1)];
        EXPECT_LE(p->PosXMm + p->LarguraRotacionadaMm, c.LarguraOcupadaMm + 1e-9);
        EXPECT_LE(p->PosYMm + p->AlturaRotacionadaMm, c.AlturaOcupadaMm + 1e-9);
        const RectF s = naChapa(*p)->GetBounds();
        EXPECT_GE(s.X, par.MargemMm - tol);
        EXPECT_GE(s.Y, par.MargemMm - tol);
        EXPECT_LE(s.X + s.Width, geometry::LarguraDaChapa(c, par.ChapaLMm) - par.MargemMm + tol);
        EXPECT_LE(s.Y + s.Height, geometry::AlturaDaChapa(c, par.ChapaAMm) - par.MargemMm + tol);
    }

    int emFuros = 0;
    gdiplus::Pen pen(gdiplus::Color(255, 0, 0, 0), static_cast<float>(2 * (esp - 0.01)));
    pen.SetLineJoin(gdiplus::LineJoin::Round);
    for (const auto &c : r.Chapas) {
        for (std::size_t i = 0; i < c->Pecas.size(); ++i) {
            const auto pathA = naChapa(*c->Pecas[i]);
            // The piece grown by the spacing (less a hair), holes open or filled as the run
            // was told, so that a piece in a hole counts only when holes are allowed.
            auto cresceu = geometry::RegionFromPath(*pathA, par.PermitirVazados);
            auto banda = pathA->Clone();
            banda->Widen(pen, nullptr, 0.01f);
            cresceu->Union(*banda);
            const auto cheioA = geometry::RegionFromPath(*pathA, false);
            for (std::size_t j = 0; j < c->Pecas.size(); ++j) {
                if (j == i)
                    continue;
                const auto pathB = naChapa(*c->Pecas[j]);
                const auto regiaoB = geometry::RegionFromPath(*pathB, par.PermitirVazados);
                Region sobra(*cresceu);
                sobra.Intersect(*regiaoB);
                EXPECT_TRUE(sobra.IsEmpty())
                    << "sheet " << c->Numero << ": pieces " << i << " and " << j
                    << " closer than the spacing, overlap area " << sobra.GetArea();
                // Piece j inside a hole of piece i: the filled outlines meet.
                Region dentro(*cheioA);
                dentro.Intersect(*geometry::RegionFromPath(*pathB, false));
                if (!dentro.IsEmpty())
                    ++emFuros;
            }
        }
    }
    if (!par.PermitirVazados) {
        EXPECT_EQ(emFuros, 0);
    }
    return emFuros;
}

// The layout of a run, to compare runs.
inline std::vector<std::tuple<int, double, double, double, bool>> layout(const Pecas &pecas) {
    std::vector<std::tuple<int, double, double, double, bool>> out;
    for (const auto &p : pecas)
        out.emplace_back(p->IndiceChapa, p->PosXMm, p->PosYMm, p->AnguloRotacao, p->Espelhada);
    return out;
}

} // namespace lumbrava::nesting::fixtures
