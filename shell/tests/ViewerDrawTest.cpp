// The collection viewer's hot spots, info tips and large preview, and the preview window on its own: layout
// with a stand-in magnifier, placement on the screen, auto-hide, superseded and unreadable files.
#include "CollectionViewerSupport.h"

#include "shell/formAlphaImagePreview.h"
#include "shell/uPainter.h"
#include "model/uWallSched_Model.h"

#include "catalog/testing/uCatalogStandIn.h"
#include "foundation/gui/uAlphaShow.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace brs::test {
namespace {

// A magnifier that only notes what it is told.
class TFakeMagnifier : public TPreviewMagnifier {
public:
    // The widget belongs to Parent through Qt's parent link, so the magnifier has no destructor
    // and FWidget must not be used once the parent is gone.
    explicit TFakeMagnifier(QWidget* Parent) : FWidget(new QWidget(Parent)) {}
    QWidget* Widget() override { return FWidget; }
    void SetGraphic(const QImage& Picture) override { Graphic = Picture; }
    void SetZoomFactor(double Value) override { Zoom = Value; }
    void SetZoomAutoSize(bool) override {}
    void SetSourcePoint(const QPoint& Point) override { Source = Point; }
    QPoint SourcePoint() const override { return Source; }
    void SetPreviewScale(double Value) override { Scale = Value; }
    void UpdateZoom() override { ++Updates; }
    void ShowMagnifier() override { FWidget->show(); }
    // Only the zoom goes back to 1. Graphic, Source and Scale keep the last values given, so a
    // test can still read them after a hide.
    void HideMagnifier() override
    {
        Zoom = 1;
        FWidget->hide();
    }
    QImage Graphic;
    double Zoom = 1;
    QPoint Source;
    double Scale = 0;
    int Updates = 0;

private:
    QWidget* FWidget;
};

// Fixture for the viewer tests, and through PreviewWindowTest for the preview window. It swaps two
// process-wide settings, the alpha switch and the magnifier factory, so SetUp and TearDown have to
// stay in step or later tests inherit the change.
class ViewerDrawTest : public CollectionViewerTest {
protected:
    void SetUp() override
    {
        CollectionViewerTest::SetUp();
        // Read before it is changed, so that TearDown can put back whatever the process had.
        FUseAlpha = UseAlpha();
        SetUseAlpha(false);  // windows hide at once
        // The factory captures this fixture, so TearDown must clear it before the fixture goes.
        // The caller owns the magnifier; LastMagnifier is only a look at the newest one and dies
        // with its owner.
        PreviewMagnifierFactory() = [this](QWidget* Parent) {
            auto magnifier = std::make_unique<TFakeMagnifier>(Parent);
            LastMagnifier = magnifier.get();
            return magnifier;
        };
    }
    void TearDown() override
    {
        PreviewMagnifierFactory() = {};
        // The menu tests end with a popup still open. Popups are top-level windows that grab the
        // mouse and keyboard, so they are closed before the viewer is taken down.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w)) menu->hide();
        Catalog.reset();
        CollectionViewerTest::TearDown();
        SetUseAlpha(FUseAlpha);
    }

