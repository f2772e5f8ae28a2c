// TThumbPainter: draws the items of the collection viewer's list, as the list's item delegate. An image
// tile gets its shape, its thumbnail with the indicator icons (menu, describe, catalogue labels, preview,
// versions, sound, rating, cataloged, online state) and its caption; a sub-collection tile gets its shape,
// the thumbnail of its hot image, the folder picture and its caption. Beside each indicator the painter
// places the viewer's hot spot for it, relative to the item's icon rectangle, and collapses the hot spot
// (bottom -1) of an indicator it does not draw.
//
// Paint touches no file: each image's thumbnail is decoded once into a cache keyed by the image's GUID and
// checked against its thumbnail bytes (a delivery replaces the entry), and the facts that need the file
// system (sound comment, medium present) are asked once, when the entry is made. The indicator pictures are
// scaled once per scale factor. Everything runs on the GUI thread.
//
// TThumbPainter, the viewer's item delegate: tile shapes, thumbnails with their indicator icons and captions,
// sub-collection tiles, the placing and collapsing of the viewer's hot spots beside the indicators, LookupCatalog
// (once per image until the ratings are reset); TPaintItem and TPaintItems (the captures), ScaleTileRect, the
// shared PainterColors and the "SeltoFix" setting. Each thumbnail is decoded once (cache by GUID and bytes); a
// folder's sound comments are listed once off the GUI thread.
#pragma once

#include "foundation/gui/uPublic_listview.h"
#include "foundation/objects/PublicTypes.h"
#include "model/uWallSched_Options.h"

#include <QCache>
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <memory>
#include <vector>

class QAbstractItemView;

namespace brs {

class TCatalog;
class TCatalogItem;
class TImageCollection;
class TImageItem;
class TOptions;
class TReaderList;

// The three colours every tile shares: the marked tile's fill and text, and the focused shape's border. The
// viewer sets them from its options; until then the system's highlight colours and maroon.
struct TPainterColors {
    QColor Highlight;
    QColor HighlightText;
    QColor Border;
};
TPainterColors& PainterColors();

// The root setting "SeltoFix" (read once): when 1, ratings count as known while painting and the painter
// makes no catalogue look-ups for them.
bool SeltoFix();
// Tests: the setting read again on next use.
void ResetSeltoFix();

// A rectangle with exclusive right and bottom edges, as the tile geometry is worked out.
struct TTileRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TTileRect Of(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }
    bool operator==(const TTileRect&) const = default;
};
// The rectangle resized around its centre by 1/F: width Round(width / F), each side moved by the difference
// of the halves (integer halves). F = 1 leaves it as it is.
TTileRect ScaleTileRect(const TTileRect& R, double F);

// The capture of one list item, taken when it is painted.
struct TPaintItem {
    const QAbstractItemView* View = nullptr;
    int ListItem = -1;                // the row
    TPersistent* Data = nullptr;      // a TImageItem or a TImageCollection
    TTileRect IconRect;
    TTileRect LabelRect;
    TTileRect BoundsRect;
    bool Marked = false;
    bool Focused = false;
    QPoint ViewOrigin;
    TViewStyle ViewStyle = vsIcon;
    // What the view gives the capture to paint with.
    QColor ViewColor;
    QColor FontColor;
    QFont Font;
    QString Caption;  // the caption the painter draws (collection name or file name)
};

// The capture queue: one capture per list item, the newest last.
class TPaintItems {
public:
    TPaintItem* FindListItem(const QAbstractItemView* View, int ListItem) const;
    // The capture of the list item moved to the end of the queue, or a new one appended.
    TPaintItem* Take(const QAbstractItemView* View, int ListItem);
    void Remove(TPaintItem* Item);
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    std::vector<std::unique_ptr<TPaintItem>> FItems;
};

