// Annotations drawn over an image: the marks (sticky note, rectangle, line, text, picture), small controls
// placed on the image view in image pixels and redrawn at its zoom, and the editor that owns the marks of
// one image and reads and writes them as the annotation text kept in the TIFF annotation tag.
//
// The annotation text is single-byte Windows-1252 text built from (integer) elements; a string is an
// integer byte count followed by the bytes as they are. Characters a string cannot hold become "?".
#pragma once

#include "foundation/objects/TypInfo.h"
#include "foundation/settings/Fonts.h"
#include "viewer/view/EnCtlRsz.h"
#include "viewer/view/EnImgScr.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <vector>

class QPainter;

namespace brs {

class TAnnotationsEditor;
class TControlResizer;

// The most marks a text may bring: a picture's annotation tag asking for more shows the first ones.
constexpr int CMaxMarks = 20000;
// The most marks the annotation tool edits as controls of their own; beyond, they are drawn as a layer.
constexpr int CMarksAsControls = 200;


// A rectangle in image pixels as the marks keep it: right and bottom are the first pixels outside it for
// the display, and the last inside it for the mark's picture (whose size is right - left + 1).
struct TMarkRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TMarkRect&) const = default;
};

// The base of every mark. The picture is made at image scale (CreateMarkBitmap) and stretched over the
// mark's display bounds; colours whose pixels are left out come back transparent.
class TGenericMark : public QWidget, public TPersistent {
public:
    // The type number the annotation text gives the mark's class.
    virtual int TypeNumber() const = 0;

