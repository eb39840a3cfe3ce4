/*
 * Throws InvariantBroken carrying the rule's text when the condition is false.
 */
#pragma once

#include "fuzz_entries.h"

#include <string>

namespace vantrel::fuzz {

inline void require(bool holds, const std::string& rule)
{
    if (!holds)
        throw InvariantBroken(rule);
}

} // namespace vantrel::fuzz
