#pragma once

#include "services/program_places.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace vantrel::catalogue {

// The 13 protected items a configuration holds besides the user files, in
// their fixed order: the order of the settings file and the manifest, and
// the numbering of the restore dialog's check boxes.

enum class ItemKind { BootFile, WindowsFile, BookmarkFile, FavoritesFolder };

enum class RestoreMethod {
    Direct,               // the staged copy replaces the target, then goes
    DirectWithAttributes, // as Direct, for the read-only hidden system Msdos.sys
    Scheduled,            // Windows holds it open: a WININIT.INI entry replaces it at the next start
    FavoritesArchive,     // unpacked from the favorites archive
};

struct ProtectedItem {
    int number;                    // 1 to 13
    std::string_view caption;      // of both check boxes, and in messages
    std::string_view saveCheckBox; // on the Options tab of the main window
    bool checkedByDefault;
    std::string_view restoreCheckBox; // in the restore dialog
    ItemKind kind;
    // Where a save copies it from: a full path, or for a Windows-directory
    // file the part behind the Windows directory ("\control.ini"). Empty
    // for the bookmark file and the favorites folder, whose paths come
    // from the registry.
    std::string_view saveSource;
    std::string_view stagedPath; // in the staging folder; empty where not staged
    RestoreMethod method;
    std::string_view restoreTarget; // the file a direct restore writes
    std::string_view wininitEntry;  // behind the Windows directory, for scheduled items
    std::string_view restoreStatus; // the status text while it is put back; empty for none
};

inline constexpr std::size_t kItemCount = 13;
using services::kStagingFolder;

// Indexed 0..12 by number - 1.
const std::array<ProtectedItem, kItemCount>& itemTable();
const ProtectedItem& item(int number);

// The numbers in the order a save copies them.
const std::array<int, 13>& saveOrder();
// The numbers in the order a restore puts back those it copies itself.
const std::array<int, 7>& restoreOrder();
// The numbers of the scheduled items, in the order of their WININIT.INI entries.
const std::array<int, 6>& wininitOrder();

inline constexpr int kBookmarkItem = 10;
inline constexpr int kFavoritesItem = 11;

} // namespace vantrel::catalogue
