#pragma once

#include "catalogue/catalogue.h"

#include <string>

namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::catalogue {

// The manifest "ConfigN.ini" that each saved slot has beside its archives:
// the description, the Windows directory, the 13 item values, the favorites
// folder and the bookmark file ("None" when not saved) and the user files in
// short form, one field per line.

// "Config1.ini" to "Config5.ini" for slots 0 to 4.
std::string manifestFileName(int slot);

// Writes the selected slot's manifest from the slot table, the Windows
// directory, the Options tab's items, the two browser paths and the user
// file list. Handles no error: a DosError reaches the caller (the save),
// and the old manifest stays whole.
void WriteManifest(services::ProgramServices& services, const CatalogueState& state);

enum class ManifestLoad {
    Loaded = 0,
    MissingDeclined = 1, // could not be loaded and the user did not go on
    Continued = 2,       // could not be loaded and the user went on
};

// Reads the selected slot's manifest into the restore dialog (item values,
// their enabled states, the user file list) and replaces the slot's
// description, the Windows directory, the favorites folder and the bookmark
// file with the values saved with the configuration. A missing or damaged
// manifest is asked about with a "Warning" box; what was read before the
// damage stays replaced.
ManifestLoad LoadManifest(services::ProgramServices& services, CatalogueState& state);

} // namespace vantrel::catalogue
