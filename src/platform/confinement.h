#pragma once

#include <string_view>

namespace vantrel::platform {

class Machine;

// A path that a program reads from a file it did not just write (a
// manifest, the settings file, the registry, WININIT.INI) is outside input:
// it may only name places on the machine's own drives. These two tests are
// what every such reader asks before it uses the path.

// Whether `dosPath` is a full DOS path on a drive of the machine: a letter,
// a colon and a "\" or "/", on a drive that exists, holding no control
// characters. A host path ("/etc"), a relative path, a path on a drive the
// machine lacks and one that no DOS path can hold give false.
bool isDrivePath(const Machine& machine, std::string_view dosPath);

// Whether `dosPath` is a drive path (as above) whose host place, with every
// link along it followed as far as entries exist, still lies inside the
// folder of its drive. A drive path through a link that leads out of the
// drive (a staging folder made a link to /home/...) gives false.
bool staysOnItsDrive(const Machine& machine, std::string_view dosPath);

} // namespace vantrel::platform
