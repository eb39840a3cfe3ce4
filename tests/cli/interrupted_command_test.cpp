// A save interrupted while zip.exe packs, as Ctrl+C in a terminal (SIGINT
// to the whole foreground group) or a service manager's stop (SIGTERM to
// vantrel alone) does it: the archiver ends with it, the slot keeps its
// earlier configuration and no file of the save is left.
#include "cli_machine.h"
#include "kit/temp_dir.h"
#include "platform/machine_root.h"
#include "support/operation_runs.h"
#include "support/process_group.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace vantrel::testing {
namespace {

// A child of `parent` whose command name is `name`; 0 when there is none.
pid_t childNamed(pid_t parent, const std::string& name)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold blanks, so it is
        // read between the first "(" and the last ")".
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && line.substr(open + 1, close - open - 1) == name)
            return static_cast<pid_t>(std::stoi(pid));
    }
    return 0;
}

struct InterruptCase {
    const char* name;
    int signal;
    bool wholeGroup; // as a terminal sends Ctrl+C
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

class InterruptedSave : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedSave, EndsItsArchiverAndLeavesTheSlotAsItWas)
{
    CliMachine m;
    m.windowSave(3, "Earlier");
    // A user file that takes zip.exe a while: bytes that do not pack.
    {
        std::ofstream big(m.driveC() / CliMachine::kUserFilesOnDrive[0], std::ios::binary | std::ios::trunc);
        std::mt19937_64 random(7);
        std::vector<std::uint64_t> block(1 << 16);
        for (int i = 0; i < 64; ++i) { // 32 MiB
            for (auto& word : block)
                word = random();
            big.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    for (const char* name : {"vantrel", "kestrun", "zip.exe", "unzip.exe"})
        fs::copy_file(programFolder() / name, m.programFolder() / name, fs::copy_options::overwrite_existing);
    const auto before = m.comparable();

    TempDir logs;
    ProcessGroup save(m.programFolder() / "vantrel", {"save", "3", "Later", "--yes"},
                      {std::string(platform::kMachineVariable) + "=" + m.root().string()}, logs.path() / "save.log");
    pid_t zip = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         zip == 0 && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        zip = childNamed(save.pid(), "zip.exe");
    ASSERT_NE(zip, 0) << "zip.exe never ran: " << readBytes(logs.path() / "save.log");
    ::kill(GetParam().wholeGroup ? -save.pid() : save.pid(), GetParam().signal);

    const int code = save.wait();
    const std::string said = readBytes(logs.path() / "save.log");
    EXPECT_EQ(code, 128 + GetParam().signal) << said;
    EXPECT_NE(said.find("vantrel: interrupted by SIG"), std::string::npos) << said;
    EXPECT_EQ(treeDifferences(m.comparable(), before), std::vector<std::string> {}) << said;
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSave,
                         ::testing::Values(InterruptCase {"CtrlCInATerminal", SIGINT, true},
                                           InterruptCase {"StopByAServiceManager", SIGTERM, false},
                                           InterruptCase {"TerminalClosed", SIGHUP, false}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace vantrel::testing