    // A shown viewer over the folder with every thumbnail read and painted once.
    TfraCollectionViewer& ShownViewer(bool WithCatalog = false)
    {
        // The catalogue and its option are set before the viewer is shown and filled, so that the
        // first paint already knows them.
        TImageCollection* folder = MakeFolder();
        TfraCollectionViewer& viewer = MakeViewer();
        if (WithCatalog) {
            Catalog.reset(NewObject<standin::TStandInCatalog>(nullptr));
            viewer.Options()->CatalogShowBestStar = true;
            viewer.SetCatalog(Catalog.get());
        }
        viewer.show();
        viewer.SetCollection(folder, false);
        // EXPECT rather than ASSERT, because an ASSERT can only return from a void function and
        // this one returns a reference.
        EXPECT_TRUE(AllThumbnailsRead(folder));
        Repaint(viewer);
        return viewer;
    }
    static void Repaint(TfraCollectionViewer& Viewer)
    {
        // The hot spots get their places while an item is painted, so a test that changes ratings
        // or options must come through here before it reads them. repaint() paints at once instead
        // of queueing; the event loop then handles what the paint posted.
        Viewer.ListView1->viewport()->repaint();
        QApplication::processEvents();
    }
    // The list index and icon rectangle of the folder's image.
    QModelIndex ImageIndex(TfraCollectionViewer& Viewer, int Image) const
    {
        // The row is looked up because an image's position in its collection need not be its row:
        // where "Up (..)" and two sub-collections are listed first, image 0 is in row 3.
        return Viewer.ListModel->index(Viewer.ListItemOf(Folder->Items()->Items(Image)), 0);
    }
    // A point strictly inside the hot spot of the item.
    static QPoint Inside(TfraCollectionViewer& Viewer, const QModelIndex& Item, const TLVHotSpot* Spot)
    {
        const QRect icon = Viewer.ListView1->IconRect(Item);
        // Hot spot coordinates count from the icon's top left corner. The middle is taken because
        // the edges themselves do not hit: Left 10 and Right 30 give 20. A collapsed spot (Bottom
        // -1) has no inside, so it must have been placed by a paint first.
        return icon.topLeft() + QPoint((Spot->Left + Spot->Right) / 2, (Spot->Top + Spot->Bottom) / 2);
    }
    static void Click(TfraCollectionViewer& Viewer, const QPoint& Point)
    {
        // An item view gets its mouse events on the viewport, and Point is in the viewport's
        // coordinates too.
        QTest::mouseClick(Viewer.ListView1->viewport(), Qt::LeftButton, {}, Point);
        QApplication::processEvents();
    }

    // Whether the tool tip goes within the time (it fades out by itself after a short while).
    static bool TipHiddenWithin(int Milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        // qWait keeps the event loop running, so the tip's own timers can fire between looks. The
        // check after the loop catches a tip that went during the last wait.
        while (clock.elapsed() < Milliseconds) {
            if (!QToolTip::isVisible()) return true;
            QTest::qWait(10);
        }
        return !QToolTip::isVisible();
    }

