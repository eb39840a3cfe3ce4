#include "catalogue/catalogue.h"
#include "platform/file_attributes.h"
#include "support/program_fixture.h"
#include "kit/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::catalogue;
using vantrel::services::DefaultButton;
using vantrel::services::FileOpenRequest;
using vantrel::services::MessageBoxRequest;
using vantrel::services::MessageButtons;
using vantrel::services::MessageIcon;
using vantrel::testing::ProgramFixture;

namespace {

const MessageBoxRequest kLimit {"Max 21 Userfiles alowed", MessageButtons::Ok, MessageIcon::None, DefaultButton::First,
                                "Vantrel"};
const MessageBoxRequest kDirectory {"You can't add a directory ! ", MessageButtons::Ok, MessageIcon::Critical,
                                    DefaultButton::First, "Warning"};

MessageBoxRequest refusedBox(const std::string& path, const std::string& reason)
{
    return {"The file " + path + "\rcannot be saved: " + reason + ".", MessageButtons::Ok, MessageIcon::Critical,
            DefaultButton::First, "Warning"};
}

constexpr const char* kOffTheDrives = "it is not on a drive of this machine";

class UserFiles : public ::testing::Test {
protected:
    UserFiles()
    {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "hidden.txt", "system.txt"})
            fixture.machine().put(std::string("Docs/") + name);
        fs::create_directories(fixture.machine().driveC() / "Docs" / "Folder");
        fixture.machine().files().setAttributes("C:\\Docs\\hidden.txt", vantrel::platform::attributes::Hidden);
        fixture.machine().files().setAttributes("C:\\Docs\\system.txt", vantrel::platform::attributes::System);
        state.settingsClean = true;
    }

    void fill(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            state.userFiles.add("C:\\Filler\\file" + std::to_string(100 + i) + ".txt");
    }

    ProgramFixture fixture;
    Catalogue catalogue {fixture.services(), [] { return std::string("09-08-1997"); }};
    CatalogueData& state = catalogue.dataForSetUp();
    CatalogueView& view = catalogue.viewForSetUp();
};

TEST_F(UserFiles, AddAsksTheDialogAsTheProgramAlwaysDid)
{
    fixture.machine().files().changeDirectory("C:\\Docs");
    fixture.fileDialog().setNextAnswer("C:\\Docs\\b.txt");
    catalogue.addUserFileWithDialog();
    const FileOpenRequest expected {"", "User Files Select",
                                    "All Files (*.*)|*.*|INI Files (*.ini)|*.ini|DAT Files (*.dat)|*.dat|", "C:\\Docs",
                                    0x81801};
    ASSERT_EQ(fixture.fileDialog().asked().size(), 1u);
    EXPECT_EQ(fixture.fileDialog().asked()[0], expected);
    EXPECT_EQ(state.userFiles.entries(), std::vector<std::string> {"C:\\Docs\\b.txt"});
    EXPECT_FALSE(state.settingsClean);
}

TEST_F(UserFiles, TheNextAddOpensWhereTheLastChoiceWas)
{
    fixture.fileDialog().setNextAnswer("C:\\Docs\\a.txt");
    catalogue.addUserFileWithDialog();
    catalogue.addUserFileWithDialog();
    EXPECT_EQ(fixture.fileDialog().asked()[1].initialFolder, "C:\\Docs");
}

TEST_F(UserFiles, ACancelledAddAddsNothingButStillClearsTheFlag)
{
    view.userListToolTip = "C:\\Docs\\a.txt";
    catalogue.addUserFileWithDialog();
    EXPECT_EQ(state.userFiles.size(), 0u);
    EXPECT_FALSE(state.settingsClean);
    EXPECT_EQ(view.userListToolTip, kUserListHint);
}

TEST_F(UserFiles, AddTakesATwentyFirstFileButNoTwentySecond)
{
    fill(20);
    fixture.fileDialog().setNextAnswer("C:\\Docs\\a.txt");
    catalogue.addUserFileWithDialog();
    EXPECT_EQ(state.userFiles.size(), 21u);
    EXPECT_TRUE(fixture.boxes().asked().empty());

    catalogue.addUserFileWithDialog();
    EXPECT_EQ(fixture.fileDialog().asked().size(), 1u) << "no dialog when the list is full";
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {kLimit});
    EXPECT_EQ(state.userFiles.size(), 21u);
}

