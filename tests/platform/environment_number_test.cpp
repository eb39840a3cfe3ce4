/*
 * Checks that environmentNumber reads a variable as a whole number of zero or more and gives no
 * value for anything else: an unset or empty variable, a sign, blanks, trailing text, a fraction,
 * or a number too large for int.
 */
#include "platform/environment_number.h"

#include "kit/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using vantrel::platform::environmentNumber;

constexpr const char* kVariable = "VANTREL_TEST_NUMBER";

struct NumberCase {
    const char* name;
    const char* text; // nullptr: the variable is not set
    std::optional<int> expected;
};

class EnvironmentNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(EnvironmentNumber, TakesOnlyAWholeNumberOfZeroOrMore)
{
    const auto& c = GetParam();
    // ScopedEnv sets the variable for this test only, or leaves it unset when the text is null.
    const vantrel::testing::ScopedEnv variable(kVariable,
                                               c.text != nullptr ? std::optional<std::string>(c.text) : std::nullopt);
    EXPECT_EQ(environmentNumber(kVariable), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnvironmentNumber,
    ::testing::Values(NumberCase {"Unset", nullptr, std::nullopt}, NumberCase {"Empty", "", std::nullopt},
                      NumberCase {"Zero", "0", 0}, NumberCase {"Number", "250", 250},
                      NumberCase {"Negative", "-1", std::nullopt}, NumberCase {"TrailingText", "250ms", std::nullopt},
                      NumberCase {"LeadingBlank", " 250", std::nullopt}, NumberCase {"Fraction", "2.5", std::nullopt},
                      NumberCase {"TooLarge", "99999999999", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
