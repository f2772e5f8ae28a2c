/*
 * Paints the tiles and rows of a picture list: background shape, thumbnail, indicators, date and
 * caption. For each index, paint has QueueItem capture all that the drawing needs in a TPaintItem,
 * PaintItem draws it by the kind of its object, and the item is freed again. Thumbnails, shapes,
 * scaled indicators and sound-file listings are cached; what is slow to get is left out at first
 * and OnFactsChanged asks for another paint. The hot spots belong to the caller and are shared by
 * all tiles, so painting a tile also updates where clicks are looked for. Everything runs on the
 * GUI thread except the folder listing in HasSound.
 */
#include "uPainter.h"

#include "uReader.h"
#include "uShellLog.h"

#include "catalog/uCatalog.h"
#include "foundation/base/Handoff.h"
#include "foundation/base/SysUtils.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/settings/omPublic.h"
#include "setup/SharedPictures.h"
#include "model/uWallSched.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <optional>

namespace brs {

namespace {

// Decoded thumbnails kept: a few screens of 160-pixel tiles.
constexpr int ThumbCacheEntries = 400;
// Decoding within one paint is bounded: past this much decoding since the paint began (NewPaint; without it, in
// a window of PaintWindowMs), a tile waits for the next paint, which is asked for at once. Paging to a page of new thumbnails so keeps the GUI responsive.
constexpr qint64 DecodeBudgetNs = 8'000'000;
constexpr qint64 PaintWindowMs = 30;
// The caption's lines under an icon.
constexpr int IconCaptionLines = 2;
// The grey of the date text.
const QColor DateGrey(128, 128, 128);

QColor ToQColor(TColor Color) { return QtColor(ColorFromSysColor(Color)); }

// Empty means not read yet, which differs from a stored "off"; ResetSeltoFix empties it so that
// the next question reads the setting again.
std::optional<bool>& SeltoFixValue()
{
    static std::optional<bool> value;
    return value;
}

// A shared picture, loaded from the program's resources when the set-up has not loaded it yet.
const QImage& Picture(QImage& Shared, const char* Name)
{
    // When loading fails the picture stays null: DrawBitmapAt skips it, and the next use tries to
    // load it again. The exception stops here so that a missing picture does not end the paint.
    if (Shared.isNull()) {
        try {
            Shared = LoadResourceBitmap(QLatin1String(Name), true);
        } catch (const Exception& e) {
            qCWarning(lcShell) << "indicator picture missing:" << e.Message();
        }
    }
    return Shared;
}

const QImage& RatingStar(int Rating)
{
    switch (Rating) {
    case 1: return Picture(RatingStar1, "RATINGSTAR_1");
    case 2: return Picture(RatingStar2, "RATINGSTAR_2");
    case 3: return Picture(RatingStar3, "RATINGSTAR_3");
    case 4: return Picture(RatingStar4, "RATINGSTAR_4");
    case 5: return Picture(RatingStar5, "RATINGSTAR_5");
    // A rating outside 1 to 5, the unknown -1 included, shows the empty star.
    default: return Picture(RatingStar0, "RATINGSTAR_0");
    }
}

// The hot spot is placed (its bottom is not -1).
bool Placed(const TLVHotSpot* Spot) { return Spot->Bottom != -1; }

void Place(TLVHotSpot* Spot, int Left, int Top, int Width, int Height)
{
    Spot->Left = Left;
    Spot->Top = Top;
    // Right and Bottom lie just past the area: left 7 and width 16 give right 23. The neighbours'
    // places are counted from these edges.
    Spot->Right = Left + Width;
    Spot->Bottom = Top + Height;
}

// Collapsed: top 0, bottom -1; the left and right edges stay where they were.
void Collapse(TLVHotSpot* Spot)
{
    Spot->Top = 0;
    Spot->Bottom = -1;
}

// Outlines the shape; Inset moves it that many pixels inside R.
void DrawBorderShape(QPainter* Canvas, TBorderStyle Shape, const TTileRect& R, int Inset, int EllipseW,
                     int EllipseH)
{
    // The extra pixel off width and height keeps the right and bottom strokes inside R: a side of
    // 100 gives a box of 99 with inset 0, and from 1 to 98 with inset 1.
    const QRectF box(R.Left + Inset, R.Top + Inset, R.Width() - 2 * Inset - 1, R.Height() - 2 * Inset - 1);
    switch (Shape) {
    case bsRounded:
        Canvas->drawRoundedRect(box, EllipseW / 2.0, EllipseH / 2.0);
        break;
    case bsEllipse:
        Canvas->drawEllipse(box);
        break;
    case bsRectangle:
    // No border still draws a rectangle; DrawShape passes the fill colour as pen for it, so no
    // outline is seen.
    case bsNone:
        Canvas->drawRect(box);
        break;
    }
}

}  // namespace

TPainterColors& PainterColors()
{
    // Filled from the system colours on the first call. The reference is to the one shared set, so
    // a change made through it shows in later painting.
    static TPainterColors colors{ToQColor(clHighlight), ToQColor(clHighlightText), ToQColor(clMaroon)};
    return colors;
}

bool SeltoFix()
{
    std::optional<bool>& value = SeltoFixValue();
    // Only a stored 1 switches it on; a missing value counts as 0. The answer is kept until
    // ResetSeltoFix.
    if (!value) value = ReadStoredNumber(QString(), QStringLiteral("SeltoFix")).value_or(0) == 1;
    return *value;
}

void ResetSeltoFix() { SeltoFixValue().reset(); }

TTileRect ScaleTileRect(const TTileRect& R, double F)
{
    // Divides the size by F around the centre: {0, 0, 100, 60} with F 2 gives {25, 15, 75, 45},
    // and an F below 1 enlarges. Zero or a negative F leaves R as it is, which also avoids the
    // division by zero. Both edges move by the same whole number, so the size may be a pixel off:
    // width 100 with F 4 becomes 38 to 62, which is 24 and not 25.
    if (F == 1 || F <= 0) return R;
    const int width = Round(R.Width() / F);
    const int height = Round(R.Height() / F);
    const int dx = R.Width() / 2 - width / 2;
    const int dy = R.Height() / 2 - height / 2;
    return {R.Left + dx, R.Top + dy, R.Right - dx, R.Bottom - dy};
}

// ---- The capture queue ---------------------------------------------------------------------------------------

TPaintItem* TPaintItems::FindListItem(const QAbstractItemView* View, int ListItem) const
{
    for (const auto& item : FItems)
        if (item->View == View && item->ListItem == ListItem) return item.get();
    return nullptr;
}

TPaintItem* TPaintItems::Take(const QAbstractItemView* View, int ListItem)
{
    // A view and row have at most one item. An item already there is moved to the end and reused
    // with its old contents, so QueueItem has to set every field anew. Only the owning pointers
    // move, so the address handed out stays valid until Remove.
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if ((*it)->View == View && (*it)->ListItem == ListItem) {
            std::unique_ptr<TPaintItem> item = std::move(*it);
            FItems.erase(it);
            FItems.push_back(std::move(item));
            return FItems.back().get();
        }
    auto item = std::make_unique<TPaintItem>();
    item->View = View;
    item->ListItem = ListItem;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

void TPaintItems::Remove(TPaintItem* Item)
{
    // Removing also destroys the item; a pointer that is not in the queue is ignored.
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Item) {
            FItems.erase(it);
            return;
        }
}

// ---- The painter -----------------------------------------------------------------------------------------------

TThumbPainter::TThumbPainter(TCatalog* ACatalog, TOptions* AOptions, TReaderList* AReaderPool, int AScaleFactor,
                             TLVHotSpot* AhMnu, TLVHotSpot* AhPen, TLVHotSpot* AhCat, TLVHotSpot* AhSpr,
                             TLVHotSpot* AhPrev, TLVHotSpot* AhVers, TLVHotSpot* AhRating, QObject* Parent)
    : QStyledItemDelegate(Parent), Catalog(ACatalog), Options(AOptions), ReaderPool(AReaderPool),
      ScaleFactor(AScaleFactor), hMnu(AhMnu), hPen(AhPen), hCat(AhCat), hSpr(AhSpr), hPrev(AhPrev), hVers(AhVers),
      hRating(AhRating), FScratch(NewObject<TCatalogItem>(nullptr))
{
    // Entries are inserted with QCache's default cost of 1, so the limit is a number of pictures,
    // not of bytes.
    FThumbs.setMaxCost(ThumbCacheEntries);
}

TThumbPainter::~TThumbPainter() = default;

TPaintItem* TThumbPainter::QueueItem(const QStyleOptionViewItem& Option, const QModelIndex& Index)
{
    const auto* view = qobject_cast<const QAbstractItemView*>(Option.widget);
    TPaintItem* p = FQueue.Take(view, Index.row());
    TViewStyle style = vsReport;
    // A view that is not a TCollectionListView is taken for a report.
    if (const auto* list = qobject_cast<const TCollectionListView*>(view)) style = list->ViewStyle();
    p->ViewStyle = style;
    // Without ObjectAt the model has to supply the object's address as a number in role UserRole +
    // 1; it is used as a TPersistent pointer without further check.
    p->Data = ObjectAt ? ObjectAt(Index.row())
                       : reinterpret_cast<TPersistent*>(Index.data(Qt::UserRole + 1).value<quintptr>());
    p->BoundsRect = TTileRect::Of(Option.rect);
    QRect icon;
    if (style == vsReport) {
        QStyleOptionViewItem option = Option;
        // The style leaves room for a decoration only with this flag. paint sets it as well when
        // it draws the row, so the icon area computed here matches the gap left there.
        option.features |= QStyleOptionViewItem::HasDecoration;
        const QStyle* st = view ? view->style() : QApplication::style();
        icon = st->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, view);
    } else {
        icon = IconRectOf(Option.rect, style, Option.decorationSize);
    }
    p->IconRect = TTileRect::Of(icon);
    p->LabelRect = TTileRect::Of(LabelRectOf(Option.rect, icon, style));
    // Null data or an object of another kind is treated as not marked.
    auto* object = dynamic_cast<TXOMObject*>(p->Data);
    p->Marked = object && object->Marked();
    p->Focused = Option.state.testFlag(QStyle::State_HasFocus);
    p->ViewOrigin = view ? QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()) : QPoint();
    p->ViewColor = Option.palette.color(QPalette::Base);
    p->FontColor = Option.palette.color(QPalette::Text);
    p->Font = Option.font;
    p->Caption.clear();
    if (auto* collection = dynamic_cast<TImageCollection*>(p->Data))
        p->Caption = collection->CollectionName;
    else if (auto* image = dynamic_cast<TImageItem*>(p->Data))
        p->Caption = image->FileNameOnly();
    return p;
}

