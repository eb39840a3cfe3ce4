/*
 * Turns the slot table and the user file list into the view's texts: the slot lines, the
 * descriptions label and the user file tool tip.
 */
#include "catalogue/catalogue_view.h"

namespace vantrel::catalogue {

void CatalogueView::showSlots(const SlotTable& slots)
{
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        std::string line = slotLine(slots[i]);
        if (i < slotLines.size())
            slotLines[i] = std::move(line);
        else
            slotLines.push_back(std::move(line));
    }
    // Rebuilt only after every slot line was made, so a description that throws leaves this label
    // as it was.
    descriptionsLabel.clear();
    for (std::size_t i = 0; i < kSlotCount; ++i)
        descriptionsLabel += (i > 0 ? "\n" : "") + slots[i].description;
}

void CatalogueView::showUserFile(const UserFileList& files, std::size_t index)
{
    if (index < files.size())
        userListToolTip = files.entries()[index];
}

} // namespace vantrel::catalogue
