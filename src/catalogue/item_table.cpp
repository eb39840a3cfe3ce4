#include "catalogue/item_table.h"

#include <stdexcept>

namespace vantrel::catalogue {

namespace {

using K = ItemKind;
using M = RestoreMethod;

constexpr std::array<ProtectedItem, kItemCount> kItems = {{
    {1, "Autoexec.bat", "Check8", true, "Check1", K::BootFile, "C:\\autoexec.bat", "C:\\temp\\vantrel\\autoexec.bat",
     M::Direct, "C:\\autoexec.bat", "", "Updating Autoexec.bat"},
    {2, "Config.sys", "Check9", true, "Check2", K::BootFile, "C:\\config.sys", "C:\\temp\\vantrel\\config.sys",
     M::Direct, "C:\\config.sys", "", "Updating Config.sys"},
    {3, "Control.ini", "Check4", true, "Check3", K::WindowsFile, "\\control.ini", "C:\\temp\\vantrel\\control.ini",
     M::Scheduled, "", "\\control.ini=C:\\temp\\vantrel\\control.ini", ""},
    {4, "Msdos.sys", "Check10", true, "Check4", K::BootFile, "C:\\msdos.sys", "C:\\temp\\vantrel\\msdos.sys",
     M::DirectWithAttributes, "C:\\Msdos.sys", "", "Updating Msdos.sys"},
    {5, "Protocol.ini", "Check5", true, "Check5", K::WindowsFile, "\\protocol.ini", "C:\\temp\\vantrel\\protocol.ini",
     M::Scheduled, "", "\\protocol.ini=C:\\temp\\vantrel\\protocol.ini", ""},
    {6, "System.dat", "Check7", true, "Check6", K::WindowsFile, "\\system.dat", "C:\\temp\\vantrel\\system.dat",
     M::Scheduled, "", "\\system.dat=C:\\temp\\vantrel\\system.dat", ""},
    {7, "System.ini", "Check3", true, "Check7", K::WindowsFile, "\\system.ini", "C:\\temp\\vantrel\\system.ini",
     M::Scheduled, "", "\\system.ini=C:\\temp\\vantrel\\system.ini", ""},
    {8, "User.dat", "Check6", true, "Check8", K::WindowsFile, "\\user.dat", "C:\\temp\\vantrel\\user.dat",
     M::Scheduled, "", "\\user.dat=C:\\temp\\vantrel\\user.dat", ""},
    {9, "Win.ini", "Check2", true, "Check9", K::WindowsFile, "\\win.ini", "C:\\temp\\vantrel\\win.ini",
     M::Scheduled, "", "\\Win.ini=C:\\temp\\vantrel\\Win.ini", ""},
    {10, "Netscape Navigator Bookmarks 3.x", "Check11", false, "Check10", K::BookmarkFile, "", "", M::Direct, "", "",
     "Updating Netscape Bookmark"},
    {11, "Microsoft Internet Favorites 3.x", "Check12", false, "Check11", K::FavoritesFolder, "", "",
     M::FavoritesArchive, "", "", "Updating Microsoft InternetExplorer Favorites"},
    {12, "Autoexec.dos", "Check13", true, "Check12", K::BootFile, "C:\\autoexec.dos", "C:\\temp\\vantrel\\autoexec.dos",
     M::Direct, "C:\\autoexec.dos", "", "Updating Autoexec.dos"},
    {13, "Config.dos", "Check14", true, "Check13", K::BootFile, "C:\\config.dos", "C:\\temp\\vantrel\\config.dos",
     M::Direct, "C:\\config.dos", "", "Updating Config.dos"},
}};

constexpr std::array<int, 13> kSaveOrder = {1, 12, 2, 13, 4, 7, 5, 3, 8, 6, 9, 10, 11};
constexpr std::array<int, 7> kRestoreOrder = {11, 1, 2, 12, 13, 4, 10};
constexpr std::array<int, 6> kWininitOrder = {7, 5, 3, 8, 6, 9};

} // namespace

const std::array<ProtectedItem, kItemCount>& itemTable() { return kItems; }

const ProtectedItem& item(int number)
{
    if (number < 1 || number > static_cast<int>(kItemCount))
        throw std::out_of_range("no protected item " + std::to_string(number));
    return kItems[static_cast<std::size_t>(number - 1)];
}

const std::array<int, 13>& saveOrder() { return kSaveOrder; }
const std::array<int, 7>& restoreOrder() { return kRestoreOrder; }
const std::array<int, 6>& wininitOrder() { return kWininitOrder; }

} // namespace vantrel::catalogue
