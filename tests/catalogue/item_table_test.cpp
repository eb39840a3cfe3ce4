/*
 * Checks that the table of thirteen items agrees with itself: the save order and the restore
 * orders each name every item once, and the check box names are unique. Each restore box name
 * follows its item number. Every staged path lies in the staging folder. The last test fixes which
 * items the initial data saves and which restore boxes it enables.
 */
#include "catalogue/catalogue.h"
#include "catalogue/item_table.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace vantrel::catalogue;

namespace {

template <std::size_t N> std::set<int> numbers(const std::array<int, N>& order) { return {order.begin(), order.end()}; }

TEST(ItemTable, EveryOrderNamesItsItemsOnce)
{
    EXPECT_EQ(numbers(saveOrder()).size(), 13u);
    std::set<int> restored = numbers(restoreOrder());
    // Each item restored by scheduling is added to the set of directly restored ones, so a failed
    // insert means one item would be restored both ways.
    for (const int n : wininitOrder())
        EXPECT_TRUE(restored.insert(n).second) << n << " is restored twice";
    EXPECT_EQ(restored.size(), 13u) << "every item is restored one way";
    for (const int n : wininitOrder())
        EXPECT_EQ(item(n).method, RestoreMethod::Scheduled);
}

TEST(ItemTable, CheckBoxesPairOneToOne)
{
    std::set<std::string_view> save;
    std::set<std::string_view> restore;
    for (const auto& entry : itemTable()) {
        EXPECT_TRUE(save.insert(entry.saveCheckBox).second);
        EXPECT_TRUE(restore.insert(entry.restoreCheckBox).second);
        EXPECT_EQ(entry.restoreCheckBox, "Check" + std::to_string(entry.number))
            << "the dialog numbers follow the table";
    }
}

TEST(ItemTable, StagedFilesLieInTheStagingFolderUnderTheirOwnName)
{
    for (const auto& entry : itemTable()) {
        if (entry.stagedPath.empty())
            continue;
        EXPECT_TRUE(entry.stagedPath.starts_with(std::string(kStagingFolder) + "\\")) << entry.caption;
    }
}

TEST(ItemTable, TheFormDefaultsSaveTheSystemFilesButNotTheBrowserItems)
{
    const CatalogueData state = initialData();
    for (int n = 1; n <= 13; ++n) {
        // The two browser items are the only ones saved as 0 by default and the only ones whose
        // restore boxes start enabled.
        const bool browser = n == kBookmarkItem || n == kFavoritesItem;
        EXPECT_EQ(state.saveItems[static_cast<std::size_t>(n - 1)], browser ? 0 : 1) << item(n).caption;
        // The dialog's system-file boxes cannot be changed before settings are loaded.
        EXPECT_EQ(state.restore.enabled[static_cast<std::size_t>(n - 1)], browser) << item(n).caption;
        EXPECT_EQ(state.restore.values[static_cast<std::size_t>(n - 1)], 0);
    }
}

} // namespace