// The painter, also the list's item delegate.
class TThumbPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The catalogue (none without one), the options, the reader pool and the scale factor, and the viewer's
    // seven hot spots; none of them owned.
    TThumbPainter(TCatalog* Catalog, TOptions* Options, TReaderList* ReaderPool, int ScaleFactor, TLVHotSpot* hMnu,
                  TLVHotSpot* hPen, TLVHotSpot* hCat, TLVHotSpot* hSpr, TLVHotSpot* hPrev, TLVHotSpot* hVers,
                  TLVHotSpot* hRating, QObject* Parent = nullptr);
    ~TThumbPainter() override;

    // The viewer replaces these when they change.
    TCatalog* Catalog = nullptr;
    TOptions* Options = nullptr;
    TReaderList* ReaderPool = nullptr;
    int ScaleFactor = 1;

    // The object of a list row (set by the viewer; the model's ObjectRole is asked when unset).
    std::function<TPersistent*(int Row)> ObjectAt;
    // Whether the collection is the viewer's "Up (..)" entry (unset: its UpToParentEntry flag).
    std::function<bool(TImageCollection*)> IsUpEntry;

    // Captures the item for painting on the canvas: rectangles, data, marked, focused, view origin and style.
    TPaintItem* QueueItem(const QStyleOptionViewItem& Option, const QModelIndex& Index);
    // Paints the capture; true when the list should draw its texts itself (report view). Errors are logged and
    // the caption is still drawn.
    virtual bool PaintItem(QPainter* Canvas, TPaintItem* P);
    // Frees a capture taken by QueueItem.
    void FreeItem(TPaintItem* P);
    // Fills the image's rating, version and cataloged values from the catalogue; false when not found.
    bool LookupCatalog(TImageItem* Image);
    // Images whose look-up found nothing are looked up again (the ratings were reset).
    void ResetLookups();

    // The decoded thumbnail of the image (from the cache; decoded when its bytes changed); null without one.
    QPixmap Thumbnail(TImageItem* Image);
    // A new thumbnail was delivered for the image: its entry is made again on next use.
    void ThumbnailChanged(const TImageItem* Image);
    void ClearCache();

    // The icon rectangle of an item whose whole rectangle is Bounds, in a view of that style and icon size.
    static QRect IconRectOf(const QRect& Bounds, TViewStyle Style, const QSize& IconSize);
    // The caption's rectangle beside or under the icon.
    static QRect LabelRectOf(const QRect& Bounds, const QRect& Icon, TViewStyle Style);

    // A paint of the view begins: the decoding budget of one paint starts again.
    void NewPaint();

    // Folders whose sound comments are being listed (off the GUI thread; the tiles are drawn again once known).
    int PendingFolders() const { return FPendingFolders.size(); }
    // The folders' sound comments are listed again when next needed.
    void ForgetFileFacts();
    // Called when tiles should be painted again: facts learned off the GUI thread, or thumbnails whose decoding
    // was left to the next paint.
    std::function<void()> OnFactsChanged;

    // Counters (tests and benchmarks): thumbnails decoded and catalogue look-ups made.
    int DecodeCount() const { return FDecodeCount; }
    int LookupCount() const { return FLookupCount; }

    // QStyledItemDelegate
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    // What the thumbnail step draws besides the picture.
    struct TIndicators {
        bool Menu = false, Frame = false, Version = false, Preview = false, Speaker = false, Catalog = false;
        bool Rating = false, Online = false;
        bool PlaceHotSpots = true;  // a collection's hot image leaves the shared hot spots as they are
    };
    struct TThumbEntry {
        QByteArray Bytes;  // the thumbnail bytes the picture was decoded from
        QPixmap Picture;
        bool MediumLoaded = true;
    };

    void DrawShape(QPainter* Canvas, const TPaintItem& P);
    void PaintImage(QPainter* Canvas, const TPaintItem& P, TImageItem* Image);
    void PaintCollection(QPainter* Canvas, const TPaintItem& P, TImageCollection* Collection);
    void DrawThumbWithIndicators(QPainter* Canvas, const TPaintItem& P, const TTileRect& R, TImageItem* Image,
                                 const TIndicators& Show);
    void DrawDate(QPainter* Canvas, const TPaintItem& P, const TTileRect& R, TImageItem* Image) const;
    void DrawCaption(QPainter* Canvas, const TPaintItem& P) const;
    // The indicator picture drawn with its top-left corner at the point (shrunk around its centre by the
    // scale factor).
    void DrawBitmapAt(QPainter* Canvas, const QImage& Picture, int X, int Y);
    // The indicator picture ready for the scale factor (scaled once per factor).
    const QPixmap& Indicator(const QImage& Picture);
    TThumbEntry* Entry(TImageItem* Image);
    // Whether the image's rating counts as known (looks it up once when not).
    bool RatingKnown(TImageItem* Image);
    // Whether the image has a sound comment, as far as its folder's listing is known yet.
    bool HasSound(TImageItem* Image, bool MediumLoaded);
    // The shape of an icon tile, drawn once per size, shape and colours.
    const QPixmap& ShapePicture(const TTileRect& R, TBorderStyle Shape, bool Focused, const QColor& Brush,
                                const QColor& Pen, const QColor& Back);

    TLVHotSpot* hMnu;
    TLVHotSpot* hPen;
    TLVHotSpot* hCat;
    TLVHotSpot* hSpr;
    TLVHotSpot* hPrev;
    TLVHotSpot* hVers;
    TLVHotSpot* hRating;
    TPaintItems FQueue;
    TOwnedPtr<TCatalogItem> FScratch;
    QCache<QString, TThumbEntry> FThumbs;
    QHash<const uchar*, QPixmap> FIndicators;  // keyed by the source picture's bits
    int FIndicatorScale = 1;
    QSet<QString> FLookedUp;  // images the catalogue was asked about
    QHash<QString, QSet<QString>> FSoundStems;  // folder: the names (without extension) of its sound files
    QSet<QString> FPendingFolders;
    QHash<QString, QPixmap> FShapes;
    QElapsedTimer FDecodeWindow;
    qint64 FDecodeSpentNs = 0;
    bool FRepaintPosted = false;
    int FDecodeCount = 0;
    int FLookupCount = 0;
};

}  // namespace brs
