#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// The names the programs give the files they have not finished, and their
// removal by a later start, when a run was cut short.

// Whether `name` is a NewFile's work file (".NAME.vtmp-XXXXXX").
bool isNewFileScratch(std::string_view name);
// Whether `name` is the folder where the crash tests' fault layer keeps
// what a simulated power cut would give back (".vtcut-PID").
bool isCutTrash(std::string_view name);

// The names in the open folder `dir` ("." and ".." aside); none when it
// cannot be read.
std::vector<std::string> namesIn(int dir);

// Removes from the open folder `dir` the work files of NewFile and the
// fault layer's folders; a folder only with what it holds. The names
// removed.
std::vector<std::string> removeScratch(int dir);

} // namespace vantrel::platform
