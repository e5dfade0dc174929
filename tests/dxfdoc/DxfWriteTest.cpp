// DXF written from a drawing: read back by ezdxf (version, units, layers, colours, curves)
// and by our own reader (the same shapes).

#include "bindings/dxfdoc/DxfDocument.h"
#include "bindings/dxfdoc/DxfWriter.h"
#include "bindings/platform/Errors.h"
#include "tests/output/VectorReaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace {

using namespace lumbrava;

std::string run(const std::string &command) {
    return lumbrava::testing::shell(command).out;
}

// The header, then one line per entity "TYPE layer aci true-colour" (layer by layer), then
// the frozen layers, as ezdxf reads them after its audit.
constexpr const char *kEzdxfList = R"(
import sys, ezdxf
d = ezdxf.readfile(sys.argv[1])
a = d.audit()
print('version', d.dxfversion, 'units', d.header.get('$INSUNITS'), 'errors', len(a.errors))
for e in d.modelspace():
    print(e.dxftype(), e.dxf.layer, e.dxf.color, e.rgb if e.rgb else '-')
print('frozen', sorted(l.dxf.name for l in d.layers if l.is_frozen()))
)";

TEST(DxfWrite, EzdxfReadsTheDrawingWithItsLayersColoursAndUnits) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("dxfwrite-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string script = (dir / "list.py").string();
    std::FILE *f = std::fopen(script.c_str(), "w");
    std::fputs(kEzdxfList, f);
    std::fclose(f);

    auto doc = dxfdoc::openDxf(std::string(LUMBRAVA_TEST_DATA) + "/layers.dxf");
    const std::string out = (dir / "out.dxf").string();
    dxfdoc::saveAsDxf(*doc, out, false);
    EXPECT_EQ(run("/usr/bin/python3 " + script + " " + out + " 2>&1"),
              "version AC1015 units 4 errors 0\n"
              "CIRCLE CUT 1 (255, 0, 0)\n"
              "CIRCLE CUT 7 (18, 52, 86)\n"
              "CIRCLE CUT 3 (0, 255, 0)\n"
              "CIRCLE FROZEN 2 (255, 255, 0)\n"
              "CIRCLE OFF 3 (0, 255, 0)\n"
              "frozen ['FROZEN', 'OFF']\n");

    // Read back, the visible circles are where they were, as curves.
    auto again = dxfdoc::openDxf(out);
    auto a = doc->topLevelShapes(), b = again->topLevelShapes();
    ASSERT_EQ(b->count(), a->count());
    for (int i = 1; i <= a->count(); ++i) {
        EXPECT_NEAR(b->item(i)->leftX(), a->item(i)->leftX(), 1e-6);
        EXPECT_NEAR(b->item(i)->topY(), a->item(i)->topY(), 1e-6);
        EXPECT_NEAR(b->item(i)->width(), a->item(i)->width(), 1e-6);
    }
    // Never over the drawing it was read from unless asked.
    EXPECT_THROW(dxfdoc::saveAsDxf(*again, out, false), FileError);

    // The members of a part keep their own layers: the cut outline and hole on CUT, the
    // engraved circle and the label on ENGRAVE.
    auto labelled = dxfdoc::openDxf(std::string(LUMBRAVA_TEST_DATA) + "/text_label.dxf");
    const std::string labelledOut = (dir / "labelled.dxf").string();
    dxfdoc::saveAsDxf(*labelled, labelledOut, false);
    EXPECT_EQ(run("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                  "print(sorted(set((e.dxf.layer, e.dxf.color) for e in d.modelspace())))\" " +
                  labelledOut),
              "[('CUT', 1), ('ENGRAVE', 5), ('ENGRAVE', 7)]\n");

    // A layer name in Latin-1 (a file before version 2007) reads as UTF-8 and is written in
    // the file's code page again.
    auto latin = dxfdoc::openDxf(std::string(LUMBRAVA_TEST_DATA) + "/latin1_layer.dxf");
    EXPECT_EQ(latin->topLevelShapes()->item(1)->layer()->name(), "CAF\u00c9");
    const std::string latinOut = (dir / "latin.dxf").string();
    dxfdoc::saveAsDxf(*latin, latinOut, false);
    EXPECT_EQ(run("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                  "print([e.dxf.layer for e in d.modelspace()])\" " +
                  latinOut),
              "['CAF\u00c9']\n");
    std::filesystem::remove_all(dir);
}

} // namespace