TEST_F(UserFiles, ANewEntryTakesItsAlphabeticalPlace)
{
    fixture.fileDialog().setNextAnswer("C:\\Docs\\c.txt");
    fixture.fileDialog().setNextAnswer("C:\\Docs\\a.txt");
    fixture.fileDialog().setNextAnswer("C:\\Docs\\c.txt");
    for (int i = 0; i < 3; ++i)
        catalogue.addUserFileWithDialog();
    EXPECT_EQ(state.userFiles.entries(),
              (std::vector<std::string> {"C:\\Docs\\a.txt", "C:\\Docs\\c.txt", "C:\\Docs\\c.txt"}));
}

TEST_F(UserFiles, RemoveTakesExactlyTheSelectedEntry)
{
    state.userFiles.add("C:\\Docs\\a.txt");
    state.userFiles.add("C:\\Docs\\b.txt");
    state.userFiles.add("C:\\Docs\\c.txt");
    catalogue.clickUserFile(1);
    EXPECT_EQ(view.userListToolTip, "C:\\Docs\\b.txt") << "the tool tip shows the whole text";
    catalogue.removeUserFile(1);
    EXPECT_EQ(state.userFiles.entries(), (std::vector<std::string> {"C:\\Docs\\a.txt", "C:\\Docs\\c.txt"}));
    EXPECT_EQ(view.userListToolTip, kUserListHint);
    EXPECT_FALSE(state.settingsClean);
}

struct DropCase {
    const char* name;
    std::size_t before;
    std::vector<std::string> dropped;
    std::vector<std::string> added;
    std::vector<MessageBoxRequest> boxes;
};

