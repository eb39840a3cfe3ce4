#pragma once

#include "look/twips.h"
#include "restore/restore_dialog.h"
#include "services/help_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantrel::testing {

// Keeps every help topic asked for.
class RecordingHelp final : public services::HelpService {
public:
    void showTopic(int topic) override { topics.push_back(topic); }
    std::vector<int> topics;
};

// The program's dialog font (MS Sans Serif 8, or Liberation Sans where it
// is missing) for the whole application while a test runs: the form's
// sizes are meant for it.
class DialogFontScope {
public:
    DialogFontScope()
        : old_(QApplication::font())
    {
        QApplication::setFont(look::dialogFont());
    }
    ~DialogFontScope() { QApplication::setFont(old_); }
    DialogFontScope(const DialogFontScope&) = delete;
    DialogFontScope& operator=(const DialogFontScope&) = delete;

private:
    QFont old_;
};

// A restore dialog over a selection of its own, with its controls found by
// their object names.
class RestoreDialogFixture {
protected:
    template <typename Widget> Widget* control(const QString& name)
    {
        auto* widget = dialog.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << "no " << name.toStdString();
        return widget;
    }
    QCheckBox* check(int number) { return control<QCheckBox>(QStringLiteral("Check%1").arg(number)); }
    QListWidget* list() { return control<QListWidget>(QStringLiteral("List1")); }
    QLabel* label() { return control<QLabel>(QStringLiteral("Label1")); }
    QPushButton* button(int number) { return control<QPushButton>(QStringLiteral("Command%1").arg(number)); }

    // Shows the dialog on screen and waits until it is the active window,
    // which runs its activation.
    bool showActive()
    {
        dialog.show();
        dialog.activateWindow();
        return QTest::qWaitForWindowActive(&dialog);
    }

    // Puts these user files, selected as given, into the selection and the list.
    void showFiles(std::vector<std::string> files, std::vector<bool> selected)
    {
        selection.userFiles = std::move(files);
        selection.userFileSelected = std::move(selected);
        dialog.showSelection();
    }

    std::vector<bool> listSelection()
    {
        std::vector<bool> selected;
        for (int i = 0; i < list()->count(); ++i)
            selected.push_back(list()->item(i)->isSelected());
        return selected;
    }

    DialogFontScope font;
    catalogue::RestoreSelection selection;
    RecordingHelp help;
    restore::RestoreDialog dialog {selection, help};
};

// The name a parameterized case shows: its own name.
struct CaseName {
    template <typename Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

} // namespace vantrel::testing
