/*
 * Checks the conversions between millimetres and the display units, as plain factors and as the
 * texts of the four sheet boxes. Each parameterised case runs once per decimal separator: the
 * fixture installs the separator before the case and removes it afterwards. Expected texts are
 * written with a full stop and go through local() to suit the run. Small fakes of the host's
 * application and document serve the last test, which turns a document's unit code into a factor.
 */
#include "geometry/uNestUnits.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"
#include "platform/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace lumbrava::geometry {
namespace {

using platform::ComObject;
using platform::ComPtr;
using platform::makeCom;

// With `comma`, every full stop of the expected texts becomes the locale's comma.
class UnitsTest : public ::testing::TestWithParam<bool> {
protected:
    // APPDATA is redirected before the language is set, so whatever that call touches under the
    // folder stays in the temporary directory. The language is fixed because captions and preset
    // names are compared in Portuguese.
    void SetUp() override {
        platform::setDecimalSeparatorOverride(GetParam() ? ',' : '.');
        env_.set("APPDATA", appData_.path().string());
        i18n::SetLanguage(i18n::kLanguagePt);
    }
    // Without this, the separator of the last run would carry over to later tests in the same
    // process.
    void TearDown() override { platform::setDecimalSeparatorOverride(std::nullopt); }

    static std::string local(std::string text) {
        if (GetParam())
            std::replace(text.begin(), text.end(), '.', ',');
        return text;
    }
    // The values are positional, so they must follow the declaration order of the struct. Texts
    // without a full stop, such as "abc" or "", pass through unchanged.
    static CaixasParametros local(CaixasParametros c) {
        return {local(c.Largura), local(c.Altura), local(c.Espacamento), local(c.Margem)};
    }

