// The catalogue tree window over a real catalogue made by the test: its caption with the number selected,
// the OK panel and OK shown plainly and modally, the refresh timer keeping a rebuild request, and a double
// click that opens nothing.
#include "catalog/tests/CatalogFilesSupport.h"

#include "shell/labels/dialogCatalogTree.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/labels/uParamTreeView.h"

#include "catalog/uCatalog.h"

#include <QDockWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace brs::test {
namespace {

// Drives one catalogue tree window per test by hand instead of waiting for its timers. A refresh
// request enters through the window's ScheduleRefresh, timPaintTimerTimer hands it on to the
// frame, and RunFrameRefresh then does the frame's share and delivers the counts. NewWindow has to
// come first in a test, because Frame and Node read through the window it stores. Node and Anchors
// then look at the tree that stands at that moment, so nodes found before a rebuild must not be
// used after it.
class CatalogTreeWindow : public CatalogFilesTest {
protected:
    void TearDown() override
    {
        // Ends the window while the catalogue fixture is still whole. As a member it would
        // otherwise live until the fixture object is destroyed, which is after the base TearDown
        // has run.
        Window.reset();
        CatalogFilesTest::TearDown();
    }
    // The pointer returned is borrowed: Window keeps ownership, and a second call deletes the
    // window made before. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    TdlgCatalogTree* NewWindow()
    {
        Window.reset(NewForm<TdlgCatalogTree>(nullptr, false, QStringLiteral("catTreePopup")));
        Window->Prepare();
        EXPECT_TRUE(Window->fraCatalogTree1->HasCatalog());
        return Window.get();
    }
    TfraCatalogTree* Frame() const { return Window->fraCatalogTree1; }
    QTreeWidgetItem* Node(const QString& Text) const
    {
        for (QTreeWidgetItem* n = Frame()->tvCatalog->FirstNode(); n; n = TParamTreeView::NextNode(n))
            if (n->text(0).contains(Text)) return n;
        return nullptr;
    }
    // The frame's refresh, as its timer runs it, with every count delivered.
    void RunFrameRefresh()
    {
        // Stopping the timer first keeps the event loop run at the end from firing the same
        // refresh a second time.
        Frame()->timRefresh->stop();
        Frame()->RefreshTree(Frame()->RebuildPending);
        // Waiting has to come before processEvents: the counters must have posted their results
        // before the event loop can deliver them.
        Frame()->Counters()->WaitIdle();
        QCoreApplication::processEvents();
    }
    // Parses the node's HTML and collects the target of each text fragment that is a link. A link
    // whose text changes format halfway consists of several fragments and is listed once for each;
    // a node without links gives an empty list.
    static QStringList Anchors(QTreeWidgetItem* Node)
    {
        QTextDocument document;
        document.setHtml(TParamTreeView::NodeText(Node));
        QStringList anchors;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor()) anchors << it.fragment().charFormat().anchorHref();
        return anchors;
    }
    std::unique_ptr<TdlgCatalogTree> Window;
};

}  // namespace

TEST_F(CatalogTreeWindow, TheWindowAsMadeAndConfigured)
{
    TOwnedPtr<TImageModel> model(NewObject<TImageModel>(nullptr));
    NewWindow();
    EXPECT_EQ(Window->windowTitle(), "Catalog Tree");
    EXPECT_EQ(Window->DockClient()->objectName(), "catTreePopup");
    EXPECT_TRUE(Window->Floating());
    EXPECT_FALSE(Frame()->ShowAutoCat);
    EXPECT_FALSE(Window->mmInfo->isEnabled());
    EXPECT_EQ(Window->mmInfo->toPlainText(), "Reorganize your catalog items by dragging them from one location to \n"
                                             "an other and then dropping them.");
    EXPECT_EQ(Window->timPaintTimer->interval(), 200);
    EXPECT_FALSE(Window->timPaintTimer->isActive());
    Window->SetImageModel(model.get());
    Window->SetStoreAsXMP(true);
    Window->SetShowCount(true);
    Window->SetShowSelectedFullQualified(true);
    EXPECT_EQ(Frame()->ImageModel, model.get());
    EXPECT_TRUE(Frame()->StoreAsXMP && Frame()->ShowCount && Frame()->ShowSelectedFullQualified);
    // Compares the two pointers: the window hands out the frame's own list, so an item added
    // through the window is in the frame's selection too.
    EXPECT_EQ(Window->GetSelectedItems(), Frame()->SelectedItems());
}

TEST_F(CatalogTreeWindow, OneSelectedImageGivesTheCountInTheCaptionAndTheBoxes)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), catalog_guids::Events);
    TCatalogItem* a = Added(Jpeg(QStringLiteral("a.jpg")));
    NewWindow();
    Window->GetSelectedItems()->Add()->Assign(a);
    // With the second argument true the request reaches the frame at once, which is why
    // RebuildPending is checked below without running timPaintTimerTimer.
    Window->ScheduleRefresh(true, true);
    EXPECT_EQ(Window->windowTitle(), "Catalog Tree (1 selected)");
    EXPECT_EQ(Window->DockClient()->windowTitle(), "Catalog Tree (1 selected)");
    EXPECT_TRUE(Frame()->RebuildPending);
    RunFrameRefresh();
    EXPECT_TRUE(Frame()->AssignmentMode());
    QTreeWidgetItem* events = Node(QStringLiteral("Events"));
    ASSERT_NE(events, nullptr);
    // A category gets its label nodes when it is opened, so the Trip node is looked up after this.
    events->setExpanded(true);
    QTreeWidgetItem* node = Frame()->FindNodeByGUID(trip->GUID());
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(Anchors(node).isEmpty()) << TParamTreeView::NodeText(node).toStdString();
}

