/*
 * Tests the mapping from host errno values to DOS error numbers, the text for each number, and how
 * DosError joins number, text and detail into its message. Several errno values share one number;
 * for example, ENOSPC, EDQUOT and EFBIG all give 61, Disk full.
 */
#include "platform/dos_error.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace vantrel::platform;

namespace {

// One row: a host errno and the DOS number expected for it.
struct ErrnoCase {
    int hostError;
    int number;
};

class HostErrors : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(HostErrors, MapToTheNumbersTheProgramTests)
{
    EXPECT_EQ(errorNumberForErrno(GetParam().hostError), GetParam().number);
}

// Each row is one errno and the number errorNumberForErrno must return for it.
INSTANTIATE_TEST_SUITE_P(Table, HostErrors,
                         ::testing::Values(ErrnoCase {ENOENT, 53}, ErrnoCase {EBUSY, 55}, ErrnoCase {ETXTBSY, 55},
                                           ErrnoCase {ENOSPC, 61}, ErrnoCase {EDQUOT, 61}, ErrnoCase {EFBIG, 61},
                                           ErrnoCase {EACCES, 70}, ErrnoCase {EPERM, 70}, ErrnoCase {EROFS, 70},
                                           ErrnoCase {EISDIR, 75}, ErrnoCase {ENOTEMPTY, 75}, ErrnoCase {ENOTDIR, 76},
                                           ErrnoCase {ELOOP, 76}, ErrnoCase {EEXIST, 58}, ErrnoCase {EIO, 57},
                                           ErrnoCase {EMFILE, 67}, ErrnoCase {ENODEV, 68}, ErrnoCase {EXDEV, 74},
                                           ErrnoCase {ENAMETOOLONG, 64}));

// One row: a DOS number and its expected description.
struct DescriptionCase {
    int number;
    const char* text;
};

class ErrorDescriptions : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ErrorDescriptions, AreTheTextsShownBesideTheNumber)
{
    EXPECT_EQ(errorDescription(GetParam().number), GetParam().text);
}

// A number outside the table, 9999 here, gets the generic application-defined text.
INSTANTIATE_TEST_SUITE_P(Table, ErrorDescriptions,
                         ::testing::Values(DescriptionCase {53, "File not found"},
                                           DescriptionCase {55, "File already open"}, DescriptionCase {61, "Disk full"},
                                           DescriptionCase {70, "Permission denied"},
                                           DescriptionCase {75, "Path/File access error"},
                                           DescriptionCase {76, "Path not found"},
                                           DescriptionCase {68, "Device unavailable"},
                                           DescriptionCase {9999, "Application-defined or object-defined error"}));

TEST(DosError, CarriesNumberDescriptionAndDetail)
{
    const DosError error(61, "/machine/drive_c/temp/vantrel/win.ini");
    EXPECT_EQ(error.number(), 61);
    EXPECT_EQ(error.description(), "Disk full");
    EXPECT_EQ(error.detail(), "/machine/drive_c/temp/vantrel/win.ini");
    // what() is built from Error, the number, a colon, the description and the detail in
    // parentheses.
    EXPECT_STREQ(error.what(), "Error 61: Disk full (/machine/drive_c/temp/vantrel/win.ini)");
}

} // namespace