    TAnnotationsEditor& Editor() const { return FEditor; }
    TMarkRect ImageBounds() const { return FImageBounds; }
    // Limited to the limit rectangle when that is not empty; the control takes the bounds at the zoom.
    virtual void SetImageBounds(const TMarkRect& R);
    TMarkRect LimitRect() const { return FLimitRect; }
    void SetLimitRect(const TMarkRect& R) { FLimitRect = R; }
    int Resolution() const { return FResolution; }
    void SetResolution(int Value);
    double Zoom() const { return FZoom; }
    void SetZoom(double Z);
    bool EditMode() const { return FEditMode; }
    void SetEditMode(bool On);
    // Set when the user moved or resized the mark.
    bool ChangedByResizer() const { return FChangedByResizer; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // The mark's own visibility, as the text stores it; it shows while the editor is visible too.
    bool MarkVisible() const { return FMarkVisible; }
    void SetMarkVisible(bool Value);
    // Disabled marks take no mouse input: it goes through to the control below.
    void SetMarkEnabled(bool Value);
    TControlResizer* Resizer() const { return FResizer; }

    // The mark's picture at image scale (right - left + 1 by bottom - top + 1 pixels, fewer for a huge mark),
    // with its transparent pixels cleared; a null image for a mark without area.
    virtual QImage CreateMarkBitmap() const;
    // Draws the mark over its display bounds placed at (Dx, Dy): straight onto Canvas at the display's
    // scale where the kind can (no picture of its own is made), else its picture stretched.
    virtual void DrawTo(QPainter& Canvas, int Dx, int Dy) const;
    // Whether the mark shows: its own visibility and the editor's.
    bool Shown() const;

    // Whether the mark shows: its own visibility and the editor's.
    void ApplyVisibility();

    ~TGenericMark() override;

protected:
    // Exception "Invalid Parent for Mark" without an editor.
    explicit TGenericMark(TAnnotationsEditor* Editor);

    // A blank picture of the mark's size, its painter scaled when the mark is too large to draw at image scale.
    struct TCanvasImage {
        QImage Image;
        double Scale = 1;
        int W = 0, H = 0;  // the picture's size at image scale
    };
    TCanvasImage NewMarkImage() const;
    // The picture with every pixel of Key made transparent.
    static QImage ClearKey(QImage Image, QRgb Key);
    // Repaints the mark.
    void Changed();
    // Draws the mark straight onto Canvas, whose coordinates are the picture's at image scale (0, 0 the
    // mark's top left, W x H its size) and already clipped to the mark; false when the kind cannot draw
    // itself so, and its picture is stretched instead.
    virtual bool DrawDirect(QPainter& Canvas, int W, int H) const;

    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    friend class TAnnotationsEditor;
    void PlaceAt(double Zoom);
    void ResizerChanged(TPersistent* Sender, QRect& OldBounds, QRect& NewBounds);
    void FollowWithResizer();

    TAnnotationsEditor& FEditor;
    TMarkRect FLimitRect, FImageBounds;
    int FResolution = 96;
    double FZoom = 100;
    QPointer<TControlResizer> FResizer;
    bool FEditMode = false, FChangedByResizer = false;
    TColor FColor = clBlack;
    bool FMarkVisible = true;
    bool FPressed = false;
    // A stand-in of the editor's, outside its list and on no surface: the marks read but not made are read
    // into it to be drawn or written; it never shows and never repaints anything.
    bool FStandIn = false;
};

// A note: a coloured sheet with a shadow and the text on it.
class TStickNoteMark : public TGenericMark {
public:
    explicit TStickNoteMark(TAnnotationsEditor* Editor);
    int TypeNumber() const override { return 1; }
    QString Text() const { return FText; }
    void SetText(const QString& Value);
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    // Assigns the font in place and repaints.
    void SetFont(const TFont& Value);
    QImage CreateMarkBitmap() const override;

protected:
    bool DrawDirect(QPainter& Canvas, int W, int H) const override;

private:
    QString FText = QStringLiteral("Stick Note");
    TFont FFont;
};

// A rectangle: filled or outlined, drawn over the picture or highlighting it (AND with what is below).
class TRectangleMark : public TGenericMark {
public:
    explicit TRectangleMark(TAnnotationsEditor* Editor);
    int TypeNumber() const override { return 2; }
    bool Highlight() const { return FHighlight; }
    void SetHighlight(bool Value);
    bool Filled() const { return FFilled; }
    void SetFilled(bool Value);
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int Value);
    QImage CreateMarkBitmap() const override;
    void DrawTo(QPainter& Canvas, int Dx, int Dy) const override;

protected:
    bool DrawDirect(QPainter& Canvas, int W, int H) const override;

private:
    bool FHighlight = true, FFilled = true;
    int FPenWidth = 4;
};

// A line across the mark: 0 horizontal near the top, 1 vertical near the right, 2 top-left to bottom-right,
// 3 bottom-left to top-right.
class TLineMark : public TGenericMark {
public:
    explicit TLineMark(TAnnotationsEditor* Editor);
    int TypeNumber() const override { return 3; }
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int Value);
    uint8_t LineKind() const { return FLineKind; }
    void SetLineKind(uint8_t Value);
    QImage CreateMarkBitmap() const override;

protected:
    bool DrawDirect(QPainter& Canvas, int W, int H) const override;

private:
    int FPenWidth = 4;
    uint8_t FLineKind = 2;
};

// Text on a white (or black, for white letters) ground; the mark's colour is left out of the picture.
class TTextMark : public TGenericMark {
public:
    explicit TTextMark(TAnnotationsEditor* Editor);
    int TypeNumber() const override { return 4; }
    QString Text() const { return FText; }
    void SetText(const QString& Value);
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& Value);
    QImage CreateMarkBitmap() const override;

protected:
    bool DrawDirect(QPainter& Canvas, int W, int H) const override;

private:
    QString FText = QStringLiteral("Text");
    TFont FFont;
};

