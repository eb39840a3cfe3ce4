#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::catalogue {

struct CatalogueData;

// Every file a save stages lands directly in the staging folder under its
// own name, so two files of one name would overwrite each other there and a
// restore would put the wrong content back.

// The part of a path from its last "\" on, that "\" included ("\notes.txt"
// of "C:\Texte\notes.txt"); "/" separates as "\" does and is given as "\";
// empty when the path holds neither.
std::optional<std::string> stagedName(std::string_view path);

// What a new user file's own name clashes with: another listed user file,
// a system file Vantrel saves itself (by its caption), or the bookmark file.
// Names compare without regard to case, as the file system does.
std::optional<std::string> stagingClash(const CatalogueData& state, std::string_view path);

// The number of the item whose staged copy would have the same own name as
// the file at `path` (a bookmark file named "system.ini"), unless `path`
// is that item's own file; the Windows directory places the Windows files.
std::optional<int> itemStagedLike(std::string_view path, std::string_view windowsDirectory);

// The listed user files that clash with another file, in list order.
std::vector<std::string> clashingUserFiles(const CatalogueData& state);

} // namespace vantrel::catalogue
