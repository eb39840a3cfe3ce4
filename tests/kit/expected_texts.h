#pragma once

// The message texts that many tests expect, written out once here and not
// taken from the program: a text changed on purpose in the program breaks
// the tests that assert it, and the command line's behaviour not at all.
namespace vantrel::testing::texts {

inline constexpr const char* kSavedSuccessfully = "Configuration saved successfull ";
// The first line of every message of a save that failed.
inline constexpr const char* kNotSaved = "Configuration not saved !\r";
inline constexpr const char* kComponentsMissing = "Program components missing ! \rPlease reinstall Vantrel ";

} // namespace vantrel::testing::texts
