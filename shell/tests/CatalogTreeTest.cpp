// The catalogue tree frame over a real catalogue made by the test: the tree each refresh builds, the boxes of
// assignment mode, the selection throttle, the counts from the counter threads, the commands that change the
// catalogue (rows read back from the file), and names and clipboard texts that must never act as markup or links.

#include "catalog/tests/CatalogFilesSupport.h"

#include "shell/dialogBurner.h"
#include "shell/labels/dialogCatalogItem.h"
#include "shell/labels/dialogFindtext.h"
#include "shell/labels/dialogSelectCatalogProp.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/labels/uParamTreeView.h"

#include "imaging/core/Clipbrd.h"
#include "imaging/gui/ClipbrdQt.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Options.h"
#include "model/uWallSched_Transfer.h"
#include "testing/PeerTool.h"
#include "testing/Screenshots.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QLabel>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace brs::test {
namespace {

// Drives the catalogue tree frame over a catalogue file and checks both what its nodes show and
// which rows it writes. A test makes labels and images first, then calls NewFrame, fills the
// frame's selection with Select and builds the nodes with Refresh; Select and Refresh dereference
// Frame, so NewFrame has to come before them. Boxes and counts reflect the selection and the rows
// as of the last refresh or click, and counts come from other threads, so Settle has to run before
// a number is read. The derived fixtures add parameter tables or a prepared selection to the same
// sequence.
class CatalogTreeTest : public CatalogFilesTest {
protected:
    void SetUp() override
    {
        CatalogFilesTest::SetUp();
        // The previous clipboard object is kept so that TearDown can put it back; the system
        // clipboard is then emptied, so a paste test sees only what it copied itself.
        FBeforeClipboard = SetClipboard(nullptr);
        UseQtClipboard();
        QGuiApplication::clipboard()->clear();
        // Clears four keys under two prefixes, eight values in all, so that no answer stored under
        // AskOnce by an earlier run is in place when a test counts the messages shown.
        for (const char* key : {"foundCatItem", "foundCatItem2", "labelCopy", "labelPaste"})
            for (const char* prefix : {"KV", "KV_Res_"})
                DeleteFromRegistry(QStringLiteral("AskOnce"), QLatin1String(prefix) + QLatin1String(key));
        ImageModel.reset(NewObject<TImageModel>(nullptr));
    }
    void TearDown() override
    {
        // The frame goes first because its counter threads may still be running and it may hold a
        // pointer to ImageModel; both need their surroundings alive until it is destroyed.
        Frame.reset();
        ImageModel.reset();
        // The current user outlives the single test, so the level lowered by DenyWrite would
        // otherwise carry over into the next one.
        CurrentUser()->Authorization()->Catalog()->AllowAll();
        SetClipboard(FBeforeClipboard);
        CatalogFilesTest::TearDown();
    }

    // The frame over the test's catalogue file (it opens a module of its own), built once.
    TfraCatalogTree* NewFrame()
    {
        Frame = std::make_unique<TfraCatalogTree>();
        Frame->resize(400, 600);
        // An EXPECT is used because the method returns a value; gtest's ASSERT macros work only in
        // functions returning void.
        EXPECT_TRUE(Frame->HasCatalog());
        return Frame.get();
    }
    // A refresh with every count delivered.
    void Refresh(bool Rebuild)
    {
        Frame->RefreshTree(Rebuild);
        Settle();
    }
    void Settle()
    {
        // The order matters: the counter threads queue their results for this thread, so the wait
        // has to end before the events are processed. The other way round, results queued during
        // the wait would stay undelivered and the nodes would not show them yet.
        Frame->Counters()->WaitIdle();
        QCoreApplication::processEvents();
    }
    // The images' catalogue items become the frame's selection.
    void Select(std::initializer_list<TCatalogItem*> Items)
    {
        // Adds to the selection and never empties it, so a test that wants other images calls
        // ClearImages first. The nodes don't change here; a refresh has to follow before boxes are
        // read.
        for (TCatalogItem* item : Items) Frame->SelectedItems()->Add()->Assign(item);
    }
    TParamTreeView* Tree() const { return Frame->tvCatalog; }
    // The first node whose shown text contains the text.
    QTreeWidgetItem* Node(const QString& Text) const
    {
        // Finds only nodes that exist now: labels below a collapsed category have none until it is
        // expanded. The match is case-sensitive and takes the first hit, so a label also listed
        // under "Initial Selected Items" may be found there first; tests that need the one in its
        // category go through Expand and child instead.
        for (QTreeWidgetItem* n = Tree()->FirstNode(); n; n = TParamTreeView::NextNode(n))
            if (n->text(0).contains(Text)) return n;
        // Records the failure but can't stop the test, so a caller that dereferences the result
        // relies on the node being there.
        ADD_FAILURE() << "no node " << Text.toStdString();
        return nullptr;
    }
    QStringList ChildTexts(QTreeWidgetItem* Parent) const
    {
        QStringList texts;
        // A null parent gives an empty list, so a failed Node lookup ends in a failed comparison
        // and not in a crash. The texts are simplified because node texts can carry extra white
        // space around the name.
        for (int i = 0; Parent && i < Parent->childCount(); ++i) texts << Parent->child(i)->text(0).simplified();
        return texts;
    }
    // The parameters a node's text offers, in order.
    QStringList Anchors(QTreeWidgetItem* Node) const
    {
        // Lets Qt parse the node's HTML and collects the link targets, so a name counts as a link
        // only if it really acts as markup. On a node with a box the box's link comes first: "u"
        // for unchecked, "h" for half and "c" for checked, which is why the tests read value(0) or
        // first().
        QTextDocument document;
        document.setHtml(TParamTreeView::NodeText(Node));
        QStringList anchors;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor()) anchors << it.fragment().charFormat().anchorHref();
        // One link can be split into several fragments with the same target. Removing duplicates
        // keeps the first of each, so the order stays that of the text.
        anchors.removeDuplicates();
        return anchors;
    }
    QTreeWidgetItem* Expand(const QString& Text)
    {
        QTreeWidgetItem* node = Node(Text);
        // Expanding is what loads the label nodes of a category, so callers use child() only after
        // this call. A node that wasn't found is returned as null.
        if (node) node->setExpanded(true);
        return node;
    }
    QString Events() const { return catalog_guids::Events; }
    // The requests pile up over the whole test, also across several commands, so an index counts
    // from the test's first message.
    QStringList Messages() const
    {
        QStringList texts;
        for (const TMessageDialogRequest& request : Dialogs.Requests) texts << request.Message;
        return texts;
    }
    // A link is one row per image and label, so the result is the number of images carrying the
    // label. It is read from the database and shows what was stored even when the nodes haven't
    // been refreshed.
    int LinkCount(const TCatalogItemProp* Label)
    {
        return Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(Label->GUID()));
    }
    // The current user may read the catalogue only.
    static void DenyWrite() { CurrentUser()->Authorization()->Catalog()->SetLevel(100); }
    // The item's label links without the "Uncataloged" marker, sorted.
    QStringList UserLinks(const TCatalogItem* Item)
    {
        // The fixed order lets the lists of two images be compared with ==, as the paste test
        // does. The marker is left out because it says nothing about the labels a user assigned.
        return Raw->Rows(QStringLiteral("SELECT GUID FROM kvCatalogItemDefinition WHERE CatalogItemGUID = '%1' "
                                        "AND GUID <> '%2' ORDER BY GUID")
                             .arg(Item->GUID(), Marker));
    }

    std::unique_ptr<TfraCatalogTree> Frame;
    // Owned here and lent to the frame as a plain pointer by the count link test, so it has to
    // outlive the frame.
    TOwnedPtr<TImageModel> ImageModel;