    // Made only by ShownViewer(true); null in the other tests.
    TOwnedPtr<standin::TStandInCatalog> Catalog;
    // Stays null until a preview window builds its magnifier.
    TFakeMagnifier* LastMagnifier = nullptr;
    bool FUseAlpha = true;
};

// ---- Hot spots ----------------------------------------------------------------------------------------------------

TEST_F(ViewerDrawTest, HotSpotsAreHitInsideTheirEdgesInIconViewOnlyAndNeverWhenCollapsed)
{
    TfraCollectionViewer& viewer = ShownViewer();
    const QModelIndex item = ImageIndex(viewer, 2);
    const QRect icon = viewer.ListView1->IconRect(item);
    // Painted without a catalogue: hPen placed, hCat and hVers collapsed.
    ASSERT_NE(viewer.hPen->Bottom, -1);
    // Bottom -1 is the mark of a collapsed hot spot, one that the last paint did not place.
    EXPECT_EQ(viewer.hCat->Bottom, -1);
    EXPECT_EQ(viewer.hVers->Bottom, -1);
    // The cases take hPen's edges from the painted spot, so they hold wherever the paint put it.
    const TLVHotSpot* pen = viewer.hPen;
    const struct {
        const char* Name;
        QPoint At;  // relative to the icon
        TLVHotSpot* Expected;
    } cases[] = {
        {"inside hPen", {pen->Left + 1, pen->Top + 1}, viewer.hPen},
        {"hPen's left edge", {pen->Left, pen->Top + 5}, nullptr},
        {"hPen's bottom edge", {pen->Left + 5, pen->Bottom}, nullptr},
        {"hPen's right edge", {pen->Right, pen->Top + 5}, nullptr},
        {"inside hMnu", {6, 6}, viewer.hMnu},
        {"hMnu's top edge", {10, 5}, nullptr},
        {"where a collapsed hCat would be", {-10, 0}, nullptr},
    };
    // A hit needs a point strictly between the edges: (6, 6) lies in hMnu, while (10, 5) on its
    // top edge does not.
    for (const auto& c : cases) EXPECT_EQ(viewer.ListView1->FindHotSpot(icon.topLeft() + c.At), c.Expected) << c.Name;

    // Two hot spots over the same place: the first in list order wins.
    const TLVHotSpot saved = *viewer.hPen;
    *viewer.hPen = TLVHotSpot{viewer.hPen->Name, 0, 0, 30, 30};
    // hPen now covers 0 to 30 both ways and so shares (10, 10) with hMnu. Getting hMnu shows that
    // it stands before hPen in the list.
    EXPECT_EQ(viewer.ListView1->FindHotSpot(icon.topLeft() + QPoint(10, 10)), viewer.hMnu);
    *viewer.hPen = saved;

    // The catalogue indicator switched off: hPen collapses on the next paint and is not hit where it was.
    viewer.Options()->ThumbShowCatalogInd = false;
    viewer.ApplyOptions();
    Repaint(viewer);
    EXPECT_EQ(viewer.hPen->Bottom, -1);
    // The saved copy is needed here because the collapse has overwritten hPen; this point was
    // inside the spot before.
    EXPECT_EQ(viewer.ListView1->FindHotSpot(icon.topLeft() + QPoint(saved.Left + 2, saved.Top + 2)), nullptr);

    // The list view tests no hot spots (the report view has none).
    viewer.ShowViewCommand(vsList);
    // The same offset hits hMnu in icon view. The rectangle is asked for again because the change
    // of view lays the items out anew.
    EXPECT_EQ(viewer.ListView1->FindHotSpot(viewer.ListView1->IconRect(item).topLeft() + QPoint(6, 6)), nullptr);
}

TEST_F(ViewerDrawTest, MenuHotSpotMarksTheImageAndPopsTheImageMenu)
{
    TfraCollectionViewer& viewer = ShownViewer();
    TPersistent* reported = nullptr;
    // Connected after the viewer is filled, so that only the click can set reported.
    viewer.OnNewImageSelected = TNotifyEvent::FromFunction([&](TPersistent* Sender) { reported = Sender; }, this);
    const QModelIndex item = ImageIndex(viewer, 4);
    Click(viewer, Inside(viewer, item, viewer.hMnu));
    TImageItem* image = Folder->Items()->Items(4);
    // The menu is waited for, as it need not be up by the time Click returns.
    EXPECT_TRUE(RunUntil([&] { return viewer.pmThumbImage->isVisible(); }));
    EXPECT_EQ(reported, image);
    EXPECT_EQ(viewer.MarkedCount(), 1);
    EXPECT_TRUE(image->Marked());
    EXPECT_EQ(viewer.FocusedImage(), image);
}

TEST_F(ViewerDrawTest, RatingHotSpotOnAnUnmarkedImageMarksOnlyItThenPopsTheRatingMenu)
{
    TfraCollectionViewer& viewer = ShownViewer(true);
    viewer.pmRating->addAction(QStringLiteral("stand-in rating"));
    // Ratings known (the stand-in catalogue knows none of the files): the star row and hRating are placed.
    for (int i = 0; i < Folder->Images(); ++i) Folder->Items()->Items(i)->SetRating(0);
    Repaint(viewer);
    ASSERT_NE(viewer.hRating->Bottom, -1);
    // Two other images are marked first. A count of 1 after the click then shows that their marks
    // were taken away, not just that image 6 gained one.
    Folder->Items()->Items(0)->SetMarked(true);
    Folder->Items()->Items(1)->SetMarked(true);
    viewer.SyncSelection();
    const QModelIndex item = ImageIndex(viewer, 6);
    Click(viewer, Inside(viewer, item, viewer.hRating));
    EXPECT_TRUE(RunUntil([&] { return viewer.pmRating->isVisible(); }));
    EXPECT_EQ(viewer.MarkedCount(), 1);
    EXPECT_TRUE(Folder->Items()->Items(6)->Marked());
    // The click must not reach the image menu as well.
    EXPECT_FALSE(viewer.pmThumbImage->isVisible());
}

TEST_F(ViewerDrawTest, InListViewAClickWhereAHotSpotWouldBeIsAPlainClick)
{
    TfraCollectionViewer& viewer = ShownViewer();
    viewer.ShowViewCommand(vsList);
    QApplication::processEvents();
    const QModelIndex item = ImageIndex(viewer, 3);
    const QRect icon = viewer.ListView1->IconRect(item);
    // (6, 6) from the icon's corner would open the image menu in icon view; here it has to select
    // the item like any other click.
    Click(viewer, icon.topLeft() + QPoint(6, 6));
    QApplication::processEvents();
    EXPECT_FALSE(viewer.pmThumbImage->isVisible());
    EXPECT_TRUE(Folder->Items()->Items(3)->Marked());
    EXPECT_EQ(viewer.MarkedCount(), 1);
}

TEST_F(ViewerDrawTest, PreviewHotSpotOpensThePreviewOfTheImage)
{
    TfraCollectionViewer& viewer = ShownViewer();
    const QModelIndex item = ImageIndex(viewer, 5);
    // Guards the click below: with hPrev collapsed, Inside would give a point that means nothing.
    ASSERT_NE(viewer.hPrev->Bottom, -1);
    Click(viewer, Inside(viewer, item, viewer.hPrev));
    // The picture is read by the preview's reader pool, so the window appears some time after the
    // click.
    EXPECT_TRUE(RunUntil([&] { return viewer.Preview()->isVisible(); }));
    EXPECT_EQ(viewer.Preview()->CurrentFile(), Folder->Items()->Items(5)->FileName);
    EXPECT_FALSE(viewer.Preview()->Picture().isNull());
}

// ---- Tips ---------------------------------------------------------------------------------------------------------

TEST_F(ViewerDrawTest, TipsShowFileAndCollectionNamesLiterally)
{
    TfraCollectionViewer& viewer = ShownViewer();
    TImageItem* image = Folder->Items()->Items(0);
    // The name holds a tag and an ampersand, both of which rich text would swallow or change if
    // they went in unescaped.
    const QString file = Scratch.path() + QStringLiteral("/<i>a&b.jpg");
    QFile::copy(image->FileName, file);
    image->FileName = file;
    image->SetHintText(QString());
    TOwnedPtr<TImageModel> owned(NewObject<TImageModel>());
    TImageModel* model = owned.get();
    TOwnedPtr<TImageCollection> holder(NewObject<TImageCollection>(nullptr));
    holder->CollectionName = QStringLiteral("<b>x&y</b>");
    viewer.SetModel(model);
    // Answers only for this model and this image, so the collection's name can reach the tip only
    // when the viewer asks with the right pair.
    viewer.EnumCollectionsForImage = [&](TImageModel* Model, TImageItem* Image) {
        return Model == model && Image == image ? QList<TImageCollection*>{holder.get()} : QList<TImageCollection*>{};
    };
    viewer.SetShowInfoTips(true);
    viewer.HintsAllowed = true;
    QString tip;
    viewer.ListView1InfoTip(nullptr, ImageIndex(viewer, 0), tip);
    // The viewer outlives this test body but the model does not, so it is detached here, ahead of
    // the ASSERT that could leave early.
    viewer.SetModel(nullptr);
    ASSERT_FALSE(tip.isEmpty());
    // These two checks alone would also pass if the names were left out; the rendered text below
    // shows that they are there.
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>x&y</b>")));
    EXPECT_FALSE(tip.contains(QStringLiteral("<i>a&b")));
    // Renders the tip as rich text: an escaped name such as &lt;b&gt;x&amp;y&lt;/b&gt; comes back
    // as the plain <b>x&y</b>.
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("<b>x&y</b>"))) << shown.toPlainText().toStdString();
    EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("a&b.jpg"))) << shown.toPlainText().toStdString();
    // Escaping stops at the names: the tip's own link has to remain markup.
    EXPECT_TRUE(tip.contains(QStringLiteral("<a href=\"toCol\">")));
}

