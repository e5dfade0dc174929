/*
 * Opens real Qt dialogs through QtDialogService and operates them from inside. Each service call
 * blocks in the dialog's own event loop, so a test first arms a WhenModal, whose timer fires in
 * that loop, records what the dialog shows and closes it; the call then returns and the answer is
 * compared. Where a dialog raises a second one, a nested WhenModal handles it while the first
 * action is still running.
 */
#include "window/QtDialogs.h"

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace lumbrava::window {
namespace {

namespace fs = std::filesystem;
using platform::DialogResult;
using platform::MessageButtons;
using platform::MessageIcon;

// Acts once on the next modal dialog that is shown (other than `skip`), from the event loop
// of whatever modal exec() is running. Schedule it before the call that opens the dialog.
class WhenModal {
public:
    // A dialog given as skip is ignored, which lets a nested instance wait for the box that opens
    // on top of it.
    explicit WhenModal(std::function<void(QWidget *)> act, QWidget *skip = nullptr)
        : act_(std::move(act)), skip_(skip) {
        // The timer polls every 5 ms. Until a dialog is both modal and visible the handler just
        // returns and tries again at the next tick.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == skip_ || !modal->isVisible())
                return;
            // Stopped before acting, because the action can start another event loop in which a
            // running timer would fire this handler again.
            timer_.stop();
            acted_ = true;
            act_(modal);
        });
        timer_.start(5);
    }
    bool acted() const { return acted_; }

private:
    std::function<void(QWidget *)> act_;
    QWidget *skip_;
    QTimer timer_;
    bool acted_ = false;
};

std::string str(const QString &s) {
    return s.toStdString();
}

class QtDialogs : public ::testing::Test {
protected:
    void SetUp() override { test::ensureQApplication(); }
    // Built with the fixture, before SetUp creates the application, so constructing the service
    // must not need a QApplication.
    QtDialogService service_;
};

