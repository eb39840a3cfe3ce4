#include "catalogue/staging_names.h"

#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"
#include "platform/case_fold.h"

namespace vantrel::catalogue {

namespace {

// The same path written with either separator.
std::string withBackslashes(std::string_view path)
{
    std::string out(path);
    for (char& c : out) {
        if (c == '/')
            c = '\\';
    }
    return out;
}

// Two paths meet in the staging folder when their own names are equal but
// they are not the same file.
bool meet(std::string_view path, const std::string& name, std::string_view other)
{
    const auto otherName = stagedName(other);
    return otherName && platform::equalsIgnoreCase(*otherName, name)
        && !platform::equalsIgnoreCase(withBackslashes(other), withBackslashes(path));
}

// The file an item is saved from.
std::string sourceOf(const ProtectedItem& entry, std::string_view windowsDirectory)
{
    return entry.kind == ItemKind::WindowsFile ? std::string(windowsDirectory) + std::string(entry.saveSource)
                                               : std::string(entry.saveSource);
}

// What else a user file at `index` of the list (or a new one, index -1)
// would meet in the staging folder.
std::optional<std::string> clashFor(const CatalogueData& state, std::string_view path, std::ptrdiff_t index)
{
    const auto name = stagedName(path);
    if (!name)
        return std::nullopt;
    if (const auto number = itemStagedLike(path, state.windowsDirectory))
        return std::string(item(*number).caption);
    if (meet(path, *name, state.bookmarkFile))
        return state.bookmarkFile;
    const auto& entries = state.userFiles.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<std::ptrdiff_t>(i) != index && meet(path, *name, entries[i]))
            return entries[i];
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> stagedName(std::string_view path)
{
    const auto sep = path.find_last_of("\\/");
    if (sep == std::string_view::npos)
        return std::nullopt;
    return "\\" + std::string(path.substr(sep + 1));
}

std::optional<int> itemStagedLike(std::string_view path, std::string_view windowsDirectory)
{
    const auto name = stagedName(path);
    if (!name)
        return std::nullopt;
    for (const auto& entry : itemTable()) {
        if (!entry.stagedPath.empty() && meet(path, *name, sourceOf(entry, windowsDirectory)))
            return entry.number;
    }
    return std::nullopt;
}

std::optional<std::string> stagingClash(const CatalogueData& state, std::string_view path)
{
    return clashFor(state, path, -1);
}

std::vector<std::string> clashingUserFiles(const CatalogueData& state)
{
    std::vector<std::string> clashing;
    const auto& entries = state.userFiles.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (clashFor(state, entries[i], static_cast<std::ptrdiff_t>(i)))
            clashing.push_back(entries[i]);
    }
    return clashing;
}

} // namespace vantrel::catalogue