TEST_F(ViewerDrawTest, WithInfoTipsOffOnlyHotSpotsHaveTips)
{
    TfraCollectionViewer& viewer = ShownViewer();
    // Set directly, to skip the hover delay that otherwise has to pass before a tip is given.
    viewer.HintsAllowed = true;
    const QModelIndex item = ImageIndex(viewer, 1);
    const QRect icon = viewer.ListView1->IconRect(item);
    const QPoint plain = icon.center();
    const struct {
        bool InfoTips;
        bool ItemTip;
    } cases[] = {{false, false}, {true, true}};
    // Only the tip of the plain spot depends on the setting. The hot spots give theirs in both
    // rounds, and PreviewFileName follows the item even with info tips off.
    for (const auto& c : cases) {
        viewer.SetShowInfoTips(c.InfoTips);
        EXPECT_EQ(!viewer.ListView1->InfoTipAt(plain).isEmpty(), c.ItemTip);
        EXPECT_EQ(viewer.ListView1->InfoTipAt(Inside(viewer, item, viewer.hPen)),
                  QStringLiteral("click here to describe the images..."));
        EXPECT_EQ(viewer.ListView1->InfoTipAt(Inside(viewer, item, viewer.hPrev)),
                  QStringLiteral("see a preview of this image... (F3)"));
        EXPECT_EQ(viewer.PreviewFileName, Folder->Items()->Items(1)->FileName);
    }
}