// A picture, kept as a packed device-independent bitmap, stretched over the mark.
class TImageMark : public TGenericMark {
public:
    explicit TImageMark(TAnnotationsEditor* Editor);
    int TypeNumber() const override { return 5; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { FTransparent = Value; }
    // Empty: no picture.
    QByteArray Picture() const { return FPicture; }
    void SetPicture(const QByteArray& Dib);
    QImage CreateMarkBitmap() const override;

private:
    bool FTransparent = false;
    QByteArray FPicture;
};

// The marks of one image on a display surface (the control that parents them, not owned).
class TAnnotationsEditor : public TPersistent {
public:
    TAnnotationsEditor();
    TAnnotationsEditor(const TAnnotationsEditor&) = delete;
    TAnnotationsEditor& operator=(const TAnnotationsEditor&) = delete;
    ~TAnnotationsEditor() override;

    int MarkCount() const { return int(FMarks.size()); }
    // The mark, made when it is first asked for (a layer's marks are kept as their place in the text read
    // until then).
    TGenericMark* Marks(int i) const;
    int IndexOfMark(const TGenericMark* M) const;
    void DeleteMark(int i);
    // Frees every mark, last first.
    void ClearMarks();

    // A new mark of the kind, appended, at the editor's zoom, on the display surface, in its edit mode.
    TStickNoteMark* AddStickNote();
    TRectangleMark* AddRectangle();
    TTextMark* AddText();
    TLineMark* AddLine();
    TImageMark* AddImage();
    // A new mark of a type number 1 to 5; nil for any other.
    TGenericMark* AddOfType(int TypeNumber);

    QWidget* DisplaySurface() const { return FDisplaySurface; }
    void SetDisplaySurface(QWidget* C);
    TMarkRect ImageRect() const { return FImageRect; }
    void SetImageRect(const TMarkRect& R);
    int Resolution() const { return FResolution; }
    void SetResolution(int Value);
    double Zoom() const { return FZoom; }
    void SetZoom(double Z);
    bool EditMode() const { return FEditMode; }
    void SetEditMode(bool On);
    bool Visible() const { return FVisible; }
    void SetVisible(bool On);
    void SetMarksEnabled(bool On);
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* M);

    // Every mark draws itself onto Canvas at its own display position.
    void DrawMarks(QPainter& Canvas) const;

    // Drawn as one layer: the marks stay hidden controls (no control of their own is painted) and the
    // display surface draws the shown ones itself with DrawLayer on each paint. For read-only marks, which
    // take no mouse input; a picture may hold thousands. The marks then live in a hidden holder of the
    // editor's on the display surface, not on the surface itself: the surface keeps one child however many
    // marks there are, and placing, zooming and freeing them touches no visible control.
    bool DrawnAsLayer() const { return FDrawnAsLayer; }
    void SetDrawnAsLayer(bool On);
    // The shown marks that meet Exposed (display pixels), in their order, onto Canvas.
    void DrawLayer(QPainter& Canvas, const QRect& Exposed) const;
    // The layer onto the display surface's own paint (Exposed, of which Visible is in view), over the picture
    // painted there already: from a picture of the layer kept between paints and drawn again only when a
    // mark, the zoom or the part in view changes. A redraw of many marks goes on in slices of the event
    // loop, the marks drawn so far shown meanwhile; one within a slice's time is done in this paint. A layer
    // with letters (notes and text marks with a text) or lines is drawn straight onto each paint.
    void PaintLayer(QPainter& Canvas, const QRect& Exposed, const QRect& Visible);
    // Whether the layer shows every mark: its kept picture is whole (none is being drawn in slices), or it is
    // drawn straight, or there is nothing to draw.
    bool LayerPainted() const;
    // Repaints the part of the display surface under the display rectangle (all of it for an empty one).
    void LayerChanged(const QRect& Where = {}) const;
    // Each text read with more than Count marks draws them as a layer, one with fewer makes them controls
    // of their own (negative, the default: the text read leaves it as it is). A layer mark in edit mode
    // sits hidden on the display surface, its resizer shown there.
    void SetLayerBeyond(int Count) { FLayerBeyond = Count; }
    // The topmost shown mark whose display rectangle holds P (made if it was not); nil for none.
    TGenericMark* MarkAt(const QPoint& P) const;

