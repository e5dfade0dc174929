#pragma once
// A nesting window over a stand-in drawing, with the user's folders in a temporary folder
// and scripted dialogs.

#include "QtTestApp.h"
#include "bindings/platform/Dialogs.h"
#include "bindings/svgdoc/SvgDocument.h"
#include "i18n/uNestI18n.h"
#include "platform/TestSupport.h"
#include "window/uFormNesting.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>

namespace lumbrava::window::test {

inline std::string example(const std::string &name) {
    return std::string(LUMBRAVA_SOURCE_DIR) + "/examples/" + name;
}

inline std::string fixture(const std::string &name) {
    return std::string(LUMBRAVA_TEST_DATA) + "/" + name;
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQApplication();
        env_.set("APPDATA", temp_.file("roaming"));
        env_.set("LOCALAPPDATA", temp_.file("local"));
        i18n::UseLanguage(i18n::kLanguagePt);
        platform::setDialogService(&dialogs_);
        app_ = platform::makeCom<svgdoc::SvgApplication>();
    }
    void TearDown() override {
        form_.reset();
        platform::setDialogService(nullptr);
        i18n::UseLanguage(i18n::kLanguagePt);
    }

    // Opens `path` in the stand-in editor with every shape selected.
    void openDrawing(const std::string &path) {
        auto document = app_->openDocument(path);
        document->selectAll();
    }

    TFormNesting &form() {
        if (!form_)
            form_ = std::make_unique<TFormNesting>(nullptr, app_.get());
        return *form_;
    }

    template <class T> T *child(const char *name) {
        T *found = form().findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit *edit(const char *name) { return child<QLineEdit>(name); }
    QPushButton *button(const char *name) { return child<QPushButton>(name); }
    QComboBox *list(const char *name) { return child<QComboBox>(name); }
    QCheckBox *check(const char *name) { return child<QCheckBox>(name); }
    // Picks entry `index` of a list as the user does (the list emits activated even when the
    // entry was already selected).
    void choose(const char *name, int index) {
        QComboBox *box = list(name);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    std::string labelText(const char *name) { return child<QLabel>(name)->text().toStdString(); }

    // Calculates with the current boxes and expects a computed layout.
    void calculate() {
        button("btnCalcular")->click();
        ASSERT_TRUE(form().preMontagemCalculada())
            << (dialogs_.calls().empty() ? std::string() : dialogs_.calls().back().text);
    }

    testing::TempDir temp_;
    testing::ScopedEnv env_;
    platform::ScriptedDialogs dialogs_;
    platform::ComPtr<svgdoc::SvgApplication> app_;
    std::unique_ptr<TFormNesting> form_;
};

} // namespace lumbrava::window::test
