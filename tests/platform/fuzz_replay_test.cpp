#include "fuzz_entries.h"
#include "replay_inputs.h"

#include <gtest/gtest.h>

namespace {

namespace fuzz = vantrel::fuzz;
using fuzz::ReplayCase;

// The seeds of the platform's fuzz targets and every input that once broke one
// (tests/data/fuzz/<target>/), through the entry functions the targets use.
class FuzzReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(FuzzReplay, KeepsTheRulesOfItsTarget)
{
    EXPECT_EQ(fuzz::faultOf(GetParam().entry, GetParam().bytes), "");
}

std::string nameOf(const ::testing::TestParamInfo<ReplayCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Regedit4, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("regedit4", fuzz::regedit4)), nameOf);
INSTANTIATE_TEST_SUITE_P(CommandLine, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("command_line", fuzz::commandLine)), nameOf);
INSTANTIATE_TEST_SUITE_P(DosPath, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("dos_path", fuzz::dosPath)), nameOf);

} // namespace