void TThumbPainter::FreeItem(TPaintItem* P) { FQueue.Remove(P); }

QRect TThumbPainter::IconRectOf(const QRect& Bounds, TViewStyle Style, const QSize& IconSize)
{
    // In icon view the icon is centred 2 pixels below the top: a tile 170 wide with an icon of 160
    // has it 5 pixels in. In other styles it stands 2 pixels from the left, centred in height.
    if (Style == vsIcon)
        return QRect(Bounds.left() + (Bounds.width() - IconSize.width()) / 2, Bounds.top() + 2, IconSize.width(),
                     IconSize.height());
    return QRect(Bounds.left() + 2, Bounds.top() + (Bounds.height() - IconSize.height()) / 2, IconSize.width(),
                 IconSize.height());
}

QRect TThumbPainter::LabelRectOf(const QRect& Bounds, const QRect& Icon, TViewStyle Style)
{
    // QRect's bottom() is the last row inside, so + 3 leaves two empty rows under the icon, and
    // the height makes the label end exactly on the last row of Bounds. The report form below does
    // the same sideways with three empty columns.
    if (Style == vsIcon) return QRect(Bounds.left(), Icon.bottom() + 3, Bounds.width(), Bounds.bottom() - Icon.bottom() - 2);
    return QRect(Icon.right() + 4, Bounds.top(), Bounds.right() - Icon.right() - 3, Bounds.height());
}