TEST_F(ViewerDrawTest, MovingToTheNextItemRestartsTheDelayAndTheEmptyAreaHidesTheTip)
{
    TfraCollectionViewer& viewer = ShownViewer();
    viewer.SetShowInfoTips(true);
    // A short delay keeps the test quick; when this timer fires, HintsAllowed becomes true.
    viewer.timNewHint->setInterval(50);
    const QPoint first = viewer.ListView1->IconRect(ImageIndex(viewer, 0)).center();
    const QPoint second = viewer.ListView1->IconRect(ImageIndex(viewer, 1)).center();
    viewer.ListView1MouseMove(nullptr, {}, first.x(), first.y());
    EXPECT_TRUE(viewer.timNewHint->isActive());
    ASSERT_TRUE(RunUntil([&] { return viewer.HintsAllowed; }));
    EXPECT_FALSE(viewer.ListView1->InfoTipAt(first).isEmpty());

    // The next item: no tip until the delay has passed again.
    viewer.ListView1MouseMove(nullptr, {}, second.x(), second.y());
    EXPECT_TRUE(viewer.timNewHint->isActive());
    // HoverIndex holds the row as text and is empty while the mouse is over no item.
    EXPECT_EQ(viewer.HoverIndex, QString::number(ImageIndex(viewer, 1).row()));
    EXPECT_TRUE(viewer.ListView1->InfoTipAt(second).isEmpty());
    ASSERT_TRUE(RunUntil([&] { return viewer.HintsAllowed; }));
    EXPECT_FALSE(viewer.ListView1->InfoTipAt(second).isEmpty());

    // Moving within the item over a hot spot keeps the tip; the empty area hides it at once.
    QToolTip::showText(viewer.ListView1->viewport()->mapToGlobal(second), QStringLiteral("tip"), viewer.ListView1);
    ASSERT_TRUE(QToolTip::isVisible());
    const QPoint spot = Inside(viewer, ImageIndex(viewer, 1), viewer.hPen);
    viewer.ListView1MouseMove(nullptr, {}, spot.x(), spot.y());
    // A tip told to hide can stay up for a moment, so one look straight after the move would prove
    // nothing; it is watched for 400 ms.
    EXPECT_FALSE(TipHiddenWithin(400));
    const QPoint empty(viewer.ListView1->viewport()->width() - 3, viewer.ListView1->viewport()->height() - 3);
    // Makes sure that the corner really is free of items, since that depends on how the thumbnails
    // fill the window.
    ASSERT_FALSE(viewer.ListView1->GetItemAtPoint(empty).isValid());
    viewer.ListView1MouseMove(nullptr, {}, empty.x(), empty.y());
    EXPECT_TRUE(TipHiddenWithin(1000));
    EXPECT_TRUE(viewer.HoverIndex.isEmpty());
    EXPECT_FALSE(viewer.HintsAllowed);
}

