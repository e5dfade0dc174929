// The nesting window's list of parts: each part of the selection with its own rotation mode
// and number of copies, beside the window's own.

#include "bindings/platform/NumberFormat.h"
#include "geometry/uNestSelection.h"
#include "i18n/uNestI18n.h"
#include "window/uFormNesting.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>

namespace lumbrava::window {

using geometry::TPecaNesting;
using i18n::Translate;

namespace {

QString qs(const std::string &text) { return QString::fromStdString(text); }

// The angle modes in the order of the rotation list, as their texts are keyed.
const char *const kAngleKeys[] = {"angle_10", "angle_30",        "angle_45", "angle_90",
                                  "angle_0",  "angle_auto_fast", "angle_180"};

// A part's key among the loaded originals: its shape's id, else its place (from 1).
std::string partKey(const TPecaNesting &p, std::size_t place) {
    // A name() that throws leaves id empty, so such a part is keyed by its place just as one
    // without a shape is.
    std::string id;
    try {
        id = p.ShapeRef ? p.ShapeRef->name() : std::string();
    } catch (const std::exception &) {
    }
    // The third part without an id gets "#3". Parts whose shapes give the same id share one key,
    // and with it one entry in FPartChoices.
    return id.empty() ? "#" + std::to_string(place) : id;
}

} // namespace

// Makes the label and a table without rows; fillPartsList adds the rows later. The texts are set
// last because translatePartsList needs both widgets to exist.
void TFormNesting::buildPartsList() {
    FPartsLabel = new QLabel(pnlDireito);
    FPartsLabel->setObjectName(QStringLiteral("FPartsLabel"));
    FPartsLabel->move(16, 546);
    FPartsTable = new QTableWidget(0, 3, pnlDireito);
    FPartsTable->setObjectName(QStringLiteral("FPartsTable"));
    FPartsTable->setGeometry(16, 566, 308, 170);
    FPartsTable->verticalHeader()->setVisible(false);
    FPartsTable->setSelectionMode(QAbstractItemView::NoSelection);
    FPartsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FPartsTable->setColumnWidth(0, 112);
    FPartsTable->setColumnWidth(1, 110);
    FPartsTable->horizontalHeader()->setStretchLastSection(true);
    translatePartsList();
}

// Sets texts in place and leaves rows and choices as they are, so it serves both the empty table
// and one just filled.
void TFormNesting::translatePartsList() {
    FPartsLabel->setText(qs(Translate("parts_list")));
    FPartsLabel->adjustSize();
    FPartsTable->setHorizontalHeaderLabels({qs(Translate("parts_part")),
                                            qs(Translate("parts_rotation")),
                                            qs(Translate("parts_copies"))});
    for (int row = 0; row < FPartsTable->rowCount(); ++row) {
        if (auto *box = qobject_cast<QComboBox *>(FPartsTable->cellWidget(row, 1))) {
            // Signals are held while the texts change, so relabelling cannot run the handler that
            // writes FPartChoices and calls InvalidadarPreMontagem.
            const QSignalBlocker block(box);
            box->setItemText(0, qs(Translate("parts_as_above")));
            // Item 0 is the window's own mode, so mode i sits at item i + 1. The 7 is the length
            // of kAngleKeys and must match the loop in fillPartsList.
            for (int i = 0; i < 7; ++i)
                box->setItemText(i + 1, qs(Translate(kAngleKeys[i])));
        }
        if (auto *spin = qobject_cast<QSpinBox *>(FPartsTable->cellWidget(row, 2)))
            spin->setSpecialValueText(qs(Translate("parts_as_above")));
    }
}

// Rebuilds the rows from FPecas. What the user chose outlives the rows because it is kept in
// FPartChoices under the part's key.
void TFormNesting::fillPartsList() {
    FPartsTable->setRowCount(0);
    std::size_t place = 0;
    for (const auto &p : FPecas) {
        // Copies get no row and do not advance place, so the numbers count originals, as
        // applyPartChoices counts the parts it is given.
        if (p->Copia != 0)
            continue;
        const std::string key = partKey(*p, ++place);
        const PartChoice choice = FPartChoices[key];
        const int row = FPartsTable->rowCount();
        FPartsTable->insertRow(row);
        const std::string shown = key.front() == '#'
                                      ? Translate("parts_part") + " " + key.substr(1)
                                      : key;
        FPartsTable->setItem(row, 0, new QTableWidgetItem(qs(shown)));

        auto *rotation = new QComboBox;
        rotation->setObjectName(QStringLiteral("FPartRotation%1").arg(row));
        // The items are added blank so that the index can be set; the call to translatePartsList
        // at the end fills in their texts.
        rotation->addItem(QString());
        for (int i = 0; i < 7; ++i)
            rotation->addItem(QString());
        // A rotation of -1 selects item 0, and 3 selects item 4, "angle_90". This comes before the
        // connect, so restoring a choice does not count as a change.
        rotation->setCurrentIndex(choice.rotation + 1);
        FPartsTable->setCellWidget(row, 1, rotation);
        // The key is captured by value, since the loop's own string is gone when the handler runs.
        connect(rotation, &QComboBox::currentIndexChanged, this, [this, key](int index) {
            FPartChoices[key].rotation = index - 1;
            InvalidadarPreMontagem(FPartsTable);
        });

        auto *copies = new QSpinBox;
        copies->setObjectName(QStringLiteral("FPartCopies%1").arg(row));
        // 0 stands for the window's number of copies and shows as the special text. The range goes
        // first, as a spin box otherwise caps values at 99.
        copies->setRange(0, 10000);
        copies->setValue(choice.copies);
        FPartsTable->setCellWidget(row, 2, copies);
        connect(copies, &QSpinBox::valueChanged, this, [this, key](int value) {
            FPartChoices[key].copies = value;
            InvalidadarPreMontagem(FPartsTable);
        });
    }
    translatePartsList();
}

// Rebuilds the list so that each original is followed directly by its copies, with the mode and
// count chosen for its key.
void TFormNesting::applyPartChoices(std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                                    int copias) {
    std::vector<std::unique_ptr<TPecaNesting>> all;
    std::size_t place = 0;
    for (auto &p : pecas) {
        // A lookup by find adds no entry for a part without a choice; it gets a default PartChoice
        // instead.
        const auto found = FPartChoices.find(partKey(*p, ++place));
        const PartChoice choice = found == FPartChoices.end() ? PartChoice{} : found->second;
        p->Regras.ModoAngulo = choice.rotation;
        // The total includes the original: with 3, the loop below adds copies 1 and 2. A total of
        // 1 or less leaves the original alone.
        const int total = choice.copies > 0 ? choice.copies : copias;
        all.push_back(std::move(p));
        // The reference is to the part itself, not to its slot in the vector, so it stays valid
        // when push_back reallocates.
        const TPecaNesting &original = *all.back();
        for (int k = 1; k < total; ++k) {
            all.push_back(geometry::CopiarCarga(original));
            all.back()->Copia = k;
        }
    }
    pecas = std::move(all);
}

} // namespace lumbrava::window
