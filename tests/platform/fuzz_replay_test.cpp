// The seeds of the platform's fuzz targets and the inputs that once broke one.
#include "support/fuzz_replay.h"

namespace {

INSTANTIATE_TEST_SUITE_P(Regedit4, FuzzReplay, ::testing::ValuesIn(fuzz::replayCases("regedit4", fuzz::regedit4)),
                         replayName);
INSTANTIATE_TEST_SUITE_P(CommandLine, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("command_line", fuzz::commandLine)), replayName);
INSTANTIATE_TEST_SUITE_P(DosPath, FuzzReplay, ::testing::ValuesIn(fuzz::replayCases("dos_path", fuzz::dosPath)),
                         replayName);

} // namespace
