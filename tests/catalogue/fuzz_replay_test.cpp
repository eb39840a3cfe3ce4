// The seeds of the catalogue's fuzz targets and the inputs that once broke one.
#include "support/fuzz_replay.h"

namespace {

INSTANTIATE_TEST_SUITE_P(FieldReader, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("field_reader", fuzz::fieldReader)), replayName);
INSTANTIATE_TEST_SUITE_P(SettingsFile, FuzzReplay,
                         ::testing::ValuesIn(fuzz::replayCases("settings_file", fuzz::settingsFile)), replayName);
INSTANTIATE_TEST_SUITE_P(Manifest, FuzzReplay, ::testing::ValuesIn(fuzz::replayCases("manifest", fuzz::manifest)),
                         replayName);

} // namespace
