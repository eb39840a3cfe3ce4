/*
 * Tests for Registry, which serves Win32-style registry calls from REGEDIT4 hive files in one
 * folder, hklm.reg for HKEY_LOCAL_MACHINE and hkcu.reg for HKEY_CURRENT_USER. A caller opens or
 * creates a key to get an HKEY carrying the rights it asked for, queries, sets, enumerates or
 * deletes values through it, and closes it. A change reaches the file at once, and a read notices
 * when another program has rewritten the file. A broken hive is reported with its file and line
 * and is never overwritten. Each test starts with a fresh temporary folder holding kHive as
 * hklm.reg.
 */
#include "platform/registry.h"
#include "kit/temp_dir.h"

#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::readBytes;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

constexpr const char* kHive = "REGEDIT4\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n"
                              "\"ProductName\"=\"Microsoft Windows 95\"\r\n"
                              "\"SystemRoot\"=\"C:\\\\WINDOWS\"\r\n"
                              "\r\n";

// Passed to every full open; grantedAccess must return it unchanged.
constexpr REGSAM kAccess = 0x3F;
constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";

class RegistryFiles : public ::testing::Test {
protected:
    void SetUp() override { writeBytes(dir.path() / "hklm.reg", kHive); }

    std::string text(HKEY key, std::string_view name)
    {
        DWORD type = 0;
        DWORD size = 0;
        // The first call, with no buffer, only learns the size; the second reads that many bytes,
        // including the trailing NUL.
        EXPECT_EQ(registry.queryValue(key, name, &type, nullptr, &size), reg_status::Success);
        std::string data(size, '?');
        EXPECT_EQ(registry.queryValue(key, name, &type, reinterpret_cast<std::uint8_t*>(data.data()), &size),
                  reg_status::Success);
        return data;
    }

    void setText(HKEY key, std::string_view name, std::string_view data)
    {
        // The size is the string's as given, so callers add the NUL themselves.
        EXPECT_EQ(registry.setValue(key, name, reg_type::Sz, reinterpret_cast<const std::uint8_t*>(data.data()),
                                    static_cast<DWORD>(data.size())),
                  reg_status::Success);
    }

    TempDir dir;
    // Declared after dir, so the folder exists before the registry is built on it.
    Registry registry {dir.path()};
};

TEST_F(RegistryFiles, OpensAndReadsWithoutRegardToCase)
{
    HKEY key = kNullKey;
    // Path parts match in any case, and so does the value name below.
    ASSERT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\microsoft\\WINDOWS\\currentversion", kAccess, key),
              reg_status::Success);
    EXPECT_EQ(text(key, "productname"), std::string("Microsoft Windows 95\0", 21));
    EXPECT_EQ(registry.grantedAccess(key), kAccess);
    EXPECT_EQ(registry.closeKey(key), reg_status::Success);
    // After the close no handle stays counted.
    EXPECT_EQ(registry.openHandleCount(), 0u);
}

TEST_F(RegistryFiles, StatusCodesAreTheWin32Ones)
{
    HKEY key = kNullKey;
    EXPECT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, "Software\\Nobody", kAccess, key), reg_status::FileNotFound);
    // A failed open leaves the output handle as kNullKey.
    EXPECT_EQ(key, kNullKey);
    ASSERT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, kCurrentVersion, kAccess, key), reg_status::Success);
    DWORD size = 0;
    EXPECT_EQ(registry.queryValue(key, "Missing", nullptr, nullptr, &size), reg_status::FileNotFound);
    EXPECT_EQ(registry.queryValue(kNullKey, "ProductName", nullptr, nullptr, &size), reg_status::InvalidHandle);
    EXPECT_EQ(registry.closeKey(kNullKey), reg_status::InvalidHandle);
    EXPECT_EQ(registry.closeKey(key), reg_status::Success);
    // Closing the same handle twice gives InvalidHandle the second time.
    EXPECT_EQ(registry.closeKey(key), reg_status::InvalidHandle) << "a handle closes once";
    EXPECT_EQ(registry.openKey(0x80000000, "Software", kAccess, key), reg_status::InvalidHandle);
}

