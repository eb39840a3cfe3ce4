// Runs cut short, what is flushed before an archive or a file takes its
// place, and the memory a run holds.
#include "archiver_programs.h"
#include "archivers/scratch_leftovers.h"

#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;
using vantrel::testing::ArchiverPrograms;
using vantrel::testing::BoundedResult;
using vantrel::testing::ProgramResult;
using vantrel::testing::readBytes;
using vantrel::testing::runProgram;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;
using Names = std::vector<std::string>;

namespace {

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(engine());
    return bytes;
}

class Interrupted : public ArchiverPrograms {
protected:
    // Scratch names anywhere below C:.
    Names scratchLeft() const
    {
        Names left;
        for (const auto& entry : fs::recursive_directory_iterator(m.driveC())) {
            if (vantrel::archivers::isScratchName(entry.path().filename().string()))
                left.push_back(entry.path().string());
        }
        return left;
    }

    // Runs a command line, through `prefix` (a program and its arguments) when
    // one is given, killed after `limit` if it has not ended.
    BoundedResult runVia(const Names& prefix, const std::string& commandLine, std::chrono::milliseconds limit)
    {
        if (prefix.empty())
            return runBounded(commandLine, limit);
        auto words = vantrel::platform::splitCommandLine(commandLine);
        Names arguments(prefix.begin() + 1, prefix.end());
        arguments.push_back((vantrel::testing::programFolder() / words.front()).string());
        arguments.insert(arguments.end(), words.begin() + 1, words.end());
        return vantrel::testing::runBounded(prefix.front(), arguments, programs, limit);
    }

    static bool whole(const fs::path& archive)
    {
        return runProgram(vantrel::platform::findOnPath("unzip").value(), {"-tqq", archive.string()}).exitCode == 0;
    }
};

struct KillCase {
    const char* name;
    bool unzip;
    // Few descriptors: unzip.exe writes most files under scratch names
    // instead of unnamed ones.
    bool fewDescriptors;
};

class KilledRuns : public Interrupted, public ::testing::WithParamInterface<KillCase> {};

