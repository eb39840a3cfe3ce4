// The file-open dialog of Add...: the machine's drives in DOS form, never a
// host folder, and a DOS path as its answer.
#include "mainwindow/qt_file_dialog_service.h"
#include "support/program_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel;
using vantrel::mainwindow::MachineFileDialog;

namespace vantrel::testing {
namespace {

// Builds the request Add... makes: a title, a filter of label|pattern pairs each ended by '|' (the
// dialog lists only the labels), the starting DOS folder and flags. The default flags give a
// read-only box; 0x1800 gives none.
services::FileOpenRequest addRequest(std::string folder, unsigned flags = 0x81801)
{
    services::FileOpenRequest request;
    request.title = "User Files Select";
    request.filter = "All Files (*.*)|*.*|INI Files (*.ini)|*.ini|DAT Files (*.dat)|*.dat|";
    request.initialFolder = std::move(folder);
    request.flags = flags;
    return request;
}

// Keeps the items in order, so the tests compare whole lists, order included.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

class FileDialog : public ::testing::Test {
protected:
    FileDialog() { fixture.machine().put("My Documents/Notes/plan.txt", "plan"); }

    // The dialog on screen, active, its file name box focused.
    std::unique_ptr<MachineFileDialog> show(const std::string& folder, unsigned flags = 0x81801)
    {
        auto dialog = std::make_unique<MachineFileDialog>(fixture.machine().machine(), fixture.boxes(),
                                                          addRequest(folder, flags));
        dialog->show();
        dialog->activateWindow();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Waiting for activation matters because key clicks go to the focused
        // widget of the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        dialog->fileNameEdit()->setFocus();
        return dialog;
    }

    // Types a name into the file name box and presses Enter, as a person does.
    static void type(MachineFileDialog& dialog, const QString& name)
    {
        dialog.fileNameEdit()->clear();
        QTest::keyClicks(dialog.fileNameEdit(), name);
        QTest::keyClick(dialog.fileNameEdit(), Qt::Key_Return);
        // The short wait lets queued events, such as a folder change or a warning box, run before
        // the caller checks.
        QTest::qWait(20);
    }

    // Every text the dialog shows on screen.
    static QStringList textsShown(const QWidget& dialog)
    {
        QStringList texts {dialog.windowTitle()};
        for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
            // Widgets hidden inside the dialog are skipped, so only text a person could see is
            // scanned for host paths.
            if (!widget->isVisibleTo(&dialog))
                continue;
            texts << widget->toolTip();
            if (auto* label = qobject_cast<const QLabel*>(widget))
                texts << label->text();
            if (auto* edit = qobject_cast<const QLineEdit*>(widget))
                texts << edit->text();
            if (auto* button = qobject_cast<const QAbstractButton*>(widget))
                texts << button->text();
            if (auto* box = qobject_cast<const QComboBox*>(widget))
                texts << itemsOf(box);
        }
        return texts;
    }

    // fixture.boxes() answers and records the warning boxes the dialog shows.
    ProgramFixture fixture {TestMachine::Content::Template};
};

TEST_F(FileDialog, ShowsTheRequestOverTheDrivesInDosForm)
{
    const TempDir otherDrive;
    fixture.machine().addDrive('d', otherDrive.path());
    const auto dialog = show("C:\\progs\\vantrel1_0");
    EXPECT_EQ(dialog->windowTitle(), "User Files Select");
    EXPECT_EQ(itemsOf(dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))),
              (QStringList {"All Files (*.*)", "INI Files (*.ini)", "DAT Files (*.dat)"}));
    EXPECT_EQ(itemsOf(dialog->lookIn()), (QStringList {"C:\\", "C:\\progs", "C:\\progs\\vantrel1_0", "D:\\"}));
    EXPECT_EQ(dialog->lookIn()->currentText(), "C:\\progs\\vantrel1_0");
    EXPECT_TRUE(dialog->lookIn()->isVisible());
    // Asserted first because readOnly() is dereferenced by the checks that follow.
    ASSERT_NE(dialog->readOnly(), nullptr);
    EXPECT_TRUE(dialog->readOnly()->isVisible());
    EXPECT_TRUE(dialog->readOnly()->isChecked());
    EXPECT_EQ(dialog->readOnly()->text(), "Open as read-only");

    const QString root = QString::fromStdString(fixture.machine().root().string());
    const QString elsewhere = QString::fromStdString(otherDrive.path().string());
    for (const QString& text : textsShown(*dialog)) {
        EXPECT_FALSE(text.contains(root)) << text.toStdString();
        EXPECT_FALSE(text.contains(elsewhere)) << text.toStdString();
    }
}

