/*
 * Checks a path against each rule of the settings file's field syntax in turn and returns the
 * reason for the first rule it breaks. The comma, quote and wildcard tests come before the
 * code-page test.
 */
#include "catalogue/keepable_names.h"

#include "platform/ansi_code_page.h"

namespace vantrel::catalogue {

std::optional<std::string> unkeepableReason(std::string_view path)
{
    if (path.find(',') != std::string_view::npos)
        return "it holds a comma";
    if (path.find('"') != std::string_view::npos)
        return "it holds a quote";
    if (path.find_first_of("*?") != std::string_view::npos)
        return "it holds a wildcard (* or ?)";
    for (const char c : path) {
        // The cast keeps bytes of 0x80 and above from counting as negative. Those bytes are left
        // to the code-page test below.
        if (static_cast<unsigned char>(c) < 0x20)
            return "it holds a control character";
    }
    if (!path.empty() && (path.front() == ' ' || path.back() == ' '))
        return "it begins or ends with a blank";
    if (!platform::isAnsiRepresentable(path))
        return "it holds characters that the Windows character set lacks";
    return std::nullopt;
}

} // namespace vantrel::catalogue
