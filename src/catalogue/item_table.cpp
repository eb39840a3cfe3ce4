/*
 * Builds the 13 protected items once and serves them by number, along with three fixed number
 * orders. Each row in kRows stores an item plus two bare file names. On first use, the Table
 * constructor turns those names into the staged path and the WININIT.INI entry, keeps the text in
 * its own strings, and points the item's views at them. item() and itemTable() both go through
 * that single static Table.
 */
#include "catalogue/item_table.h"

#include <stdexcept>
#include <string>

namespace vantrel::catalogue {

namespace {

using K = ItemKind;
using M = RestoreMethod;

// An item as written here: its staged copy and its WININIT.INI entry by the
// file's name alone. The table below puts the staging folder in front.
struct Row {
    // Table fills these two views from the names beside the item; a row leaves them empty.
    ProtectedItem item; // stagedPath and wininitEntry left empty
    std::string_view stagedName;
    std::string_view wininitName; // "\<name>=<staging folder>\<name>"
};

// Row i holds item number i + 1, and item() depends on that when it indexes by number - 1.
constexpr std::array<Row, kItemCount> kRows = {{
    {{1, "Autoexec.bat", "Check8", true, "Check1", K::BootFile, "C:\\autoexec.bat", "", M::Direct, "C:\\autoexec.bat",
      "", "Updating Autoexec.bat"},
     "autoexec.bat",
     ""},
    {{2, "Config.sys", "Check9", true, "Check2", K::BootFile, "C:\\config.sys", "", M::Direct, "C:\\config.sys", "",
      "Updating Config.sys"},
     "config.sys",
     ""},
    {{3, "Control.ini", "Check4", true, "Check3", K::WindowsFile, "\\control.ini", "", M::Scheduled, "", "", ""},
     "control.ini",
     "control.ini"},
    {{4, "Msdos.sys", "Check10", true, "Check4", K::BootFile, "C:\\msdos.sys", "", M::DirectWithAttributes,
      "C:\\Msdos.sys", "", "Updating Msdos.sys"},
     "msdos.sys",
     ""},
    {{5, "Protocol.ini", "Check5", true, "Check5", K::WindowsFile, "\\protocol.ini", "", M::Scheduled, "", "", ""},
     "protocol.ini",
     "protocol.ini"},
    {{6, "System.dat", "Check7", true, "Check6", K::WindowsFile, "\\system.dat", "", M::Scheduled, "", "", ""},
     "system.dat",
     "system.dat"},
    {{7, "System.ini", "Check3", true, "Check7", K::WindowsFile, "\\system.ini", "", M::Scheduled, "", "", ""},
     "system.ini",
     "system.ini"},
    {{8, "User.dat", "Check6", true, "Check8", K::WindowsFile, "\\user.dat", "", M::Scheduled, "", "", ""},
     "user.dat",
     "user.dat"},
    {{9, "Win.ini", "Check2", true, "Check9", K::WindowsFile, "\\win.ini", "", M::Scheduled, "", "", ""},
     "win.ini",
     "Win.ini"},
    {{10, "Netscape Navigator Bookmarks 3.x", "Check11", false, "Check10", K::BookmarkFile, "", "", M::Direct, "", "",
      "Updating Netscape Bookmark"},
     "",
     ""},
    {{11, "Microsoft Internet Favorites 3.x", "Check12", false, "Check11", K::FavoritesFolder, "", "",
      M::FavoritesArchive, "", "", "Updating Microsoft InternetExplorer Favorites"},
     "",
     ""},
    {{12, "Autoexec.dos", "Check13", true, "Check12", K::BootFile, "C:\\autoexec.dos", "", M::Direct,
      "C:\\autoexec.dos", "", "Updating Autoexec.dos"},
     "autoexec.dos",
     ""},
    {{13, "Config.dos", "Check14", true, "Check13", K::BootFile, "C:\\config.dos", "", M::Direct, "C:\\config.dos", "",
      "Updating Config.dos"},
     "config.dos",
     ""},
}};

// The items with their paths in the staging folder, made once. Not copied:
// the items' views point into the texts beside them.
class Table {
public:
    // For example, stagedName "control.ini" gives stagedPath "<folder>\control.ini". The same
    // wininitName gives "\control.ini=<folder>\control.ini". Win.ini's row spells its WININIT name
    // "Win.ini", so that entry keeps the capital.
    Table()
    {
        const std::string folder = std::string(kStagingFolder) + "\\";
        for (std::size_t i = 0; i < kItemCount; ++i) {
            const Row& row = kRows[i];
            // The copied views still point at string literals until the two paths below are set.
            items_[i] = row.item;
            // The bookmark file and the favorites folder have no staged name, so their stagedPath
            // stays empty.
            if (!row.stagedName.empty()) {
                staged_[i] = folder + std::string(row.stagedName);
                items_[i].stagedPath = staged_[i];
            }
            // Only the six Scheduled items carry a WININIT name.
            if (!row.wininitName.empty()) {
                const std::string name(row.wininitName);
                wininit_[i] = "\\" + name + "=" + folder + name;
                items_[i].wininitEntry = wininit_[i];
            }
        }
    }
    // A copy would keep views that point into the source's strings, so copying is refused;
    // declaring the copy members also leaves no move.
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::array<ProtectedItem, kItemCount>& items() const { return items_; }

private:
    std::array<ProtectedItem, kItemCount> items_ {};
    // These arrays own the text behind each item's stagedPath and wininitEntry. They are never
    // changed after the constructor, so the views stay valid.
    std::array<std::string, kItemCount> staged_;
    std::array<std::string, kItemCount> wininit_;
};

const std::array<ProtectedItem, kItemCount>& items()
{
    // Built on the first call only; C++ makes this initialisation thread-safe.
    static const Table table;
    return table.items();
}

// Holds every number from 1 to 13 exactly once.
constexpr std::array<int, 13> kSaveOrder = {1, 12, 2, 13, 4, 7, 5, 3, 8, 6, 9, 10, 11};
// The seven items that are not Scheduled: Direct, DirectWithAttributes and FavoritesArchive.
constexpr std::array<int, 7> kRestoreOrder = {11, 1, 2, 12, 13, 4, 10};
// The six Scheduled items, in the same relative order as in kSaveOrder.
constexpr std::array<int, 6> kWininitOrder = {7, 5, 3, 8, 6, 9};

} // namespace

const std::array<ProtectedItem, kItemCount>& itemTable() { return items(); }

const ProtectedItem& item(int number)
{
    // Numbers are 1 based, so 0 or 14 throws out_of_range.
    if (number < 1 || number > static_cast<int>(kItemCount))
        throw std::out_of_range("no protected item " + std::to_string(number));
    return items()[static_cast<std::size_t>(number - 1)];
}

const std::array<int, 13>& saveOrder() { return kSaveOrder; }
const std::array<int, 7>& restoreOrder() { return kRestoreOrder; }
const std::array<int, 6>& wininitOrder() { return kWininitOrder; }

} // namespace vantrel::catalogue
