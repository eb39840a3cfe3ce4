/*
 * Runs the current GoogleTest test again, alone, in a child test process under unshare or setpriv,
 * and reports what came of it. The child is marked with VANTREL_TEST_RERUN, so a test that still
 * cannot run there gets a refusal instead of starting yet another rerun. rerunAsNamespaceRoot()
 * first tries unshare on /bin/true so that a system without user namespaces gives a refusal reason
 * instead of a failed rerun.
 */
#include "support/rerun_test.h"

#include "kit/temp_dir.h"
#include "support/run_program.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace vantrel::testing {

namespace {

// Set for the test program run again: what it runs in should have made the
// test possible, and running once more would not change that.
constexpr const char* kRerun = "VANTREL_TEST_RERUN";

std::vector<std::string> unshareOptions(bool otherUsers)
{
    std::vector<std::string> options {"--map-root-user", "--mount"};
    if (otherUsers) {
        options.emplace_back("--map-users=auto");
        options.emplace_back("--map-groups=auto");
    }
    // "--" ends unshare's options, so the program path that follows is never read as an option.
    options.emplace_back("--");
    return options;
}

// The test now running, alone, by `launcher` and its options.
TestRerun rerun(const std::string& launcher, std::vector<std::string> options)
{
    TestRerun run;
    run.available = true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    options.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
    // The filter names exactly this suite and test, so the child runs nothing else.
    options.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
    // runProgram() passes on this process's environment, so the child inherits the marker while
    // `marked` is in scope.
    const ScopedEnv marked(kRerun, "1");
    const auto result = runProgram(launcher, options);
    run.exitCode = result.exitCode;
    run.output = result.out + result.err;
    // Passing with no skip counts as ran; a child that skipped, for example because it still
    // lacked the privilege, reports ran as false.
    run.ran = result.out.find("[  PASSED  ] 1 test.") != std::string::npos
           && result.out.find("[  SKIPPED ]") == std::string::npos;
    return run;
}

} // namespace

TestRerun rerunAsNamespaceRoot(bool otherUsers)
{
    if (std::getenv(kRerun) != nullptr)
        return {false, "run again already, and still not possible"};
    auto probe = unshareOptions(otherUsers);
    probe.emplace_back("/bin/true");
    const auto probed = runProgram("/usr/bin/unshare", probe);
    if (probed.exitCode != 0)
        return {false, "no user namespace here: " + probed.err};
    return rerun("/usr/bin/unshare", unshareOptions(otherUsers));
}

TestRerun rerunAsOrdinaryUser()
{
    if (std::getenv(kRerun) != nullptr)
        return {false, "run again already, and still not possible"};
    // Drops to uid and gid 65534 with no supplementary groups.
    return rerun("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--"});
}

} // namespace vantrel::testing