// Killed at moments spread over its run: the archive is never left half
// written under its name, and what a killed run left is gone after the
// next run, which then does all.
TEST_P(KilledRuns, LeaveNothingTheNextRunDoesNotRemove)
{
    const auto& c = GetParam();
    const vantrel::testing::ScopedEnv oneWorker("VANTREL_ARCHIVER_WORKERS", "1");
    for (int i = 0; i < 60; ++i)
        m.put("temp/vantrel/file " + std::to_string(i) + ".dat", randomBytes(300'000, static_cast<unsigned>(i)));
    const fs::path archive = programs / "Config1.vtz";
    const std::string pack = R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)";
    const std::string unpack = R"(unzip.exe -o Config1.vtz -dC:\)";
    Names prefix;
    if (c.fewDescriptors)
        prefix = {vantrel::platform::findOnPath("prlimit").value().string(), "--nofile=300:300"};
    if (c.unzip) {
        ASSERT_EQ(run(pack).exitCode, 0);
        fs::remove_all(m.driveC() / "temp");
    }
    const std::string line = c.unzip ? unpack : pack;

    // The time of a whole run, and kills at moments within it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runVia(prefix, line, std::chrono::seconds(60)).exitCode, 0);
    const auto full = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    for (const double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        if (c.unzip)
            fs::remove_all(m.driveC() / "temp");
        else
            fs::remove(archive);
        const auto limit = std::chrono::milliseconds(static_cast<long>(static_cast<double>(full.count()) * share) + 1);
        const BoundedResult killed = runVia(prefix, line, limit);
        bool published = false;
        if (!c.unzip && fs::exists(archive)) {
            EXPECT_TRUE(whole(archive)) << "killed after " << limit.count() << " ms";
            published = true;
        }
        (void)killed;

        const BoundedResult next = runVia(prefix, line, std::chrono::seconds(60));

        // A busy machine may let the run name its archive before the kill
        // (ended, or killed while it tidied up); then the next run finds
        // nothing newer to pack, which zip calls 12.
        EXPECT_EQ(next.exitCode, published ? 12 : 0) << next.err;
        EXPECT_EQ(scratchLeft(), Names {}) << "killed after " << limit.count() << " ms";
        if (c.unzip) {
            for (int i = 0; i < 60; ++i)
                EXPECT_EQ(readBytes(m.driveC() / "temp" / "vantrel" / ("file " + std::to_string(i) + ".dat")),
                          randomBytes(300'000, static_cast<unsigned>(i)));
        } else {
            EXPECT_TRUE(whole(archive));
        }
    }
    if (!c.unzip) {
        Names names;
        for (const auto& entry : fs::directory_iterator(programs))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, Names {"Config1.vtz"}) << "nothing else is left beside the archive";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KilledRuns,
                         ::testing::Values(KillCase {"Zip", false, false}, KillCase {"Unzip", true, false},
                                           KillCase {"UnzipWithScratchNames", true, true}),
                         [](const auto& c) { return std::string(c.param.name); });

// The calls a run makes that flush or place, in order, as strace sees them.
Names flushesAndPlacements(const fs::path& log)
{
    Names calls;
    std::ifstream in(log);
    const std::regex call(R"(^(?:\[pid\s+\d+\]\s+|\d+\s+)?(fsync|fdatasync|syncfs|linkat|renameat2?)\((.*))");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_search(line, match, call) && line.find("= -1") == std::string::npos)
            calls.push_back(match[1].str() + " " + match[2].str());
    }
    return calls;
}

struct FlushCase {
    const char* name;
    int files;
    const char* line;
    const char* placed;    // in a link or a rename that puts a file in its place
    const char* flushOnce; // the call that flushes all before the first placement, or none: each file
};

class Flushes : public Interrupted, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(Flushes, ComeBeforeAFileTakesItsPlaceAndForItsFolderAfter)
{
    const auto& c = GetParam();
    const auto strace = vantrel::platform::findOnPath("strace");
    if (!strace)
        GTEST_SKIP() << "strace is not installed";
    for (int i = 0; i < c.files; ++i)
        m.put("temp/vantrel/file" + std::to_string(i) + ".ini", "content " + std::to_string(i));
    if (std::string(c.line).starts_with("unzip")) {
        ASSERT_EQ(run(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)").exitCode, 0);
        fs::remove_all(m.driveC() / "temp");
    }
    TempDir logs;
    const fs::path log = logs.path() / "calls";

    const BoundedResult r = runVia({strace->string(), "-f", "-qq", "-o", log.string(), "-e",
                                    "trace=fsync,fdatasync,syncfs,linkat,renameat,renameat2"},
                                   c.line, std::chrono::seconds(60));

    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Names calls = flushesAndPlacements(log);
    // A link or a rename to a name of its own, not a scratch name (which
    // begins with a dot), puts a file in its place.
    std::vector<std::size_t> placements;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto end = calls[i].rfind('"');
        const auto start = end == std::string::npos ? end : calls[i].rfind('"', end - 1);
        if (start == std::string::npos || !(calls[i].starts_with("linkat") || calls[i].starts_with("renameat")))
            continue;
        const std::string target = calls[i].substr(start + 1, end - start - 1);
        if (!target.starts_with('.') && target.find(c.placed) != std::string::npos)
            placements.push_back(i);
    }
    ASSERT_FALSE(placements.empty()) << ::testing::PrintToString(calls);
    const auto before = [&](std::size_t at, const std::string& what) {
        return std::count_if(calls.begin(), calls.begin() + static_cast<long>(at),
                             [&](const std::string& call) { return call.starts_with(what); });
    };
    if (c.flushOnce) {
        EXPECT_GE(before(placements.front(), c.flushOnce), 1) << ::testing::PrintToString(calls);
    } else {
        // One flush for each file before it is placed.
        for (std::size_t k = 0; k < placements.size(); ++k)
            EXPECT_GE(before(placements[k], "fsync"), static_cast<long>(k + 1)) << ::testing::PrintToString(calls);
    }
    EXPECT_GE(calls.size() - placements.back() - 1, 1u)
        << "the folder is flushed after " << ::testing::PrintToString(calls);
    EXPECT_TRUE(calls.back().starts_with("fsync")) << ::testing::PrintToString(calls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Flushes,
    ::testing::Values(
        FlushCase {"ZipsArchive", 3, R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)", "Config1.vtz", "fsync"},
        FlushCase {"UnzipsFewFiles", 3, R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)", ".ini", nullptr},
        FlushCase {"UnzipsManyFiles", 40, R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)", ".ini", "syncfs"}),
    [](const auto& c) { return std::string(c.param.name); });

// Files far larger than the memory either program holds: neither reads a
// file or an entry whole into memory.
TEST_F(Interrupted, MemoryStaysBoundedWhateverTheFilesSize)
{
    constexpr off_t kSize = 160 << 20;
    constexpr long kMostKilobytes = 64 * 1024;
    const fs::path big = m.put("temp/vantrel/big.dat", "");
    ASSERT_EQ(::truncate(big.c_str(), kSize), 0);
    m.put("temp/vantrel/small.txt", "small");

    const BoundedResult packed
        = runBounded(R"(zip.exe -gqouS Config1.vtz c:\temp\vantrel\*.*)", std::chrono::seconds(60));
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    fs::remove_all(m.driveC() / "temp");
    const BoundedResult unpacked
        = runBounded(R"(unzip.exe -jqo Config1.vtz -d c:\temp\vantrel\)", std::chrono::seconds(60));
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;

    EXPECT_LT(packed.peakKilobytes, kMostKilobytes);
    EXPECT_LT(unpacked.peakKilobytes, kMostKilobytes);
    EXPECT_EQ(fs::file_size(big), static_cast<std::uintmax_t>(kSize));
}

} // namespace