TEST_F(RegistryFiles, ASmallBufferGetsMoreDataAndTheSize)
{
    HKEY key = kNullKey;
    ASSERT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, kCurrentVersion, kAccess, key), reg_status::Success);
    std::uint8_t buffer[4] = {};
    DWORD size = sizeof buffer;
    // "C:\WINDOWS" with its NUL is 11 bytes, more than the 4-byte buffer, so the call gives
    // MoreData and sets size to 11.
    EXPECT_EQ(registry.queryValue(key, "SystemRoot", nullptr, buffer, &size), reg_status::MoreData);
    EXPECT_EQ(size, 11u);
    registry.closeKey(key);
}

TEST_F(RegistryFiles, AHandleGetsOnlyTheRightsItAskedFor)
{
    HKEY readOnly = kNullKey;
    ASSERT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, kCurrentVersion, key_access::QueryValue, readOnly),
              reg_status::Success);
    const std::uint8_t data[] = {'x', 0};
    // The handle was opened with query rights only, so both setting a value and creating a subkey
    // are denied.
    EXPECT_EQ(registry.setValue(readOnly, "X", reg_type::Sz, data, 2), reg_status::AccessDenied);
    HKEY sub = kNullKey;
    EXPECT_EQ(registry.createKey(readOnly, "New", kAccess, sub), reg_status::AccessDenied);
    registry.closeKey(readOnly);
}

TEST_F(RegistryFiles, ChangesReachTheFileAtOnce)
{
    HKEY key = kNullKey;
    DWORD disposition = 0;
    ASSERT_EQ(registry.createKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", kAccess,
                                 key, &disposition),
              reg_status::Success);
    // RunOnce did not exist under CurrentVersion, so the disposition reports a new key.
    EXPECT_EQ(disposition, Registry::kCreatedNewKey);
    // The quoted path is 29 characters plus a NUL, 30 bytes.
    setText(key, "Kestrun", std::string("\"C:\\progs\\vantrel1_0\\kestrun\"\0", 30));
    registry.closeKey(key);

    const std::string file = readBytes(dir.path() / "hklm.reg");
    // In the file the value's quotes and backslashes are escaped with a backslash.
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce]\r\n"
                        "\"Kestrun\"=\"\\\"C:\\\\progs\\\\vantrel1_0\\\\kestrun\\\"\"\r\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("\"ProductName\"=\"Microsoft Windows 95\""), std::string::npos) << "other values stay";
    // Only hklm.reg may be in the folder once the write is done.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "hklm.reg") << "no work file is left behind";

    // Another program reading the machine sees the value.
    Registry other(dir.path());
    HKEY runOnce = kNullKey;
    ASSERT_EQ(other.openKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", kAccess,
                            runOnce),
              reg_status::Success);
    DWORD size = 0;
    EXPECT_EQ(other.queryValue(runOnce, "Kestrun", nullptr, nullptr, &size), reg_status::Success);
    EXPECT_EQ(size, 30u);
    other.closeKey(runOnce);
}

TEST_F(RegistryFiles, CreatingAnExistingKeyOpensItWithoutWriting)
{
    const auto before = fs::last_write_time(dir.path() / "hklm.reg");
    HKEY key = kNullKey;
    DWORD disposition = 0;
    ASSERT_EQ(registry.createKey(HKEY_LOCAL_MACHINE, kCurrentVersion, kAccess, key, &disposition), reg_status::Success);
    EXPECT_EQ(disposition, Registry::kOpenedExistingKey);
    // An unchanged modification time shows that opening an existing key wrote nothing.
    EXPECT_EQ(fs::last_write_time(dir.path() / "hklm.reg"), before);
    registry.closeKey(key);
}

TEST_F(RegistryFiles, SeesWhatAnotherProgramChanged)
{
    HKEY key = kNullKey;
    ASSERT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, kCurrentVersion, kAccess, key), reg_status::Success);
    EXPECT_EQ(text(key, "SystemRoot"), std::string("C:\\WINDOWS\0", 11));

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    writeBytes(dir.path() / "hklm.reg",
               "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n"
               "\"SystemRoot\"=\"D:\\\\WIN95\"\r\n");
    // The open handle sees the rewritten value without being reopened.
    EXPECT_EQ(text(key, "SystemRoot"), std::string("D:\\WIN95\0", 9));

    writeBytes(dir.path() / "hklm.reg", "REGEDIT4\r\n");
    DWORD size = 0;
    // A file holding only the header no longer has the key, so the still-open handle gets
    // KeyDeleted.
    EXPECT_EQ(registry.queryValue(key, "SystemRoot", nullptr, nullptr, &size), reg_status::KeyDeleted);
    registry.closeKey(key);
}