QSize TThumbPainter::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    const auto* list = qobject_cast<const TCollectionListView*>(Option.widget);
    if (!list) return QStyledItemDelegate::sizeHint(Option, Index);
    const QSize icon = Option.decorationSize;
    const int line = QFontMetrics(Option.font).lineSpacing();
    if (list->ViewStyle() == vsIcon) {
        const QSize grid = list->gridSize();
        const int width = grid.isValid() ? std::max(grid.width() - 2, icon.width()) : icon.width() + 8;
        // The 5 covers the 2 pixels above the icon, the 2 below it and one to spare. Icon 160 and
        // line height 14 give 193, of which LabelRectOf leaves 29 for the caption: enough for the
        // two lines of 14.
        return QSize(width, icon.height() + 5 + IconCaptionLines * line);
    }
    return QSize(icon.width() + 8 + 200, std::max(icon.height() + 4, line + 4));
}

void TThumbPainter::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    // The delegate's paint is const; the painter's caches and counters change as it paints.
    auto* self = const_cast<TThumbPainter*>(this);
    const auto* view = qobject_cast<const QAbstractItemView*>(Option.widget);
    // Only items in the visible band are painted.
    if (view && (Option.rect.bottom() < 0 || Option.rect.top() > view->viewport()->height())) return;
    // A copy, because initStyleOption and the lines below change it; QueueItem then gets the
    // changed one.
    QStyleOptionViewItem option = Option;
    if (!qobject_cast<const TCollectionListView*>(view)) {
        // Report view: the list draws the row and its texts with the icon area left empty.
        initStyleOption(&option, Index);
        option.icon = QIcon();
        option.features |= QStyleOptionViewItem::HasDecoration;
        const QStyle* st = view ? view->style() : QApplication::style();
        st->drawControl(QStyle::CE_ItemViewItem, &option, Painter, view);
    }
    TPaintItem* p = self->QueueItem(option, Index);
    Painter->save();
    self->PaintItem(Painter, p);
    Painter->restore();
    // The item lives for this one paint, so p must not be used after this.
    self->FreeItem(p);
}

bool TThumbPainter::PaintItem(QPainter* Canvas, TPaintItem* P)
{
    // The result tells whether the row's text is left to the list: false when the caption was
    // drawn here, true for the report view and when there is nothing to paint with.
    if (!P || !Options) return true;
    // A failure in one item is logged and ends here, so that the caption still follows and the
    // other tiles are painted.
    try {
        if (auto* collection = dynamic_cast<TImageCollection*>(P->Data))
            PaintCollection(Canvas, *P, collection);
        else if (auto* image = dynamic_cast<TImageItem*>(P->Data))
            PaintImage(Canvas, *P, image);
    } catch (const Exception& e) {
        qCWarning(lcShell) << "painting a thumbnail:" << e.Message();
    }
    if (P->ViewStyle != vsReport) {
        DrawCaption(Canvas, *P);
        return false;
    }
    // In report view DrawThumbWithIndicators returns before its rating part, so the catalogue is
    // asked here. The call is made for what it sets on the image; its result is not needed.
    if (Catalog)
        if (auto* image = dynamic_cast<TImageItem*>(P->Data); image && image->Rating() == -1 && !SeltoFix())
            RatingKnown(image);
    return true;
}

// ---- Steps -----------------------------------------------------------------------------------------------------