TEST_F(FileDialog, HasNoReadOnlyBoxUnlessAskedFor)
{
    const auto dialog = show("C:\\", 0x1800);
    EXPECT_EQ(dialog->readOnly(), nullptr);
    EXPECT_EQ(dialog->findChild<QCheckBox*>(), nullptr);
}

TEST_F(FileDialog, AFolderThatIsNotThereOpensAtTheRootOfC)
{
    // A missing folder, a host path, an empty string and an unmapped drive all fall back to C:\.
    for (const char* folder : {"C:\\gone", "/etc", "", "Q:\\"}) {
        const auto dialog = show(folder);
        EXPECT_EQ(dialog->currentFolder(), "C:\\") << folder;
        EXPECT_EQ(dialog->lookIn()->currentText(), "C:\\") << folder;
    }
}

struct TypedCase {
    const char* name;
    const char* folder; // shown when the name is typed
    const char* typed;
    const char* chosen;     // the answer, or "" when the dialog stays open
    const char* shownAfter; // the folder shown afterwards, when it stays open
    const char* message;    // the box shown, if any
};

// Each row runs in a fresh FileDialog fixture, so it has its own machine and its own recorded
// boxes.
class TypedNames : public FileDialog, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedNames, AreDosNames)
{
    const TypedCase& c = GetParam();
    const auto dialog = show(c.folder);
    type(*dialog, QString::fromUtf8(c.typed));
    EXPECT_EQ(dialog->chosenFile(), c.chosen);
    // The dialog is accepted exactly when a file was chosen; an empty `chosen` means it must stay
    // open.
    EXPECT_EQ(dialog->result() == QDialog::Accepted, std::string(c.chosen).size() > 0);
    if (std::string(c.chosen).empty()) {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->currentFolder(), c.shownAfter);
        EXPECT_EQ(dialog->lookIn()->currentText().toStdString(), c.shownAfter);
    }
    // An empty `message` means no box at all. Otherwise exactly one box, titled "Warning", carries
    // that text.
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(fixture.boxes().asked().empty());
    } else {
        ASSERT_EQ(fixture.boxes().asked().size(), 1u);
        EXPECT_EQ(fixture.boxes().asked()[0].text, c.message);
        EXPECT_EQ(fixture.boxes().asked()[0].title, "Warning");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypedNames,
    ::testing::Values(
        TypedCase {"InTheFolderShown", "C:\\My Documents", "Todo.txt", "C:\\My Documents\\Todo.txt", "", ""},
        TypedCase {"LetterCaseAside", "C:\\My Documents", "TODO.TXT", "C:\\My Documents\\Todo.txt", "", ""},
        TypedCase {"FromTheDrivesRoot", "C:\\progs", "\\My Documents\\Notes\\plan.txt",
                   "C:\\My Documents\\Notes\\plan.txt", "", ""},
        TypedCase {"WithTheDriveAndSlashes", "C:\\progs", "c:/my documents/notes/PLAN.TXT",
                   "C:\\My Documents\\Notes\\plan.txt", "", ""},
        TypedCase {"AFolderOpensIt", "C:\\", "my documents", "", "C:\\My Documents", ""},
        TypedCase {"UpStopsAtTheRoot", "C:\\My Documents", "..\\..\\..", "", "C:\\", ""},
        TypedCase {"AHostPathIsADosNameThatIsNotThere", "C:\\", "/etc/hostname", "", "C:\\",
                   "File C:\\etc\\hostname not found !"},
        TypedCase {"AMissingFile", "C:\\My Documents", "Letter.txt", "", "C:\\My Documents",
                   "File C:\\My Documents\\Letter.txt not found !"}),
    [](const auto& c) { return std::string(c.param.name); });

