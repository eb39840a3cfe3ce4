#include "install_support.h"

#include "kit/temp_dir.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vantrel::testing {

std::optional<fs::path> onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

fs::path requireTool(const std::string& name)
{
    const auto tool = onPath(name);
    if (!tool)
        throw std::runtime_error(name + " is not installed (scripts/install-deps installs it)");
    return *tool;
}

std::pair<int, int> pngSize(const fs::path& file)
{
    const std::string bytes = readBytes(file);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {0, 0};
    const auto number = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 4; ++i)
            value = value * 256 + static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return {number(16), number(20)};
}

namespace {

// The build's install script as a copy in `folder`, whose manifest of the
// installed files goes to `folder` too: the build's own writes it into the
// build folder at its end.
fs::path installScript(const fs::path& folder)
{
    const fs::path build = VANTREL_BUILD_DIR;
    std::string script = readBytes(build / "cmake_install.cmake");
    const std::string manifest = "file(WRITE \"" + build.string() + "/${CMAKE_INSTALL_MANIFEST}\"";
    const auto at = script.find(manifest);
    if (at == std::string::npos)
        throw std::runtime_error("the build's cmake_install.cmake writes no manifest as expected: " + manifest);
    script.replace(at, manifest.size(), "file(WRITE \"" + folder.string() + "/${CMAKE_INSTALL_MANIFEST}\"");
    fs::create_directories(folder);
    writeBytes(folder / "cmake_install.cmake", script);
    return folder / "cmake_install.cmake";
}

} // namespace

void installBuild(const fs::path& prefix, const fs::path& scratch)
{
    const auto run = runProgram(VANTREL_CMAKE_COMMAND,
                                {"-DCMAKE_INSTALL_PREFIX=" + prefix.string(), "-P", installScript(scratch).string()});
    if (run.exitCode != 0)
        throw std::runtime_error("the install into " + prefix.string() + " failed:\n" + run.out + run.err);
}

fs::path buildPackage(const fs::path& folder)
{
    requireTool("dpkg-deb");
    requireTool("dpkg-shlibdeps");
    const fs::path project = folder / "project";
    installScript(project);
    // An ordinary user packs the files as root's through fakeroot, as
    // `make package` does.
    // The copied install script has no build system beside it, and the
    // build is done: Ninja's generator, which has no preinstall step, keeps
    // cpack from running the Makefile generators' one in that folder.
    std::vector<std::string> line {"-G",       "DEB",
                                   "--config", (fs::path(VANTREL_BUILD_DIR) / "CPackConfig.cmake").string(),
                                   "-D",       "CPACK_INSTALL_CMAKE_PROJECTS=" + project.string() + ";Vantrel;ALL;/",
                                   "-D",       "CPACK_CMAKE_GENERATOR=Ninja",
                                   "-B",       folder.string()};
    fs::path packer = VANTREL_CPACK_COMMAND;
    if (::geteuid() != 0) {
        line.insert(line.begin(), packer.string());
        packer = requireTool("fakeroot");
    }
    const auto cpack = runProgram(packer, line);
    if (cpack.exitCode != 0)
        throw std::runtime_error("cpack failed:\n" + cpack.out + cpack.err);
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".deb")
            return entry.path();
    throw std::runtime_error("cpack made no .deb in " + folder.string());
}

} // namespace vantrel::testing
