// The programs the package ships carry Debian's hardening: what each flag
// of dpkg-buildflags leaves in an executable, read back with readelf.
#include "install_support.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <regex>

namespace fs = std::filesystem;
using vantrel::testing::requireTool;
using vantrel::testing::runProgram;

namespace {

// A hardening mark: the readelf options that show it, and a regex that has to match somewhere in
// readelf's output.
struct Mark {
    const char* name;
    std::vector<std::string> readelf;
    const char* pattern;
};

class Hardening : public ::testing::TestWithParam<Mark> {};

TEST_P(Hardening, EveryProgramCarriesIt)
{
    // A compile definition of the build; when it is false, every case is skipped instead of
    // failing.
    if (!VANTREL_HARDENED)
        GTEST_SKIP() << "this build has no hardening flags (VANTREL_HARDENING=OFF, a sanitizer build, or no "
                        "dpkg-buildflags); the package is built with them";
    const Mark& mark = GetParam();
    const fs::path readelf = requireTool("readelf");
    for (const char* program : {"vantrel", "kestrun", "zip.exe", "unzip.exe", "Wininit.exe", "vantrel-machine"}) {
        std::vector<std::string> args = mark.readelf;
        // The program's path comes last, after the mark's own readelf options.
        args.push_back((vantrel::testing::programFolder() / program).string());
        const auto run = runProgram(readelf, args);
        ASSERT_EQ(run.exitCode, 0) << program << ": " << run.err;
        EXPECT_TRUE(std::regex_search(run.out, std::regex(mark.pattern))) << program << " lacks " << mark.name;
    }
}

// PIE is flagged in the dynamic section's FLAGS_1 entry and BIND_NOW in its FLAGS entry, RELRO
// shows as a GNU_RELRO program header, the stack protector as an imported __stack_chk_fail, and
// fortification as any imported __*_chk function.
INSTANTIATE_TEST_SUITE_P(
    Marks, Hardening,
    ::testing::Values(Mark {"PositionIndependentExecutable", {"--dynamic", "-W"}, R"(\(FLAGS_1\).*\bPIE\b)"},
                      Mark {"BindNow", {"--dynamic", "-W"}, R"(\(FLAGS\)\s.*\bBIND_NOW\b)"},
                      Mark {"ReadOnlyRelocations", {"--program-headers", "-W"}, R"(\bGNU_RELRO\b)"},
                      Mark {"StackProtector", {"--dyn-syms", "-W"}, R"(\b__stack_chk_fail@)"},
                      Mark {"FortifiedFunctions", {"--dyn-syms", "-W"}, R"(\b__[a-z0-9_]+_chk@)"}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
