// The progress dialog as the folder search's progress: the relative names it shows and a confirmed
// Cancel that ends the search.
#include "foundation/system/FolderSearch.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/tests/ScratchFolder.h"

#include <gtest/gtest.h>
#include <memory>

namespace brs {
namespace {

TEST(FolderSearchProgress, TheDialogShowsNamesAndItsCancelStopsTheSearch)
{
    TScratchFolder folder;
    folder.Make("a/1.jpg");
    folder.Make("b/2.jpg");
    std::unique_ptr<TdlgProgress> dialog(NewForm<TdlgProgress>());
    TStringList list;
    EXPECT_TRUE(SearchFolderEx(folder.Path("a/"), "*.jpg", list, 0, true, -1, {}, dialog.get(), "Reading %s"));
    EXPECT_EQ(dialog->ProgressText(), "Reading 1.jpg");

    dialog->SetCancel(true);  // as a confirmed Cancel leaves it
    list.Clear();
    EXPECT_FALSE(SearchFolderEx(folder.Root(), "*.jpg", list, 0, true, -1, {}, dialog.get(), "%s"));
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace brs
