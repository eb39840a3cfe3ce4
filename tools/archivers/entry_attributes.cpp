#include "archivers/entry_attributes.h"

#include "platform/file_attributes.h"

#include <algorithm>

namespace attributes = vantrel::platform::attributes;

namespace vantrel::archivers {

std::uint8_t storedDosAttributes(unsigned attrs)
{
    return static_cast<std::uint8_t>(attrs & (attributes::Settable | attributes::Directory));
}

std::optional<std::string> extractedName(const CentralRecord& record, bool junkPaths)
{
    std::string name = record.name;
    if (record.system == kMadeOnMsDos && name.find('/') == std::string::npos)
        std::replace(name.begin(), name.end(), '\\', '/');
    if (!junkPaths)
        return name;
    if (name.ends_with('/'))
        return std::nullopt;
    return name.substr(name.find_last_of('/') + 1);
}

std::map<std::string, std::uint8_t> storedAttributesByName(const std::vector<CentralRecord>& records, bool junkPaths,
                                                           bool firstWins)
{
    std::map<std::string, std::uint8_t> byName;
    for (const auto& record : records) {
        if (const auto name = extractedName(record, junkPaths)) {
            if (firstWins)
                byName.emplace(*name, record.dosAttributes());
            else
                byName.insert_or_assign(*name, record.dosAttributes());
        }
    }
    return byName;
}

void addStoredAttributes(const std::filesystem::path& placed, std::uint8_t stored)
{
    const unsigned current = platform::readHostAttributes(placed);
    unsigned added = stored & attributes::Settable;
    if (current & attributes::Directory)
        added &= ~attributes::ReadOnly;
    if ((added & ~current) != 0)
        platform::writeHostAttributes(placed, (current & attributes::Settable) | added);
}

} // namespace vantrel::archivers