class Dropping : public UserFiles, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Dropping, AddsPlainFilesInDropOrderUpToTheLimit)
{
    const auto& c = GetParam();
    fill(c.before);
    view.userListToolTip = "C:\\Filler\\file100.txt";
    catalogue.dropFiles(c.dropped);
    std::vector<std::string> added;
    for (const auto& entry : state.userFiles.entries()) {
        if (!entry.starts_with("C:\\Filler\\"))
            added.push_back(entry);
    }
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(fixture.boxes().asked(), c.boxes);
    EXPECT_TRUE(state.settingsClean) << "a drop leaves the settings-clean flag alone";
    EXPECT_EQ(view.userListToolTip, "C:\\Filler\\file100.txt") << "and the tool tip";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Dropping,
    ::testing::Values(
        DropCase {"ThreeOntoNineteen",
                  19,
                  {"C:\\Docs\\c.txt", "C:\\Docs\\a.txt", "C:\\Docs\\b.txt"},
                  {"C:\\Docs\\a.txt", "C:\\Docs\\c.txt"},
                  {kLimit}},
        DropCase {"AFolderAmongFiles",
                  0,
                  {"C:\\Docs\\a.txt", "C:\\Docs\\Folder", "C:\\Docs\\b.txt"},
                  {"C:\\Docs\\a.txt", "C:\\Docs\\b.txt"},
                  {kDirectory}},
        DropCase {"HiddenSystemAndVanished",
                  0,
                  {"C:\\Docs\\hidden.txt", "C:\\Docs\\system.txt", "C:\\Docs\\gone.txt", "C:\\Docs\\a.txt"},
                  {"C:\\Docs\\a.txt"},
                  {kDirectory, kDirectory, kDirectory}},
        DropCase {"NoFileNames", 0, {}, {}, {}}, DropCase {"NoFileNamesOntoAFullList", 21, {}, {}, {kLimit}},
        DropCase {"AnEmptyNameEndsTheDrop", 0, {"C:\\Docs\\a.txt", "", "C:\\Docs\\b.txt"}, {"C:\\Docs\\a.txt"}, {}},
        DropCase {
            "TheSameFileTwice", 0, {"C:\\Docs\\a.txt", "c:\\docs\\A.TXT"}, {"C:\\Docs\\a.txt", "c:\\docs\\A.TXT"}, {}},
        DropCase {"AMissingDrive", 0, {"Q:\\a.txt"}, {}, {refusedBox("Q:\\a.txt", kOffTheDrives)}}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace

namespace {

MessageBoxRequest clashBox(const std::string& path, const std::string& other)
{
    return {"The file " + path + "\rhas the same name as " + other + ".\r\rOnly one file of a name can be saved.",
            MessageButtons::Ok, MessageIcon::Critical, DefaultButton::First, "Warning"};
}

class StagingClashes : public UserFiles {
protected:
    StagingClashes()
    {
        state.windowsDirectory = "C:\\WINDOWS";
        state.bookmarkFile = "C:\\Program Files\\Netscape\\bookmark.htm";
        for (const char* path :
             {"Other/win.ini", "Other/BOOKMARK.HTM", "Texte/notes.txt", "Briefe/Notes.TXT", "WINDOWS/win.ini"})
            fixture.machine().put(path);
        state.userFiles.add("C:\\Texte\\notes.txt");
    }
};

TEST_F(StagingClashes, AddRefusesAFileNamedLikeAnotherSavedFile)
{
    struct Case {
        const char* chosen;
        const char* other;
    } cases[] = {{"C:\\Other\\win.ini", "Win.ini"},
                 {"C:\\Other\\BOOKMARK.HTM", "C:\\Program Files\\Netscape\\bookmark.htm"},
                 {"C:\\Briefe\\Notes.TXT", "C:\\Texte\\notes.txt"}};
    for (const auto& c : cases) {
        fixture.boxes().clear();
        fixture.fileDialog().setNextAnswer(c.chosen);
        catalogue.addUserFileWithDialog();
        EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {clashBox(c.chosen, c.other)}) << c.chosen;
    }
    EXPECT_EQ(state.userFiles.entries(), std::vector<std::string> {"C:\\Texte\\notes.txt"});
}

TEST_F(StagingClashes, TheSameFileAgainIsNoClash)
{
    fixture.fileDialog().setNextAnswer("c:\\texte\\NOTES.TXT");
    catalogue.addUserFileWithDialog();
    fixture.fileDialog().setNextAnswer("C:\\WINDOWS\\win.ini"); // the very file the Win.ini item saves
    catalogue.addUserFileWithDialog();
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_EQ(state.userFiles.size(), 3u);
}

TEST_F(StagingClashes, ADropRefusesTheClashingNameAndTakesTheRest)
{
    fixture.machine().put("Docs/a.txt");
    catalogue.dropFiles({"C:\\Briefe\\Notes.TXT", "C:\\Docs\\a.txt"});
    EXPECT_EQ(fixture.boxes().asked(),
              std::vector<MessageBoxRequest> {clashBox("C:\\Briefe\\Notes.TXT", "C:\\Texte\\notes.txt")});
    EXPECT_EQ(state.userFiles.entries(), (std::vector<std::string> {"C:\\Docs\\a.txt", "C:\\Texte\\notes.txt"}));
}

} // namespace

namespace {

// Names the settings file and the manifest could not give back, and places
// outside the machine's drives. Where the name is a file on drive C:, the
// file is there, so only the name itself can be the reason.
struct RefusedName {
    const char* test;
    std::string name;     // "<outside>" stands for a host file beside the machine
    const char* onDriveC; // the file to make below drive C:, or nullptr
    const char* reason;
};

const RefusedName kRefusedNames[] = {
    {"Comma", "C:\\My Documents\\Smith, John.txt", "My Documents/Smith, John.txt", "it holds a comma"},
    {"Quote", "C:\\Docs\\say \"hi\".txt", "Docs/say \"hi\".txt", "it holds a quote"},
    {"OutsideWindows1252", "C:\\WINDOWS\\\u03a9mega\\na\u00efve \u03a9file.txt",
     "WINDOWS/\u03a9mega/na\u00efve \u03a9file.txt", "it holds characters that the Windows character set lacks"},
    {"Wildcard", "C:\\Docs\\what?.txt", "Docs/what?.txt", "it holds a wildcard (* or ?)"},
    {"ControlCharacter", "C:\\Docs\\tab\t.txt", "Docs/tab\t.txt", "it holds a control character"},
    {"LeadingBlank", " C:\\Docs\\a.txt", nullptr, "it begins or ends with a blank"},
    {"TrailingBlank", "C:\\Docs\\b.txt ", "Docs/b.txt ", "it begins or ends with a blank"},
    {"HostRoot", "/", nullptr, kOffTheDrives},
    {"HostFile", "<outside>", nullptr, kOffTheDrives},
    {"RelativeName", "Docs\\c.txt", nullptr, kOffTheDrives},
    {"DriveTheMachineLacks", "Q:\\Docs\\a.txt", nullptr, kOffTheDrives},
    {"DriveWithoutSeparator", "C:Docs\\a.txt", nullptr, kOffTheDrives},
};

class RefusedNames : public UserFiles, public ::testing::WithParamInterface<RefusedName> {
protected:
    void SetUp() override
    {
        vantrel::testing::writeBytes(outside.path() / "hostname", "host");
        if (GetParam().onDriveC)
            fixture.machine().put(GetParam().onDriveC);
        name = GetParam().name == "<outside>" ? (outside.path() / "hostname").string() : GetParam().name;
    }

