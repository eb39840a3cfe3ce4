// The window and the command line on two identical machines: a person
// saving with the mouse and keyboard and `vantrel save` leave the same
// archives, manifest and settings file; a restore through the window's
// dialog and `vantrel restore --yes`, each followed by the next start, leave
// the same machine.
#include "catalogue/catalogue.h"
#include "cli/cli_machine.h"
#include "kit/scripted_file_dialog.h"
#include "kit/scripted_message_boxes.h"
#include "main_window_fixture.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tab_pages.h"
#include "restore/restore_dialog.h"
#include "services/help_service.h"
#include "services/hosted_program.h"
#include "support/comparable_tree.h"
#include "support/run_program.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::mainwindow;
using services::MessageAnswer;
using vantrel::testing::CliMachine;
using vantrel::testing::readBytes;
using vantrel::testing::writeBytes;

namespace {

// Vantrel's window on a machine, put together as its main() does, with the
// boxes scripted and the restart counted.
class WindowOn {
public:
    explicit WindowOn(const CliMachine& at)
        : program_(at.root(), at.programFolder())
        , services_(program_.connect(boxes_, fileDialog_))
        , catalogue_(services_, [] { return std::string(vantrel::testing::kToday); })
    {
        MainWindowHooks hooks;
        hooks.programFolder = at.programFolder();
        hooks.terminate = [] { FAIL() << "the program ended at once"; };
        hooks.closed = [this] { ++closed_; };
        hooks.exitWindows = [this](unsigned, unsigned) {
            ++restarts_;
            return true;
        };
        hooks.shutdownDelay = std::chrono::milliseconds(0);
        window_ = std::make_unique<MainWindow>(services_, catalogue_, help_, hooks);
        if (!window_->load())
            throw std::runtime_error("the window did not load");
        window_->show();
        window_->saveProcess().setPause([](std::chrono::microseconds) {});
    }

    // Configuration `slot` chosen on the Save tab, the description typed,
    // Save clicked.
    void save(int slot, const QString& description)
    {
        window_->tabs()->setCurrentIndex(0);
        QRadioButton* option = window_->saveTab()->configurationOptions[static_cast<std::size_t>(slot - 1)];
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
        QTest::keyClicks(window_->saveTab()->descriptionEdit, description);
        QTest::mouseClick(window_->saveTab()->saveButton, Qt::LeftButton);
    }

    // Line `slot` clicked on the Restore tab, Restore clicked, OK in the
    // dialog as it comes up, both questions answered Yes.
    void restore(int slot)
    {
        window_->tabs()->setCurrentIndex(1);
        QListWidget* lines = window_->restoreTab()->restoreSlotList;
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, lines->visualItemRect(lines->item(slot - 1)).center());
        boxes_.setNextAnswer(MessageAnswer::Yes);
        boxes_.setNextAnswer(MessageAnswer::Yes);
        QTimer::singleShot(100, [this] {
            ASSERT_TRUE(window_->restoreDialog()->isVisible());
            QTest::mouseClick(window_->restoreDialog()->findChild<QPushButton*>(QStringLiteral("Command1")),
                              Qt::LeftButton);
        });
        QTest::mouseClick(window_->restoreTab()->restoreButton, Qt::LeftButton);
        for (int i = 0; i < 100 && closed_ == 0; ++i)
            QTest::qWait(20);
    }

    int restarts() const { return restarts_; }
    int closed() const { return closed_; }

private:
    services::HostedProgram program_;
    vantrel::testing::ScriptedMessageBoxes boxes_;
    vantrel::testing::ScriptedFileDialog fileDialog_;
    services::ProgramServices& services_;
    catalogue::Catalogue catalogue_;
    vantrel::testing::RecordingHelp help_;
    std::unique_ptr<MainWindow> window_;
    int restarts_ = 0;
    int closed_ = 0;
};

// The same change on both machines: every protected file and user file
// written over, one favorite gone.
void change(const CliMachine& machine)
{
    for (const auto& file : CliMachine::protectedFiles()) {
        const fs::path path = machine.driveC() / file;
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        writeBytes(path, "changed " + file);
    }
    fs::remove(machine.driveC() / CliMachine::kFavorite);
}

TEST(WindowAndCommandLine, SaveAndRestoreLeaveTheSameFiles)
{
    CliMachine byWindow;
    CliMachine byCommand;
    ASSERT_TRUE(vantrel::testing::treeDifferences(byCommand.comparable(), byWindow.comparable()).empty());

    {
        WindowOn window(byWindow);
        window.save(2, QStringLiteral("Win95Clean"));
    }
    const auto saved = byCommand.vantrel({"save", "2", "Win95Clean"});
    ASSERT_EQ(saved.code, 0) << saved.err;

    ASSERT_TRUE(fs::exists(byWindow.programFolder() / "Config2.vtz"));
    for (const char* archive : {"Config2.vtz", "Config2f.vtz"}) {
        SCOPED_TRACE(archive);
        EXPECT_EQ(vantrel::testing::comparableArchive(byCommand.programFolder() / archive),
                  vantrel::testing::comparableArchive(byWindow.programFolder() / archive));
    }
    for (const char* file : {"Config2.ini", "vantrel.ini"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(readBytes(byCommand.programFolder() / file), readBytes(byWindow.programFolder() / file));
    }

    change(byWindow);
    change(byCommand);
    {
        WindowOn window(byWindow);
        window.restore(2);
        EXPECT_EQ(window.restarts(), 1);
        EXPECT_EQ(window.closed(), 1) << "Windows closed the program";
    }
    const auto restored = byCommand.vantrel({"restore", "2", "--yes"});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(byCommand.restartsAsked(), 1);

    EXPECT_TRUE(byWindow.nextStart().empty());
    EXPECT_TRUE(byCommand.nextStart().empty());
    for (const auto& file : CliMachine::protectedFiles())
        EXPECT_NE(readBytes(byWindow.driveC() / file), "changed " + file) << file << " came back";
    // The archives by what they hold: their bytes carry the times of each run.
    for (const auto& line : vantrel::testing::treeDifferences(byCommand.comparable(), byWindow.comparable()))
        ADD_FAILURE() << line;
}

} // namespace
