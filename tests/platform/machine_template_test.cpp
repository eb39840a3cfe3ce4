/*
 * Checks what createMachine lays down in a new root. That covers a relative dosdevices/c: link to
 * drive_c, the DOS and Windows system files with CRLF line ends and their attributes, a Favorites
 * tree of shortcuts, and registry values read back through Registry. It must refuse a non-empty
 * target without leaving anything behind. It copies Wininit.exe from the tools folder given as its
 * second argument. Checks run both on host paths and through Machine and HostedFileSystem.
 */
#include "platform/file_attributes.h"
#include "platform/hosted_file_system.h"
#include "platform/machine.h"
#include "platform/machine_template.h"
#include "platform/registry.h"
#include "kit/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::readBytes;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

// Queries twice: first with no buffer to learn the type and byte size, then into a string of that
// size. A missing key, or a value that is not text, yields a marker string instead.
std::string registryText(Registry& registry, HKEY root, std::string_view key, std::string_view name)
{
    HKEY handle = kNullKey;
    if (registry.openKey(root, key, 0x3F, handle) != reg_status::Success)
        return "<no key>";
    DWORD type = 0;
    DWORD size = 0;
    std::string data;
    if (registry.queryValue(handle, name, &type, nullptr, &size) == reg_status::Success && type == reg_type::Sz) {
        data.resize(size);
        registry.queryValue(handle, name, &type, reinterpret_cast<std::uint8_t*>(data.data()), &size);
    } else {
        data = "<no text value>";
    }
    registry.closeKey(handle);
    return data;
}

class NewMachine : public ::testing::Test {
protected:
    // An empty second argument means no tools folder.
    void SetUp() override { createMachine(root, {}); }
    TempDir dir;
    fs::path root = dir.path() / "machine";
};

TEST_F(NewMachine, HasDriveCAsALinkAndEveryProtectedFile)
{
    EXPECT_TRUE(fs::is_symlink(root / "dosdevices" / "c:"));
    // The link target is relative, so drive C keeps pointing inside the root wherever the root
    // lies.
    EXPECT_EQ(fs::read_symlink(root / "dosdevices" / "c:"), fs::path("../drive_c"));
    Machine machine(root);
    HostedFileSystem files(machine);
    for (const char* path :
         {"C:\\AUTOEXEC.BAT", "C:\\CONFIG.SYS", "C:\\AUTOEXEC.DOS", "C:\\CONFIG.DOS", "C:\\MSDOS.SYS",
          "C:\\WINDOWS\\WIN.INI", "C:\\WINDOWS\\SYSTEM.INI", "C:\\WINDOWS\\CONTROL.INI", "C:\\WINDOWS\\PROTOCOL.INI",
          "C:\\WINDOWS\\SYSTEM.DAT", "C:\\WINDOWS\\USER.DAT", "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm"}) {
        // Each path is looked up through the DOS view, which must show a file and not a folder.
        EXPECT_TRUE(files.exists(path)) << path;
        EXPECT_FALSE(files.isDirectory(path)) << path;
    }
    EXPECT_TRUE(files.isDirectory("C:\\WINDOWS\\Favorites"));
    EXPECT_TRUE(files.isDirectory("C:\\WINDOWS\\TEMP"));
    EXPECT_TRUE(files.isDirectory("C:\\My Documents"));
    EXPECT_FALSE(files.exists("C:\\temp\\vantrel")) << "a fresh machine has no staging folder";
}

TEST_F(NewMachine, FavoritesHaveShortcutsInSubfolders)
{
    std::size_t shortcuts = 0;
    std::size_t nested = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "drive_c" / "WINDOWS" / "Favorites")) {
        if (entry.path().extension() == ".url") {
            ++shortcuts;
            // A shortcut counts as nested when its parent folder is not Favorites itself.
            if (entry.path().parent_path().filename() != "Favorites")
                ++nested;
            EXPECT_TRUE(readBytes(entry.path()).starts_with("[InternetShortcut]\r\nURL=http://")) << entry.path();
        }
    }
    // At least three shortcuts are required, and at least two of them in subfolders.
    EXPECT_GE(shortcuts, 3u);
    EXPECT_GE(nested, 2u);
}