    vantrel::testing::TempDir outside;
    std::string name;
};

TEST_P(RefusedNames, ADropRefusesTheNameAndGoesOnWithTheNext)
{
    catalogue.dropFiles({name, "C:\\Docs\\a.txt"});
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {refusedBox(name, GetParam().reason)});
    EXPECT_EQ(state.userFiles.entries(), std::vector<std::string> {"C:\\Docs\\a.txt"});
    EXPECT_TRUE(state.settingsClean) << "a drop still leaves the flag alone";
}

TEST_P(RefusedNames, AddRefusesTheChosenNameAndStillClearsTheFlag)
{
    view.userListToolTip = "C:\\Docs\\a.txt";
    fixture.fileDialog().setNextAnswer(name);
    catalogue.addUserFileWithDialog();
    EXPECT_EQ(fixture.boxes().asked(), std::vector<MessageBoxRequest> {refusedBox(name, GetParam().reason)});
    EXPECT_TRUE(state.userFiles.entries().empty());
    EXPECT_FALSE(state.settingsClean);
    EXPECT_EQ(view.userListToolTip, kUserListHint);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedNames, ::testing::ValuesIn(kRefusedNames),
                         [](const auto& c) { return std::string(c.param.test); });

TEST_F(UserFiles, EitherSeparatorNamesAFileOnTheDrive)
{
    fixture.fileDialog().setNextAnswer("C:/Docs/a.txt");
    catalogue.addUserFileWithDialog();
    catalogue.dropFiles({"c:\\docs/B.TXT"});
    EXPECT_TRUE(fixture.boxes().asked().empty());
    EXPECT_EQ(state.userFiles.entries(), (std::vector<std::string> {"C:/Docs/a.txt", "c:\\docs/B.TXT"}));
}

// --- the order of the list ---------------------------------------------

struct OrderCase {
    const char* name;
    std::vector<std::string> sorted;
};

class ListOrder : public ::testing::TestWithParam<OrderCase> {};

// Whatever order the entries come in, the list holds them in this order.
TEST_P(ListOrder, IsTheListBoxsOrder)
{
    std::vector<std::string> arriving = GetParam().sorted;
    for (int round = 0; round < 3; ++round) {
        UserFileList list;
        for (const auto& entry : arriving)
            list.add(entry);
        EXPECT_EQ(list.entries(), GetParam().sorted) << "round " << round;
        std::reverse(arriving.begin(), arriving.end());
        if (round == 1)
            std::rotate(arriving.begin(), arriving.begin() + 1, arriving.end());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListOrder,
    ::testing::Values(OrderCase {"AccentsWithTheirLetter",
                                 {"C:\\Docs\\apfel.txt", "C:\\Docs\\\u00c4rger.txt", "C:\\Docs\\\u00e4rger.txt",
                                  "C:\\Docs\\Bar.txt", "C:\\Docs\\b\u00e4r.txt", "C:\\Docs\\zeta.txt"}},
                      OrderCase {"CaseAsideTiesByBytes",
                                 {"C:\\Docs\\ALPHA.txt", "C:\\Docs\\Alpha.txt", "c:\\docs\\alpha.txt",
                                  "C:\\Docs\\beta.txt"}},
                      OrderCase {"LigaturesAsTwoLetters",
                                 {"C:\\Docs\\Odin.txt", "C:\\Docs\\\u0152uvre.txt", "C:\\Docs\\Oz.txt",
                                  "C:\\Docs\\Strasse.txt", "C:\\Docs\\Stra\u00dfe.txt", "C:\\Docs\\Strat.txt"}},
                      OrderCase {"CaronAndStrokeLetters",
                                 {"C:\\Docs\\\u00d8l.txt", "C:\\Docs\\Pl.txt", "C:\\Docs\\\u0161koda.txt",
                                  "C:\\Docs\\Sz.txt", "C:\\Docs\\\u017dlin.txt"}},
                      OrderCase {"SignsThenDigitsThenLetters",
                                 {"C:\\Docs\\_notes.txt", "C:\\Docs\\~old.txt", "C:\\Docs\\1997.txt", "C:\\Docs\\a.txt",
                                  "C:\\Docs2\\a.txt"}}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
