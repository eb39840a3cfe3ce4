#pragma once

#include "catalogue/catalogue.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tab_pages.h"
#include "platform/machine_root.h"
#include "restore/restore_dialog.h"
#include "services/help_service.h"
#include "support/program_fixture.h"
#include "support/run_program.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>

namespace vantrel::testing {

class RecordingHelp final : public services::HelpService {
public:
    void showTopic(int topic) override { topics.push_back(topic); }
    std::vector<int> topics;
};

inline services::MessageBoxRequest okBox(std::string text, std::string title = "Vantrel")
{
    return {std::move(text), services::MessageButtons::Ok, services::MessageIcon::None, services::DefaultButton::First,
            std::move(title)};
}

// The main window whose archivers can be made to take their time: the next
// wait for one first runs `whileWaiting` the way a person's actions arrive,
// as events handled while the child runs.
class SlowArchiverWindow final : public mainwindow::MainWindow {
public:
    using MainWindow::MainWindow;

    std::function<void()> whileWaiting;

    platform::DWORD Shell32Bit(const std::string& jobToDo) override
    {
        if (auto actions = std::exchange(whileWaiting, {})) {
            QTimer::singleShot(0, this, actions);
            MainWindow::Shell32Bit("sleep 0.4");
        }
        return MainWindow::Shell32Bit(jobToDo);
    }
};

// A template machine with the program and its archivers installed, and the
// main window over it. The end of the program and the close are recorded;
// a restore dialog that comes up is cancelled and counted.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        writeBytes(fixture.programFolder() / "zip.exe", "zip");
        writeBytes(fixture.programFolder() / "unzip.exe", "unzip");
        QObject::connect(&dialogWatch, &QTimer::timeout, [this] {
            if (window && window->restoreDialog()->isVisible() && cancelRestoreDialog) {
                ++restoreDialogShown;
                window->restoreDialog()->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
            }
        });
        dialogWatch.start(10);
    }

    // The real zip.exe and unzip.exe, working on this machine.
    void useRealArchivers()
    {
        for (const char* program : {"zip.exe", "unzip.exe"}) {
            std::filesystem::remove(fixture.programFolder() / program);
            std::filesystem::copy_file(programFolder() / program, fixture.programFolder() / program);
        }
        machineVariable.emplace(platform::kMachineVariable, fixture.machine().root().string());
    }

    // The window's hooks: the end of the program, the close and the
    // restarts are counted, and Windows takes its time to shut down.
    mainwindow::MainWindowHooks hooks()
    {
        mainwindow::MainWindowHooks hooks;
        hooks.programFolder = fixture.programFolder();
        hooks.dosPathOf
            = [this](const std::filesystem::path& host) { return fixture.machine().machine().toDosPath(host); };
        hooks.terminate = [this] { ++terminated; };
        hooks.closed = [this] { ++closed; };
        hooks.exitWindows = [this](unsigned, unsigned) {
            ++restarts;
            return true;
        };
        hooks.shutdownDelay = std::chrono::minutes(10); // Windows takes its time: the window stays
        return hooks;
    }

    // Builds the window and loads it; shows it when it loaded.
    bool open()
    {
        window.reset();
        window = std::make_unique<SlowArchiverWindow>(fixture.services(), catalogue, help, hooks());
        const bool loaded = window->load();
        if (loaded) {
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            window->saveProcess().setPause([](std::chrono::microseconds) {});
        }
        return loaded;
    }

    const std::vector<services::MessageBoxRequest>& boxes() { return fixture.boxes().asked(); }
    std::filesystem::path settings() const { return fixture.programFolder() / "vantrel.ini"; }
    catalogue::CatalogueData& state() { return catalogue.dataForSetUp(); }
    const catalogue::CatalogueView& view() const { return catalogue.view(); }

    void clickTab(int index)
    {
        QTabBar* bar = window->tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    static void clickLine(QListWidget* list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

    // A click on the empty part of a list, below its last entry.
    static void clickBelowEntries(QListWidget* list)
    {
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        const QPoint below(last.center().x(), last.bottom() + 5);
        ASSERT_LT(below.y(), list->viewport()->height()) << "the list has room below its entries";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    }

    // A save from the Save tab: the slot's option button, the description
    // typed, the Save button clicked.
    void saveAs(int slot, const QString& description)
    {
        clickTab(0);
        QTest::mouseClick(window->saveTab()->configurationOptions[static_cast<std::size_t>(slot - 1)], Qt::LeftButton);
        window->saveTab()->descriptionEdit->clear();
        QTest::keyClicks(window->saveTab()->descriptionEdit, description);
        QTest::mouseClick(window->saveTab()->saveButton, Qt::LeftButton);
    }

    // The restore dialog's OK clicked as soon as it shows, once.
    void pressRestoreOkWhenShown()
    {
        cancelRestoreDialog = false;
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            if (!window->restoreDialog()->isVisible())
                return;
            poll->deleteLater();
            poll->stop();
            cancelRestoreDialog = true;
            QTest::mouseClick(window->restoreDialog()->findChild<QPushButton*>(QStringLiteral("Command1")),
                              Qt::LeftButton);
        });
        poll->start(10);
    }

    ProgramFixture fixture {TestMachine::Content::Template};
    catalogue::Catalogue catalogue {fixture.services(), [] { return std::string("09-08-1997"); }};
    RecordingHelp help;
    std::optional<ScopedEnv> machineVariable;
    QTimer dialogWatch;
    bool cancelRestoreDialog = true;
    int restoreDialogShown = 0;
    std::unique_ptr<SlowArchiverWindow> window;
    int terminated = 0;
    int closed = 0;
    int restarts = 0;
};

// A settings file with the given descriptions in slots 1 to 5, every
// system file chosen and no user file.
inline std::string settingsWith(const std::array<const char*, 5>& descriptions)
{
    std::string text;
    for (const char* description : descriptions)
        text += std::string(description) + "\r\n09-08-1997\r\n 0 \r\n";
    text += "C:\\WINDOWS\r\n";
    for (int item = 1; item <= 13; ++item)
        text += item == 10 || item == 11 ? " 0 \r\n" : " 1 \r\n";
    return text;
}

} // namespace vantrel::testing