TEST_F(CatalogTreeWindow, ShownPlainlyTheOkPanelIsHiddenAndOkClosesTheWindow)
{
    NewWindow();
    Window->ShowForm();
    EXPECT_TRUE(Window->isVisible());
    // Showing asks for a rebuild through the timer.
    EXPECT_TRUE(Window->timPaintTimer->isActive());
    EXPECT_EQ(Window->PaintTimerTag(), 1);
    EXPECT_FALSE(Window->pnlBelow->isVisible());
    Window->Button1->click();
    EXPECT_FALSE(Window->DockClient()->isVisible());
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(CatalogTreeWindow, ShownModallyTheOkPanelShowsAndOkEndsTheModalRun)
{
    NewWindow();
    bool panelShown = false;
    // Queued before ShowModal because that call blocks: the lambda runs inside the modal event
    // loop. It reads the panel's visibility before clicking, since the click ends the modal run.
    QTimer::singleShot(0, Window.get(), [&] {
        Window->ScheduleRefresh(false, false);
        panelShown = Window->pnlBelow->isVisible();
        Window->Button1->click();
    });
    EXPECT_EQ(Window->ShowModal(), QDialog::Accepted);
    EXPECT_TRUE(panelShown);
    // Back in its dock client afterwards.
    EXPECT_EQ(Window->parentWidget(), Window->DockClient());
    EXPECT_FALSE(Window->ShownModal());
}

TEST_F(CatalogTreeWindow, ARebuildFollowedByAPlainRequestWithinTheIntervalStillRebuilds)
{
    // A node of the tree as built is marked; a rebuilt tree has new nodes without the mark (their addresses may
    // be those of the old ones, so the mark tells them apart, not the pointer).
    constexpr int MarkRole = Qt::UserRole + 0x4d41;
    const auto markEvents = [&] {
        QTreeWidgetItem* node = Node(QStringLiteral("Events"));
        if (node) node->setData(0, MarkRole, true);
        return node != nullptr;
    };
    const auto eventsMarked = [&] {
        QTreeWidgetItem* node = Node(QStringLiteral("Events"));
        return node && node->data(0, MarkRole).toBool();
    };
    Added(Jpeg(QStringLiteral("a.jpg")));
    NewWindow();
    Window->ScheduleRefresh(true, true);
    RunFrameRefresh();
    ASSERT_TRUE(markEvents());

    // The first request sets the timer's tag to 1 for a rebuild. The plain request after it must
    // leave the 1 in place; if it wrote 0, the rebuild asked for would be lost.
    Window->ScheduleRefresh(true, false);
    Window->ScheduleRefresh(false, false);
    EXPECT_TRUE(Window->timPaintTimer->isActive());
    EXPECT_EQ(Window->PaintTimerTag(), 1);
    EXPECT_FALSE(Frame()->timRefresh->isActive());  // nothing reaches the frame before the timer fires
    Window->timPaintTimerTimer();
    EXPECT_EQ(Window->PaintTimerTag(), 0);
    EXPECT_TRUE(Frame()->RebuildPending);
    RunFrameRefresh();
    // Checked first because eventsMarked also answers false when there is no Events node, which
    // would pass for a rebuilt tree.
    ASSERT_NE(Node(QStringLiteral("Events")), nullptr);
    EXPECT_FALSE(eventsMarked()) << "the tree was not built again";

    // Plain requests alone refresh without rebuilding.
    ASSERT_TRUE(markEvents());
    Window->ScheduleRefresh(false, false);
    Window->timPaintTimerTimer();
    EXPECT_FALSE(Frame()->RebuildPending);
    RunFrameRefresh();
    EXPECT_TRUE(eventsMarked()) << "a plain refresh built the tree again";
}

TEST_F(CatalogTreeWindow, ADoubleClickOnALabelOpensNothing)
{
    TCatalogItemProp* trip = UserLabel(QStringLiteral("Trip"), catalog_guids::Events);
    NewWindow();
    int requests = 0;
    // Counts requests for a label; a double click that opened one would raise the number above 0.
    Frame()->OnPropRequest = [&](TCatalogItemProp*) { ++requests; };
    Window->ScheduleRefresh(true, true);
    RunFrameRefresh();
    Node(QStringLiteral("Events"))->setExpanded(true);
    QTreeWidgetItem* node = Frame()->FindNodeByGUID(trip->GUID());
    ASSERT_NE(node, nullptr);
    Frame()->tvCatalog->setCurrentItem(node);
    Frame()->tvCatalog->OnDblClick(node);
    EXPECT_EQ(requests, 0);
}

}  // namespace brs::test
