// The seeds of the archivers' fuzz targets and the inputs that once broke one.
#include "support/fuzz_replay.h"

namespace {

INSTANTIATE_TEST_SUITE_P(ZipArguments, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("zip_arguments", fuzz::zipArguments)), replayName);
INSTANTIATE_TEST_SUITE_P(UnzipArguments, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("unzip_arguments", fuzz::unzipArguments)), replayName);
INSTANTIATE_TEST_SUITE_P(ZipDirectory, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("zip_directory", fuzz::zipDirectory)), replayName);
INSTANTIATE_TEST_SUITE_P(EntryNames, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("entry_names", fuzz::entryNames)), replayName);

} // namespace