private:
    TClipboard* FBeforeClipboard = nullptr;
};

// ---- Structure ---------------------------------------------------------------------------------------------------

TEST_F(CatalogTreeTest, EachModeBuildsItsOwnBranchesAndAnEmptyTreeIsAlwaysRebuilt)
{
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    NewFrame();
    Refresh(false);  // empty: rebuilt anyway
    ASSERT_EQ(Tree()->topLevelItemCount(), 1);
    QStringList browse = ChildTexts(Tree()->FirstNode());
    EXPECT_TRUE(browse.contains(QStringLiteral("Ratings")));
    EXPECT_EQ(browse.last(), QStringLiteral("Uncataloged"));
    EXPECT_FALSE(browse.contains(QStringLiteral("Quick Items")));
    EXPECT_FALSE(browse.contains(QStringLiteral("Initial Selected Items")));
    EXPECT_TRUE(browse.contains(QStringLiteral("Events")));

    Select({a});
    // Going from browse to assignment mode needs a rebuild to get the "Quick Items" branch and
    // lose "Ratings"; a plain refresh of a browse tree keeps its branches and only adds the
    // selection's branch.
    Refresh(true);
    const QStringList assignment = ChildTexts(Tree()->FirstNode());
    EXPECT_EQ(assignment.mid(0, 2), (QStringList{QStringLiteral("Quick Items"), QStringLiteral("Initial Selected Items")}));
    EXPECT_FALSE(assignment.contains(QStringLiteral("Ratings")));
    EXPECT_FALSE(assignment.contains(QStringLiteral("Uncataloged")));
    // The frame is never shown in this test, so isVisible() would be false in any case;
    // isVisibleTo asks whether the panel would appear if the frame did.
    EXPECT_TRUE(Frame->pnlCount->isVisibleTo(Frame.get()));
    EXPECT_EQ(Frame->pnlCount->text(), QStringLiteral("1 selected"));
}

// The last request decides: the plain one clears the pending rebuild instead of being merged into
// it. Whether the nodes survived is told by comparing the address of the "Events" node before and
// after; the old pointer is only compared, never dereferenced, since a rebuild would have deleted
// it.
TEST_F(CatalogTreeTest, ARebuildRequestFollowedByAPlainOneGivesAPlainRefresh)
{
    NewFrame();
    Refresh(true);
    QTreeWidgetItem* events = Node(QStringLiteral("Events"));
    Frame->ScheduleRefresh(true);
    Frame->ScheduleRefresh(false);
    EXPECT_FALSE(Frame->RebuildPending);
    EXPECT_EQ(Frame->timRefresh->interval(), 300);
    // Runs the event loop until the refresh timer has fired. The interval of 300 ms lies well
    // within qWaitFor's default limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Frame->timRefresh->isActive(); }));
    EXPECT_EQ(Node(QStringLiteral("Events")), events) << "the nodes were built again";
}

// The tree is built with nothing selected, then an image is selected and only a plain refresh
// follows. The selection's branch must appear as the root's first child while "Ratings", which an
// assignment rebuild would leave out, is still there and gets boxes.
TEST_F(CatalogTreeTest, APlainRefreshAddsTheInitialSelectedItemsAndBoxesToABrowseTree)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    Catalog->AddPropToItem(a, trip, false, false);
    NewFrame();
    Refresh(true);
    Select({a});
    Refresh(false);
    QTreeWidgetItem* root = Tree()->FirstNode();
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Initial Selected Items"));
    EXPECT_EQ(ChildTexts(root->child(0)), QStringList{QStringLiteral("Trip")});
    // The only selected image carries "Trip", one of one, so its box is checked; the image has no
    // three-star mark, so that box is empty.
    EXPECT_EQ(Anchors(root->child(0)->child(0)).first(), QStringLiteral("c"));
    EXPECT_EQ(Anchors(Node(QStringLiteral("Three Stars"))), QStringList{QStringLiteral("u")});
}

struct TBoxCase {
    const char* Name;
    // With three images selected, 0 gives "u", 2 gives "h" and 3 gives "c", as long as the
    // sub-labels aren't loaded.
    int Carriers;     // of the three selected images
    bool SubsLoaded;  // the label's sub-labels are loaded (its node was expanded)
    const char* Box;
};

class CatalogTreeBoxes : public CatalogTreeTest, public ::testing::WithParamInterface<TBoxCase> {};

// Checks the box in the label's own category, not the copy under "Initial Selected Items". The
// sub-label "Day one" is there so that the node has something to load when a case expands it.
TEST_P(CatalogTreeBoxes, TheBoxTellsHowManySelectedImagesCarryTheLabel)
{
    const TBoxCase& c = GetParam();
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    UserLabel(QStringLiteral("Day one"), trip->GUID());
    TCatalogItem* items[] = {Added(Jpeg(QStringLiteral("a.jpg"))), Added(Jpeg(QStringLiteral("b.jpg"))),
                             Added(Jpeg(QStringLiteral("c.jpg")))};
    for (int i = 0; i < c.Carriers; ++i) Catalog->AddPropToItem(items[i], trip, false, false);
    NewFrame();
    Select({items[0], items[1], items[2]});
    Refresh(true);
    // "Trip" is the only label directly under Events, so it is child 0 whatever the selection's
    // branch lists.
    QTreeWidgetItem* node = Expand(QStringLiteral("Events"))->child(0);
    ASSERT_TRUE(node && node->text(0).contains(QStringLiteral("Trip")));
    if (c.SubsLoaded) node->setExpanded(true);
    // Computes the boxes again after the possible expansion. It has to be a plain refresh: a
    // rebuild would delete the node that is read next.
    Refresh(false);
    EXPECT_EQ(Anchors(node).value(0), QLatin1String(c.Box));
}

