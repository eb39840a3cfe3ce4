#pragma once

#include "platform/dos_error.h"

#include <functional>

namespace vantrel::testing {

// The DOS error number an action raises; 0 when it raises none.
inline int errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::DosError& e) {
        return e.number();
    }
    return 0;
}

} // namespace vantrel::testing