    // Replaces the marks by those of the text. A damaged text raises Exception "Invalid position in
    // ReadInteger" or "( expected in ReadInteger", EConvertError for a number that is none, or the picture
    // reader's error; the marks read before it stay. A text that asks for more than CMaxMarks marks gets
    // the first CMaxMarks (AskedMarks tells how many it asked).
    void LoadFromText(const QString& Text);
    // The number of marks the last text read asked for (more than MarkCount when it was cut at CMaxMarks).
    int AskedMarks() const { return FAskedMarks; }
    bool Capped() const { return FAskedMarks > CMaxMarks; }
    // The empty text without marks.
    QString SaveToText() const;

    TNotifyEvent OnMarkClick, OnMarkDblClick;
    TMouseEvent OnMarkMouseDown, OnMarkMouseUp;
    TMouseMoveEvent OnMarkMouseMove;

private:
    friend class TGenericMark;
    template <class M>
    M* Add();
    // A new mark of the type (1 to 5), not in the list; NewOfType gives it the editor's settings.
    TGenericMark* Construct(int TypeNumber);
    TGenericMark* NewOfType(int TypeNumber);
    class TLayerHold;
    struct TLayerPicture;
    // A mark of the list: made, or its place in the text read (just after its type number).
    struct TEntry {
        TGenericMark* Mark = nullptr;
        int Type = 0;
        int64_t At = 0;
        bool Letters = false;  // read with a text to draw, or a line
    };
    // Whether any mark draws letters or a line, whose edges may be blended with what is below.
    bool AnyLetters() const;
    // The entry's mark as the text gives it: the mark when it is made, else the stand-in of its kind read.
    const TGenericMark& Read(const TEntry& E) const;
    // The stand-in of the kind, its fields as a new mark has them where the text may leave them unread.
    TGenericMark& StandIn(int Type) const;
    // Every entry made into a mark.
    void MakeAll();
    // Draws marks from the next one on into the layer's picture until the slice's time is up.
    void DrawLayerSlice(qint64 Budget);
    // A mark that is being freed leaves the list.
    void Forget(TGenericMark* M);
    // The parent of the marks: the display surface, or drawn as a layer the hidden holder on it (made on
    // first use); nil without a display surface.
    QWidget* MarkParent();
    // Gives every mark the parent MarkParent names.
    void ReparentMarks();

    QPointer<QWidget> FDisplaySurface;
    // The hidden holder of the marks drawn as a layer, a child of the display surface (freed with it).
    QPointer<QWidget> FLayerHolder;
    int FResolution = 96;
    TMarkRect FImageRect;
    bool FVisible = true;
    bool FEnabled = true;
    std::vector<TEntry> FMarks;
    // The text the entries not made are read from, and the image's bounds they are limited to (as when read).
    QByteArray FText;
    TMarkRect FTextLimit;
    mutable std::unique_ptr<TGenericMark> FStandIns[5];
    mutable std::unique_ptr<TLayerPicture> FPicture;
    // The last paint drew the layer straight: too large a part of it in view to keep, or lines or letters.
    bool FLayerStraight = false;
    int FLayerBeyond = -1;
    bool FDrawnAsLayer = false;
    // Set while an operation on every mark runs: it repaints the layer once at its end, not per mark.
    bool FLayerHeld = false;
    int FAskedMarks = 0;
    double FZoom = 100;
    bool FEditMode = false;
    QPointer<QMenu> FPopupMenu;
};

// The screen's logical pixels per inch (96 without a screen).
int ScreenPixelsPerInch();

// Pen widths and font sizes read from a text are kept within these.
constexpr int CMinMarkPen = 1, CMaxMarkPen = 200;
constexpr int CMinMarkFontSize = 1, CMaxMarkFontSize = 400;

}  // namespace brs