    // Declared before env_, so it is destroyed after it and the folder outlives the environment
    // setting that names it.
    lumbrava::testing::TempDir appData_;
    lumbrava::testing::ScopedEnv env_;
};

TEST_P(UnitsTest, DisplayUnitsFactorsAndSuffixes) {
    struct Row {
        int index;
        double factor;
        const char *suffix;
    };
    // The indices -1 and 3 lie just outside the three units and fall back to millimetres.
    for (const Row row : {Row{0, 1, "mm"}, Row{1, 10, "cm"}, Row{2, 25.4, "in"}, Row{-1, 1, "mm"},
                          Row{3, 1, "mm"}}) {
        EXPECT_EQ(FatorUnidade(row.index), row.factor) << row.index;
        EXPECT_EQ(SiglaUnidade(row.index), row.suffix) << row.index;
    }
    EXPECT_EQ(LegendaChapa(kUnidadePolegada), "Dimensões da Chapa (in)");
    EXPECT_EQ(LegendaUsinagem(kUnidadeCm), "Parâmetros de Usinagem (cm)");
}

// A value goes through millimetres: 122 cm is 1220 mm, and 1220 / 25.4 gives 48.0314960629921 in.
// The 15 significant digits kept are enough for the way back to give exactly 1220.
TEST_P(UnitsTest, UnitChangesConvertAllFourBoxesUnrounded) {
    struct Row {
        const char *name;
        CaixasParametros from;
        int oldUnit, newUnit;
        CaixasParametros to;
    };
    // Unreadable text takes its box's default in millimetres, turned into the old unit first, so
    // "abc" in cm becomes 122 and not 1220. An unchanged unit still parses and rewrites the text,
    // as "1e1" to "10".
    const Row rows[] = {
        {"mm to cm", {"1220", "2440", "15", "15"}, 0, 1, {"122", "244", "1.5", "1.5"}},
        {"cm to in",
         {"122", "244", "1.5", "1.5"},
         1,
         2,
         {"48.0314960629921", "96.0629921259843", "0.590551181102362", "0.590551181102362"}},
        {"in back to mm",
         {"48.0314960629921", "96.0629921259843", "0.590551181102362", "0.590551181102362"},
         2,
         0,
         {"1220", "2440", "15", "15"}},
        {"same unit normalises",
         {"1220.0", "02440", "15.50", "1e1"},
         0,
         0,
         {"1220", "2440", "15.5", "10"}},
        {"abc in inches to mm", {"abc", "abc", "abc", ""}, 2, 0, {"1220", "2440", "15", "15"}},
        {"abc stays the default in cm",
         {"abc", "2440", "x", "15"},
         1,
         1,
         {"122", "2440", "1.5", "15"}},
        {"no selection counts as mm",
         {"1220", "2440", "15", "15"},
         0,
         -1,
         {"1220", "2440", "15", "15"}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ConverterUnidade(local(row.from), row.oldUnit, row.newUnit), local(row.to))
            << row.name;
}

// The three readers differ on text that is no number: LerCaixaMm uses the given default,
// TentarLerCaixaMm returns nullopt and LerCaixaMmEstrito throws.
TEST_P(UnitsTest, BoxesAreReadInMillimetres) {
    // The default is also multiplied by the factor, so a failed read would give 150 here and not
    // 15.
    EXPECT_DOUBLE_EQ(LerCaixaMm(local("1.5"), kUnidadeCm, 15), 15);
    // A sign and an exponent are accepted, and a negative size is not clamped.
    EXPECT_DOUBLE_EQ(LerCaixaMm(local("-2e1"), kUnidadeMm, 15), -20);
    // The run's default is a value in the display unit: 1220 cm when the text is no number.
    EXPECT_DOUBLE_EQ(LerCaixaMm("abc", kUnidadeCm, kPadraoLarguraMm), 12200);
    EXPECT_EQ(TentarLerCaixaMm("abc", kUnidadeMm), std::nullopt);
    EXPECT_DOUBLE_EQ(TentarLerCaixaMm(local("2"), kUnidadePolegada).value(), 50.8);
    EXPECT_DOUBLE_EQ(LerCaixaMmEstrito(local("2.5"), kUnidadeCm), 25);
    try {
        LerCaixaMmEstrito("abc", kUnidadeMm);
        FAIL();
    } catch (const ConvertError &e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
    }
    // The other separator is not the locale's: no number.
    EXPECT_EQ(TentarLerCaixaMm(GetParam() ? "1.5" : "1,5", kUnidadeMm), std::nullopt);
    EXPECT_EQ(TextoCaixa(0.5), local("0.5"));
}

// Sizes are held in millimetres and divided by the factor: 1000 / 25.4 gives 39.3700787401575.
TEST_P(UnitsTest, PresetsWriteTheirSizeInTheDisplayUnit) {
    struct Row {
        const char *name;
        int preset, unit;
        const char *width, *height;
    };
    const Row rows[] = {
        {"ACM 122 in mm", 1, 0, "1220", "2440"},
        {"ACM 150 in cm", 2, 1, "150", "500"},
        {"acrylic in inches", 3, 2, "39.3700787401575", "78.740157480315"},
        {"MDF in cm", 4, 1, "185", "275"},
        {"PVC in mm", 5, 0, "1220", "2440"},
    };
    for (const Row &row : rows) {
        const auto texts = TextosPreset(row.preset, row.unit);
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(texts) << row.name;
        EXPECT_EQ((*texts)[0], local(row.width)) << row.name;
        EXPECT_EQ((*texts)[1], local(row.height)) << row.name;
    }
    // Preset 0 is the custom entry, which has no size to write.
    EXPECT_EQ(TextosPreset(0, kUnidadeCm), std::nullopt);
    // A saved material lacking its height keeps the 2440 mm default.
    TamanhoChapa material;
    material.LarguraMm = 900;
    EXPECT_EQ(TextosPreset(FMaterialCount, kUnidadeCm, material),
              (std::array<std::string, 2>{"90", "244"}));

    // Preset names give the size in centimetres whatever the display unit.
    EXPECT_EQ(TextoPreset(0), "Personalizado...");
    EXPECT_EQ(TextoPreset(2), "ACM 150 x 500");
    EXPECT_EQ(TextoPreset(3), "Acrílico 100 x 200");
    EXPECT_EQ(TextoPreset(5), "PVC Expandido 122 x 244");
}

INSTANTIATE_TEST_SUITE_P(Separators, UnitsTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "comma" : "stop"; });

class UnitDocument : public ComObject<vgcore::IVGDocument> {
public:
    explicit UnitDocument(int unit) : unit_(unit) {}
    // A negative code stands for a document whose unit cannot be read.
    int unit() override {
        if (unit_ < 0)
            throw HostError("unit unreadable");
        return unit_;
    }
    int referencePoint() override { return vgcore::kReferenceCentre; }
    void setReferencePoint(int) override {}
    void beginCommandGroup(const std::string &) override {}
    void endCommandGroup() override {}
    void undo(int) override {}
    ComPtr<vgcore::IVGLayer> activeLayer() override { return {}; }

private:
    int unit_;
};

// Hands out the document it was given, which may be null to stand for an editor with nothing open.
class UnitApplication : public ComObject<vgcore::IVGApplication> {
public:
    explicit UnitApplication(ComPtr<vgcore::IVGDocument> document)
        : document_(std::move(document)) {}
    ComPtr<vgcore::IVGDocument> activeDocument() override { return document_; }
    ComPtr<vgcore::IVGWindow> activeWindow() override { return {}; }
    ComPtr<vgcore::IVGShapeRange> activeSelectionRange() override { return {}; }
    ComPtr<vgcore::IVGShapeRange> createShapeRange() override { return {}; }
    bool switchA() override { return false; }
    void setSwitchA(bool) override {}
    bool switchB() override { return false; }
    void setSwitchB(bool) override {}
    void closingCall() override {}

private:
    ComPtr<vgcore::IVGDocument> document_;
};

// Codes without a mapping count as millimetres, factor 1, and so do a null application and one
// without a document. A failing unit query is different: its HostError reaches the caller.
TEST(FatorUnidadeDocumento, MapsTheDocumentUnitCode) {
    struct Row {
        int code;
        double factor;
    };
    for (const Row row :
         {Row{1, 25.4}, Row{3, 1}, Row{4, 10}, Row{7, 1000}, Row{2, 1}, Row{0, 1}, Row{99, 1}}) {
        auto app = makeCom<UnitApplication>(makeCom<UnitDocument>(row.code));
        EXPECT_EQ(FatorUnidadeDocumento(app), row.factor) << row.code;
    }
    EXPECT_EQ(FatorUnidadeDocumento(nullptr), 1);
    EXPECT_EQ(FatorUnidadeDocumento(makeCom<UnitApplication>(nullptr)), 1);
    EXPECT_THROW(FatorUnidadeDocumento(makeCom<UnitApplication>(makeCom<UnitDocument>(-1))),
                 HostError);
}

} // namespace
} // namespace lumbrava::geometry
