/*
 * Reads an environment variable as a whole number of zero or more, giving none when it is unset,
 * empty, partial, overflowing or negative.
 */
#include "platform/environment_number.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vantrel::platform {

std::optional<int> environmentNumber(const char* name)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    // Refuses trailing text ("12ms"), overflow, and a minus sign, which from_chars accepts.
    if (error != std::errc() || stop != end || value < 0)
        return std::nullopt;
    return value;
}

} // namespace vantrel::platform
