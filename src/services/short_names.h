#pragma once

#include "platform/directory_search.h"
#include "services/message_box.h"

#include <string>
#include <string_view>

namespace vantrel::services {

// The text before the first occurrence of the delimiter; the whole text when
// the delimiter does not occur.
std::string GetFirstSection(std::string_view text, std::string_view delimiter);

// Converts a path written with long names into the same path written with
// each component's short (8.3) name, one directory entry after the other.
// "" is the only failure result.
class ShortPathNames {
public:
    ShortPathNames(platform::DirectorySearch& search, MessageBoxService& boxes);

    // Every component after the first "\" replaced by the entry's short
    // name (its long name when it has no alias), joined by "\", without a
    // trailing "\"; "" when the path has no "\" or a component is not
    // found. "/" separates as "\" does, as everywhere on the machine.
    std::string GetShortNameFromLongName(std::string_view path) const;

    // The short alias of the first entry the path finds, or its long name
    // when it has none; "" when nothing is found.
    std::string GetShortNameSection(std::string_view path) const;

private:
    platform::DirectorySearch& search_;
    MessageBoxService& boxes_;
};

} // namespace vantrel::services