TEST_F(ViewerDrawTest, PreviewMessageForTheFileOnShowDoesNothingUntilItWasEmptied)
{
    TfraCollectionViewer& viewer = ShownViewer();
    TfrmAlphaImagePreview* preview = viewer.Preview();
    viewer.PreviewFileName = Folder->Items()->Items(0)->FileName;
    viewer.ShowPreviewAtCursor();
    ASSERT_TRUE(RunUntil([&] { return preview->isVisible(); }));
    // Hiding leaves the current file remembered, which is why the next request for the same file
    // is ignored.
    preview->HidePreview();
    ASSERT_FALSE(preview->isVisible());

    viewer.ShowPreviewAtCursor();
    // With the pool idle, a hidden window means that the request was dropped, not that the read is
    // slow.
    EXPECT_TRUE(Settle(*preview->ReaderPool()));
    EXPECT_FALSE(preview->isVisible());

    preview->ClearCurrentFile();
    viewer.ShowPreviewAtCursor();
    EXPECT_TRUE(RunUntil([&] { return preview->isVisible(); }));
}

// ---- The preview window ---------------------------------------------------------------------------------------------

// Counts the times a widget is shown.
class TShowCounter : public QObject {
public:
    explicit TShowCounter(QWidget* Widget) { Widget->installEventFilter(this); }
    // Returning false passes the event on, so the widget behaves as if it were not watched.
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show) ++Count;
        return false;
    }
    int Count = 0;
};

// Works on a preview window of its own, without a viewer, but needs the base fixture's magnifier
// factory and the alpha switch turned off.
class PreviewWindowTest : public ViewerDrawTest {
protected:
    TfrmAlphaImagePreview& MakePreview()
    {
        FPreview = std::make_unique<TfrmAlphaImagePreview>();
        return *FPreview;
    }
    QString Picture(const QString& Name, int Width, int Height)
    {
        return WriteBytes(Scratch.path() + QLatin1Char('/') + Name, SolidJpeg(Width, Height, QColor(40, 90, 200)));
    }
    void TearDown() override
    {
        // The window goes first, while the factory and the alpha setting it was made under are
        // still in force.
        FPreview.reset();
        ViewerDrawTest::TearDown();
    }
    std::unique_ptr<TfrmAlphaImagePreview> FPreview;
};

TEST_F(PreviewWindowTest, TwoQuickPreviewsShowOnlyTheSecond)
{
    TfrmAlphaImagePreview& preview = MakePreview();
    const QString first = Picture(QStringLiteral("first.jpg"), 900, 600);
    const QString second = Picture(QStringLiteral("second.jpg"), 600, 900);
    // The first request is held in the reader until the second has been made.
    TGate gate;
    gate.Hold(QString());
    // Runs on a reader thread. Only the first file waits at the gate, so the second can be read as
    // soon as a reader takes it.
    preview.ReaderPool()->BeforeRead = [&](int, const TReaderItem& Item) {
        if (Item.FileName == first) gate.Pass(QString());
    };
    TShowCounter shows(&preview);
    preview.PreviewFile(first);
    // The first read must have started before the second request is made; otherwise the test would
    // only cover a request replaced while still queued.
    ASSERT_TRUE(gate.WaitEntered());
    preview.PreviewFile(second);
    gate.Open();
    ASSERT_TRUE(RunUntil([&] { return preview.isVisible(); }));
    EXPECT_TRUE(Settle(*preview.ReaderPool()));
    // Leaves time for a late delivery of the first picture to reach the window, which would change
    // CurrentFile or the show count.
    QTest::qWait(50);
    EXPECT_EQ(preview.CurrentFile(), second);
    // The shape tells the pictures apart: first is wider than high, second higher than wide. The
    // longer side is scaled to PreviewSize(), so at 300 the second becomes 200x300.
    EXPECT_LT(preview.Picture().width(), preview.Picture().height());
    EXPECT_EQ(std::max(preview.Picture().width(), preview.Picture().height()), PreviewSize());
    EXPECT_EQ(shows.Count, 1);
}

