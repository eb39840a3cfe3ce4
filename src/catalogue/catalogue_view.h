#pragma once

#include "catalogue/configuration_slot.h"
#include "catalogue/user_file_list.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::catalogue {

inline constexpr std::string_view kUserListHint = "Click on a file name to se the hole text";

// What the windows show of the catalogue and nothing decides by: the slot
// lines of the Restore and Tools tabs, the descriptions beside the Save
// tab's option buttons, the user file list's tool tip and whether Delete
// may be pressed. The catalogue keeps it beside its data and updates it at
// the design's steps; the command line reads the data instead.
struct CatalogueView {
    // The slot lists and the descriptions; empty until the first refresh.
    std::vector<std::string> slotLines;
    std::string descriptionsLabel;
    std::string userListToolTip {kUserListHint};
    bool deleteEnabled = false;
    // The line of the Restore tab's list last clicked, as it read then;
    // empty while none is chosen.
    std::string selectedSlotText;

    // The slot lines and descriptions for `slots`. A line that is there is
    // replaced in place and a missing one added, so a description the lists
    // cannot show (DosError 5) leaves the lines before it shown.
    void showSlots(const SlotTable& slots);
    // The tool tip that names a user file in full.
    void showUserFile(const UserFileList& files, std::size_t index);
};

} // namespace vantrel::catalogue