// The lambda makes Name the suffix of the test's name, so in each table the names must be unique
// and hold only letters, digits and underscores. In the last case one carrier of three gives "c",
// where the same count without loaded sub-labels would give "h".
INSTANTIATE_TEST_SUITE_P(Cases, CatalogTreeBoxes,
                         ::testing::Values(TBoxCase{"None", 0, false, "u"}, TBoxCase{"Some", 2, false, "h"},
                                           TBoxCase{"All", 3, false, "c"}, TBoxCase{"SomeWithSubsLoaded", 1, true, "c"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- The refresh in slices --------------------------------------------------------------------------------------

// Five selected images, two carrying "Trip" and one "Beach" (both under Events), the tree refreshed at once.
class CatalogTreeSlices : public CatalogTreeTest {
protected:
    void SetUp() override
    {
        CatalogTreeTest::SetUp();
        Trip = UserLabel(QStringLiteral("Trip"), Events());
        TCatalogItemProp* beach = UserLabel(QStringLiteral("Beach"), Events());
        for (int i = 0; i < 5; ++i) Images.push_back(Added(Jpeg(QStringLiteral("s%1.jpg").arg(i))));
        // The placement matters to the test that takes "Trip" off in mid-refresh: both its
        // carriers, images 0 and 2, are among the first three images read, while the "Beach"
        // carrier, image 4, comes after them.
        Catalog->AddPropToItem(Images[0], Trip, false, false);
        Catalog->AddPropToItem(Images[2], Trip, false, false);
        Catalog->AddPropToItem(Images[4], beach, false, false);
        NewFrame();
    }
    void SelectFirst(int Count)
    {
        // Only adds: it starts at the current count, so SelectFirst(2) followed by SelectFirst(5)
        // appends images 2, 3 and 4. A smaller count than the present one changes nothing.
        for (int i = Frame->SelectedItems()->Count(); i < Count; ++i) Frame->SelectedItems()->Add()->Assign(Images[i]);
    }
    // Every slice of a refresh started at once, each a single step; the number of slices.
    int Sliced(bool Rebuild)
    {
        // With no time allowed, a slice stops after one step. A chunk of two stores five images in
        // three steps of 2, 2 and 1. Both values stay set on the frame after this method returns.
        Frame->RefreshSliceMs = 0;
        Frame->TempListChunk = 2;
        Frame->StartRefresh(Rebuild);
        // Starts at 1 because StartRefresh already does the first step itself.
        int slices = 1;
        while (Frame->Refreshing()) {
            Frame->RefreshSlice();
            ++slices;
        }
        Settle();
        return slices;
    }
    // The labels of the selection with their boxes, then the Events branch with its boxes.
    QStringList Shown()
    {
        // Gives one entry per label as name and box, for example "Trip:h", and a label of the
        // selection therefore appears twice: once in each branch. A missing branch is skipped
        // after Node has recorded the failure.
        QStringList texts;
        for (QTreeWidgetItem* branch : {Node(QStringLiteral("Initial Selected Items")), Expand(QStringLiteral("Events"))})
            for (int i = 0; branch && i < branch->childCount(); ++i)
                texts << branch->child(i)->text(0).simplified() + QLatin1Char(':') + Anchors(branch->child(i)).value(0);
        return texts;
    }
    // Labels are listed by name, so "Beach" is child 0 and "Trip" child 1 although "Trip" was made
    // first.
    QTreeWidgetItem* TripNode() { return Expand(QStringLiteral("Events"))->child(1); }
    int Listed()
    {
        // The refresh stores the selected images in kvTempList under the selection's GUID, so this
        // tells how many of them have been stored so far.
        return Count(QStringLiteral("SELECT count(*) FROM kvTempList WHERE ClassGUID = '%1'")
                         .arg(Frame->SelectedItems()->GUID()));
    }

    TCatalogItemProp* Trip = nullptr;
    std::vector<TCatalogItem*> Images;
};

// A refresh done at once serves as the yardstick, and the sliced one must end with the same labels
// and boxes, both when it rebuilds and when it doesn't.
TEST_F(CatalogTreeSlices, ARefreshInSlicesGivesTheTreeOfARefreshAtOnce)
{
    SelectFirst(5);
    Refresh(true);
    const QStringList atOnce = Shown();
    // "Beach" is on one and "Trip" on two of the five selected images, so both boxes are half; the
    // first pair comes from the selection's branch, the second from Events.
    EXPECT_EQ(atOnce, (QStringList{"Beach:h", "Trip:h", "Beach:h", "Trip:h"}));
    for (const bool rebuild : {true, false}) {
        SCOPED_TRACE(rebuild ? "rebuilt" : "plain");
        // More than two slices show that the work really was divided; otherwise the comparison
        // below would only repeat the refresh at once.
        EXPECT_GT(Sliced(rebuild), 2) << "the refresh went in one slice";
        EXPECT_EQ(Shown(), atOnce);
        EXPECT_EQ(Listed(), 5);
    }
    // A change of the selection between two slices: the refresh ends over the new selection.
    Frame->RefreshSliceMs = 0;
    Frame->StartRefresh(false);
    Frame->RefreshSlice();
    // Image 4 is the only one with "Beach". Once it leaves the selection, four rows must remain
    // and "Beach" must vanish from the selection's labels, although the refresh had begun with
    // five images.
    Free(Frame->SelectedItems()->Items(4));
    while (Frame->Refreshing()) Frame->RefreshSlice();
    Settle();
    EXPECT_EQ(Listed(), 4);
    EXPECT_EQ(ChildTexts(Node(QStringLiteral("Initial Selected Items"))), QStringList{"Trip"});
}

// A label taken off every selected image while the refresh reads their labels: the tree it ends with no
// longer lists it among the selection's labels, though the images read before the click carried it.
TEST_F(CatalogTreeSlices, ALabelTakenOffWhileTheRefreshReadsLabelsIsNotListed)
{
    SelectFirst(5);
    Refresh(true);
    Frame->RefreshSliceMs = 0;
    Frame->TempListChunk = 2;
    Frame->StartRefresh(false);  // the list emptied
    for (int slice = 0; slice < 6; ++slice) Frame->RefreshSlice();  // stored in three, three images' labels read
    // If the refresh had already ended, the click would come after it and the test would no longer
    // cover the case.
    ASSERT_TRUE(Frame->Refreshing());
    // Images 0 and 2 have been read by now, so the refresh already holds "Trip" as a label of the
    // selection. The click deletes the rows at once, and the refresh still has to drop what it
    // read; "Beach" is left from image 4.
    Frame->ParamClick(TripNode(), QStringLiteral("c"), Qt::NoModifier);
    EXPECT_EQ(LinkCount(Trip), 0);
    while (Frame->Refreshing()) Frame->RefreshSlice();
    Settle();
    EXPECT_EQ(ChildTexts(Node(QStringLiteral("Initial Selected Items"))), QStringList{"Beach"});
}

// A box clicked after the selection grew, before the refresh has stored the new selection or while its
// slices store it, links every image selected now.
struct TBoxBeforeStoredCase {
    const char* Name;
    // False clicks before a new refresh has begun, true clicks between two of its slices.
    bool RefreshUnderWay;
};

class CatalogTreeBoxBeforeStored : public CatalogTreeSlices, public ::testing::WithParamInterface<TBoxBeforeStoredCase> {};

TEST_P(CatalogTreeBoxBeforeStored, LinksEverySelectedImage)
{
    SelectFirst(2);
    Refresh(true);
    // The stored list still holds the first two images, while the selection now has five. A click
    // that worked from the stored list alone would link too few: two images in either case, since
    // the refresh under way has stored only two as well.
    SelectFirst(5);
    if (GetParam().RefreshUnderWay) {
        Frame->RefreshSliceMs = 0;
        Frame->TempListChunk = 2;
        Frame->StartRefresh(false);
        Frame->RefreshSlice();  // the list emptied and two of the five stored
        ASSERT_TRUE(Frame->Refreshing());
    }
    // The parameter decides what happens, not the drawn box. With images 0 and 1 refreshed, the
    // box is half, and "h" without Ctrl would take the label off; "u" asks for it to be assigned.
    Frame->ParamClick(TripNode(), QStringLiteral("u"), Qt::NoModifier);
    for (TCatalogItem* image : Images) EXPECT_TRUE(UserLinks(image).contains(Trip->GUID())) << image->FileName.toStdString();
    while (Frame->Refreshing()) Frame->RefreshSlice();
    Settle();
    // All five selected images carry the label now, so the box is checked, and the finished
    // refresh has stored all five.
    EXPECT_EQ(Anchors(TripNode()).value(0), QStringLiteral("c"));
    EXPECT_EQ(Listed(), 5);
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogTreeBoxBeforeStored,
                         ::testing::Values(TBoxBeforeStoredCase{"RefreshNotYetRun", false},
                                           TBoxBeforeStoredCase{"RefreshUnderWay", true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Selection throttle ------------------------------------------------------------------------------------------

TEST_F(CatalogTreeTest, TenQuickSelectionsAreReportedOnceForTheLastAfterTheRest)
{
    // The labels sort as L0 to L9, so child(9) is the last one selected.
    for (int i = 0; i < 10; ++i) UserLabel(QStringLiteral("L%1").arg(i), Events());
    NewFrame();
    Refresh(true);
    QTreeWidgetItem* events = Expand(QStringLiteral("Events"));
    QList<QTreeWidgetItem*> reported;
    Frame->OnItemChange = [&](QObject*, QTreeWidgetItem* Node) { reported << Node; };
    for (int i = 0; i < 10; ++i) {
        // The loop never returns to the event loop, so the 500 ms timer can't fire between the
        // selections, however slow the machine is.
        Tree()->setCurrentItem(events->child(i));
        EXPECT_TRUE(Tree()->ChangeTimer()->isActive());
        EXPECT_EQ(Tree()->ChangeTimer()->interval(), 500);
    }
    EXPECT_TRUE(reported.isEmpty());
    Tree()->FlushChange();  // the selection has rested
    EXPECT_EQ(reported, QList<QTreeWidgetItem*>{events->child(9)});
}

// Calls the tree's OnChange directly and so bypasses the tree's own delay; only the frame's second
// throttle, timWalker, is tested here.
TEST_F(CatalogTreeTest, TwoChangesInOneWalkerIntervalReachTheHostFirstAtOnceAndSecondAtItsEnd)
{
    NewFrame();
    Refresh(true);
    QTreeWidgetItem* first = Node(QStringLiteral("Events"));
    QTreeWidgetItem* second = Node(QStringLiteral("Places"));
    QList<QTreeWidgetItem*> reported;
    Frame->OnItemChange = [&](QObject*, QTreeWidgetItem* Node) { reported << Node; };
    // The first change finds the interval idle and goes straight to the host, which also starts
    // the timer. The second falls within the interval and is held.
    Tree()->OnChange(first);
    Tree()->OnChange(second);
    EXPECT_EQ(reported, QList<QTreeWidgetItem*>{first});
    EXPECT_TRUE(Frame->timWalker->isActive());
    // Stands for the end of the interval, so the test needn't wait for it. The held node is
    // reported now and the first isn't repeated.
    Frame->WalkerTimer();
    EXPECT_EQ(reported, (QList<QTreeWidgetItem*>{first, second}));
}

// ---- Counting ----------------------------------------------------------------------------------------------------

TEST_F(CatalogTreeTest, CountsShowARedStarUntilTheNumberArrives)
{
    // "Day" lies below "Trip". One image is linked to each, so the count expected for "Trip"
    // covers both levels: 1 + 1 = 2.
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    TCatalogItemProp* day = UserLabel(QStringLiteral("Day"), trip->GUID());
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    TCatalogItem* b = Added(Jpeg(QStringLiteral("b.jpg")));
    Added(Jpeg(QStringLiteral("bare.jpg")));
    Catalog->AddPropToItem(a, trip, false, false);
    Catalog->AddPropToItem(b, day, false, false);
    a->Rating = 4;
    Catalog->StoreItemToDataBase(a, false);
    NewFrame();
    // Set before the refresh, so that the nodes are rendered with counts from the start.
    Frame->ShowCount = true;
    Refresh(true);
    QTreeWidgetItem* events = Node(QStringLiteral("Events"));
    events->setExpanded(true);
    QTreeWidgetItem* tripNode = events->child(0);
    // No events are processed between the expansion and this line, so a number that is already
    // counted still waits in the queue and the star is sure to be seen.
    EXPECT_TRUE(TParamTreeView::NodeText(tripNode).contains(QStringLiteral("<font color=\"clRed\">*</font>")));
    Settle();
    EXPECT_EQ(tripNode->text(0), QStringLiteral("Trip (2)"));  // with the label below it
    Expand(QStringLiteral("Ratings"));
    Tree()->FirstNode()->setExpanded(false);
    Tree()->FirstNode()->setExpanded(true);  // the root counts the uncatalogued images again
    Settle();
    EXPECT_EQ(Node(QStringLiteral("Four Stars"))->text(0), QStringLiteral("Four Stars (1)"));
    // The items without a user label, whether or not they were linked to the marker.
    const int unlabelled = Count(QStringLiteral(
        "SELECT count(*) FROM kvCatalogItem i WHERE NOT EXISTS (SELECT 1 FROM kvCatalogItemDefinition d JOIN kvProp p"
        " ON p.GUID = d.GUID WHERE d.CatalogItemGUID = i.GUID AND IFNULL(p.PropValue, '') <> 'A')"));
    // Makes sure that the number compared next isn't merely zero. It is taken from the rows, where
    // only links to a label whose PropValue differs from 'A' make an image labelled; a missing
    // PropValue counts as different.
    EXPECT_GE(unlabelled, 1);  // bare.jpg
    EXPECT_EQ(Node(QStringLiteral("Uncataloged"))->text(0).simplified(),
              QStringLiteral("Uncataloged (%1)").arg(unlabelled));
}

// Without ShowCount a selected node offers a "count" link; its click shows the number, for a label and for a
// rating alike, and the number stays once it arrives.
TEST_F(CatalogTreeTest, TheCountLinkOfASelectedLabelOrRatingShowsItsNumber)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    TCatalogItem* b = Added(Jpeg(QStringLiteral("b.jpg")));
    Catalog->AddPropToItem(a, trip, false, false);
    for (TCatalogItem* item : {a, b}) {
        item->Rating = 2;
        Catalog->StoreItemToDataBase(item, false);
    }
    NewFrame();
    Frame->ImageModel = ImageModel.get();
    // With ShowCount on, the number would appear without a click and the link would prove nothing.
    ASSERT_FALSE(Frame->ShowCount);
    Refresh(true);
    Expand(QStringLiteral("Events"));
    Expand(QStringLiteral("Ratings"));
    const struct {
        // One image carries "Trip", so its count is 1; both images are rated 2, so "Two Stars"
        // gives 2.
        const char* Node;
        const char* Shown;
    } cases[] = {{"Trip", "Trip (1)"}, {"Two Stars", "Two Stars (2)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Node);
        QTreeWidgetItem* node = Node(QLatin1String(c.Node));
        ASSERT_NE(node, nullptr);
        Tree()->setCurrentItem(node);
        Tree()->FlushChange();                                       // the selection has rested
        // A change that falls into a running walker interval is held until its end. Firing the
        // timer by hand passes it on; if the timer is idle, the change has already gone through.
        if (Frame->timWalker->isActive()) Frame->WalkerTimer();      // and the walker passed it on
        ASSERT_TRUE(Anchors(node).contains(QStringLiteral("catShowCount"))) << TParamTreeView::NodeText(node).toStdString();
        // Goes through the tree's click handler, the same way as a click on the link, instead of
        // calling the frame's ParamClick.
        Tree()->OnParamClick(node, QStringLiteral("catShowCount"));
        Settle();
        EXPECT_EQ(node->text(0).simplified(), QLatin1String(c.Shown)) << TParamTreeView::NodeText(node).toStdString();
    }
}

// The first half makes the count query fail, the second lets a result arrive for a node that has
// gone. Neither may stop the tree from working.
TEST_F(CatalogTreeTest, AFailingCountShowsMinusOneAndACountForAGoneNodeChangesNothing)
{
    UserLabel(QStringLiteral("Trip"), Events());
    NewFrame();
    Frame->ShowCount = true;
    Refresh(true);
    // Only the table of links is renamed, so the labels themselves can still be read and get their
    // nodes, while counting their images fails.
    Raw->Exec(QStringLiteral("ALTER TABLE kvCatalogItemDefinition RENAME TO kvBroken"));
    QTreeWidgetItem* events = Expand(QStringLiteral("Events"));
    Settle();
    EXPECT_EQ(events->child(0)->text(0), QStringLiteral("Trip (-1)"));
    // The table gets its name back before the second half, whose count is meant to succeed and
    // only miss its node.
    Raw->Exec(QStringLiteral("ALTER TABLE kvBroken RENAME TO kvCatalogItemDefinition"));

    // A count whose node collapsed meanwhile lands nowhere.
    Frame->RenderNode(events->child(0), false, -1, true, false);
    // Collapsing deletes the child nodes, so the node the count was asked for no longer exists
    // when the result is delivered. The result mustn't recreate it or touch it.
    events->setExpanded(false);
    EXPECT_EQ(events->childCount(), 0);
    Settle();
    EXPECT_EQ(events->childCount(), 0);
    // The category has no child nodes while collapsed, yet it must still be marked as having
    // children, or it couldn't be expanded again.
    EXPECT_TRUE(TParamTreeView::HasChildren(events));
}

// Five rounds of expanding, refreshing and collapsing with forty labels leave counts running or
// queued, many for nodes already deleted. The test has no value to compare: it passes if
// destroying the frame neither crashes nor hangs.
TEST_F(CatalogTreeTest, TheFrameGoesWithCountsInFlight)
{
    for (int i = 0; i < 40; ++i) UserLabel(QStringLiteral("L%1").arg(i), Events());
    NewFrame();
    Frame->ShowCount = true;
    Refresh(true);
    for (int i = 0; i < 5; ++i) {
        Expand(QStringLiteral("Events"));
        // Called directly, because the fixture's Refresh would wait for the counts and leave none
        // in flight.
        Frame->RefreshTree(false);
        Node(QStringLiteral("Events"))->setExpanded(false);
    }
    Frame.reset();  // waits for the running counts; the queued results are dropped
    QCoreApplication::processEvents();
    SUCCEED();
}

// ---- The boxes ---------------------------------------------------------------------------------------------------

struct THalfCase {
    const char* Name;
    bool Ctrl;
    int Linked;  // images carrying the label afterwards
};

class CatalogTreeHalfBox : public CatalogTreeTest, public ::testing::WithParamInterface<THalfCase> {};

// One of the two selected images carries the label, so the box starts half. With Ctrl the click
// completes it to two links and "c"; without Ctrl it clears it to none and "u".
TEST_P(CatalogTreeHalfBox, AHalfBoxAssignsWithCtrlAndRemovesWithout)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    TCatalogItem* b = Added(Jpeg(QStringLiteral("b.jpg")));
    Catalog->AddPropToItem(a, trip, false, false);
    NewFrame();
    Select({a, b});
    Refresh(true);
    QTreeWidgetItem* node = Expand(QStringLiteral("Events"))->child(0);
    ASSERT_EQ(Anchors(node).value(0), QStringLiteral("h"));
    // Starts as null and is set by the callback, so a value other than null shows that the host
    // was told of the change.
    TCatalogItemProp* changed = nullptr;
    Frame->OnPropChanged = [&](TCatalogItemProp* Label) { changed = Label; };
    Frame->ParamClick(node, QStringLiteral("h"), GetParam().Ctrl ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(LinkCount(trip), GetParam().Linked);
    EXPECT_NE(changed, nullptr);
    EXPECT_EQ(Anchors(node).value(0), QLatin1String(GetParam().Linked ? "c" : "u"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogTreeHalfBox,
                         ::testing::Values(THalfCase{"WithCtrl", true, 2}, THalfCase{"WithoutCtrl", false, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A rating box marks the image with a digit in its description and doesn't touch the Rating
// column, unlike a file dropped on the same node, which sets Rating.
TEST_F(CatalogTreeTest, ARatingBoxAddsItsDigitOnceAndLeavesTheRating)
{
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    NewFrame();
    Refresh(true);
    // The image is selected only after the browse tree has been built, and a plain refresh
    // follows, because a rebuild with a selection would have no "Ratings" branch to click in.
    Select({a});
    Refresh(false);
    QTreeWidgetItem* three = Node(QStringLiteral("Three Stars"));
    Frame->ParamClick(three, QStringLiteral("u"), Qt::NoModifier);
    // The second click repeats "u" on purpose: a digit appended without a check would make the
    // description "33".
    Frame->ParamClick(three, QStringLiteral("u"), Qt::NoModifier);
    // Joins the description, stripped of line breaks, and the rating with a bar, so one comparison
    // covers both: "3|0" after the clicks on "u", "|0" once "c" has removed the digit.
    const QString row = QStringLiteral("SELECT replace(replace(coalesce(ImageDescription, ''), char(13), ''), char(10), '') || '|' || Rating FROM kvCatalogItem WHERE GUID = '%1'")
                            .arg(a->GUID());
    EXPECT_EQ(Raw->Value(row).trimmed(), QStringLiteral("3|0"));
    EXPECT_EQ(Anchors(three).value(0), QStringLiteral("c"));
    Frame->ParamClick(three, QStringLiteral("c"), Qt::NoModifier);
    EXPECT_EQ(Raw->Value(row).trimmed(), QStringLiteral("|0"));
}

TEST_F(CatalogTreeTest, WithoutTheWriteRightABoxSaysSoAndChangesNoRow)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    NewFrame();
    Select({a});
    Refresh(true);
    QTreeWidgetItem* node = Expand(QStringLiteral("Events"))->child(0);
    // The right is taken away only after the label, the image and the tree are in place, as making
    // the first two writes to the catalogue.
    DenyWrite();
    Frame->ParamClick(node, QStringLiteral("u"), Qt::NoModifier);
    Frame->DropFiles(node, {a->FileName});
    EXPECT_EQ(LinkCount(trip), 0);
    // The box and the drop must each report the refusal once, which makes two equal messages.
    EXPECT_EQ(Messages(), QStringList(2, QStringLiteral("You have no permissions to write to the catalog.")));
}

// ---- Drops and moves ---------------------------------------------------------------------------------------------

TEST_F(CatalogTreeTest, AFileDroppedOnThreeStarsIsRatedInTheCatalogueAndItsXmp)
{
    // The image is catalogued beforehand, so the drop changes the rating of an existing row, found
    // again by its GUID.
    const QString file = Jpeg(QStringLiteral("rated.jpg"));
    TCatalogItem* item = Added(file);
    NewFrame();
    Frame->StoreAsXMP = false;
    Refresh(true);
    // The second file doesn't exist. It is passed along to show that it doesn't keep the first
    // from being rated.
    Frame->DropFiles(Node(QStringLiteral("Three Stars")), {file, Files + QStringLiteral("/missing.jpg")});
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT Rating FROM kvCatalogItem WHERE GUID = '%1'").arg(item->GUID())),
              QStringLiteral("3"));
    // The rating is expected in the file even though StoreAsXMP is off. exiftool reads it back
    // independently of the program's own XMP code, and -s3 makes it print the bare value.
    EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP:Rating"), file}),
              QStringLiteral("3"));
}

// The file is never added by the test, so one link afterwards means that the drop catalogued the
// image as well as labelling it.
TEST_F(CatalogTreeTest, AFileDroppedOnALabelIsCataloguedWithIt)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    const QString file = Jpeg(QStringLiteral("new.jpg"));
    NewFrame();
    Refresh(true);
    Frame->DropFiles(Expand(QStringLiteral("Events"))->child(0), {file});
    EXPECT_EQ(LinkCount(trip), 1);
}

// The label to move is the tree's current item; AcceptsLabelDrop and MoveLabel are given only the
// target. The current item therefore has to be set before either is called.
TEST_F(CatalogTreeTest, ALabelMovesOntoACategoryButNeverBelowItself)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    UserLabel(QStringLiteral("Day"), trip->GUID());
    NewFrame();
    Refresh(true);
    QTreeWidgetItem* tripNode = Expand(QStringLiteral("Events"))->child(0);
    // Creates the sub-label's node, which is needed as the forbidden target: moving "Trip" below
    // "Day" would make it its own ancestor.
    tripNode->setExpanded(true);
    Tree()->setCurrentItem(tripNode);
    EXPECT_FALSE(Frame->AcceptsLabelDrop(tripNode->child(0))) << "onto its own sub-label";
    EXPECT_FALSE(Frame->AcceptsLabelDrop(Node(QStringLiteral("Uncataloged"))));
    QTreeWidgetItem* places = Node(QStringLiteral("Places"));
    ASSERT_TRUE(Frame->AcceptsLabelDrop(places));
    Frame->MoveLabel(places);
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT ParentGUID FROM kvProp WHERE GUID = '%1'").arg(trip->GUID())),
              catalog_guids::Places);
    // The current item is asked for again because the move may have replaced the node that
    // tripNode points to. The selection has to follow the label to its new category.
    EXPECT_EQ(Tree()->currentItem()->parent(), places);

    // The marker label is no label to move.
    Tree()->setCurrentItem(Node(QStringLiteral("Uncataloged")));
    EXPECT_FALSE(Frame->AcceptsLabelDrop(Node(QStringLiteral("Places"))));
}

// ---- New, edit, delete -------------------------------------------------------------------------------------------

struct TNewCase {
    const char* Name;
    bool Confirm;
    const char* Typed;
    // Includes "Trip", which exists from the start, so 2 means that the new label was kept and 1
    // that it wasn't.
    int Stored;  // labels under Events afterwards
};

class CatalogTreeNewLabel : public CatalogTreeTest, public ::testing::WithParamInterface<TNewCase> {};

// Runs NewProp with a scripted editor that types a name and then confirms or cancels. Both the
// rows and the child nodes are counted, so a label dropped from the database but left in the tree
// would be noticed.
TEST_P(CatalogTreeNewLabel, ANewLabelStaysOnlyWhenItsEditorConfirmsAFreeName)
{
    const TNewCase& c = GetParam();
    UserLabel(QStringLiteral("Trip"), Events());
    NewFrame();
    Refresh(true);
    Tree()->setCurrentItem(Node(QStringLiteral("Events")));
    // Takes the place of showing the dialog: it edits the label the dialog holds and returns the
    // result code the dialog would have given.
    Frame->ExecCatalogItem = [&](TdlgCatalogItem* Dialog) {
        Dialog->Prop()->PropName = QString::fromUtf8(c.Typed);
        return c.Confirm ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    Frame->NewProp();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE ParentGUID = '%1'").arg(Events())), c.Stored);
    EXPECT_EQ(Node(QStringLiteral("Events"))->childCount(), c.Stored);
}

// "Duplicate" types "trip" while "Trip" exists, so a name that differs only in case counts as
// taken.
INSTANTIATE_TEST_SUITE_P(Cases, CatalogTreeNewLabel,
                         ::testing::Values(TNewCase{"Confirmed", true, "Holiday", 2},
                                           TNewCase{"Cancelled", false, "Holiday", 1},
                                           TNewCase{"Duplicate", true, "trip", 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Runs the command twice. The first time the second question is answered with No and both links
// must remain; the second time both answers are Yes and the label goes, together with its node.
TEST_F(CatalogTreeTest, DeletingAUsedLabelAsksTwiceWithTheCount)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    for (const char* name : {"a.jpg", "b.jpg"}) Catalog->AddPropToItem(Added(Jpeg(QLatin1String(name))), trip, false, false);
    NewFrame();
    Refresh(true);
    Tree()->setCurrentItem(Expand(QStringLiteral("Events"))->child(0));
    // The answers are given in the order of the questions: the first for the general question, the
    // second for the one that names the number of images.
    Dialogs.Press(mbYes);
    Dialogs.Press(mbNo);
    Frame->DeleteProp();
    EXPECT_EQ(LinkCount(trip), 2);
    Dialogs.Press(mbYes);
    Dialogs.Press(mbYes);
    Frame->DeleteProp();
    // Index 1 is the second question of the first run. Two images were linked, hence the 2 in the
    // text.
    EXPECT_EQ(Messages().value(1),
              QStringLiteral("This item is assigned to 2 image(s). Deleting the item will remove it from all images."
                             "\r\n\r\nAre you sure you want to continue?"));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE GUID = '%1'").arg(trip->GUID())), 0);
    EXPECT_EQ(Node(QStringLiteral("Events"))->childCount(), 0);
}

// ---- Clipboard ---------------------------------------------------------------------------------------------------

TEST_F(CatalogTreeTest, CopiedSelectionsPasteOntoOtherImages)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    TCatalogItemProp* sea = UserLabel(QStringLiteral("Sea"), catalog_guids::Places);
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    TCatalogItem* b = Added(Jpeg(QStringLiteral("b.jpg")));
    TCatalogItem* c = Added(Jpeg(QStringLiteral("c.jpg")));
    Catalog->AddPropToItem(a, trip, false, false);
    Catalog->AddPropToItem(a, sea, false, false);
    NewFrame();
    Select({a});
    Refresh(true);
    Frame->CopySelections();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("object TCatalog")));
    // Without this, image a would stay selected beside b and c.
    Frame->ClearImages();
    Select({b, c});
    Refresh(true);
    Frame->PasteSelection();
    const QStringList copied = UserLinks(a);
    // Makes sure that the source still has both labels; otherwise three empty lists would pass the
    // comparisons below.
    ASSERT_TRUE(copied.contains(trip->GUID()) && copied.contains(sea->GUID()));
    EXPECT_EQ(UserLinks(b), copied);
    EXPECT_EQ(UserLinks(c), copied);
}

struct TPasteCase {
    const char* Name;
    // Gets the text that was really copied and returns the one to paste, so a case can damage
    // valid text instead of inventing its own.
    std::function<QString(const QString& Copied)> Text;
};

class CatalogTreeHostilePaste : public CatalogTreeTest, public ::testing::WithParamInterface<TPasteCase> {};

// Copies a valid selection from one image, changes the text and pastes it onto another that has no
// labels. The paste must leave the links as they were, whatever part of the text could still be
// read.
TEST_P(CatalogTreeHostilePaste, APasteOfAnythingButACopiedSelectionOfKnownLabelsLinksNothing)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    TCatalogItem* b = Added(Jpeg(QStringLiteral("b.jpg")));
    Catalog->AddPropToItem(a, trip, false, false);
    NewFrame();
    Select({a});
    Refresh(true);
    Frame->CopySelections();
    const QString copied = QGuiApplication::clipboard()->text();
    Frame->ClearImages();
    Select({b});
    Refresh(true);
    // Counts the links of all images, the marker's included, so a link added to or taken from an
    // image other than b would be noticed too.
    const int before = Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition"));
    Frame->PasteSelectionText(GetParam().Text(copied));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition")), before);
    EXPECT_TRUE(UserLinks(b).isEmpty());
}

QString WithManyLabels(const QString& Copied)
{
    // The copied text's first label row, a hundred thousand times over.
    const int from = Copied.indexOf(QStringLiteral("Definition = <"));
    const int start = Copied.indexOf(QStringLiteral("item"), from);
    const int end = Copied.indexOf(QStringLiteral("end>"), start);
    // The three positions are checked together, after all the searches, because a search that
    // fails gives -1. A change of the copied format then shows up as a failure here and not as a
    // test that passes on unaltered text.
    if (from < 0 || start < 0 || end < 0) {
        ADD_FAILURE() << "no label rows in the copied text";
        return Copied;
    }
    // Runs from "item" up to and including the next "end"; the 3 is the length of that word.
    const QString row = Copied.mid(start, Copied.indexOf(QStringLiteral("end"), start) + 3 - start);
    QStringList rows;
    for (int i = 0; i < 100000; ++i) rows << row;
    // Puts the repeated rows where the original rows stood. The '>' closes the list again, and the
    // rest resumes after the four characters of "end>", so the text stays well formed and only its
    // size is unusual.
    return Copied.left(start) + rows.join(QLatin1Char('\n')) + QLatin1Char('>') + Copied.mid(end + 4);
}

// Covers text of another kind, well-formed text whose labels are unknown, text that breaks off
// after two thirds, and text with far more label rows than a real selection.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogTreeHostilePaste,
    ::testing::Values(
        TPasteCase{"OtherText", [](const QString&) { return QStringLiteral("Trip, Sea"); }},
        TPasteCase{"UnknownGuids",
                   [](const QString& Copied) {
                       QString text = Copied;
                       // Matches GUIDs in braces with upper-case hex digits. Each one in the text
                       // is replaced with the same GUID, which belongs to no label of the
                       // catalogue, while the structure stays intact.
                       static const QRegularExpression guid(QStringLiteral("\\{[0-9A-F-]{36}\\}"));
                       return text.replace(guid, QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
                   }},
        TPasteCase{"CutShort", [](const QString& Copied) { return Copied.left(Copied.size() * 2 / 3); }},
        TPasteCase{"HundredThousandLabels", WithManyLabels}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The first run is answered with No and must leave the file without a subject; only the second,
// answered with Yes, may write. The file is read with exiftool both times, so the check doesn't
// depend on the program's own reader.
TEST_F(CatalogTreeTest, PurgeToXmpWritesTheSelectedImagesLabelsIntoTheirFiles)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    const QString file = Jpeg(QStringLiteral("purged.jpg"));
    TCatalogItem* a = Added(file);
    Catalog->AddPropToItem(a, trip, false, false);
    NewFrame();
    Select({a});
    Refresh(true);
    Dialogs.Press(mbNo);
    Frame->PurgeToXMP();
    EXPECT_EQ(PeerToolText(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP-dc:Subject"), file}),
              QString());
    Dialogs.Press(mbYes);
    Frame->PurgeToXMP();
    // Asks only whether the label is among the subjects, so other entries written beside it don't
    // matter.
    EXPECT_TRUE(PeerToolText(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-XMP-dc:Subject"), file})
                    .contains(QStringLiteral("Trip")));
    EXPECT_EQ(Messages().last(), QStringLiteral("Finished writing catalog labels to XMP/IPTC."));
}

// ---- Hostile names -----------------------------------------------------------------------------------------------

class CatalogTreeHostileName : public CatalogTreeTest, public ::testing::WithParamInterface<QString> {};

// The name must be drawn as plain text: neither its link nor its image tag may take effect. This
// is checked three ways: by the links in the node's HTML, by what lies under points across the
// name, and by a real click.
TEST_P(CatalogTreeHostileName, ANameShowsLiterallyAndAClickOnItAssignsNothing)
{
    const QString name = GetParam();
    TCatalogItemProp* label = UserLabel(name, Events());
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    NewFrame();
    // Hit testing and mouse clicks need a laid-out, exposed window, which the other tests of
    // labels do without.
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    Select({a});
    Refresh(true);
    QTreeWidgetItem* node = Expand(QStringLiteral("Events"))->child(0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0).trimmed(), name);
    // Only the box's own link is allowed. If the first name were taken as markup, its "c" would
    // appear as a second parameter.
    EXPECT_EQ(Anchors(node), QStringList{QStringLiteral("u")});
    // A click on the name's own text (right of the box) is no parameter.
    Tree()->scrollToItem(node);
    const QRect rect = Tree()->visualItemRect(node);
    // Begins 30 pixels from the row's left edge to clear the box, then probes every 7 pixels, up
    // to 300 pixels from that edge or to the end of the row if it is shorter.
    for (int x = rect.left() + 30; x < std::min(rect.right(), rect.left() + 300); x += 7) {
        const QString param = Tree()->ParamAt(QPoint(x, rect.center().y()));
        EXPECT_TRUE(param.isEmpty()) << param.toStdString() << " at " << x;
        // One hit is enough to report; going on would repeat the same failure for each point on
        // the link.
        if (!param.isEmpty()) break;
    }
    // Sent to the viewport, because that is the widget that receives the mouse in a Qt item view.
    // The point lies in the name, so the unassigned label must stay unassigned.
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 40, rect.center().y()));
    EXPECT_EQ(LinkCount(label), 0);
}

// The cases are named by index, since these names contain characters that a gtest name may not
// have. The last one is 255 ampersands, each of which grows when escaped for HTML.
INSTANTIATE_TEST_SUITE_P(Names, CatalogTreeHostileName,
                         ::testing::Values(QStringLiteral("<a href=\"c\">x</a>"), QStringLiteral("<img src=\"idx:3\">"),
                                           QString(255, QLatin1Char('&'))),
                         [](const auto& Info) { return std::to_string(Info.index); });

// ---- Search ------------------------------------------------------------------------------------------------------

TEST_F(CatalogTreeTest, HotSearchGoesToTheFirstLabelStartingWithTheTypedText)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    // "Rome" lies two levels down and no branch is expanded by the test, so the search has to
    // reach labels whose nodes needn't exist yet.
    UserLabel(QStringLiteral("Rome"), trip->GUID());
    NewFrame();
    Refresh(true);
    for (QChar key : QStringLiteral("Rom")) Frame->HotSearchKey(key);
    EXPECT_TRUE(Frame->timHotSearch->isActive());
    // Ends the typing pause by hand. The three keys were collected as "Rom" and are searched for
    // once, after which the text must be empty so that the next key starts a new search.
    Frame->HotSearchTimer();
    EXPECT_TRUE(Frame->HotSearchText.isEmpty());
    ASSERT_NE(Tree()->currentItem(), nullptr);
    EXPECT_EQ(Tree()->currentItem()->text(0).trimmed(), QStringLiteral("Rome"));
    // Nothing starts with "z"; the collected text has to be cleared after a failed search as well.
    Frame->HotSearchKey(QLatin1Char('z'));
    Frame->HotSearchTimer();
    EXPECT_TRUE(Frame->HotSearchText.isEmpty());
}

struct TSearchCase {
    const char* Name;
    const char* Text;
    const char* Selected;  // the node selected afterwards (empty: none)
    const char* Said;      // the message or notice shown
};

class CatalogTreeSearch : public CatalogTreeTest, public ::testing::WithParamInterface<TSearchCase> {};

// Scripts the search dialog and the chooser for several hits. "imp" matches "Import" and "Imports
// of 2020", so the chooser has to appear once; for no hit or a single one it mustn't appear at
// all.
TEST_P(CatalogTreeSearch, SearchItemGoesToTheFoundLabelOrSaysWhy)
{
    const TSearchCase& c = GetParam();
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), Events());
    UserLabel(QStringLiteral("Import"), trip->GUID());
    UserLabel(QStringLiteral("Imports of 2020"), catalog_guids::Places);
    NewFrame();
    Refresh(true);
    int chooserShown = 0;
    Frame->ExecFindText = [&](TdlgFindText* Dialog) {
        EXPECT_EQ(Dialog->GetSearchStyle(), 2);
        Dialog->SetSearchText(QString::fromUtf8(c.Text));
        return int(QDialog::Accepted);
    };
    Frame->ExecSelectProp = [&](TdlgSelectCatalogProp* Chooser) {
        ++chooserShown;
        // Accepts the label the chooser already has selected, so the case with two hits also
        // checks the preselection, which is "Import".
        return Chooser->SelectedProp() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    Frame->SearchTree();
    QStringList said = Messages();
    // A result can be reported as a message or as a notice that is asked once. Joining both lists
    // lets one comparison demand exactly one report, whichever way it came.
    for (const TAskOnceRequest& request : Dialogs.AskOnceRequests) said << request.Message;
    EXPECT_EQ(said, QStringList{QString::fromUtf8(c.Said)});
    QTreeWidgetItem* current = Tree()->currentItem();
    EXPECT_EQ(current ? current->text(0).trimmed() : QString(), QString::fromUtf8(c.Selected));
    EXPECT_EQ(chooserShown, QString::fromUtf8(c.Said).startsWith(QStringLiteral("Found 2")) ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogTreeSearch,
    ::testing::Values(TSearchCase{"None", "xyz", "", "No item available that matches xyz."},
                      TSearchCase{"One", "trip", "Trip", "Found item Trip."},
                      TSearchCase{"Several", "imp", "Import", "Found 2 items."}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Disc backup -------------------------------------------------------------------------------------------------

TEST_F(CatalogTreeTest, TheBackupOfACategoryPutsEachLabelIntoItsFolder)
{
    TCatalogItemProp* holiday = UserLabel(QStringLiteral("Holiday"), Events());
    TCatalogItem* h = Added(Jpeg(QStringLiteral("h.jpg")));
    Catalog->AddPropToItem(h, holiday, false, false);
    NewFrame();
    Refresh(true);
    QTreeWidgetItem* events = Node(QStringLiteral("Events"));
    auto* category = dynamic_cast<TCatalogItemProps*>(TfraCatalogTree::NodeData(events));
    ASSERT_NE(category, nullptr);
    // Renames the category only in the object behind the node. The folder expected below starts
    // with "Family", so it must come from this object's name and not from the text "Events".
    category->SetName(QStringLiteral("Family"));
    Tree()->setCurrentItem(events);
    QStringList entries;
    TBurnFiles* burned = nullptr;
    Frame->OnFilesBurned = [&](TBurnFiles* Files) { burned = Files; };
    // The entries are copied to strings inside the callback, while the dialog and its file list
    // exist. Returning Accepted makes the frame go on to report the burned files.
    Frame->ExecBurner = [&](TdlgBurner* Burner) {
        TBurnFiles* files = Burner->BurnFiles();
        for (int i = 0; i < files->Count(); ++i)
            entries << files->Items(i)->TargetFolder() + QLatin1Char('|') + files->Items(i)->FileName();
        return int(QDialog::Accepted);
    };
    // Brings the actions up to date with the current node by hand, so that the visibility checked
    // next belongs to the category selected above.
    Frame->alCatTreeUpdate();
    EXPECT_TRUE(Frame->actBackupToCD->isVisible());
    Frame->BackupToCD();
    // The category gives the outer folder and the label the inner one, so the single image is
    // listed as "Family\Holiday" with its file name after the bar.
    EXPECT_EQ(entries, QStringList{QStringLiteral("Family\\Holiday|") + h->FileName});
    EXPECT_NE(burned, nullptr);
}

// ---- Screenshots (under the X server) ----------------------------------------------------------------------------

class CatalogTreeFrameScreenshots : public CatalogTreeTest {};

// The frame in a window of its own over a catalogue with labels on two levels, linked photos and a rating: three
// selected photos (assignment mode: a checked, a half and an empty box), then none (browse mode with every count).
TEST_F(CatalogTreeFrameScreenshots, AssignmentModeThenBrowseModeWithItsCounts)
{
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Coast trip"), Events());
    TCatalogItemProp* beach = UserLabel(QStringLiteral("Beach"), trip->GUID());
    TCatalogItemProp* harbour = UserLabel(QStringLiteral("Harbour"), trip->GUID());
    UserLabel(QStringLiteral("Birthday"), Events());
    TCatalogItem* items[] = {Added(Jpeg(QStringLiteral("a.jpg"))), Added(Jpeg(QStringLiteral("b.jpg"))),
                             Added(Jpeg(QStringLiteral("c.jpg"))), Added(Jpeg(QStringLiteral("d.jpg")))};
    // With images 0 to 2 selected later, "Beach" is on three of three and gets a full box,
    // "Harbour" on one of three and gets a half one, and "Birthday" stays empty.
    for (TCatalogItem* item : {items[0], items[1], items[2]}) Catalog->AddPropToItem(item, beach, false, false);
    Catalog->AddPropToItem(items[0], harbour, false, false);
    // The fourth image is never selected; its rating is there to give the browse picture a count
    // among the ratings.
    items[3]->Rating = 4;
    Catalog->StoreItemToDataBase(items[3], false);
    NewFrame();
    Frame->ShowCount = true;
    Frame->setWindowTitle(QStringLiteral("Catalog Tree"));
    Frame->setGeometry(60, 60, 420, 640);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    // Expands while it walks: the next node is asked for after the expansion, so "Coast trip",
    // which appears only once Events is open, is still reached. The texts are compared by their
    // beginning because a count may follow the name.
    const auto openAll = [this] {
        for (QTreeWidgetItem* n = Tree()->FirstNode(); n; n = TParamTreeView::NextNode(n)) {
            const QString text = n->text(0).simplified();
            if (text.startsWith(QStringLiteral("Events")) || text.startsWith(QStringLiteral("Coast trip")) ||
                text.startsWith(QStringLiteral("Ratings")) || text.startsWith(QStringLiteral("Initial Selected Items")))
                n->setExpanded(true);
        }
        Settle();
    };

    Select({items[0], items[1], items[2]});
    Refresh(true);
    openAll();
    EXPECT_TRUE(Frame->AssignmentMode());
    SaveScreen(QStringLiteral("catalog-tree-frame-assignment.png"));

    Frame->ClearImages();
    // A rebuild, because leaving assignment mode has to bring back "Ratings" and "Uncataloged". It
    // also makes new, collapsed nodes, so the branches are opened again.
    Refresh(true);
    openAll();
    EXPECT_FALSE(Frame->AssignmentMode());
    // Three images were linked to "Beach". Checking the number first makes sure that the counts
    // have arrived before the picture is taken.
    EXPECT_EQ(Node(QStringLiteral("Beach"))->text(0), QStringLiteral("Beach (3)"));
    SaveScreen(QStringLiteral("catalog-tree-frame-browse.png"));
}

}  // namespace
}  // namespace brs::test
