/*
 * Decides where an entry is placed and whether the archive or the entry is refused. Every name a
 * reader could take is passed through entryEscapes. A UTF-8-flagged name that its Unicode path
 * field contradicts is refused. Only then is libzip's name split, cut down for junked paths and
 * checked against DOS name rules.
 */
#include "archivers/entry_name.h"

#include "archivers/entry_check.h"
#include "platform/dos_error.h"

namespace vantrel::archivers {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> componentsOf(std::string_view name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name[i])) {
            const std::string_view part = name.substr(start, i - start);
            // Empty and "." components are dropped: "./a//b" gives {"a", "b"}.
            if (!part.empty() && part != ".")
                parts.emplace_back(part);
            start = i + 1;
        }
    }
    return parts;
}

} // namespace

bool holdsDosName(std::string_view component)
{
    for (const char ch : component) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes of 0x80 and above pass, so UTF-8 names are accepted here.
        if (c < 0x20 || ch == '<' || ch == '>' || ch == '|' || ch == '"' || ch == ':')
            return false;
    }
    return true;
}

EntryPlace placeOf(const EntryNames& names, bool junkPaths)
{
    EntryPlace place;
    // Checked in order: libzip's name, the plain bytes, then the Unicode path. The first escape
    // refuses, and the message names the offending form unless it is libzip's own.
    for (const std::string* view : {&names.name, &names.plain, names.unicodePath ? &*names.unicodePath : nullptr}) {
        if (view == nullptr)
            continue;
        if (const auto reason = entryEscapes(*view, junkPaths)) {
            place.refusal = (view == &names.name ? "" : "as " + *view + ", ") + *reason;
            return place;
        }
    }
    // A disagreement counts only when bit 11 says the plain name is UTF-8; without the flag the
    // plain bytes may legitimately differ.
    if (names.utf8Flag && names.unicodePath && *names.unicodePath != names.plain) {
        place.refusal = "its Unicode path field names " + *names.unicodePath + " instead";
        return place;
    }
    // Whether it is a folder is taken from libzip's name alone, by its trailing separator.
    place.folder = !names.name.empty() && isSeparator(names.name.back());
    place.components = componentsOf(names.name);
    if (junkPaths) {
        if (place.folder)
            place.components.clear();
        else if (place.components.size() > 1)
            place.components.erase(place.components.begin(), place.components.end() - 1);
    }
    // One component no DOS name can hold skips the whole entry: the components are cleared and the
    // DOS bad-file-name description becomes the warning.
    for (const auto& component : place.components) {
        if (!holdsDosName(component)) {
            place.skipped = std::string(platform::errorDescription(platform::dos_errors::BadFileName));
            place.components.clear();
            break;
        }
    }
    return place;
}

} // namespace vantrel::archivers
