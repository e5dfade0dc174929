// The window's list of parts: a rotation and a number of copies per part, kept from one
// calculation to the next.

#include "uFormNestingTestSupport.h"

#include <QSpinBox>
#include <QTableWidget>

#include <map>

namespace lumbrava::window::test {
namespace {

using FormNestingPartsTest = FormTest;

// The placed pieces by shape id: how many, and their angles.
std::map<std::string, std::vector<double>> anglesById(TFormNesting &form) {
    std::map<std::string, std::vector<double>> by;
    for (const auto &p : form.pecas())
        if (p->Encaixou)
            by[p->ShapeRef->name()].push_back(p->AnguloRotacao);
    return by;
}

TEST_F(FormNestingPartsTest, EachPartTakesItsOwnRotationAndCopies) {
    openDrawing(fixture("parts_grain.svg"));
    edit("edtChapaLargura")->setText("400");
    edit("edtChapaAltura")->setText("400");
    choose("cmbModoAngulo", 3); // every 90 degrees: the tall parts lie down
    calculate();
    auto *table = child<QTableWidget>("FPartsTable");
    ASSERT_EQ(table->rowCount(), 4);
    std::map<std::string, int> rowOf;
    for (int row = 0; row < table->rowCount(); ++row)
        rowOf[table->item(row, 0)->text().toStdString()] = row;
    ASSERT_EQ(rowOf.size(), 4u);
    ASSERT_EQ(rowOf.count("oak1"), 1u);
    EXPECT_EQ(anglesById(form()).at("oak1"), std::vector<double>{90});

    const int before = form().invalidationCount();
    auto *rotation = qobject_cast<QComboBox *>(table->cellWidget(rowOf["oak1"], 1));
    auto *copies = qobject_cast<QSpinBox *>(table->cellWidget(rowOf["oak1"], 2));
    ASSERT_NE(rotation, nullptr);
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(rotation->currentIndex(), 0) << "as the window says";
    EXPECT_EQ(rotation->itemText(0).toStdString(), "como acima");
    EXPECT_EQ(rotation->itemText(7).toStdString(), list("cmbModoAngulo")->itemText(6).toStdString());
    rotation->setCurrentIndex(7); // every 180 degrees
    copies->setValue(3);
    EXPECT_GT(form().invalidationCount(), before) << "a choice drops the layout";
    EXPECT_FALSE(form().preMontagemCalculada());
    calculate();
    const auto by = anglesById(form());
    EXPECT_EQ(by.at("oak1").size(), 3u);
    for (double a : by.at("oak1"))
        EXPECT_TRUE(a == 0 || a == 180) << a;
    int lying = 0; // the other parts keep the window's rotations
    for (const char *id : {"oak2", "pvc1", "pvc2"})
        lying += by.at(id).front() == 90 || by.at(id).front() == 270;
    EXPECT_GT(lying, 0);
    EXPECT_EQ(form().pecas().size(), 6u);

    // The choices outlive the reload; the list shows the originals only, in the language.
    table = child<QTableWidget>("FPartsTable");
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(qobject_cast<QComboBox *>(table->cellWidget(rowOf["oak1"], 1))->currentIndex(), 7);
    EXPECT_EQ(qobject_cast<QSpinBox *>(table->cellWidget(rowOf["oak1"], 2))->value(), 3);
    choose("FLanguageCombo", i18n::kLanguageEn);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text().toStdString(), "Rotation");
    EXPECT_EQ(qobject_cast<QSpinBox *>(table->cellWidget(rowOf["oak2"], 2))
                  ->specialValueText()
                  .toStdString(),
              "as above");
    // The copies box counts for the parts without a number of their own.
    edit("FCopiesBox")->setText("2");
    calculate();
    EXPECT_EQ(form().pecas().size(), 3u + 3 * 2);
}

} // namespace
} // namespace lumbrava::window::test