TEST_F(NewMachine, DosFilesHaveCrLfLineEnds)
{
    for (const char* name : {"AUTOEXEC.BAT", "CONFIG.SYS", "MSDOS.SYS", "WINDOWS/WIN.INI", "WINDOWS/SYSTEM.INI"}) {
        const std::string text = readBytes(root / "drive_c" / name);
        ASSERT_FALSE(text.empty()) << name;
        // Each LF must follow a CR; the i > 0 test also rejects an LF as the first byte.
        for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << name << " has a bare LF";
    }
}

TEST_F(NewMachine, MsdosSysIsAsSetupLeavesIt)
{
    const std::string text = readBytes(root / "drive_c" / "MSDOS.SYS");
    EXPECT_TRUE(text.starts_with("[Paths]\r\nWinDir=C:\\WINDOWS\r\n"));
    EXPECT_GT(text.size(), 1024u);
    // MSDOS.SYS and both registry data files must carry read-only, hidden and system together,
    // while AUTOEXEC.BAT carries none.
    const unsigned rhs = attributes::ReadOnly | attributes::Hidden | attributes::System;
    EXPECT_EQ(readHostAttributes(root / "drive_c" / "MSDOS.SYS"), rhs);
    EXPECT_EQ(readHostAttributes(root / "drive_c" / "WINDOWS" / "SYSTEM.DAT"), rhs);
    EXPECT_EQ(readHostAttributes(root / "drive_c" / "WINDOWS" / "USER.DAT"), rhs);
    EXPECT_EQ(readHostAttributes(root / "drive_c" / "AUTOEXEC.BAT"), attributes::Normal);
    EXPECT_TRUE(readBytes(root / "drive_c" / "WINDOWS" / "SYSTEM.DAT").starts_with("CREG"));
}

struct RegistryExpectation {
    HKEY root;
    const char* key;
    const char* name;
    const char* text; // without its NUL
};

TEST_F(NewMachine, RegistryHoldsTheValuesVantrelReads)
{
    Registry registry(root);
    const RegistryExpectation expected[] = {
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProductName", "Microsoft Windows 95"},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", "4.00.950"},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "SubVersionNumber", " B"},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "SystemRoot", "C:\\WINDOWS"},
        {HKEY_LOCAL_MACHINE, "Software\\Maveron Software\\Vantrel\\1.0", "Company", "Berger Graphics"},
        {HKEY_LOCAL_MACHINE, "Software\\Maveron Software\\Vantrel\\1.0", "Name", "Anna Berger"},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Favorites",
         "C:\\WINDOWS\\Favorites"},
        {HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\Bookmark List", "File Location",
         "C:\\Program Files\\Netscape\\Navigator\\bookmark.htm"},
    };
    // The queried size includes the terminating NUL, so each expected text gets one appended.
    for (const auto& e : expected)
        EXPECT_EQ(registryText(registry, e.root, e.key, e.name), std::string(e.text) + '\0') << e.key << " " << e.name;

    // The paths the registry names exist on the machine.
    Machine machine(root);
    // The folder and the file the registry names must exist where Machine resolves them.
    EXPECT_TRUE(fs::is_directory(machine.resolve("C:\\WINDOWS\\Favorites")));
    EXPECT_TRUE(fs::is_regular_file(machine.resolve("C:\\Program Files\\Netscape\\Navigator\\bookmark.htm")));
}

TEST(MachineTemplate, RefusesToOverwriteAnything)
{
    TempDir dir;
    writeBytes(dir.path() / "machine" / "notes.txt", "mine");
    EXPECT_THROW(createMachine(dir.path() / "machine", {}), std::runtime_error);
    // The file already there keeps its contents, and no dosdevices folder is made.
    EXPECT_EQ(readBytes(dir.path() / "machine" / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(dir.path() / "machine" / "dosdevices"));
    // Exactly one entry in the parent shows that no temporary or partial sibling was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no half-made machine is left beside it";
}

TEST(MachineTemplate, FillsAnEmptyFolderAndTakesWininitFromTheToolFolder)
{
    TempDir dir;
    fs::create_directories(dir.path() / "machine");
    writeBytes(dir.path() / "tools" / "Wininit.exe", "#!wininit");
    // A folder that exists but is empty is accepted, and Wininit.exe is copied byte for byte.
    createMachine(dir.path() / "machine", dir.path() / "tools");
    EXPECT_EQ(readBytes(dir.path() / "machine" / "drive_c" / "WINDOWS" / "Wininit.exe"), "#!wininit");
}

} // namespace