void TThumbPainter::DrawShape(QPainter* Canvas, const TPaintItem& P)
{
    const TTileRect& r = P.IconRect;
    // A marked item takes the highlight colour whatever its shape; outside icon view that plain
    // fill is all the background there is.
    const QColor brush = P.Marked ? PainterColors().Highlight : ToQColor(Options->ThumbBackColor);
    if (P.ViewStyle != vsIcon) {
        Canvas->fillRect(r.ToQRect(), brush);
        return;
    }
    const TBorderStyle shape = P.Focused ? Options->ThumbShapeSelected : Options->ThumbShape;
    // Without a border the pen equals the fill and vanishes; otherwise the focused tile gets the
    // border colour and the others grey.
    const QColor pen = shape == bsNone ? brush : P.Focused ? PainterColors().Border : ToQColor(clGrayText);
    Canvas->drawPixmap(r.Left, r.Top, ShapePicture(r, shape, P.Focused, brush, pen, P.ViewColor));
}

void TThumbPainter::PaintImage(QPainter* Canvas, const TPaintItem& P, TImageItem* Image)
{
    DrawShape(Canvas, P);
    // A request still queued is moved to the front of its reader's queue; the thumbnail comes when read.
    if (ReaderPool && ReaderPool->MoveToFront(Image)) return;
    TIndicators show;
    show.Menu = Options->ThumbShowMenuInd;
    show.Frame = Options->ThumbFrame;
    show.Version = Options->ThumbShowVersionInd;
    show.Preview = Options->ThumbShowPreviewInd;
    show.Speaker = Options->ThumbShowSpeakerInd;
    show.Catalog = Options->ThumbShowCatalogInd;
    show.Rating = Options->CatalogShowBestStar;
    show.Online = Options->ThumbShowOnlineInd;
    DrawThumbWithIndicators(Canvas, P, P.IconRect, Image, show);
    if (Options->ThumbShowDateInd) DrawDate(Canvas, P, P.IconRect, Image);
}

void TThumbPainter::DrawDate(QPainter* Canvas, const TPaintItem& P, const TTileRect& R, TImageItem* Image) const
{
    const TDateTime date = Image->CleanExifPhotoDate();
    // A date of 0 or less means that none is known.
    if (date <= 0 || P.ViewStyle != vsIcon) return;
    const QString text = DateToStr(date) + QLatin1Char(' ') + DateTimeToQDateTime(date).time().toString(QStringLiteral("hh:mm"));
    QFont font(QStringLiteral("Arial"));
    // Whole-number division: scale 1 gives 9 pixels and scale 2 gives 4. From scale 10 on it would
    // be 0, which is no valid font size, so 1 is the least.
    font.setPixelSize(std::max(9 / std::max(ScaleFactor, 1), 1));
    Canvas->save();
    Canvas->setFont(font);
    Canvas->setPen(P.Marked ? PainterColors().HighlightText : DateGrey);
    const int height = QFontMetrics(font).height();
    Canvas->drawText(QRect(R.Left, R.Top + 2, R.Width(), height), Qt::AlignHCenter | Qt::AlignTop, text);
    Canvas->restore();
}

TThumbPainter::TThumbEntry* TThumbPainter::Entry(TImageItem* Image)
{
    // Finds or makes the decoded thumbnail. Null means there is none to draw now: either the image
    // has no thumbnail, or this paint's decoding time is used up and another paint has been asked
    // for.
    if (!Image->HasThumb()) return nullptr;
    // An image without a GUID is kept under its address. ThumbnailChanged removes by GUID alone,
    // so for such an image the comparison of the bytes below notices a new thumbnail.
    const QString key = Image->GUID().isEmpty() ? QString::number(reinterpret_cast<quintptr>(Image), 16) : Image->GUID();
    if (TThumbEntry* entry = FThumbs.object(key)) {
        // The same bytes (shared or equal): the decoded picture stands.
        if (entry->Bytes.constData() == Image->ThumbStream.constData() || entry->Bytes == Image->ThumbStream)
            return entry;
    }
    // When NewPaint is not called, a pause of more than PaintWindowMs since the window began opens
    // a new one with a fresh budget.
    if (!FDecodeWindow.isValid() || FDecodeWindow.elapsed() > PaintWindowMs) {
        FDecodeWindow.start();
        FDecodeSpentNs = 0;
    }
    // Tested before decoding, so one thumbnail may overrun the budget, but the first of a window
    // is decoded however slow it is and each paint gets further. With 3 ms each, three are decoded
    // (0, 3 and 6 ms spent) and the fourth waits at 9.
    if (FDecodeSpentNs > DecodeBudgetNs) {
        // Many tiles of one paint may end up here; the flag lets them share one queued request.
        // With this as the context, Qt drops the call if the painter is gone by then.
        if (!FRepaintPosted) {
            FRepaintPosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    FRepaintPosted = false;
                    if (OnFactsChanged) OnFactsChanged();
                },
                Qt::QueuedConnection);
        }
        return nullptr;
    }
    auto entry = std::make_unique<TThumbEntry>();
    entry->Bytes = Image->ThumbStream;
    ++FDecodeCount;
    QElapsedTimer decoding;
    decoding.start();
    // A thumbnail that does not decode is cached too, with a null picture, so that it is not tried
    // again at each paint while its bytes stay the same.
    if (!entry->Picture.loadFromData(Image->ThumbStream, "JPG"))
        qCDebug(lcShell) << "thumbnail does not decode:" << Image->FileName;
    FDecodeSpentNs += decoding.nsecsElapsed();
    // Fixed media answer without the file system; a swappable medium is asked once here.
    entry->MediumLoaded = Image->MediumLoaded();
    // The cache takes ownership with the insert and may drop the entry at a later one, so the
    // result is for use at once and not for keeping.
    TThumbEntry* result = entry.get();
    FThumbs.insert(key, entry.release());
    return result;
}