TEST(QtFileFilter, PairsBecomeQtNameFilters) {
    struct Row {
        const char *in;
        const char *out;
    };
    // Input alternates label and mask, separated by "|". Semicolons between masks become blanks,
    // and a label that already ends in its mask does not get it twice. A label whose mask is empty
    // or missing stands alone.
    const Row rows[] = {
        {"SVG|*.svg", "SVG (*.svg)"},
        {"SVG (*.svg)|*.svg|DXF (*.dxf)|*.dxf", "SVG (*.svg);;DXF (*.dxf)"},
        {"Imagens|*.png;*.jpg", "Imagens (*.png *.jpg)"},
        {"Todos|*.*|Sem padrão", "Todos (*.*);;Sem padrão"},
        {"Vazio||DXF|*.dxf", "Vazio;;DXF (*.dxf)"},
        {"", ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(qtFileFilter(row.in), row.out) << row.in;
}

TEST_F(QtDialogs, MessageBoxAnswersTheButtonPressedOrTheCloseAnswer) {
    struct Row {
        MessageButtons buttons;
        QMessageBox::StandardButton press; // NoButton: close the box
        DialogResult expected;
    };
    // Closing the window answers with the box's negative button: Cancel for OkCancel, No for
    // YesNo. A box with Ok alone answers Ok.
    const Row rows[] = {
        {MessageButtons::Ok, QMessageBox::Ok, DialogResult::Ok},
        {MessageButtons::Ok, QMessageBox::NoButton, DialogResult::Ok},
        {MessageButtons::OkCancel, QMessageBox::Cancel, DialogResult::Cancel},
        {MessageButtons::OkCancel, QMessageBox::NoButton, DialogResult::Cancel},
        {MessageButtons::YesNo, QMessageBox::Yes, DialogResult::Yes},
        {MessageButtons::YesNo, QMessageBox::No, DialogResult::No},
        {MessageButtons::YesNo, QMessageBox::NoButton, DialogResult::No},
    };
    for (const Row &row : rows) {
        QMessageBox::StandardButtons shown;
        // One driver per row, since each acts only once.
        WhenModal driver([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            shown = box->standardButtons();
            if (row.press == QMessageBox::NoButton)
                box->close();
            else
                box->button(row.press)->click();
        });
        EXPECT_EQ(service_.messageBox("Excluir?", "Material", MessageIcon::Question, row.buttons),
                  row.expected);
        EXPECT_TRUE(driver.acted());
        // The visible buttons are checked as well, because a right answer alone would not show
        // that the box offered the right choice.
        const auto expectedButtons = row.buttons == MessageButtons::Ok ? QMessageBox::Ok
                                     : row.buttons == MessageButtons::OkCancel
                                         ? QMessageBox::Ok | QMessageBox::Cancel
                                         : QMessageBox::Yes | QMessageBox::No;
        EXPECT_EQ(shown, expectedButtons);
    }
}

TEST_F(QtDialogs, MessageBoxShowsItsTextCaptionAndIcon) {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal driver([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    service_.messageBox("Selecione um material personalizado para excluir.", "",
                        MessageIcon::Information, MessageButtons::Ok);
    EXPECT_EQ(str(text), "Selecione um material personalizado para excluir.");
    EXPECT_EQ(str(title), "Plycado Pro") << "an empty caption shows the product";
    EXPECT_EQ(icon, QMessageBox::Information);
}

TEST_F(QtDialogs, ErrorBoxIsCriticalWithTheProductCaption) {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal driver([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    // Unlike messageBox, this call takes the text alone; icon, caption and button are the
    // service's own choice.
    service_.showError("As medidas devem estar entre 0 e 10000 mm.");
    EXPECT_TRUE(driver.acted());
    EXPECT_EQ(str(text), "As medidas devem estar entre 0 e 10000 mm.");
    EXPECT_EQ(str(title), "Plycado Pro");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(QtDialogs, InputQueryReturnsTheTextOnOkAndKeepsItOnCancel) {
    QString title, label, initial;
    WhenModal ok([&](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        title = dialog->windowTitle();
        label = dialog->labelText();
        initial = dialog->textValue();
        dialog->setTextValue(QStringLiteral("Acrílico 3 mm"));
        dialog->accept();
    });
    // The argument works both ways: it supplies the initial text and receives the typed one on OK.
    std::string value = "início";
    EXPECT_TRUE(service_.inputQuery("Salvar material", "Nome do material:", value));
    EXPECT_EQ(value, "Acrílico 3 mm");
    EXPECT_EQ(str(title), "Salvar material");
    EXPECT_EQ(str(label), "Nome do material:");
    EXPECT_EQ(str(initial), "início");

    // The first driver has already stopped, so only this one reacts to the second dialog.
    WhenModal cancel([](QWidget *w) {
        auto *dialog = qobject_cast<QInputDialog *>(w);
        dialog->setTextValue(QStringLiteral("lost"));
        dialog->reject();
    });
    EXPECT_FALSE(service_.inputQuery("Salvar material", "Nome do material:", value));
    // Still the text accepted before. What was typed ahead of the cancel must not reach the
    // caller's string.
    EXPECT_EQ(value, "Acrílico 3 mm");
}

class QtSaveDialog : public QtDialogs {
protected:
    void SetUp() override {
        QtDialogs::SetUp();
        // The process id keeps test processes that run side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("save-dialog-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        request_.title = "Exportar";
        request_.filter = "SVG (*.svg)|*.svg|DXF (*.dxf)|*.dxf";
        request_.defaultExtension = "svg";
        request_.fileName = (dir_ / "chapa_01.svg").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Types `name` into the dialog's file name box and presses Save.
    static void typeAndSave(QFileDialog *dialog, const QString &name) {
        // The object name of the line edit in Qt's own file dialog. A native dialog has no such
        // child, so the check also shows that the Qt dialog is in use.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        // QFileDialog makes accept protected. Calling through QDialog, where it is public, still
        // runs the file dialog's override with its checks for existing files and folders.
        static_cast<QDialog *>(dialog)->accept(); // what the Save button calls
    }

    fs::path dir_;
    platform::SaveFileRequest request_;
};

TEST_F(QtSaveDialog, StartsFromTheRequestAndAddsTheDefaultExtension) {
    QStringList filters;
    QString title, initial;
    WhenModal driver([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        // value(0) gives an empty string for an empty list, where indexing would be out of range.
        initial = dialog->selectedFiles().value(0);
        typeAndSave(dialog, QStringLiteral("plano"));
    });
    const auto chosen = service_.saveFile(request_);
    EXPECT_EQ(filters, QStringList({"SVG (*.svg)", "DXF (*.dxf)"}));
    EXPECT_EQ(str(title), "Exportar");
    EXPECT_EQ(str(initial), request_.fileName);
    // The bare name "plano" is placed in the folder of the requested file and gets the default
    // extension.
    EXPECT_EQ(chosen, (dir_ / "plano.svg").string());
}

TEST_F(QtSaveDialog, CancelGivesNothing) {
    WhenModal driver([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    EXPECT_EQ(service_.saveFile(request_), std::nullopt);
    EXPECT_TRUE(driver.acted());
}

TEST_F(QtSaveDialog, AnExistingFileIsChosenOnlyWhenTheUserAgrees) {
    std::ofstream(dir_ / "chapa_01.svg") << "<svg/>";
    // The file is only chosen, not written, so it still exists unchanged for the second round.
    for (const bool agree : {true, false}) {
        std::unique_ptr<WhenModal> question;
        QString asked;
        WhenModal driver([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            // Armed before saving, because accept opens the question in a nested loop and does not
            // return until it is answered. It can only be made here, where the file dialog to skip
            // is known.
            question = std::make_unique<WhenModal>(
                [&](QWidget *box) {
                    auto *message = qobject_cast<QMessageBox *>(box);
                    asked = message->text();
                    message->button(agree ? QMessageBox::Yes : QMessageBox::No)->click();
                },
                dialog);
            typeAndSave(dialog, QStringLiteral("chapa_01"));
            if (dialog->isVisible())
                dialog->reject(); // the user declined: still open, so cancel it
        });
        const auto chosen = service_.saveFile(request_);
        EXPECT_TRUE(asked.contains(QStringLiteral("chapa_01.svg"))) << str(asked);
        if (agree)
            EXPECT_EQ(chosen, (dir_ / "chapa_01.svg").string());
        else
            EXPECT_EQ(chosen, std::nullopt);
    }

    request_.overwritePrompt = false;
    // A single driver is enough here: with the prompt off no second box opens.
    WhenModal driver([&](QWidget *w) {
        typeAndSave(qobject_cast<QFileDialog *>(w), QStringLiteral("chapa_01"));
    });
    EXPECT_EQ(service_.saveFile(request_), (dir_ / "chapa_01.svg").string())
        << "no question without the overwrite prompt";
}

TEST_F(QtSaveDialog, AMissingFolderKeepsTheDialogOpenWhenThePathMustExist) {
    std::unique_ptr<WhenModal> warning;
    QString warned;
    bool stayedOpen = false;
    WhenModal driver([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        warning = std::make_unique<WhenModal>(
            [&](QWidget *box) {
                auto *message = qobject_cast<QMessageBox *>(box);
                warned = message->text();
                message->button(QMessageBox::Ok)->click();
            },
            dialog);
        typeAndSave(dialog, QStringLiteral("sem_pasta/chapa"));
        // Read before reject, which hides the dialog whatever happened earlier.
        stayedOpen = dialog->isVisible();
        dialog->reject();
    });
    EXPECT_EQ(service_.saveFile(request_), std::nullopt);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(warned.contains(QStringLiteral("sem_pasta"))) << str(warned);

    // The same name now goes through although the folder does not exist, and the default extension
    // is still added.
    request_.pathMustExist = false;
    WhenModal accept([&](QWidget *w) {
        typeAndSave(qobject_cast<QFileDialog *>(w), QStringLiteral("sem_pasta/chapa"));
    });
    EXPECT_EQ(service_.saveFile(request_), (dir_ / "sem_pasta" / "chapa.svg").string());
}

} // namespace
} // namespace lumbrava::window
