// The seeds of the Wininit.exe's fuzz targets and the inputs that once broke one.
#include "support/fuzz_replay.h"

namespace {

INSTANTIATE_TEST_SUITE_P(Wininit, FuzzReplay, ::testing::ValuesIn(fuzz::replayCases("wininit", fuzz::wininit)),
                         replayName);

} // namespace