QPixmap TThumbPainter::Thumbnail(TImageItem* Image)
{
    TThumbEntry* entry = Image ? Entry(Image) : nullptr;
    // An empty pixmap may also mean that the decoding budget is spent, not just that there is no
    // thumbnail.
    return entry ? entry->Picture : QPixmap();
}

void TThumbPainter::ThumbnailChanged(const TImageItem* Image)
{
    if (Image) FThumbs.remove(Image->GUID());
}

void TThumbPainter::NewPaint()
{
    // To be called before the first tile of a paint: it starts the window and gives the whole
    // decoding budget back.
    FDecodeWindow.start();
    FDecodeSpentNs = 0;
}

void TThumbPainter::ClearCache()
{
    // The shapes and scaled indicators stay, as they depend on sizes, colours and the program's
    // own pictures and not on any file.
    FThumbs.clear();
    ForgetFileFacts();
}

void TThumbPainter::ForgetFileFacts()
{
    // A listing still on its way is dropped when it arrives.
    FSoundStems.clear();
    FPendingFolders.clear();
}

bool TThumbPainter::HasSound(TImageItem* Image, bool MediumLoaded)
{
    // Tells whether a .wav file with the image's base name lies beside it. A folder not listed yet
    // answers false and starts a listing; the tile is painted again if that finds sounds. For a
    // medium that is not loaded the disk is left alone.
    if (!MediumLoaded || Image->FileName.isEmpty()) return false;
    const QFileInfo file(Image->FileName);
    const QString folder = file.absolutePath();
    const auto known = FSoundStems.constFind(folder);
    // Only the last extension is cut off, here and in the listing, so a.b.nef goes with a.b.wav.
    // The extension matches in any case but the base name exactly: IMG.WAV belongs to IMG.nef,
    // img.wav does not.
    if (known != FSoundStems.cend()) return known->contains(file.completeBaseName());
    if (FPendingFolders.contains(folder)) return false;
    // The folder is listed once on a pool thread; the tiles are painted again when the listing is in.
    FPendingFolders.insert(folder);
    // The pool thread only carries this pointer along; it is tested on the GUI thread, where the
    // painter may have been destroyed meanwhile.
    QPointer<TThumbPainter> self(this);
    // Qt's pool hands the task over under locks of its own, which the thread checkers do not see: the
    // hand-off is marked on a channel of the listings, once the task is complete.
    static const char listings = 0;
    std::function<void()> listing = [self, folder] {
        HandoffAcquire(&listings);
        QSet<QString> stems;
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot > 0 && name.mid(dot).compare(QLatin1String(".wav"), Qt::CaseInsensitive) == 0)
                stems.insert(name.left(dot));
        }
        // Handed to the GUI thread, whose receiver outlives the painter; none when the program is ending.
        PostToMainThread([self, folder, stems = std::move(stems)] {
            // The folder is no longer pending once ForgetFileFacts has cleared the set; remove
            // then gives false and the outdated listing is dropped.
            if (!self || !self->FPendingFolders.remove(folder)) return;
            self->FSoundStems.insert(folder, stems);
            // The tiles were painted without a speaker while waiting, so an empty result changes
            // nothing and needs no repaint.
            if (!stems.isEmpty() && self->OnFactsChanged) self->OnFactsChanged();
        });
    };
    HandoffRelease(&listings);
    QThreadPool::globalInstance()->start(std::move(listing));
    return false;
}

