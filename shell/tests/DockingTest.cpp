// Tool windows and their dock hosts: the docking zones of a point, a centre drop making a tabbed host and an
// edge drop a joined one, the hosts closing and floating their last window, the panel host told about shown
// and closed windows, and a host made under a modal window taking input.
#include "shell/docking/uConjoinHost.h"
#include "shell/docking/uDockForm.h"
#include "shell/docking/uTabHost.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRubberBand>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brs::test {
namespace {

QRect Edges(int Left, int Top, int Right, int Bottom) { return QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)); }

// A tool window with a caption and a button that counts its clicks.
class TTestTool : public TDockableForm {
public:
    TTestTool(QWidget* Owner, const QString& Caption) : TDockableForm(Owner, false, QStringLiteral("test") + Caption)
    {
        setWindowTitle(Caption);
        auto* layout = new QVBoxLayout(this);
        Button = new QPushButton(QStringLiteral("Press"), this);
        layout->addWidget(Button);
        connect(Button, &QPushButton::clicked, this, [this] { ++Clicks; });
        resize(500, 300);
    }
    void FormShow() override { ++Shows; }
    void FormClose(bool&) override { ++Closes; }
    QPushButton* Button;
    int Clicks = 0, Shows = 0, Closes = 0;
};

// Runs queued calls and deferred deletions.
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class Docking : public ::testing::Test {
protected:
    void SetUp() override
    {
        A = std::make_unique<TTestTool>(nullptr, QStringLiteral("A"));
        B = std::make_unique<TTestTool>(nullptr, QStringLiteral("B"));
        for (TTestTool* t : {A.get(), B.get()}) {
            t->ShowForm();
            t->DockClient()->resize(500, 320);
        }
        A->DockClient()->move(100, 100);
        B->DockClient()->move(300, 200);
        Settle();
    }
    void TearDown() override
    {
        A.reset();
        B.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TTabDockHost*>(w) || qobject_cast<TConjoinDockHost*>(w)) delete w;
        Settle();
    }
    std::unique_ptr<TTestTool> A, B;
};

}  // namespace