TEST_F(RegistryFiles, ABrokenHiveIsReportedAndNeverWrittenOver)
{
    const std::string broken = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\"Bad\"=dword:xyz\r\n";
    writeBytes(dir.path() / "hklm.reg", broken);

    HKEY key = kNullKey;
    EXPECT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, "Software", kAccess, key), reg_status::BadDatabase);
    // lastError names the hive file and the line of the parse error.
    EXPECT_NE(registry.lastError().find("hklm.reg line 4: "), std::string::npos) << registry.lastError();

    EXPECT_EQ(registry.createKey(HKEY_LOCAL_MACHINE, "Software\\New", kAccess, key), reg_status::BadDatabase);
    const std::uint8_t data[] = {'x', 0};
    EXPECT_EQ(registry.setValue(HKEY_LOCAL_MACHINE, "X", reg_type::Sz, data, 2), reg_status::BadDatabase);
    // Neither the failed create nor the failed set touched the file.
    EXPECT_EQ(readBytes(dir.path() / "hklm.reg"), broken);

    // The other hive is not affected.
    EXPECT_EQ(registry.createKey(HKEY_CURRENT_USER, "Software", kAccess, key), reg_status::Success);
    // A success clears the error text left by the broken hive.
    EXPECT_TRUE(registry.lastError().empty());
    registry.closeKey(key);
}

TEST_F(RegistryFiles, AMissingHiveIsEmptyAndCreatedByAWrite)
{
    HKEY key = kNullKey;
    // A missing hive reads as empty, so the open finds no key.
    EXPECT_EQ(registry.openKey(HKEY_CURRENT_USER, "Software", kAccess, key), reg_status::FileNotFound);
    ASSERT_EQ(registry.createKey(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\Bookmark List", kAccess,
                                 key),
              reg_status::Success);
    registry.closeKey(key);
    // Creating a deep path makes every missing level, each written as its own section followed by
    // a blank line.
    EXPECT_EQ(readBytes(dir.path() / "hkcu.reg"),
              "REGEDIT4\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Netscape]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator\\Bookmark List]\r\n\r\n");
}

TEST_F(RegistryFiles, ValuesKeepTheirOrderAndCanBeDeleted)
{
    HKEY key = kNullKey;
    ASSERT_EQ(registry.createKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", kAccess,
                                 key),
              reg_status::Success);
    for (const char* name : {"Second", "First", "Third"})
        setText(key, name, std::string("x\0", 2));
    // Setting FIRST replaces the value named First in its place and keeps the name First.
    setText(key, "FIRST", std::string("y\0", 2)); // replaces in place

    std::vector<std::string> names;
    RegistryValueRecord value;
    for (DWORD i = 0; registry.enumValue(key, i, value) == reg_status::Success; ++i)
        names.push_back(value.name);
    // Enumeration follows the order in which values were first set.
    EXPECT_EQ(names, (std::vector<std::string> {"Second", "First", "Third"}));

    EXPECT_EQ(registry.deleteValue(key, "first"), reg_status::Success);
    EXPECT_EQ(registry.deleteValue(key, "first"), reg_status::FileNotFound);
    // With one of three values deleted, index 2 is past the end.
    EXPECT_EQ(registry.enumValue(key, 2, value), reg_status::NoMoreItems);
    registry.closeKey(key);

    // Deleting Windows also removes the keys below it, so CurrentVersion can no longer be opened.
    EXPECT_EQ(registry.deleteKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows"), reg_status::Success);
    EXPECT_EQ(registry.openKey(HKEY_LOCAL_MACHINE, kCurrentVersion, kAccess, key), reg_status::FileNotFound);
}

TEST_F(RegistryFiles, NamesThatTheFileCannotHoldAreRefused)
{
    HKEY key = kNullKey;
    EXPECT_EQ(registry.createKey(HKEY_LOCAL_MACHINE, "Software\\Bad\nName", kAccess, key),
              reg_status::InvalidParameter);
    const std::uint8_t data[] = {'x', 0};
    EXPECT_EQ(registry.setValue(HKEY_LOCAL_MACHINE, "line\rbreak", reg_type::Sz, data, 2),
              reg_status::InvalidParameter);
    // The refused names leave the file unchanged byte for byte.
    EXPECT_EQ(readBytes(dir.path() / "hklm.reg"), kHive);
}

} // namespace
