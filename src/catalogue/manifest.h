#pragma once

#include "catalogue/catalogue.h"
#include "services/messages.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::services {
struct ProgramServices;
}

namespace vantrel::catalogue {

// The manifest "ConfigN.ini" that each saved slot has beside its archives:
// the description, the Windows directory, the 13 item values, the favorites
// folder and the bookmark file (kNotSaved when not saved) and the user files
// in short form, one field per line.

// The favorites folder or bookmark file of a manifest whose item was not saved.
inline constexpr std::string_view kNotSaved = "None";

// Writes the selected slot's manifest from the slot table, the Windows
// directory, the Options tab's items, the two browser paths and the user
// file list. A browser path holding a comma is written in quotes. Handles
// no error: a DosError reaches the caller (the save), and the old manifest
// stays whole; a path that could not be read back as it is written (a
// quote, a control character, a character the code page lacks; for a user
// file also a comma or blanks at its ends) is refused with DosError 64
// before anything is written.
void WriteManifest(services::ProgramServices& services, const CatalogueData& state);
// The same manifest under another name of the program directory: the save
// writes it beside the old one and puts it in place with its archives.
void WriteManifest(services::ProgramServices& services, const CatalogueData& state, std::string_view fileName);

// What a manifest says.
struct ManifestContents {
    std::string description;
    std::string windowsDirectory;
    std::array<int, kItemCount> values {};
    std::string favoritesFolder;        // kNotSaved when not saved, empty when unknown at the save
    std::string bookmarkFile;           // likewise
    std::vector<std::string> userFiles; // each the full path it goes back to, in the manifest's order

    // The item values, but the favorites and the bookmark file saved without
    // a path (unknown at the save) are not there to restore.
    std::array<int, kItemCount> restorableValues() const;
};

// Why a manifest could not be read.
struct ManifestFault {
    services::MessageId id = services::MessageId::ManifestMissing; // or ManifestUnreadable, ManifestDamaged
    std::string file;                                              // "ConfigN.ini"
    std::string reason;                                            // in a few words; empty for a missing one
    // The item values read before the fault, from the first item on.
    std::vector<int> valuesRead;
};

struct ManifestRead {
    std::optional<ManifestContents> contents;
    ManifestFault fault; // when there are no contents
};

// Reads the manifest of slot `slotNumber` (1 to 5), asking nothing and
// changing nothing. A manifest that is missing, cannot be read, or names a
// path that is no path on the machine's drives (or a user file that could
// not have been saved) gives the fault.
ManifestRead ReadManifest(services::ProgramServices& services, const CatalogueData& state, int slotNumber);

enum class ManifestLoad {
    Loaded = 0,
    MissingDeclined = 1, // could not be loaded and the user did not go on
    Continued = 2,       // could not be loaded and the user went on
};

// Reads the selected slot's manifest into the restore dialog's selection
// alone: item values and their enabled states, the user files (whole lines,
// each the path it goes back to), and the configuration's description,
// Windows directory, favorites folder and bookmark file. The program's own
// values stay as they are. A manifest ReadManifest finds a fault in is
// asked about with a "Warning" box; its values are then not taken, but for
// the item values read before the fault.
ManifestLoad LoadManifest(services::ProgramServices& services, CatalogueData& state);

} // namespace vantrel::catalogue
