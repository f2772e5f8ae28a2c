// The viewer's sort commands, column clicks, sub-collection order and view styles.
#include "CollectionViewerSupport.h"

#include <QAction>

namespace brs::test {
namespace {

// Drives the viewer through its actions and column clicks, then checks the rows it shows against
// the sort key, direction and view style stored in the collection. SizedGallery sets up an
// unsorted gallery and shows it, Run triggers an action by name, and Order reads the result back
// from the list model. Steps within a test build on each other, since a sort command's effect
// depends on the key and direction left by the one before.
class CollectionViewerSortTest : public CollectionViewerTest {
protected:
    // A gallery without sub-collections: pictures named by size (bytes of padding), shown by the viewer.
    TImageCollection* SizedGallery(const QList<std::pair<const char*, uint32_t>>& Pictures)
    {
        TImageCollection* gallery = MakeGallery(0, 0);
        for (const auto& [name, size] : Pictures) {
            TImageItem* image = AddPicture(gallery, QStringLiteral("%1.jpg").arg(QLatin1String(name)));
            image->FileSize = size;
        }
        // Starting without a key leaves the pictures in the order they were added, and the first
        // sort command is not taken for a repeat that would reverse.
        gallery->LastSort = csNone;
        MakeViewer();
        Viewer->Options()->ShowUpFolder = false;
        Viewer->SetCollection(gallery, false);
        return gallery;
    }
    QStringList Order() const
    {
        // Reads the model's rows rather than the collection, so it checks what the user sees. Rows
        // that are not images fail the cast and are skipped.
        QStringList names;
        for (int i = 0; i < Viewer->ListModel->rowCount(); ++i)
            if (auto* image = dynamic_cast<TImageItem*>(Viewer->ObjectAtIndex(i))) names << image->GetImageName();
        return names;
    }
    void Run(const char* Action)
    {
        QAction* action = Viewer->Action(QLatin1String(Action));
        ASSERT_NE(action, nullptr) << Action;
        // A disabled QAction ignores trigger(), so without this check a command that never ran
        // would look like one that changed nothing. A failed assertion leaves only Run, not the
        // calling test.
        ASSERT_TRUE(action->isEnabled()) << Action;
        action->trigger();
    }
};

TEST_F(CollectionViewerSortTest, SameCommandReversesAndAnotherKeepsTheDirection)
{
    // With sizes b 300, c 100 and a 200, ascending size gives c, a, b and the repeat gives b, a,
    // c. Changing to the file name keeps descending, hence c, b, a, and its repeat turns
    // ascending. Clearing the sort then moves nothing and keeps the direction.
    TImageCollection* gallery = SizedGallery({{"b", 300}, {"c", 100}, {"a", 200}});
    const struct {
        const char* Action;
        QStringList Order;
        TCollectionSort Key;
        TSortType Direction;
    } steps[] = {
        {"actSortBySize", {"c.jpg", "a.jpg", "b.jpg"}, csSize, stAscending},
        {"actSortBySize", {"b.jpg", "a.jpg", "c.jpg"}, csSize, stDescending},
        {"actSortByFileName", {"c.jpg", "b.jpg", "a.jpg"}, csFileName, stDescending},
        {"actSortByFileName", {"a.jpg", "b.jpg", "c.jpg"}, csFileName, stAscending},
        {"actSortNone", {"a.jpg", "b.jpg", "c.jpg"}, csNone, stAscending},
    };
    int changed = 0;
    // Counts only events sent by this viewer for this gallery. The total of 5 means one per step,
    // including actSortNone, which leaves the order as it was.
    Viewer->OnCollectionChanged = TCollectionEvent::FromFunction(
        [&](TPersistent* Sender, TImageCollection* C) { changed += Sender == TQtObjectRef::Of(Viewer.get()) && C == gallery; }, this);
    for (const auto& step : steps) {
        Run(step.Action);
        EXPECT_EQ(Order(), step.Order) << step.Action;
        EXPECT_EQ(gallery->LastSort, step.Key) << step.Action;
        EXPECT_EQ(gallery->LastSortOrder, step.Direction) << step.Action;
        EXPECT_TRUE(Viewer->Action(QLatin1String(step.Action))->isChecked()) << step.Action;
    }
    EXPECT_EQ(changed, 5);
}

TEST_F(CollectionViewerSortTest, ColumnClicksReverseTheOrderInForce)
{
    TImageCollection* gallery = SizedGallery({{"b", 300}, {"c", 100}, {"a", 200}});
    Run("actSortBySize");
    ASSERT_EQ(Order(), QStringList({"c.jpg", "a.jpg", "b.jpg"}));
    // The size sort is already in force as ascending, so even the first click on its column
    // reverses it.
    Viewer->ListView1ColumnClick(vcSize);
    EXPECT_EQ(Order(), QStringList({"b.jpg", "a.jpg", "c.jpg"}));
    Viewer->ListView1ColumnClick(vcSize);
    EXPECT_EQ(Order(), QStringList({"c.jpg", "a.jpg", "b.jpg"}));
    // A new column: its key, with the direction in force reversed.
    Viewer->ListView1ColumnClick(vcFileName);
    EXPECT_EQ(gallery->LastSort, csFileName);
    // The second size click left the direction ascending, so the new column sorts descending. The
    // menu command for another key would have kept ascending.
    EXPECT_EQ(Order(), QStringList({"c.jpg", "b.jpg", "a.jpg"}));
}

TEST_F(CollectionViewerSortTest, MarksFollowTheirImagesThroughASort)
{
    TImageCollection* gallery = SizedGallery({{"b", 300}, {"c", 100}, {"a", 200}});
    TImageItem* b = gallery->Items()->Items(0);
    // b starts in row 0 and lands in row 2 after the sort by size. A selection kept by row number
    // would now point at c.
    Viewer->SelectImage(b);
    Run("actSortBySize");
    const QModelIndexList selected = Viewer->ListView1->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(Viewer->ObjectAtIndex(selected[0].row()), b);
}

TEST_F(CollectionViewerSortTest, LockedCollectionRefusesEverySort)
{
    TImageCollection* gallery = SizedGallery({{"b", 300}, {"c", 100}, {"a", 200}});
    gallery->SetLocked(true);
    const QStringList before = Order();
    // Run also asserts that the action is enabled, so the commands stay available on a locked
    // collection and the refusal comes when they are carried out.
    Run("actSortBySize");
    Viewer->ListView1ColumnClick(vcSize);
    Run("actSortNone");
    EXPECT_EQ(Order(), before);
    EXPECT_EQ(gallery->LastSort, csNone);
    // One message for each of the three attempts, the column click and actSortNone included.
    EXPECT_EQ(Messages(), QStringList(3, QStringLiteral("This collection is currently locked.")));
}

TEST_F(CollectionViewerSortTest, SubCollectionsByNameWithTheUpEntryFirst)
{
    TOwnedPtr<TImageCollection> folder(NewObject<TImageCollection>(nullptr));
    folder->SetFromExplorer(true);
    folder->LastSort = csNone;
    for (const char* name : {"beta", "Alpha", "Up (..)"}) {
        TImageCollection* sub = folder->SubFolders()->Add();
        sub->CollectionName = QLatin1String(name);
        // Sorting by name alone would put "Up (..)" after "Alpha", with or without regard to case,
        // so only this flag can bring it to the front.
        sub->UpToParentEntry = QLatin1String(name) == QLatin1String("Up (..)");
    }
    MakeViewer();
    Viewer->Options()->ShowUpFolder = true;
    Viewer->SetCollection(folder.get(), false);
    Viewer->SortSubCollections(nullptr);
    QStringList names;
    // Reads captions, because Order() returns images only and would skip these rows.
    for (int i = 0; i < Viewer->ListModel->rowCount(); ++i) names << Viewer->ItemText(i, vcCaption);
    EXPECT_EQ(names, QStringList({"Up (..)", "Alpha", "beta"}));
}

TEST_F(CollectionViewerSortTest, ViewToggleAndStylePerCollection)
{
    MakeViewer();
    TImageCollection* gallery = MakeGallery(3, 0);
    TOwnedPtr<TImageCollection> other(NewObject<TImageCollection>(nullptr));
    AddPicture(other.get(), QStringLiteral("other.jpg"));
    Viewer->SetCollection(gallery, false);
    const struct {
        TViewStyle From;
        TViewStyle To;
    } toggles[] = {{vsIcon, vsList}, {vsList, vsReport}, {vsReport, vsIcon}, {vsSmallIcon, vsIcon}};
    // Each pair sets its own starting style, so the cases do not depend on each other. The toggle
    // cycles icon, list, report and back to icon; vsSmallIcon leads into the cycle but is not
    // reached by it.
    for (const auto& t : toggles) {
        Viewer->ShowViewCommand(t.From);
        Viewer->Action(QStringLiteral("actViewToggle"))->trigger();
        EXPECT_EQ(Viewer->ViewStyle(), t.To) << int(t.From);
        EXPECT_EQ(gallery->ViewStyle, t.To) << int(t.From);
    }
    const struct {
        const char* Action;
        TViewStyle Style;
    } views[] = {{"actViewThumbs", vsIcon}, {"actViewList", vsList}, {"actViewReport", vsReport}};
    for (const auto& v : views) {
        Viewer->Action(QLatin1String(v.Action))->trigger();
        EXPECT_EQ(Viewer->ViewStyle(), v.Style) << v.Action;
        // Checks all three actions after each command, so exactly the one for the current style
        // may be checked.
        for (const auto& w : views)
            EXPECT_EQ(Viewer->Action(QLatin1String(w.Action))->isChecked(), w.Style == v.Style) << v.Action;
    }
    // Each collection's style comes back when it is shown again.
    Viewer->SetCollection(other.get(), false);
    // No command touched the other collection's style, so it comes up as icons although the
    // gallery was left in vsReport by the last command of the loop.
    EXPECT_EQ(Viewer->ViewStyle(), vsIcon);
    Viewer->SetCollection(gallery, false);
    EXPECT_EQ(Viewer->ViewStyle(), vsReport);
    // The report style has a view widget of its own, so restoring the style must also switch the
    // active view.
    EXPECT_EQ(Viewer->ActiveView(), Viewer->ReportView1);
}

}  // namespace
}  // namespace brs::test
