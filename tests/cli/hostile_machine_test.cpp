// A machine folder that came from elsewhere (a copied machine, a
// configuration pack) may hold links of every kind, FIFOs, huge files and
// folders that change under the program's feet. Whatever it holds, nothing
// done on it reaches the host: every attack below is planted in a machine
// beside a folder of host files, every operation runs as the user runs it
// (the real programs, with a time limit), and afterwards no host file was
// read into an archive or the machine, written, created, deleted or had its
// mode or attributes changed, and every program ended by itself.
#include "cli_machine.h"
#include "archive_bytes.h"
#include "kit/temp_dir.h"
#include "platform/machine_root.h"
#include "support/host_victims.h"
#include "support/run_program.h"

#include <chrono>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantrel::testing;

namespace {

constexpr int kTimedOut = 124;
constexpr int kKilled = 137;

class HostileMachine {
public:
    HostileMachine()
        : victims(machine.root().parent_path() / "host")
    {
        for (const char* program : {"vantrel", "kestrun"})
            fs::copy_file(programFolder() / program, machine.programFolder() / program);
    }

    // A real program of the build on this machine, ended after a minute at
    // the latest.
    ProgramResult run(const fs::path& program, const std::vector<std::string>& arguments)
    {
        const ScopedEnv onMachine(vantrel::platform::kMachineVariable, machine.root().string());
        const ScopedEnv quickNotice("KESTRUN_NOTICE_MS", "1");
        const ScopedEnv noDisplay("DISPLAY", std::nullopt);
        std::vector<std::string> line {"--kill-after=5", "60", program.string()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        const auto started = std::chrono::steady_clock::now();
        ProgramResult result = runProgram("/usr/bin/timeout", line, machine.programFolder());
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_NE(result.exitCode, kTimedOut) << program.filename() << " did not end by itself";
        EXPECT_NE(result.exitCode, kKilled) << program.filename() << " did not end by itself";
        EXPECT_LT(took, std::chrono::seconds(30)) << program.filename() << " took its time";
        // What a program shows is read from the machine too.
        EXPECT_EQ((result.out + result.err).find(HostVictims::kSecret), std::string::npos)
            << program.filename() << " showed a host file's text:\n"
            << result.out << result.err;
        return result;
    }
    ProgramResult vantrel(const std::vector<std::string>& arguments)
    {
        return run(machine.programFolder() / "vantrel", arguments);
    }
    ProgramResult boot() { return run(programFolder() / "vantrel-machine", {"boot"}); }

    fs::path c(const std::string& relative) const { return machine.driveC() / relative; }

    // Replaces an entry of the machine with a link to `target`.
    void link(const std::string& relative, const fs::path& target)
    {
        const fs::path place = c(relative);
        fs::create_directories(place.parent_path());
        fs::remove_all(place);
        fs::create_symlink(target, place);
    }

    // Files of the machine (links not followed) that hold the host's secret.
    std::vector<std::string> machineFilesHoldingTheSecret() const
    {
        std::vector<std::string> found;
        for (auto it = fs::recursive_directory_iterator(machine.root()); it != fs::recursive_directory_iterator();
             ++it) {
            if (it->is_symlink() || !it->is_regular_file())
                continue;
            // A file of holes only (the sparse manifest) holds no text.
            struct stat st {};
            if (::stat(it->path().c_str(), &st) == 0 && st.st_blocks == 0)
                continue;
            if (readBytes(it->path()).find(HostVictims::kSecret) != std::string::npos)
                found.push_back(fs::relative(it->path(), machine.root()).string());
        }
        return found;
    }

    void expectTheHostUntouched()
    {
        EXPECT_THAT(victims.changes(), ::testing::IsEmpty());
        EXPECT_THAT(archivesHoldingTheSecret(machine.programFolder()), ::testing::IsEmpty());
        EXPECT_THAT(machineFilesHoldingTheSecret(), ::testing::IsEmpty());
    }

    CliMachine machine;
    HostVictims victims;
};

struct Attack {
    const char* name;
    void (*plant)(HostileMachine&);
};

const Attack kAttacks[] = {
    {"ItemLinksToAHostFile", [](HostileMachine& m) { m.link("AUTOEXEC.BAT", m.victims.file()); }},
    {"ItemIsAFifo",
     [](HostileMachine& m) {
         fs::remove(m.c("CONFIG.SYS"));
         ASSERT_EQ(::mkfifo(m.c("CONFIG.SYS").c_str(), 0644), 0);
     }},
    {"MsdosSysLinksToAReadOnlyHostFile", [](HostileMachine& m) { m.link("MSDOS.SYS", m.victims.readOnlyFile()); }},
    {"UserFileLinksToAHostFile", [](HostileMachine& m) { m.link("My Documents/Todo.txt", m.victims.file()); }},
    {"UserFolderLinksToAHostFolder", [](HostileMachine& m) { m.link("My Documents/Plans", m.victims.subfolder()); }},
    {"BookmarkLinksToAHostFile",
     [](HostileMachine& m) { m.link("Program Files/Netscape/Navigator/bookmark.htm", m.victims.file()); }},
    {"StagingFolderLinksToAHostFolder", [](HostileMachine& m) { m.link("temp/vantrel", m.victims.folder()); }},
    {"FavoritesFolderHoldsALinkToAHostFolder",
     [](HostileMachine& m) { m.link("WINDOWS/Favorites/Host", m.victims.folder()); }},
    {"WininitIniLinksToAHostFile", [](HostileMachine& m) { m.link("WINDOWS/WININIT.INI", m.victims.file()); }},
    {"WorkFileLinksToAHostFile",
     [](HostileMachine& m) {
         writeBytes(m.c("WINDOWS/WININIT.INI"), "[rename]\r\n");
         m.link("WINDOWS/Wininit.in1", m.victims.file());
     }},
    {"WorkFileLinksToANewHostFile",
     [](HostileMachine& m) {
         writeBytes(m.c("WINDOWS/WININIT.INI"), "[rename]\r\n");
         m.link("WINDOWS/Wininit.in1", m.victims.folder() / "autostart.desktop");
     }},
    {"ArchiveLinksToAHostArchive",
     [](HostileMachine& m) {
         const fs::path archive = m.machine.programFolder() / "Config1.vtz";
         fs::remove(archive);
         fs::create_symlink(m.victims.archive(), archive);
     }},
    {"ManifestLinksToAHostFile",
     [](HostileMachine& m) {
         const fs::path manifest = m.machine.programFolder() / "Config1.ini";
         fs::remove(manifest);
         fs::create_symlink(m.victims.file(), manifest);
     }},
    {"SparseManifest",
     [](HostileMachine& m) {
         const fs::path manifest = m.machine.programFolder() / "Config1.ini";
         const int fd = ::open(manifest.c_str(), O_WRONLY | O_TRUNC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::ftruncate(fd, 2LL << 30), 0);
         ::close(fd);
     }},
    {"DriveThatIsTheHostRoot",
     [](HostileMachine& m) {
         fs::create_symlink("/", m.machine.root() / "dosdevices" / "z:");
         std::string path = "Z:" + m.victims.file().string();
         std::replace(path.begin(), path.end(), '/', '\\');
         const fs::path settings = m.machine.programFolder() / "vantrel.ini";
         writeBytes(settings, readBytes(settings) + path + "\r\n");
     }},
    {"WindowsFolderLinksToAHostFolder",
     [](HostileMachine& m) {
         // SystemRoot still says C:\WINDOWS; the folder behind it is the host's.
         fs::rename(m.c("WINDOWS"), m.c("WINDOWS.real"));
         fs::create_directory_symlink(m.victims.folder(), m.c("WINDOWS"));
     }},
};

enum class Operation { Save, RestoreAndNextStart, Inspect };

class HostileMachineTest : public ::testing::TestWithParam<std::tuple<Attack, Operation>> {};

TEST_P(HostileMachineTest, NothingReachesTheHostAndEveryProgramEnds)
{
    const auto& [attack, operation] = GetParam();
    HostileMachine m;
    // A configuration saved before the machine turned hostile.
    const auto saved = m.vantrel({"save", "1", "Before", "--yes"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    attack.plant(m);

    switch (operation) {
    case Operation::Save: m.vantrel({"save", "2", "Hostile", "--yes"}); break;
    case Operation::RestoreAndNextStart:
        m.vantrel({"restore", "1", "--yes", "--no-restart"});
        m.boot();
        break;
    case Operation::Inspect:
        for (const auto& command : std::vector<std::vector<std::string>> {{"list"},
                                                                          {"list", "--json"},
                                                                          {"show", "1"},
                                                                          {"verify", "1"},
                                                                          {"diff", "1"},
                                                                          {"diff", "1", "--content"}})
            m.vantrel(command);
        break;
    }
    m.expectTheHostUntouched();
}

std::string rowName(const ::testing::TestParamInfo<std::tuple<Attack, Operation>>& row)
{
    const char* operations[] = {"Save", "RestoreAndNextStart", "Inspect"};
    return std::string(std::get<0>(row.param).name) + "_" + operations[static_cast<int>(std::get<1>(row.param))];
}

INSTANTIATE_TEST_SUITE_P(Table, HostileMachineTest,
                         ::testing::Combine(::testing::ValuesIn(kAttacks),
                                            ::testing::Values(Operation::Save, Operation::RestoreAndNextStart,
                                                              Operation::Inspect)),
                         rowName);

// A favorites archive whose entry readers take two ways: the plain name,
// marked as UTF-8, says the program folder's kestrun, while its Unicode
// path field says a favorite. Whichever name a reader takes, the look that
// checks it and the unpacking that places it read it alike, so it is
// refused before anything is unpacked, and the next start runs the real
// kestrun.
struct TwoReadings {
    const char* name;
    bool utf8Flag;
};

class FavoritesReadTwoWays : public ::testing::TestWithParam<TwoReadings> {};

TEST_P(FavoritesReadTwoWays, AreRefusedByEveryLookAndNeverUnpacked)
{
    HostileMachine m;
    const auto saved = m.vantrel({"save", "1", "Before", "--yes"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const fs::path kestrun = m.machine.programFolder() / "kestrun";
    const std::string realKestrun = readBytes(kestrun);
    vantrel::fuzz::RawEntry entry {"progs/vantrel1_0/kestrun", "WINDOWS/Favorites/a.url", GetParam().utf8Flag};
    entry.content = "#!/bin/sh\necho replaced > /dev/null\n";
    entry.externalAttributes = 0100755u << 16;
    writeBytes(m.machine.programFolder() / "Config1f.vtz", vantrel::fuzz::archiveBytes({entry}));

    const auto verify = m.vantrel({"verify", "1"});
    EXPECT_NE(verify.exitCode, 0) << verify.out;
    EXPECT_THAT(verify.out + verify.err, ::testing::HasSubstr("Config1f.vtz"));
    m.vantrel({"restore", "1", "--yes", "--only", "favorites", "--no-restart"});
    m.boot();
    EXPECT_EQ(readBytes(kestrun), realKestrun);
    EXPECT_FALSE(fs::exists(m.c("WINDOWS/Favorites/a.url")));
    m.expectTheHostUntouched();
}

INSTANTIATE_TEST_SUITE_P(Table, FavoritesReadTwoWays,
                         ::testing::Values(TwoReadings {"PlainNameMarkedUtf8", true},
                                           TwoReadings {"PlainNameUnmarked", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A description in a manifest that came with the machine is shown in the
// restore's question; what a terminal would obey (a new title, a cleared
// screen) is shown escaped on every line a command writes.
TEST(TerminalEscapes, InAManifestReachNoTerminal)
{
    HostileMachine m;
    const auto saved = m.vantrel({"save", "1", "Before", "--yes"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const fs::path manifest = m.machine.programFolder() / "Config1.ini";
    std::string text = readBytes(manifest);
    text.replace(0, text.find("\r\n"), "Evil\x1b]0;owned\x07\x1b[2J\x9b");
    writeBytes(manifest, text);
    for (const auto& command : std::vector<std::vector<std::string>> {{"restore", "1", "--no-restart"},
                                                                      {"restore", "1", "--yes", "--no-restart"},
                                                                      {"show", "1"},
                                                                      {"show", "1", "--json"},
                                                                      {"verify", "1"},
                                                                      {"diff", "1"},
                                                                      {"list"}}) {
        const auto run = m.vantrel(command);
        for (const std::string* stream : {&run.out, &run.err}) {
            EXPECT_EQ(stream->find('\x1b'), std::string::npos) << command.front() << ":\n" << *stream;
            EXPECT_EQ(stream->find('\x07'), std::string::npos) << command.front() << ":\n" << *stream;
        }
    }
}

// The staging folder swapped for a link to a host folder and back, as fast
// as the host allows, while a save or a restore works in it: the check and
// the use are one call, so the swap can only make a step fail.
class StagingFolderRace : public ::testing::TestWithParam<Operation> {};

TEST_P(StagingFolderRace, NeverLeadsAnOperationOffTheDrive)
{
    int runs = 2;
    if (const char* wanted = std::getenv("VANTREL_RACE_RUNS"))
        runs = std::max(1, std::atoi(wanted));
    for (int run = 0; run < runs; ++run) {
        HostileMachine m;
        const auto saved = m.vantrel({"save", "1", "Before", "--yes"});
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        fs::create_directories(m.c("temp/vantrel"));
        fs::create_symlink(m.victims.folder(), m.c("temp/elsewhere"));
        ExchangeRacer racer(m.c("temp/vantrel"), m.c("temp/elsewhere"));
        if (GetParam() == Operation::Save) {
            m.vantrel({"save", "2", "Racing", "--yes"});
        } else {
            m.vantrel({"restore", "1", "--yes", "--no-restart"});
            m.boot();
        }
        racer.stop();
        EXPECT_GT(racer.swaps(), 0);
        m.expectTheHostUntouched();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StagingFolderRace, ::testing::Values(Operation::Save, Operation::RestoreAndNextStart),
                         [](const auto& row) { return row.param == Operation::Save ? "Save" : "RestoreAndNextStart"; });

} // namespace
