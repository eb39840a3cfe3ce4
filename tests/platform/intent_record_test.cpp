// The intent record that changes several entries of a folder in one step: a
// record read back is the one written, a damaged one is never taken, and a
// commit cut short after any number of its changes is finished by
// rollForward and undone by rollBack, exactly.
#include "platform/intent_record.h"
#include "platform/unique_fd.h"
#include "kit/temp_dir.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::readBytes;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

// Covers each kind of change: Config2.vtz replaced by a fresh file, Config2f.vtz removed (an empty
// fresh name), and Config2.ini created where nothing stood, hence its false flag. The flags agree
// with what FolderChanges puts on disk.
const IntentRecord kRecord {{{"operation", "save"}, {"slot", "2"}, {"description", "Cfg1"}},
                            {{"Config2.vtz", "Config2.new", true},
                             {"Config2f.vtz", "", true},
                             {"Config2.ini", "Config2i.new", false}}};

TEST(IntentRecord, ReadsBackAsWritten)
{
    const auto text = intentText(kRecord);
    EXPECT_EQ(parseIntent(text), kRecord);
    EXPECT_EQ(parseIntent(text)->note("description"), "Cfg1");
}

struct DamagedCase {
    const char* name;
    std::string text;
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedIntent : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedIntent, IsNoRecord) { EXPECT_EQ(parseIntent(GetParam().text), std::nullopt); }

// Defined after kRecord because objects in one file are initialized in order, so kRecord is
// already built when this runs.
const std::string kWhole = intentText(kRecord);

// The whole text ends in "end\r\n", so cutting 5 characters drops just that closing line. The find
// plus 10 keeps "change|" and three more characters, stopping inside the first change line. Each
// case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedIntent,
    ::testing::Values(DamagedCase {"Empty", ""}, DamagedCase {"CutBeforeItsEnd", kWhole.substr(0, kWhole.size() - 5)},
                      DamagedCase {"CutInsideALine", kWhole.substr(0, kWhole.find("change|") + 10)},
                      DamagedCase {"AnotherHeading", "Vantrel intent record 2\r\nend\r\n"},
                      DamagedCase {"LinesAfterItsEnd", kWhole + "change|a|b|1\r\n"},
                      DamagedCase {"ANameWithAFolder",
                                   "Vantrel intent record 1\r\nchange|../vantrel.ini|x|1\r\nend\r\n"},
                      DamagedCase {"AnUnknownLine", "Vantrel intent record 1\r\nmove|a|b\r\nend\r\n"},
                      DamagedCase {"AnUnclearFlag", "Vantrel intent record 1\r\nchange|a|b|yes\r\nend\r\n"}),
    [](const auto& c) { return std::string(c.param.name); });

// A folder with the old slot and the pending new files, as a save leaves
// it just before its record.
class FolderChanges : public ::testing::Test {
protected:
    FolderChanges()
    {
        writeBytes(dir.path() / "Config2.vtz", "old archive");
        writeBytes(dir.path() / "Config2f.vtz", "old favorites");
        writeBytes(dir.path() / "Config2.new", "new archive");
        writeBytes(dir.path() / "Config2i.new", "new manifest");
        // A descriptor naming the folder, which the intent functions take as their first argument.
        folder = UniqueFd(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }

    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> found;
        // Reads every entry, so a leftover record or kept name fails the comparison with after.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            found[entry.path().filename().string()] = readBytes(entry.path());
        return found;
    }

    // What commitIntent does up to its `done`th rename, as a crash would
    // leave it: the record, the kept names, the first renames.
    IntentRecord cutAfter(std::size_t done)
    {
        IntentRecord record = kRecord;
        for (auto& change : record.changes)
            change.existed = fs::exists(dir.path() / change.target);
        // The record is written before any kept name or rename, so whichever step the cut follows,
        // there is a record to read.
        writeBytes(dir.path() / "vantrel.jnl", intentText(record));
        // Each existing target gets a second hard link under keptName, so its old bytes outlive
        // the rename or removal that follows.
        for (const auto& change : record.changes) {
            if (change.existed)
                fs::create_hard_link(dir.path() / change.target, dir.path() / keptName(change.target));
        }
        // Applies the first done changes in record order. With done 1, Config2.vtz holds "new
        // archive" and Config2.new is gone; with 3, all are applied, yet the record and kept names
        // remain.
        for (std::size_t i = 0; i < done && i < record.changes.size(); ++i) {
            const auto& change = record.changes[i];
            if (change.fresh.empty())
                fs::remove(dir.path() / change.target);
            else
                fs::rename(dir.path() / change.fresh, dir.path() / change.target);
        }
        return record;
    }

    TempDir dir;
    UniqueFd folder;
    const std::map<std::string, std::string> before {{"Config2.vtz", "old archive"},
                                                     {"Config2f.vtz", "old favorites"},
                                                     {"Config2.new", "new archive"},
                                                     {"Config2i.new", "new manifest"}};
    // No record file or kept names appear here, so a finished commit must remove them too.
    const std::map<std::string, std::string> after {{"Config2.vtz", "new archive"}, {"Config2.ini", "new manifest"}};
};

TEST_F(FolderChanges, ACommitLeavesTheNewEntriesAndNothingElse)
{
    commitIntent(folder.get(), "vantrel.jnl", kRecord, dir.path().string());
    EXPECT_EQ(files(), after);
}

class CutShort : public FolderChanges, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(CutShort, IsFinishedOrUndoneWhole)
{
    // The parameter is how many of the three changes were applied before the cut.
    const IntentRecord record = cutAfter(GetParam());
    const auto read = readIntent(folder.get(), "vantrel.jnl", "folder");
    ASSERT_EQ(read, record);
    {
        // Undone, from the kept names.
        TempDir copy;
        // rollBack runs on a copy, so rollForward below starts from the same cut state.
        fs::copy(dir.path(), copy.path() / "f");
        const UniqueFd other(::open((copy.path() / "f").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        rollBack(other.get(), "vantrel.jnl", *read, "folder");
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(copy.path() / "f"))
            found[entry.path().filename().string()] = readBytes(entry.path());
        // Undoing keeps only the two old files with their old contents; the pending new files and
        // the record must be gone.
        std::map<std::string, std::string> old = before;
        old.erase("Config2.new");
        old.erase("Config2i.new");
        EXPECT_EQ(found, old);
    }
    rollForward(folder.get(), "vantrel.jnl", *read, "folder");
    EXPECT_EQ(files(), after);
    // A start cut short in its turn leaves what the next can finish.
    rollForward(folder.get(), "vantrel.jnl", *read, "folder");
    EXPECT_EQ(files(), after);
}

INSTANTIATE_TEST_SUITE_P(Table, CutShort, ::testing::Values(0, 1, 2, 3));

TEST_F(FolderChanges, NoRecordIsNothingToDo)
{
    EXPECT_EQ(readIntent(folder.get(), "vantrel.jnl", "folder"), std::nullopt);
}

} // namespace
