#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace vantrel::testing {

// A program on PATH, as a shell would find it.
std::optional<std::filesystem::path> onPath(const std::string& name);
// The same, or the test fails saying that the package is missing.
std::filesystem::path requireTool(const std::string& name);

// Width and height from a PNG file's header; {0, 0} when it is none.
std::pair<int, int> pngSize(const std::filesystem::path& file);

// `cmake --install` of the build into `prefix`; `scratch` takes what the
// install writes besides, so that the build folder is only read (an
// ordinary user can test a build of root's).
void installBuild(const std::filesystem::path& prefix, const std::filesystem::path& scratch);

// The Debian package of the build, made by cpack in `folder` (the build
// folder is only read).
std::filesystem::path buildPackage(const std::filesystem::path& folder);

} // namespace vantrel::testing
