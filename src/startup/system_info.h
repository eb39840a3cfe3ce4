#pragma once

#include <string>

namespace vantrel::platform {
class Machine;
class Registry;
} // namespace vantrel::platform
namespace vantrel::services {
class ShortPathNames;
}

namespace vantrel::startup {

// What the start-up reads from the registry. A value that cannot be read
// (its key or the value missing, or of another type) is an empty text.
struct SystemInfo {
    std::string productName;      // Label5
    std::string versionNumber;    // Label7
    std::string subVersion;       // Label9
    std::string company;          // Label15
    std::string owner;            // Label17
    std::string windowsDirectory; // short form
    std::string favoritesFolder;  // long form
    std::string bookmarkFile;     // long form
};

// ReadSystemInfo: each value read into a holder that is empty before the
// read; texts lose their terminating NUL where they have one; the Windows
// directory is converted to its short form. SystemRoot, Favorites and the
// bookmark file must be full paths on a drive of `machine`; any other text
// counts as a missing value.
SystemInfo ReadSystemInfo(const platform::Machine& machine, platform::Registry& registry,
                          services::ShortPathNames& shortNames);

} // namespace vantrel::startup
