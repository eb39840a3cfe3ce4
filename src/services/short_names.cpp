#include "services/short_names.h"

#include "platform/ansi_code_page.h"
#include "platform/dos_error.h"

namespace vantrel::services {

namespace {

// The widths of WIN32_FIND_DATA's name fields, each ending with a NUL.
constexpr std::size_t kLongNameField = 260;
constexpr std::size_t kAliasField = 14;

// A name that would not fit its field with its NUL is an entry that the file
// system did not report normally.
void checkField(const std::string& name, std::size_t width)
{
    if (platform::utf8ToAnsi(name).size() >= width)
        throw platform::DosError(platform::dos_errors::BadFileNameOrNumber, name);
}

// Runs a procedure's body; a failure it did not expect is shown in the
// procedure's "_Err" box and gives the empty result.
template <typename Body> std::string reportingFailures(MessageBoxService& boxes, std::string_view procedure, Body body)
{
    try {
        return body();
    } catch (const platform::DosError& error) {
        showProcedureError(boxes, procedure, error.number(), error.description());
    } catch (const std::exception&) {
        showProcedureError(boxes, procedure, platform::dos_errors::InvalidProcedureCall,
                           platform::errorDescription(platform::dos_errors::InvalidProcedureCall));
    }
    return {};
}

} // namespace

std::string GetFirstSection(std::string_view text, std::string_view delimiter)
{
    const auto at = text.find(delimiter);
    if (at == std::string_view::npos)
        return std::string(text);
    return std::string(text.substr(0, at));
}

ShortPathNames::ShortPathNames(platform::DirectorySearch& search, MessageBoxService& boxes)
    : search_(search)
    , boxes_(boxes)
{
}

std::string ShortPathNames::GetShortNameSection(std::string_view path) const
{
    return reportingFailures(boxes_, "GetShortNameSection", [&]() -> std::string {
        const auto found = search_.findFirst(path);
        if (!found)
            return {};
        const platform::FoundEntry& entry = found->current();
        checkField(entry.longName, kLongNameField);
        checkField(entry.alias, kAliasField);
        return entry.alias.empty() ? entry.longName : entry.alias;
    });
}

std::string ShortPathNames::GetShortNameFromLongName(std::string_view path) const
{
    return reportingFailures(boxes_, "GetShortNameFromLongName", [&]() -> std::string {
        // "/" separates as "\" does; the result is written with "\" alone.
        constexpr std::string_view separators = "\\/";
        const auto firstSeparator = path.find_first_of(separators);
        if (firstSeparator == std::string_view::npos)
            return {};
        // The first segment (the drive) is kept as written and never looked
        // up; each later lookup goes through the names converted so far.
        std::string prefix(path.substr(0, firstSeparator));
        prefix += '\\';
        std::size_t cursor = firstSeparator + 1;
        while (cursor < path.size()) {
            const auto next = path.find_first_of(separators, cursor);
            const std::string_view component
                = path.substr(cursor, next == std::string_view::npos ? std::string_view::npos : next - cursor);
            const std::string name = GetShortNameSection(prefix + std::string(component));
            if (name.empty())
                return {};
            prefix += name + "\\";
            cursor += component.size() + 1;
        }
        prefix.pop_back();
        return prefix;
    });
}

} // namespace vantrel::services
