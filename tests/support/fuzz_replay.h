#pragma once

// The replay of fuzz inputs in a test program: the seeds of its fuzz targets
// and every input that once broke one (tests/data/fuzz/<target>/), through
// the entry functions the targets use. One file of each test program
// includes this and instantiates FuzzReplay once for each of its targets:
//
//   INSTANTIATE_TEST_SUITE_P(Wininit, FuzzReplay,
//       ::testing::ValuesIn(fuzz::replayCases("wininit", fuzz::wininit)), replayName);
#include "fuzz_entries.h"
#include "replay_inputs.h"

#include <gtest/gtest.h>

namespace {

namespace fuzz = vantrel::fuzz;

class FuzzReplay : public ::testing::TestWithParam<fuzz::ReplayCase> {};

TEST_P(FuzzReplay, KeepsTheRulesOfItsTarget) { EXPECT_EQ(fuzz::faultOf(GetParam().entry, GetParam().bytes), ""); }

std::string replayName(const ::testing::TestParamInfo<fuzz::ReplayCase>& info) { return info.param.name; }

} // namespace