TEST(DockingZones, ThePointsZoneAndItsRectangle)
{
    const struct {
        QSize Client;
        QPoint At;
        TDockZone Zone;
        QRect Rect;  // left, top, right, bottom; unchanged (the marker) for none
    } cases[] = {
        // the three points of a 500 x 300 client area
        {{500, 300}, {50, 150}, dzLeft, Edges(0, 0, 250, 300)},
        {{500, 300}, {250, 150}, dzClient, Edges(100, 60, 400, 240)},
        {{500, 300}, {250, 20}, dzTop, Edges(0, 0, 500, 150)},
        // 7 pixels wide: W div 5 = 1, times 4 = 4, so x = 5 is right
        {{7, 7}, {5, 3}, dzRight, Edges(3, 0, 7, 7)},
        {{7, 7}, {0, 3}, dzLeft, Edges(0, 0, 3, 7)},
        // every zone's edges (left <= x < right)
        {{500, 300}, {0, 0}, dzLeft, Edges(0, 0, 250, 300)},
        {{500, 300}, {99, 299}, dzLeft, Edges(0, 0, 250, 300)},
        {{500, 300}, {100, 0}, dzTop, Edges(0, 0, 500, 150)},
        {{500, 300}, {399, 59}, dzTop, Edges(0, 0, 500, 150)},
        {{500, 300}, {100, 60}, dzClient, Edges(100, 60, 400, 240)},
        {{500, 300}, {399, 239}, dzClient, Edges(100, 60, 400, 240)},
        {{500, 300}, {400, 0}, dzRight, Edges(250, 0, 500, 300)},
        {{500, 300}, {499, 299}, dzRight, Edges(250, 0, 500, 300)},
        {{500, 300}, {100, 240}, dzBottom, Edges(0, 150, 500, 300)},
        {{500, 300}, {399, 299}, dzBottom, Edges(0, 150, 500, 300)},
        // outside the client area
        {{500, 300}, {500, 150}, dzNone, Edges(1, 2, 3, 4)},
        {{500, 300}, {250, 300}, dzNone, Edges(1, 2, 3, 4)},
        {{500, 300}, {-1, 10}, dzNone, Edges(1, 2, 3, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Client.width() << "x" << c.Client.height() << " at " << c.At.x() << ","
                                        << c.At.y());
        QRect rect = Edges(1, 2, 3, 4);
        EXPECT_EQ(DockingZone(c.Client, c.At, rect), c.Zone);
        EXPECT_EQ(rect, c.Rect);
    }
}

TEST_F(Docking, TheDockingRectangleIsGivenInScreenCoordinates)
{
    A->resize(500, 300);
    QRect rect;
    ASSERT_EQ(A->ComputeDockingRect(rect, QPoint(250, 150)), dzClient);
    EXPECT_EQ(rect, QRect(A->mapToGlobal(QPoint(100, 60)), QSize(300, 180)));
    // Dragged over the window, the outline shows the zone; off every zone it goes.
    EXPECT_EQ(A->TrackDrag(A->mapToGlobal(QPoint(250, 20))), dzTop);
    EXPECT_TRUE(A->ZoneOutline()->isVisible());
    EXPECT_EQ(A->ZoneOutline()->geometry(), QRect(A->mapToGlobal(QPoint(0, 0)), QSize(500, 150)));
    EXPECT_EQ(A->TrackDrag(A->mapToGlobal(QPoint(600, 20))), dzNone);
    EXPECT_FALSE(A->ZoneOutline()->isVisible());
}

TEST_F(Docking, ACentreDropMakesATabbedHostThatClosesWhenOneOfTwoPagesLeaves)
{
    A->resize(500, 300);
    const QRect before = A->DockClient()->frameGeometry();
    A->DockClientDropped(B.get(), QPoint(250, 150));
    QPointer<TTabDockHost> host = qobject_cast<TTabDockHost*>(A->Host());
    ASSERT_TRUE(host);
    EXPECT_EQ(B->Host(), host.data());
    EXPECT_EQ(host->windowTitle(), "TabDockHost");
    EXPECT_EQ(host->geometry().topLeft(), before.topLeft());
    EXPECT_EQ(host->DockClients(), (QList<TDockableForm*>{A.get(), B.get()}));
    EXPECT_EQ(host->tabifiedDockWidgets(A->DockClient()), QList<QDockWidget*>{B->DockClient()});
    EXPECT_TRUE(host->isVisible());
    Settle();

    // B is undocked: the host closes, and A, its only page now, floats where it was, with its size.
    const QRect place(host->mapToGlobal(QPoint(0, 0)), host->size());
    B->DockClient()->setFloating(true);
    Settle();
    EXPECT_TRUE(host.isNull());
    EXPECT_TRUE(A->Floating());
    EXPECT_TRUE(B->Floating());
    EXPECT_EQ(A->Host(), nullptr);
    EXPECT_EQ(QRect(A->DockClient()->mapToGlobal(QPoint(0, 0)), A->DockClient()->size()), place);
    EXPECT_TRUE(A->DockClient()->isVisible());
}

TEST_F(Docking, AnEdgeDropMakesAJoinedHostCaptionedWithBothWindows)
{
    A->resize(500, 300);
    A->DockClientDropped(B.get(), QPoint(10, 150));  // the left edge
    QPointer<TConjoinDockHost> host = qobject_cast<TConjoinDockHost*>(A->Host());
    ASSERT_TRUE(host);
    EXPECT_EQ(host->DockClients(), (QList<TDockableForm*>{A.get(), B.get()}));
    EXPECT_EQ(host->windowTitle(), "A B ");
    Settle();
    // B lies left of A.
    EXPECT_LT(B->DockClient()->geometry().x(), A->DockClient()->geometry().x());
    // Closing one of the two (still visible while it closes) leaves the host open with the other's caption.
    A->CloseForm();
    Settle();
    EXPECT_EQ(A->Closes, 1);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->windowTitle(), "B ");
    EXPECT_TRUE(host->isVisible());
    EXPECT_FALSE(A->DockClient()->isVisible());
    // Shown again, the caption lists both once more.
    A->ShowForm();
    EXPECT_EQ(host->windowTitle(), "A B ");
    // Closing the host with two clients only hides it.
    host->close();
    Settle();
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->isVisible());
}