const QPixmap& TThumbPainter::ShapePicture(const TTileRect& R, TBorderStyle Shape, bool Focused, const QColor& Brush,
                                           const QColor& Pen, const QColor& Back)
{
    // The key holds everything that decides the picture, so a change of size, shape, focus or
    // colour makes a new one and old entries need no clearing.
    const QString key = QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                            .arg(R.Width())
                            .arg(R.Height())
                            .arg(int(Shape))
                            .arg(Focused)
                            .arg(Brush.rgba())
                            .arg(Pen.rgba())
                            .arg(Back.rgba());
    auto it = FShapes.find(key);
    if (it != FShapes.end()) return *it;
    // Emptying the whole cache keeps it small without any record of use. It also means that a
    // returned reference holds only until the next call.
    if (FShapes.size() > 64) FShapes.clear();
    // Drawn on the view's colour (when opaque), so that a tile is copied rather than blended.
    QImage picture(R.Width(), R.Height(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Back.alpha() == 255 ? Back : QColor(Qt::transparent));
    QPainter canvas(&picture);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setBrush(Brush);
    canvas.setPen(QPen(Pen, Focused ? 2 : 1));
    const TTileRect local{0, 0, R.Width(), R.Height()};
    if (Focused)
        DrawBorderShape(&canvas, Shape, local, 1, (R.Width() - 2) / 8, (R.Height() - 2) / 8);
    else
        DrawBorderShape(&canvas, Shape, local, 0, R.Width() / 8, R.Height() / 8);
    canvas.end();
    return *FShapes.insert(key, QPixmap::fromImage(picture));
}

const QPixmap& TThumbPainter::Indicator(const QImage& Source)
{
    const int sf = std::max(ScaleFactor, 1);
    // The kept pictures are of one scale, so another scale empties the cache.
    if (sf != FIndicatorScale) {
        FIndicators.clear();
        FIndicatorScale = sf;
    }
    // The address of the pixel data is the key, so Source should be one of the long-lived shared
    // pictures: a temporary image could leave an address that another one gets later. constBits
    // does not detach, so asking does not change the address.
    auto it = FIndicators.find(Source.constBits());
    if (it == FIndicators.end()) {
        const TTileRect scaled = ScaleTileRect({0, 0, Source.width(), Source.height()}, sf);
        const QImage picture = sf == 1 ? Source
                                       : Source.scaled(std::max(scaled.Width(), 1), std::max(scaled.Height(), 1),
                                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        it = FIndicators.insert(Source.constBits(), QPixmap::fromImage(picture));
    }
    return *it;
}

void TThumbPainter::DrawBitmapAt(QPainter* Canvas, const QImage& Source, int X, int Y)
{
    if (Source.isNull()) return;
    const QPixmap& picture = Indicator(Source);
    // X and Y are the place at full size; scaling keeps the centre. A 16 by 16 picture at (100,
    // 100) with scale 2 is drawn 8 by 8 at (104, 104).
    const TTileRect at = ScaleTileRect({X, Y, X + Source.width(), Y + Source.height()}, std::max(ScaleFactor, 1));
    Canvas->drawPixmap(at.Left, at.Top, picture);
}

bool TThumbPainter::RatingKnown(TImageItem* Image)
{
    // A rating of -1 means not looked up yet. With SeltoFix on the question counts as answered and
    // the catalogue is not asked.
    if (SeltoFix() || Image->Rating() != -1) return true;
    const QString key = Image->GUID();
    if (FLookedUp.contains(key)) return false;
    // Noted before the lookup, so that an image the catalogue does not know, or whose lookup
    // fails, does not cost a search at each paint. It is asked again only after ResetLookups.
    FLookedUp.insert(key);
    return LookupCatalog(Image);
}

void TThumbPainter::ResetLookups() { FLookedUp.clear(); }

bool TThumbPainter::LookupCatalog(TImageItem* Image)
{
    if (!Catalog || !Image) return false;
    ++FLookupCount;
    try {
        // The search by GUID comes first, the one by medium key only when that finds nothing.
        // Either one fills FScratch, from which the rating is then taken.
        if (!Catalog->FindItemByGUID(Image->GUID(), FScratch.get()) &&
            !Catalog->FindItemCombined(TMediumKey::Of(Image), FScratch.get(), false, phtNone))
            return false;
        Image->SetRating(FScratch->Rating);
        Image->SetIsVersion(Catalog->ImageIsVersion(Image));
        // An image that is itself a version is not marked as a main version, so at most one of the
        // two bars is due; the order also spares the second query.
        Image->SetIsMainVersion(!Image->IsVersion() && Catalog->ImageHasVersions(Image));
        Image->SetIsPropped(Catalog->IsItemPropped(FScratch.get()));
        return true;
    } catch (const Exception& e) {
        qCWarning(lcShell) << "looking up" << Image->FileName << "in the catalogue:" << e.Message();
        return false;
    }
}

void TThumbPainter::DrawThumbWithIndicators(QPainter* Canvas, const TPaintItem& P, const TTileRect& R,
                                            TImageItem* Image, const TIndicators& Show)
{
    TThumbEntry* entry = Entry(Image);
    // Without a picture nothing is drawn and the hot spots stay as the tile before left them.
    if (!entry || entry->Picture.isNull()) return;
    const QPixmap& picture = entry->Picture;
    Canvas->save();
    Canvas->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A report row shows the thumbnail stretched over the icon area, without frame or indicators,
    // and leaves the hot spots alone.
    if (P.ViewStyle != vsIcon) {
        Canvas->drawPixmap(R.ToQRect(), picture);
        Canvas->restore();
        return;
    }
    const int sf = std::max(ScaleFactor, 1);
    const int w = picture.width();
    const int h = picture.height();
    TTileRect t;
    // First centred at its own size: a picture 120 wide in a tile of 160 starts 80 - 60 = 20
    // pixels in. A larger one gets negative offsets here, which the shrinking below takes back.
    t.Left = R.Left + Round(R.Width() / 2.0) - Round(w / 2.0);
    t.Top = R.Top + Round(R.Height() / 2.0) - Round(h / 2.0);
    t.Right = t.Left + w;
    t.Bottom = t.Top + h;
    const int spacing = Options->InnerThumbSpacing;
    // A picture that fits with the spacing keeps its size, apart from ScaleFactor. Otherwise its
    // longer side is brought to ThumbSize: 200 by 150 with ThumbSize 160 is divided by 1.25 and
    // drawn 160 by 120. Since the scaling works around the centre, the picture stays in the
    // middle.
    if (R.Width() - spacing >= w && R.Height() - spacing >= h) {
        t = ScaleTileRect(t, sf);
        if (sf == 1)
            Canvas->drawPixmap(t.Left, t.Top, picture);
        else
            Canvas->drawPixmap(t.ToQRect(), picture);
    } else {
        t = ScaleTileRect(t, double(std::max(w, h)) / std::max(Options->ThumbSize, 1));
        t = ScaleTileRect(t, sf);
        Canvas->drawPixmap(t.ToQRect(), picture);
    }
    Canvas->restore();
    if (Show.Frame) {
        Canvas->save();
        Canvas->setPen(QPen(PainterColors().Border, 1));
        Canvas->setBrush(Qt::NoBrush);
        // One less in width and height puts the right and bottom lines on the picture's last
        // column and row.
        Canvas->drawRect(QRectF(t.Left, t.Top, t.Width() - 1, t.Height() - 1));
        Canvas->restore();
    }

    // Fetched even if not shown, since their sizes also serve to place or hide the spots of their
    // neighbours.
    const QImage& pen = Picture(PenBitmap, "PEN");
    const QImage& catalog = Picture(CatalogBitmap, "CATALOG");
    const QImage& preview = Picture(PreviewBitmap, "PREVIEW");
    const QImage& version = Picture(VersionBitmap, "VERSION");
    const QImage& speaker = Picture(SpeakerBitmap, "SPEAKER");
    // A collection's hot image draws none of the indicators that carry hot spots and leaves them as they are.
    const bool place = Show.PlaceHotSpots;

    if (Show.Menu) DrawBitmapAt(Canvas, Picture(MenuBumpBitmap, "MENUBUMP"), R.Left + hMnu->Left, R.Top + hMnu->Top);

    if (Show.Catalog) {
        // Spots are offsets from the tile's corner, so one set serves all tiles: placed when the
        // bottom is -1, then reused. The steps from here on must keep their order, as each spot in
        // the bottom row is counted from the one to its left. With pictures 16 wide, the pen
        // covers 7 to 23, the catalogue starts at 26 and the preview at 47.
        if (!Placed(hPen)) Place(hPen, 7, R.Height() - pen.height() - 5, pen.width(), pen.height());
        DrawBitmapAt(Canvas, pen, R.Left + hPen->Left, R.Top + hPen->Top);
    } else if (place) {
        // Only the left edge and the bottom change; the right edge is kept, and the preview's
        // place is counted from it when the catalogue indicator is not shown.
        hPen->Left = -pen.width();
        hPen->Bottom = -1;
    }

    if (Catalog) {
        if (Show.Catalog) {
            if (!Placed(hCat))
                Place(hCat, hPen->Right + 3, R.Height() - catalog.height() - 5, catalog.width(), catalog.height());
            DrawBitmapAt(Canvas, catalog, R.Left + hCat->Left, R.Top + hCat->Top);
        } else if (place) {
            Collapse(hCat);
        }
    } else if (place) {
        *hCat = TLVHotSpot{hCat->Name, -catalog.width(), 0, -1, -1};
    }

    if (Show.Preview) {
        if (!Placed(hPrev)) {
            const int left = Catalog && Show.Catalog ? hCat->Left + catalog.width() + 5 : hPen->Right + 5;
            Place(hPrev, left, R.Height() - preview.height() - 5, preview.width(), preview.height());
        }
        DrawBitmapAt(Canvas, preview, R.Left + hPrev->Left, R.Top + hPrev->Top);
    } else if (place) {
        Collapse(hPrev);
    }

    if (Catalog && Show.Version) {
        if (!Placed(hVers)) {
            // The nearest shown neighbour decides: the preview overrides the catalogue, and with
            // neither the version starts at 5.
            int left = 5;
            if (Show.Catalog) left = hCat->Left + catalog.width() + 5;
            if (Show.Preview) left = hPrev->Left + preview.width() + 5;
            Place(hVers, left, R.Height() - version.height() - 7, version.width(), version.height());
        }
        DrawBitmapAt(Canvas, version, R.Left + hVers->Left, R.Top + hVers->Top);
    } else if (place) {
        Collapse(hVers);
    }

    // The medium's state comes from the cached entry, so painting does not ask the disk for it.
    // Images with and without sound alternate, so this spot tells of the image painted last.
    if (Show.Speaker && HasSound(Image, entry->MediumLoaded)) {
        if (!Placed(hSpr))
            Place(hSpr, 15, Round(R.Height() / 2.0 - speaker.height() / 2.0), speaker.width(), speaker.height());
        DrawBitmapAt(Canvas, speaker, R.Left + hSpr->Left, R.Top + hSpr->Top);
    } else if (place) {
        Collapse(hSpr);
    }

    if (Catalog && Show.Rating) {
        const QImage& star5 = Picture(RatingStar5, "RATINGSTAR_5");
        if (RatingKnown(Image)) {
            if (Image->IsPropped()) {
                const QImage& check = Picture(CheckBitmap, "CHECK");
                DrawBitmapAt(Canvas, check, R.Left + 28, R.Bottom - check.height() - 5);
            }
            // The spot has the size of the five-star picture whatever the rating, so it need not
            // change from tile to tile.
            if (!Placed(hRating) && place) {
                hRating->Top = 5;
                hRating->Left = R.Width() - star5.width() - 5;
                hRating->Right = R.Width() - 5;
                hRating->Bottom = 5 + star5.height();
            }
            const QImage& star = RatingStar(Image->Rating());
            DrawBitmapAt(Canvas, star, R.Right - star.width() - 5, R.Top + 5);
            // A bar 5 pixels high right below the thumbnail: yellow for a main version, green for
            // a version.
            if (Image->IsMainVersion())
                Canvas->fillRect(QRect(t.Left, t.Bottom, t.Width(), 5), QColor(Qt::yellow));
            else if (Image->IsVersion())
                Canvas->fillRect(QRect(t.Left, t.Bottom, t.Width(), 5), QColor(0, 255, 0));
        } else {
            // Not in the catalogue, or the lookup failed: the empty star is drawn, and the
            // rating's spot is neither placed nor collapsed.
            const QImage& star = RatingStar(0);
            DrawBitmapAt(Canvas, star, R.Right - star.width() - 5, R.Top + 5);
        }
    } else if (place) {
        Collapse(hRating);
    }

    if (Show.Online) {
        const QImage& state = entry->MediumLoaded ? Picture(OnlineBitmap, "ONLINE") : Picture(OfflineBitmap, "OFFLINE");
        DrawBitmapAt(Canvas, state, R.Right - state.width() - 5, R.Bottom - state.height() - 5);
    }
}

void TThumbPainter::PaintCollection(QPainter* Canvas, const TPaintItem& P, TImageCollection* Collection)
{
    DrawShape(Canvas, P);
    // The callback, when set, decides instead of the collection's own flag. An entry that leads up
    // shows only the folder picture, without a hot image.
    const bool up = IsUpEntry ? IsUpEntry(Collection) : Collection->UpToParentEntry;
    const QImage& folder = up ? Picture(FolderUpBitmap, "FOLDERUP") : Picture(FolderBitmap, "FOLDER");
    const TTileRect& r = P.IconRect;
    if (!up)
        if (TImageItem* hot = Collection->FindHotItem(); hot && hot->HasThumb()) {
            TIndicators show;
            show.Frame = Options->ThumbFrame;
            show.Rating = Options->CatalogShowBestStar;
            show.Online = Options->ThumbShowOnlineInd;
            show.PlaceHotSpots = false;
            DrawThumbWithIndicators(Canvas, P, r, hot, show);
        }
    const QImage& lock = Picture(LockBitmap, "LOCK");
    if (P.ViewStyle != vsIcon) {
        // In the small icon the folder is squeezed into 16 by 16 pixels, 2 from the right and
        // bottom edges, while the lock keeps its size and is centred over it.
        const QRect square(r.Right - 18, r.Bottom - 18, 16, 16);
        Canvas->drawImage(square, folder);
        if (Collection->Locked())
            Canvas->drawImage(square.left() + (16 - lock.width()) / 2, square.top() + (16 - lock.height()) / 2, lock);
        return;
    }
    // Drawn after the hot image, so that the folder lies on top, 10 pixels from the corner; the
    // lock is centred on it and comes last.
    const int x = r.Right - folder.width() - 10;
    const int y = r.Bottom - folder.height() - 10;
    DrawBitmapAt(Canvas, folder, x, y);
    if (Collection->Locked())
        DrawBitmapAt(Canvas, lock, x + (folder.width() - lock.width()) / 2, y + (folder.height() - lock.height()) / 2);
}

void TThumbPainter::DrawCaption(QPainter* Canvas, const TPaintItem& P) const
{
    const QRect label = P.LabelRect.ToQRect();
    if (label.isEmpty()) return;
    Canvas->save();
    Canvas->setFont(P.Font);
    const QFontMetrics metrics(P.Font);
    QString text;
    int flags;
    if (P.ViewStyle == vsIcon) {
        // Word break, centred, with an ellipsis on the last line that fits.
        flags = Qt::AlignHCenter | Qt::AlignTop;
        // At least one line, even when the label is lower than the font's line height.
        const int lines = std::max(label.height() / std::max(metrics.lineSpacing(), 1), 1);
        QString rest = P.Caption;
        QStringList shown;
        while (!rest.isEmpty() && shown.size() < lines) {
            if (shown.size() == lines - 1) {
                shown << metrics.elidedText(rest, Qt::ElideRight, label.width());
                break;
            }
            int fit = rest.size();
            // Goes back from space to space until the line fits. Where 12 letters fit, "Summer
            // holiday pictures" is cut at 14, then at 6: "Summer" is the first line and the rest,
            // with an ellipsis, the last. A word too long for the line loses one letter at a time;
            // at least one letter is taken each round, so the loop ends.
            while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > label.width()) {
                const int space = rest.lastIndexOf(QLatin1Char(' '), fit - 1);
                fit = space > 0 ? space : fit - 1;
            }
            shown << rest.left(fit);
            rest = rest.mid(fit).trimmed();
        }
        text = shown.join(QLatin1Char('\n'));
    } else {
        flags = Qt::AlignLeft | Qt::AlignVCenter;
        text = metrics.elidedText(P.Caption, Qt::ElideRight, label.width());
    }
    // The fill covers the whole label first, so no earlier text or highlight shows through.
    Canvas->fillRect(label, P.Marked ? PainterColors().Highlight : P.ViewColor);
    Canvas->setPen(P.Marked ? PainterColors().HighlightText : P.FontColor);
    Canvas->drawText(label, flags | Qt::TextDontClip, text);
    if (P.Focused) {
        Canvas->setPen(QPen(P.Marked ? PainterColors().HighlightText : P.FontColor, 1, Qt::DotLine));
        Canvas->setBrush(Qt::NoBrush);
        // One pixel less to the right and bottom keeps the dotted focus line inside the label.
        Canvas->drawRect(QRectF(label).adjusted(0, 0, -1, -1));
    }
    Canvas->restore();
}

}  // namespace brs
