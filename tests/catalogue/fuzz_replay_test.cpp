#include "fuzz_entries.h"
#include "replay_inputs.h"

#include <gtest/gtest.h>

namespace {

namespace fuzz = vantrel::fuzz;
using fuzz::ReplayCase;

// The seeds of the catalogue's fuzz targets and every input that once broke one
// (tests/data/fuzz/<target>/), through the entry functions the targets use.
class FuzzReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(FuzzReplay, KeepsTheRulesOfItsTarget)
{
    EXPECT_EQ(fuzz::faultOf(GetParam().entry, GetParam().bytes), "");
}

std::string nameOf(const ::testing::TestParamInfo<ReplayCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(FieldReader, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("field_reader", fuzz::fieldReader)), nameOf);
INSTANTIATE_TEST_SUITE_P(SettingsFile, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("settings_file", fuzz::settingsFile)), nameOf);
INSTANTIATE_TEST_SUITE_P(Manifest, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("manifest", fuzz::manifest)), nameOf);

} // namespace
