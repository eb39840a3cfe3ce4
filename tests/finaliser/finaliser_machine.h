#pragma once

#include "platform/file_attributes.h"
#include "support/test_machine.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace vantrel::testing {

// A bare machine with vantrel installed in C:\progs\vantrel1_0, and what a
// restore leaves behind for the next start: the marker beside the programs
// and the staging folder C:\temp\vantrel.
class FinaliserMachine {
public:
    static constexpr const char* kProgramDirectory = "C:\\progs\\vantrel1_0";

    explicit FinaliserMachine(TestMachine::Content content = TestMachine::Content::Bare)
        : machine_(content)
    {
        std::filesystem::create_directories(programFolder());
    }

    TestMachine& machine() { return machine_; }
    std::filesystem::path programFolder() const { return machine_.driveC() / "progs" / "vantrel1_0"; }
    std::filesystem::path marker() const { return programFolder() / "Restore.ini"; }
    std::filesystem::path staging() const { return machine_.driveC() / "temp" / "vantrel"; }

    // A file below drive C: ("temp/vantrel/user.dat") with DOS attributes.
    std::filesystem::path put(std::string_view relative, unsigned attributes = platform::attributes::Normal)
    {
        const std::filesystem::path file = machine_.put(relative, "[Restore]\r\n");
        if (attributes != platform::attributes::Normal)
            platform::writeHostAttributes(file, attributes);
        return file;
    }

    std::filesystem::path writeMarker(unsigned attributes = platform::attributes::Normal)
    {
        return put("progs/vantrel1_0/Restore.ini", attributes);
    }

    // The staged copies of a restore, plain, hidden, system and read-only.
    void stageFilesOfEveryKind()
    {
        using namespace platform::attributes;
        put("temp/vantrel/win.ini");
        put("temp/vantrel/user.dat", Hidden);
        put("temp/vantrel/system.dat", System);
        put("temp/vantrel/config.sys", ReadOnly);
        put("temp/vantrel/msdos.sys", ReadOnly | Hidden | System);
    }

private:
    TestMachine machine_;
};

inline const std::set<std::string> kFilesOfEveryKind {"config.sys", "msdos.sys", "system.dat", "user.dat", "win.ini"};

// Every entry below `folder` as a path relative to it ("sub/inner.txt");
// empty when the folder does not exist.
inline std::set<std::string> contentsOf(const std::filesystem::path& folder)
{
    std::set<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        found.insert(it->path().lexically_relative(folder).generic_string());
    return found;
}

} // namespace vantrel::testing