TEST_F(PreviewWindowTest, ADeliveryArrivingBeforeItsReaderLetsGoOfTheRequestIsShown)
{
    // The reader hands the picture over and only then drops the request from its queue; a busy machine can
    // run the delivery in between, with the pool still holding that one request.
    TfrmAlphaImagePreview& preview = MakePreview();
    const QString file = Picture(QStringLiteral("held.jpg"), 900, 600);
    TGate gate;
    gate.Hold(QString());
    preview.ReaderPool()->BeforeRead = [&](int, const TReaderItem& Item) {
        if (Item.FileName == file) gate.Pass(QString());
    };
    preview.PreviewFile(file);
    ASSERT_TRUE(gate.WaitEntered());
    // Confirms the state under test: the held request still counts as queued when the delivery
    // comes in.
    ASSERT_EQ(preview.ReaderPool()->QueuedCount(), 1);
    TOwnedPtr<TImageItem> read(NewObject<TImageItem>(nullptr));
    read->FileName = file;
    read->ThumbStream = SolidJpeg(300, 200, QColor(40, 90, 200));
    // Plays the reader's part by hand, with the requested file's name and a ready 300x200 picture,
    // which must be shown at that size.
    preview.ReaderItemRead(read.get(), nullptr, 0);
    EXPECT_TRUE(RunUntil([&] { return preview.isVisible(); }));
    EXPECT_EQ(preview.Picture().size(), QSize(300, 200));
    // The hook refers to the local gate and file name, so the held reader is let through and the
    // pool settled before they go out of scope.
    gate.Open();
    EXPECT_TRUE(Settle(*preview.ReaderPool()));
}