TEST_F(Docking, EachEdgeZonePlacesTheDroppedWindowOnItsSide)
{
    const struct {
        QPoint At;
        bool Horizontal;
        bool DroppedFirst;
    } zones[] = {{{10, 150}, true, true}, {{490, 150}, true, false}, {{250, 10}, false, true}, {{250, 290}, false, false}};
    for (const auto& z : zones) {
        SCOPED_TRACE(testing::Message() << z.At.x() << "," << z.At.y());
        TearDown();
        SetUp();
        A->resize(500, 300);
        A->DockClientDropped(B.get(), z.At);
        auto* host = qobject_cast<TConjoinDockHost*>(A->Host());
        ASSERT_TRUE(host);
        host->resize(606, 337);
        Settle();
        const QRect a = A->DockClient()->geometry(), b = B->DockClient()->geometry();
        if (z.Horizontal) {
            EXPECT_EQ(a.top(), b.top());
            EXPECT_EQ(b.x() < a.x(), z.DroppedFirst);
        } else {
            EXPECT_EQ(a.left(), b.left());
            EXPECT_EQ(b.y() < a.y(), z.DroppedFirst);
        }
        EXPECT_EQ(host->windowTitle(), "A B ");
    }
}

namespace {
// A main window that notes what its tool windows tell it.
class TPanelSite : public QMainWindow, public TDockPanelHost {
public:
    void DockPanelChanged(bool Shown, TDockableForm* Window) override { Told << qMakePair(Shown, Window); }
    QList<QPair<bool, TDockableForm*>> Told;
};
}  // namespace

TEST(DockingPanels, TheHostFormIsToldAboutTheOnlyWindowOfAPanelAndADockedWindowClosing)
{
    TPanelSite site;
    site.resize(900, 600);
    SetApplicationMainForm(&site);
    {
        TTestTool tool(&site, QStringLiteral("T"));
        TTestTool other(&site, QStringLiteral("U"));
        EXPECT_EQ(tool.HostForm(), &site);
        EXPECT_TRUE(tool.Floating());
        site.show();
        site.addDockWidget(Qt::LeftDockWidgetArea, tool.DockClient());
        tool.DockClient()->setFloating(false);
        tool.ShowForm();
        EXPECT_TRUE(tool.DockedInPanel());
        EXPECT_EQ(site.Told, (QList<QPair<bool, TDockableForm*>>{{true, &tool}}));
        // A window dropped on the centre of a docked one becomes its tabbed neighbour in the panel.
        other.ShowForm();
        tool.DockClientDropped(&other, QPoint(tool.width() / 2, tool.height() / 2));
        EXPECT_TRUE(other.DockedInPanel());
        EXPECT_EQ(site.dockWidgetArea(other.DockClient()), Qt::LeftDockWidgetArea);
        EXPECT_EQ(site.tabifiedDockWidgets(tool.DockClient()), QList<QDockWidget*>{other.DockClient()});
        site.Told.clear();
        tool.CloseForm();
        EXPECT_EQ(site.Told, (QList<QPair<bool, TDockableForm*>>{{false, nullptr}}));
        EXPECT_FALSE(tool.DockClient()->isVisible());
        EXPECT_EQ(tool.Closes, 1);
    }
    SetApplicationMainForm(nullptr);
}

TEST(DockingModal, AHostMadeUnderAModalWindowTakesInput)
{
    QDialog modal;
    modal.resize(300, 200);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal));
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);

    TTestTool a(&modal, QStringLiteral("A")), b(&modal, QStringLiteral("B"));
    TTestTool outside(nullptr, QStringLiteral("C"));  // belongs to no window under the modal one
    for (TTestTool* t : {&a, &b, &outside}) t->ShowForm();
    a.resize(500, 300);
    a.DockClientDropped(&b, QPoint(250, 150));
    QMainWindow* host = a.Host();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->parentWidget(), &modal);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(outside.DockClient()));
    Settle();

    // A click through the window system reaches a button of the host's page; one on a window outside the
    // modal one is blocked.
    auto click = [](QWidget* Button) {
        QWidget* top = Button->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, Button->mapTo(top, Button->rect().center()));
        QCoreApplication::processEvents();
    };
    ASSERT_NE(host->findChild<QTabBar*>(), nullptr);
    // The page in front is the one whose button lies inside the host.
    auto inside = [host](TTestTool* t) { return host->rect().contains(t->Button->mapTo(host, t->Button->rect().center())); };
    ASSERT_TRUE(inside(&a) != inside(&b));
    TTestTool* shown = inside(&a) ? &a : &b;
    click(shown->Button);
    EXPECT_EQ(shown->Clicks, 1);
    click(outside.Button);
    EXPECT_EQ(outside.Clicks, 0);
    modal.hide();
    click(outside.Button);
    EXPECT_EQ(outside.Clicks, 1);
}

}  // namespace brs::test
