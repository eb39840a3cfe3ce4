/*
 * Tests reading and writing DOS attributes on host files: read-only is kept as the host's write
 * permission, while hidden, system and archive go into the user.DOSATTRIB extended attribute. A
 * round trip covers all sixteen mixes of the four bits. Other tests check the stored text, what
 * forms written by other programs read back as, and how folders and missing files are handled.
 */
#include "platform/file_attributes.h"
#include "kit/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;
using namespace vantrel::platform;
using vantrel::testing::TempDir;
using vantrel::testing::writeBytes;

namespace {

// Returns the raw user.DOSATTRIB value, or an empty string when getxattr fails, as when the
// attribute is absent.
std::string xattrText(const fs::path& path)
{
    char buffer[64];
    const ssize_t size = ::getxattr(path.c_str(), "user.DOSATTRIB", buffer, sizeof buffer);
    return size < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(size));
}

// The parameter counts through read-only, hidden, system and archive.
unsigned attributesOf(unsigned combination)
{
    // Bits 1, 2 and 4 pass through as read-only, hidden and system, while bit 8 becomes the
    // Archive attribute.
    return (combination & 7u) | ((combination & 8u) ? attributes::Archive : 0u);
}

class AttributeRoundTrip : public ::testing::TestWithParam<unsigned> {};

TEST_P(AttributeRoundTrip, ReadsBackWhatWasSet)
{
    TempDir dir;
    const fs::path file = dir.path() / "MSDOS.SYS";
    writeBytes(file, "[Paths]");
    writeHostAttributes(file, attributesOf(GetParam()));
    EXPECT_EQ(readHostAttributes(file), attributesOf(GetParam()));
}

// Every combination of read-only, hidden, system and archive.
INSTANTIATE_TEST_SUITE_P(AllCombinations, AttributeRoundTrip, ::testing::Range(0u, 16u), [](const auto& c) {
    const unsigned bits = c.param;
    std::string name = "N";
    // Builds a test name from the bits; for example, 5 gives NRS.
    if (bits & 1)
        name += "R";
    if (bits & 2)
        name += "H";
    if (bits & 4)
        name += "S";
    if (bits & 8)
        name += "A";
    return name;
});

TEST(FileAttributes, KeepsHiddenAndSystemInTheSambaAndWineForm)
{
    TempDir dir;
    const fs::path file = dir.path() / "IO.SYS";
    writeBytes(file, "io");
    writeHostAttributes(file, attributes::ReadOnly | attributes::Hidden | attributes::System);
    EXPECT_EQ(xattrText(file), "0x6");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only is the host's write permission";

    writeHostAttributes(file, attributes::Normal);
    // Going back to Normal removes the extended attribute, so xattrText reads it as empty.
    EXPECT_EQ(xattrText(file), "");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

TEST(FileAttributes, ReadsWhatOtherProgramsWrote)
{
    TempDir dir;
    const fs::path file = dir.path() / "file";
    writeBytes(file, "x");
    // The five-byte length keeps the trailing NUL in the stored value.
    const std::string withNul("0x22\0", 5);
    ASSERT_EQ(::setxattr(file.c_str(), "user.DOSATTRIB", withNul.data(), withNul.size(), 0), 0);
    EXPECT_EQ(readHostAttributes(file), attributes::Hidden | attributes::Archive);

    const char binary[] = {0x00, 0x00, 0x03, 0x00, 0x11, 0x00};
    ASSERT_EQ(::setxattr(file.c_str(), "user.DOSATTRIB", binary, sizeof binary, 0), 0);
    EXPECT_EQ(readHostAttributes(file), attributes::Normal) << "an unknown form reads as no bits";
}

TEST(FileAttributes, AFolderReadsAsDirectoryAndAMissingFileFails)
{
    TempDir dir;
    EXPECT_EQ(readHostAttributes(dir.path()) & attributes::Directory, attributes::Directory);
    EXPECT_THROW(readHostAttributes(dir.path() / "missing"), std::exception);
}

} // namespace