TEST_F(PreviewWindowTest, LaysOutTheMagnifierUnderALandscapeAndBesideAPortraitPicture)
{
    TfrmAlphaImagePreview& preview = MakePreview();
    // Switching the magnifier on makes the window call the factory, which sets LastMagnifier.
    preview.MagnifierOn = true;
    ASSERT_NE(LastMagnifier, nullptr);
    const struct {
        const char* Name;
        QSize Source;
        bool Portrait;
    } cases[] = {{"landscape", {900, 600}, false}, {"portrait", {600, 900}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Hidden first, or the wait below would succeed at once on the window of the previous
        // case.
        preview.HidePreview();
        preview.ClearCurrentFile();
        preview.PreviewFile(Picture(QLatin1String(c.Name) + QStringLiteral(".jpg"), c.Source.width(), c.Source.height()));
        ASSERT_TRUE(RunUntil([&] { return preview.isVisible(); }));
        const QSize p = preview.Picture().size();
        // With a longer side of 300, the landscape picture is 300x200: image panel 308x210, zoom
        // panel at (0, 210), window 308x410. The portrait one is 200x300: image panel 208x310,
        // zoom panel at (208, 0), window 408x310.
        EXPECT_EQ(preview.pnlImage->size(), p + QSize(8, 10));
        EXPECT_TRUE(preview.pnlZoom->isVisibleTo(&preview));
        EXPECT_EQ(preview.pnlZoom->size(), p);
        if (c.Portrait) {
            EXPECT_EQ(preview.pnlZoom->pos(), QPoint(p.width() + 8, 0));
            EXPECT_EQ(preview.size(), QSize(2 * p.width() + 8, p.height() + 10));
        } else {
            EXPECT_EQ(preview.pnlZoom->pos(), QPoint(0, p.height() + 10));
            EXPECT_EQ(preview.size(), QSize(p.width() + 8, 2 * p.height() + 10));
        }
        // Measured from the image panel's right edge, not the window's: for a 200 wide portrait
        // picture x is 185, although the window is 408 wide.
        EXPECT_EQ(preview.pbClose->x(), p.width() + 8 - 13 - 10);
        EXPECT_EQ(LastMagnifier->Source, QPoint(0, 0));
        // The magnifier gets the picture at full size and the ratio of shown to real width: 300
        // shown of 900 gives a third.
        EXPECT_DOUBLE_EQ(LastMagnifier->Scale, double(p.width()) / c.Source.width());
        EXPECT_EQ(LastMagnifier->Graphic.size(), c.Source);
    }
}

TEST_F(PreviewWindowTest, StaysOnTheScreenAndIsAtLeastAHundredPixelsSquare)
{
    TfrmAlphaImagePreview& preview = MakePreview();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* Name;
        QSize Source;
        QPoint At;
    } cases[] = {{"bottom-right corner", {900, 600}, area.bottomRight() - QPoint(5, 5)},
                 {"tiny picture", {20, 10}, area.topLeft() + QPoint(10, 10)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        preview.HidePreview();
        preview.ClearCurrentFile();
        // The first case asks for a place 5 pixels from the corner, where the window can only fit
        // if it is moved back. In the second, a 20x10 picture is far below the smallest window.
        preview.ShowPosition = c.At;
        preview.PreviewFile(Picture(QLatin1String(c.Name).left(4) + QStringLiteral(".jpg"), c.Source.width(),
                                    c.Source.height()));
        ASSERT_TRUE(RunUntil([&] { return preview.isVisible(); }));
        const QRect shown = preview.geometry();
        EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        EXPECT_GE(shown.width(), 100);
        EXPECT_GE(shown.height(), 100);
    }
}

TEST_F(PreviewWindowTest, AutoHidesAfterTheIntervalUnlessTheMouseKeepsMoving)
{
    TfrmAlphaImagePreview& preview = MakePreview();
    preview.AutoHide = true;
    preview.ShowTimer->setInterval(300);
    preview.PreviewFile(Picture(QStringLiteral("auto.jpg"), 600, 400));
    ASSERT_TRUE(RunUntil([&] { return preview.isVisible(); }));
    // Twelve moves 50 ms apart last at least 600 ms, twice the interval, so the window is still up
    // only if the moves keep restarting the timer.
    for (int i = 0; i < 12; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(10 + i, 10), QPointF(10 + i, 10), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(preview.Image1, &move);
        QTest::qWait(50);
    }
    EXPECT_TRUE(preview.isVisible());
    // Once the moves stop, the interval runs out and the window hides by itself.
    EXPECT_TRUE(RunUntil([&] { return !preview.isVisible(); }));

    // Without auto-hide it stays.
    preview.AutoHide = false;
    preview.ClearCurrentFile();
    preview.PreviewFile(Picture(QStringLiteral("stay.jpg"), 600, 400));
    ASSERT_TRUE(RunUntil([&] { return preview.isVisible(); }));
    // Twice the interval in which the window hid before.
    QTest::qWait(600);
    EXPECT_TRUE(preview.isVisible());
}

TEST_F(PreviewWindowTest, AnUnreadableFileShowsNothing)
{
    TfrmAlphaImagePreview& preview = MakePreview();
    // Begins with the two bytes that open a JPEG, so the failure comes from the content and not
    // from a missing file or a wrong name.
    const QString broken = WriteBytes(Scratch.path() + QStringLiteral("/broken.jpg"), QByteArray("\xFF\xD8 not a picture", 16));
    preview.PreviewFile(broken);
    EXPECT_TRUE(Settle(*preview.ReaderPool()));
    // Gives a delivery still waiting in the event loop the chance to show the window before it is
    // checked.
    QTest::qWait(50);
    EXPECT_FALSE(preview.isVisible());
}

TEST_F(PreviewWindowTest, OutOfRangeSettingsGiveTheDefaults)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int smaller = std::min(screen.width(), screen.height());
    // Half of the screen's smaller side less 5 percent of that side: for 600 pixels, 300 - 30 =
    // 270.
    const int fallback = smaller / 2 - Round(smaller * 5 / 100.0);
    const struct {
        int Stored;
        int Expected;
    } sizes[] = {{8, fallback}, {16, 16}, {300, 300}, {std::max(screen.width(), screen.height()) + 1, fallback}};
    // A stored 8 is too small and one pixel more than the larger screen side too big, so both give
    // the fallback; 16 and 300 are taken as they are.
    for (const auto& c : sizes) {
        WriteToRegistry(QString(), QStringLiteral("PreviewSize"), c.Stored);
        // Without the reset, PreviewSize() could go on giving the size of the case before.
        ResetPreviewSize();
        EXPECT_EQ(PreviewSize(), c.Expected) << c.Stored;
    }
    const struct {
        int Stored;
        int Expected;
    } intervals[] = {{99, 5000}, {100, 100}, {2500, 2500}};
    for (const auto& c : intervals) {
        WriteToRegistry(QStringLiteral("lvColViewer"), QStringLiteral("ShowTimerInterval"), c.Stored);
        // A new window for each case, because the interval is read while the window is made. 99
        // falls back to 5000 and 100 is the first value accepted.
        TfrmAlphaImagePreview preview;
        EXPECT_EQ(preview.ShowTimer->interval(), c.Expected) << c.Stored;
    }
    // Drops the last case's size, so that it does not carry over to a later test in the same
    // process.
    ResetPreviewSize();
}

}  // namespace
}  // namespace brs::test
