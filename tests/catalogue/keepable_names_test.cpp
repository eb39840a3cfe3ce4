/*
 * Checks unkeepableReason, which returns a reason when a path could not be written to a manifest
 * and read back whole, and returns nothing when it can. Characters inside the 1252 code page pass.
 * A comma, a quote, a tab, a character outside that code page, or a blank at either end makes the
 * path unkeepable.
 */
#include "catalogue/keepable_names.h"

#include <gtest/gtest.h>

using vantrel::catalogue::unkeepableReason;

namespace {

struct NameCase {
    const char* path;
    bool keepable;
};

class KeepableNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeepableNames, OnlyNamesThatReadBackWhole)
{
    const auto reason = unkeepableReason(GetParam().path);
    // On failure the message shows the reason, or "kept" when there is none, so the output tells
    // why a case went wrong.
    EXPECT_EQ(!reason.has_value(), GetParam().keepable) << GetParam().path << ": " << reason.value_or("kept");
}

INSTANTIATE_TEST_SUITE_P(Table, KeepableNames,
                         ::testing::Values(NameCase {"C:\\My Documents\\Letter.txt", true},
                                           NameCase {"C:\\My Documents\\B\xC3\xBC"
                                                     "cher.txt",
                                                     true},                                             // ü is in 1252
                                           NameCase {"C:\\My Documents\\Price \xE2\x82\xAC.txt", true}, // € too
                                           NameCase {"C:\\My Documents\\Smith, John.txt", false},
                                           NameCase {"C:\\My Documents\\\"quoted\".txt", false},
                                           NameCase {"C:\\WINDOWS\\\xCE\xA9mega\\na\xC3\xAFve.txt", false}, // Ω
                                           NameCase {"C:\\a\tb.txt", false}, NameCase {" C:\\x.txt", false},
                                           NameCase {"C:\\x.txt ", false}));

} // namespace