// The host path of a file that exists on drive C is refused like any other name not found: nothing
// is chosen, the dialog stays open, and one box is shown.
TEST_F(FileDialog, TheHostPathOfAMachineFileIsNoWayIn)
{
    const auto dialog = show("C:\\");
    const std::string host = (fixture.machine().driveC() / "My Documents" / "Todo.txt").string();
    type(*dialog, QString::fromStdString(host));
    EXPECT_EQ(dialog->chosenFile(), "");
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(fixture.boxes().asked().size(), 1u);
}

// C:\Outside is a link to a host folder outside the drive. Typing it leaves the dialog at C:\, and
// choosing a file through it is refused; each of the two typed names shows one box.
TEST_F(FileDialog, ALinkOffTheDriveIsNotFollowed)
{
    const TempDir outside;
    writeBytes(outside.path() / "secret.txt", "secret");
    fs::create_directory_symlink(outside.path(), fixture.machine().driveC() / "Outside");
    const auto dialog = show("C:\\");
    type(*dialog, QStringLiteral("Outside"));
    EXPECT_EQ(dialog->currentFolder(), "C:\\");
    type(*dialog, QStringLiteral("Outside\\secret.txt"));
    EXPECT_EQ(dialog->chosenFile(), "");
    EXPECT_EQ(fixture.boxes().asked().size(), 2u);

    // Qt's own navigation into it, as a double click does, comes back.
    dialog->setDirectory(QString::fromStdString((fixture.machine().driveC() / "Outside").string()));
    QTest::qWait(50);
    EXPECT_EQ(dialog->currentFolder(), "C:\\");
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(),
              QDir(QString::fromStdString(fixture.machine().machine().driveFolder('c').string()))
                  .absolutePath()
                  .toStdString());
}

TEST_F(FileDialog, TheWayUpEndsAtTheDrivesRoot)
{
    const auto dialog = show("C:\\My Documents");
    auto* up = dialog->findChild<QWidget*>(QStringLiteral("toParentButton"));
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(up->isEnabled());
    auto* files = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(files, nullptr);
    QTest::keyClick(files, Qt::Key_Backspace);
    QTest::qWait(20);
    EXPECT_EQ(dialog->currentFolder(), "C:\\");
    EXPECT_FALSE(up->isEnabled());
    QTest::keyClick(files, Qt::Key_Backspace); // Qt goes up regardless of the button
    QTest::qWait(50);
    EXPECT_EQ(dialog->currentFolder(), "C:\\");
    EXPECT_EQ(dialog->lookIn()->currentText(), "C:\\");
}

TEST_F(FileDialog, LookInGoesToADriveOrAFolderAbove)
{
    const TempDir otherDrive;
    writeBytes(otherDrive.path() / "d.txt", "d");
    fixture.machine().addDrive('d', otherDrive.path());
    const auto dialog = show("C:\\My Documents\\Notes");
    // Up selects the previous item in the look-in list, the folder above. End selects the last
    // item, D:\, where the typed d.txt then resolves.
    QTest::keyClick(dialog->lookIn(), Qt::Key_Up);
    EXPECT_EQ(dialog->currentFolder(), "C:\\My Documents");
    QTest::keyClick(dialog->lookIn(), Qt::Key_End);
    EXPECT_EQ(dialog->currentFolder(), "D:\\");
    type(*dialog, QStringLiteral("d.txt"));
    EXPECT_EQ(dialog->chosenFile(), "D:\\d.txt");
}

// The service as Add... uses it: a modal dialog, its answer a DOS path.
TEST_F(FileDialog, TheServiceAnswersWithTheChosenFilesDosPath)
{
    mainwindow::QtFileDialogService service(fixture.machine().machine(), fixture.boxes());
    for (const bool choose : {true, false}) {
        std::string folder;
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<MachineFileDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT here returns only from the lambda. reject() returns void, so `return
            // dialog->reject()` is valid in the void lambda.
            ASSERT_NE(dialog, nullptr);
            folder = dialog->currentFolder();
            if (!choose)
                return dialog->reject();
            dialog->fileNameEdit()->setText(QStringLiteral("Todo.txt"));
            dialog->accept();
        });
        const std::string chosen = service.showOpen(addRequest("C:\\My Documents"));
        EXPECT_EQ(folder, "C:\\My Documents");
        EXPECT_EQ(chosen, choose ? "C:\\My Documents\\Todo.txt" : "");
    }
}

} // namespace
} // namespace vantrel::testing
