// The annotations editor: the list of marks with their shared settings, and the annotation text the marks
// are read from and written to.
#include "viewer/annotations/EnAnEdit.h"

#include "foundation/base/CodePage.h"
#include "foundation/base/SysUtils.h"
#include "foundation/base/Win1252.h"
#include "imaging/formats/ppm/EnPpmGr.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <iterator>

namespace brs {

// ---- The list and its settings ------------------------------------------------------------------------

// Holds the layer's repaints while every mark changes, then repaints the layer once.
class TAnnotationsEditor::TLayerHold {
public:
    explicit TLayerHold(TAnnotationsEditor& Editor) : FEditor(Editor), FOuter(Editor.FLayerHeld)
    {
        FEditor.FLayerHeld = true;
    }
    ~TLayerHold()
    {
        FEditor.FLayerHeld = FOuter;
        FEditor.LayerChanged();
    }
    TLayerHold(const TLayerHold&) = delete;
    TLayerHold& operator=(const TLayerHold&) = delete;

private:
    TAnnotationsEditor& FEditor;
    bool FOuter;
};

// The layer's picture kept between paints: the layer drawn over white and over black. Every mark either
// puts opaque pixels (a copy) or ANDs its colour with what is below (a highlight), so over any picture d the
// layer gives (d AND White) OR Black, channel by channel: where a mark was copied both hold what the marks
// left there, where none was White holds the AND of the highlights' colours and Black nothing. Shown holds
// the last whole picture, Drawn the one being drawn, from mark Next on.
struct TAnnotationsEditor::TLayerPicture {
    struct TPair {
        QImage White, Black;
        QRect Area;  // the display surface's pixels the pair covers
        double Zoom = 0;
    };
    TPair Shown, Drawn;
    size_t Next = 0;
    bool Drawing = false;
    // Set by every change of the marks: the next paint draws the picture again.
    bool Stale = true;
    QTimer Slices;
};

namespace {

bool DrawsLetters(const TGenericMark& Mark);

// A slice of drawing into the layer's picture: short enough to leave the event loop its turn.
constexpr qint64 CLayerSliceMs = 20;
// Beyond this many display pixels in view (up to four pictures of them are kept) the layer is drawn
// straight onto each paint.
constexpr qint64 CMaxLayerPicturePixels = qint64(1) << 22;

}  // namespace

TAnnotationsEditor::TAnnotationsEditor() = default;

TAnnotationsEditor::~TAnnotationsEditor()
{
    ClearMarks();
    delete FLayerHolder.data();
    for (auto& standIn : FStandIns)
        standIn.reset();
    FPicture.reset();
}

QWidget* TAnnotationsEditor::MarkParent()
{
    if (!FDrawnAsLayer || !FDisplaySurface)
        return FDisplaySurface;
    if (!FLayerHolder) {
        FLayerHolder = new QWidget(FDisplaySurface);
        FLayerHolder->hide();
    }
    return FLayerHolder;
}

void TAnnotationsEditor::ReparentMarks()
{
    QWidget* parent = MarkParent();
    for (const TEntry& entry : FMarks) {
        TGenericMark* mark = entry.Mark;
        if (!mark)
            continue;
        if (mark->parentWidget() != parent)
            mark->setParent(parent);
        mark->ApplyVisibility();
    }
}

int TAnnotationsEditor::IndexOfMark(const TGenericMark* M) const
{
    if (!M)
        return -1;
    const auto found = std::find_if(FMarks.begin(), FMarks.end(), [M](const TEntry& E) { return E.Mark == M; });
    return found == FMarks.end() ? -1 : int(found - FMarks.begin());
}

void TAnnotationsEditor::Forget(TGenericMark* M)
{
    // Searched from the end: the marks go last first.
    const auto found = std::find_if(FMarks.rbegin(), FMarks.rend(), [M](const TEntry& E) { return E.Mark == M; });
    if (found != FMarks.rend()) {
        FMarks.erase(std::next(found).base());
        LayerChanged(M->geometry());
    }
}

void TAnnotationsEditor::DeleteMark(int i)
{
    TEntry& entry = FMarks.at(size_t(i));
    if (entry.Mark) {
        delete entry.Mark;
        return;
    }
    FMarks.erase(FMarks.begin() + i);
    LayerChanged();
}

void TAnnotationsEditor::ClearMarks()
{
    TLayerHold hold(*this);
    // Marks drawn as a layer go with their holder: a control freed while its parent frees its children
    // leaves their list at once, where freeing each one itself searches the list of thousands for it. They
    // are hidden and take no input, so they go first to last; the list is emptied first.
    if (FLayerHolder && !FMarks.empty() && std::all_of(FMarks.begin(), FMarks.end(), [this](const TEntry& E) {
            return !E.Mark || E.Mark->parentWidget() == FLayerHolder;
        })) {
        std::vector<TEntry> marks;
        marks.swap(FMarks);
        delete FLayerHolder.data();
    }
    while (!FMarks.empty()) {
        if (FMarks.back().Mark)
            delete FMarks.back().Mark;
        else
            FMarks.pop_back();
    }
    FText.clear();
}

template <class M>
M* TAnnotationsEditor::Add()
{
    // Made on its parent (the display surface or the layer's holder).
    auto* mark = new M(this);
    FMarks.push_back({mark, mark->TypeNumber(), 0});
    mark->SetZoom(FZoom);
    mark->SetMarkEnabled(FEnabled);
    mark->SetEditMode(FEditMode);
    mark->ApplyVisibility();
    return mark;
}

TStickNoteMark* TAnnotationsEditor::AddStickNote() { return Add<TStickNoteMark>(); }
TRectangleMark* TAnnotationsEditor::AddRectangle() { return Add<TRectangleMark>(); }
TTextMark* TAnnotationsEditor::AddText() { return Add<TTextMark>(); }
TLineMark* TAnnotationsEditor::AddLine() { return Add<TLineMark>(); }
TImageMark* TAnnotationsEditor::AddImage() { return Add<TImageMark>(); }

TGenericMark* TAnnotationsEditor::Construct(int TypeNumber)
{
    switch (TypeNumber) {
    case 1: return new TStickNoteMark(this);
    case 2: return new TRectangleMark(this);
    case 3: return new TLineMark(this);
    case 4: return new TTextMark(this);
    case 5: return new TImageMark(this);
    default: return nullptr;
    }
}

TGenericMark* TAnnotationsEditor::NewOfType(int TypeNumber)
{
    TGenericMark* mark = Construct(TypeNumber);
    if (!mark)
        return nullptr;
    mark->SetZoom(FZoom);
    mark->SetMarkEnabled(FEnabled);
    mark->SetEditMode(FEditMode);
    mark->ApplyVisibility();
    return mark;
}

TGenericMark* TAnnotationsEditor::AddOfType(int TypeNumber)
{
    switch (TypeNumber) {
    case 1: return AddStickNote();
    case 2: return AddRectangle();
    case 3: return AddLine();
    case 4: return AddText();
    case 5: return AddImage();
    default: return nullptr;
    }
}

void TAnnotationsEditor::SetDisplaySurface(QWidget* C)
{
    if (C == FDisplaySurface)
        return;
    FDisplaySurface = C;
    FPicture.reset();
    // The holder of the former surface goes once the marks have left it.
    const QPointer<QWidget> holder = FLayerHolder;
    FLayerHolder = nullptr;
    ReparentMarks();
    delete holder.data();
}

void TAnnotationsEditor::SetImageRect(const TMarkRect& R)
{
    TLayerHold hold(*this);
    FImageRect = R;
    for (const TEntry& entry : FMarks)
        if (entry.Mark)
            entry.Mark->SetLimitRect(R);
}

void TAnnotationsEditor::SetResolution(int Value)
{
    TLayerHold hold(*this);
    FResolution = Value;
    for (const TEntry& entry : FMarks)
        if (entry.Mark)
            entry.Mark->SetResolution(Value);
}

void TAnnotationsEditor::SetZoom(double Z)
{
    if (Z == FZoom)
        return;
    FZoom = Z;
    TLayerHold hold(*this);
    for (const TEntry& entry : FMarks)
        if (entry.Mark)
            entry.Mark->SetZoom(Z);
}

void TAnnotationsEditor::SetEditMode(bool On)
{
    TLayerHold hold(*this);
    FEditMode = On;
    for (const TEntry& entry : FMarks)
        if (entry.Mark)
            entry.Mark->SetEditMode(On);
}

void TAnnotationsEditor::SetVisible(bool On)
{
    TLayerHold hold(*this);
    FVisible = On;
    for (const TEntry& entry : FMarks)
        if (entry.Mark)
            entry.Mark->ApplyVisibility();
}

void TAnnotationsEditor::SetMarksEnabled(bool On)
{
    TLayerHold hold(*this);
    FEnabled = On;
    for (const TEntry& entry : FMarks)
        if (entry.Mark)
            entry.Mark->SetMarkEnabled(On);
}

void TAnnotationsEditor::SetPopupMenu(QMenu* M) { FPopupMenu = M; }

void TAnnotationsEditor::DrawMarks(QPainter& Canvas) const
{
    for (const TEntry& entry : FMarks) {
        const TGenericMark& mark = Read(entry);
        mark.DrawTo(Canvas, mark.x(), mark.y());
    }
}

void TAnnotationsEditor::SetDrawnAsLayer(bool On)
{
    if (On == FDrawnAsLayer)
        return;
    TLayerHold hold(*this);
    // Marks of their own are all controls.
    if (!On)
        MakeAll();
    FDrawnAsLayer = On;
    ReparentMarks();
}

void TAnnotationsEditor::DrawLayer(QPainter& Canvas, const QRect& Exposed) const
{
    if (!FVisible)
        return;
    for (const TEntry& entry : FMarks) {
        const TGenericMark& mark = Read(entry);
        if (mark.Shown() && mark.geometry().intersects(Exposed))
            mark.DrawTo(Canvas, mark.x(), mark.y());
    }
}

void TAnnotationsEditor::LayerChanged(const QRect& Where) const
{
    if (!FDrawnAsLayer || FLayerHeld || !FDisplaySurface)
        return;
    if (FPicture)
        FPicture->Stale = true;
    if (Where.isEmpty())
        FDisplaySurface->update();
    else
        FDisplaySurface->update(Where);
}

bool TAnnotationsEditor::LayerPainted() const
{
    if (!FDrawnAsLayer || !FVisible || FMarks.empty() || !FDisplaySurface || FLayerStraight)
        return true;
    return FPicture && !FPicture->Drawing && !FPicture->Stale;
}

void TAnnotationsEditor::DrawLayerSlice(qint64 Budget)
{
    TLayerPicture& picture = *FPicture;
    TLayerPicture::TPair& drawn = picture.Drawn;
    QElapsedTimer clock;
    clock.start();
    {
        QPainter white(&drawn.White), black(&drawn.Black);
        white.translate(-drawn.Area.topLeft());
        black.translate(-drawn.Area.topLeft());
        while (picture.Next < FMarks.size() && clock.elapsed() < Budget) {
            const TGenericMark& mark = Read(FMarks[picture.Next++]);
            if (mark.Shown() && mark.geometry().intersects(drawn.Area)) {
                mark.DrawTo(white, mark.x(), mark.y());
                mark.DrawTo(black, mark.x(), mark.y());
            }
        }
    }
    if (picture.Next < FMarks.size())
        return;
    picture.Drawing = false;
    picture.Shown = std::move(drawn);
    drawn = {};
}

void TAnnotationsEditor::PaintLayer(QPainter& Canvas, const QRect& Exposed, const QRect& Visible)
{
    FLayerStraight = false;
    if (!FVisible || FMarks.empty() || !FDrawnAsLayer || !FDisplaySurface) {
        FPicture.reset();
        if (FVisible)
            DrawLayer(Canvas, Exposed);
        return;
    }
    const QRect exposed = Exposed & FDisplaySurface->rect();
    if (exposed.isEmpty())
        return;
    const QRect area = (Visible & FDisplaySurface->rect()) | exposed;
    if (qint64(area.width()) * area.height() > CMaxLayerPicturePixels || AnyLetters()) {
        FLayerStraight = true;
        FPicture.reset();
        DrawLayer(Canvas, Exposed);
        return;
    }
    if (!FPicture) {
        FPicture = std::make_unique<TLayerPicture>();
        FPicture->Slices.setSingleShot(true);
        QObject::connect(&FPicture->Slices, &QTimer::timeout, &FPicture->Slices, [this] {
            if (!FPicture || !FPicture->Drawing)
                return;
            DrawLayerSlice(CLayerSliceMs);
            if (FDisplaySurface)
                FDisplaySurface->update(FPicture->Drawing ? FPicture->Drawn.Area : FPicture->Shown.Area);
            if (FPicture->Drawing)
                FPicture->Slices.start(0);
        });
    }
    TLayerPicture& picture = *FPicture;
    // Drawn again from the first mark when the marks changed, or the zoom, or the paint reaches beyond it.
    const auto covers = [&](const TLayerPicture::TPair& P) {
        return !P.White.isNull() && P.Zoom == FZoom && P.Area.contains(exposed);
    };
    if (picture.Stale || (!covers(picture.Shown) && !(picture.Drawing && covers(picture.Drawn)))) {
        picture.Stale = false;
        picture.Drawing = true;
        picture.Next = 0;
        const qreal ratio = FDisplaySurface->devicePixelRatioF();
        TLayerPicture::TPair& drawn = picture.Drawn;
        drawn.Area = area;
        drawn.Zoom = FZoom;
        drawn.White = QImage(area.size() * ratio, QImage::Format_RGB32);
        drawn.White.setDevicePixelRatio(ratio);
        drawn.White.fill(Qt::white);
        drawn.Black = QImage(area.size() * ratio, QImage::Format_RGB32);
        drawn.Black.setDevicePixelRatio(ratio);
        drawn.Black.fill(Qt::black);
        DrawLayerSlice(CLayerSliceMs);
        if (picture.Drawing)
            picture.Slices.start(0);
    }
    // The whole picture while one at the same zoom covers the paint, else the marks drawn so far.
    const TLayerPicture::TPair& shown = covers(picture.Shown) ? picture.Shown : picture.Drawn;
    const QRect part = exposed & shown.Area;
    if (shown.White.isNull() || part.isEmpty())
        return;
    const QRectF from(part.translated(-shown.Area.topLeft()));
    const qreal ratio = shown.White.devicePixelRatio();
    const QRectF source(from.topLeft() * ratio, from.size() * ratio);
    Canvas.save();
    Canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    Canvas.drawImage(QRectF(part), shown.White, source);
    Canvas.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    Canvas.drawImage(QRectF(part), shown.Black, source);
    Canvas.restore();
}

// ---- Writing ------------------------------------------------------------------------------------------

namespace {

class TAnnotationWriter {
public:
    void Integer(int64_t Value) { FText += '(' + QByteArray::number(Value) + ')'; }
    void Boolean(bool Value) { Integer(Value ? 1 : 0); }
    void Bytes(const QByteArray& Value)
    {
        Integer(Value.size());
        FText += Value;
    }
    void String(const QString& Value) { Bytes(StringToWin1252(Value)); }
    void Font(const TFont& Font)
    {
        Integer(Font.Color);
        String(Font.Name);
        Integer(Font.Size());
        Boolean(Font.Style.Contains(fsItalic));
        Boolean(Font.Style.Contains(fsUnderline));
        Boolean(Font.Style.Contains(fsStrikeOut));
        Boolean(Font.Style.Contains(fsBold));
    }
    void Header(const TGenericMark& Mark)
    {
        const TMarkRect r = Mark.ImageBounds();
        for (int v : {r.Left, r.Top, r.Right, r.Bottom})
            Integer(v);
        Boolean(Mark.MarkVisible());
        Integer(Mark.Color());
    }
    void Mark(const TGenericMark& Mark);
    const QByteArray& Text() const { return FText; }

private:
    QByteArray FText;
};

// The picture as a plain-text anymap (P1, P2 or P3 by its colours).
QByteArray PictureAsAnymap(const QByteArray& Dib)
{
    TPpmGraphic anymap;
    anymap.AssignFromDIBHandle(Dib);
    anymap.SetMode(pmAscii);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    anymap.SaveToStream(buffer);
    return bytes;
}

void TAnnotationWriter::Mark(const TGenericMark& Mark)
{
    Integer(Mark.TypeNumber());
    Header(Mark);
    if (const auto* note = dynamic_cast<const TStickNoteMark*>(&Mark)) {
        String(note->Text());
        Font(note->Font());
    } else if (const auto* rect = dynamic_cast<const TRectangleMark*>(&Mark)) {
        Boolean(rect->Highlight());
        Boolean(rect->Filled());
        Integer(rect->PenWidth());
    } else if (const auto* line = dynamic_cast<const TLineMark*>(&Mark)) {
        Integer(line->PenWidth());
        Integer(line->LineKind());
    } else if (const auto* text = dynamic_cast<const TTextMark*>(&Mark)) {
        String(text->Text());
        Font(text->Font());
    } else if (const auto* picture = dynamic_cast<const TImageMark*>(&Mark)) {
        Boolean(picture->Transparent());
        Boolean(!picture->Picture().isEmpty());
        if (!picture->Picture().isEmpty()) {
            const QByteArray anymap = PictureAsAnymap(picture->Picture());
            Integer(anymap.size());
            Bytes(anymap);
        }
    }
}

}  // namespace

QString TAnnotationsEditor::SaveToText() const
{
    if (FMarks.empty())
        return {};
    TAnnotationWriter writer;
    writer.Integer(int64_t(FMarks.size()));
    for (const TEntry& entry : FMarks)
        writer.Mark(Read(entry));
    return Win1252ToString(writer.Text());
}

// ---- Reading ------------------------------------------------------------------------------------------

namespace {

// Reads the elements of a text; the position is that of the last byte taken (counted from 1).
class TAnnotationReader {
public:
    explicit TAnnotationReader(QByteArray Text) : FText(std::move(Text)) {}

    int Integer()
    {
        Step();
        if (At() != '(')
            throw Exception(QStringLiteral("( expected in ReadInteger"));
        Step();
        const int64_t from = FPos;
        while (At() != ')')
            Step();
        return StrToInt(Win1252ToString(FText.mid(qsizetype(from - 1), qsizetype(FPos - from))));
    }
    bool Boolean() { return Integer() != 0; }
    // The position of the last byte taken; Seek goes back to one Pos gave.
    int64_t Pos() const { return FPos; }
    void Seek(int64_t Pos) { FPos = Pos; }
    const QByteArray& Text() const { return FText; }
    // Up to n bytes, fewer when the text ends first; a negative count takes nothing (and never moves back).
    QByteArray Bytes()
    {
        const int64_t n = std::max(0, Integer());
        const QByteArray bytes = FText.mid(qsizetype(FPos), qsizetype(std::min<int64_t>(n, FText.size() - FPos)));
        FPos += n;
        return bytes;
    }
    QString String() { return Win1252ToString(Bytes()); }
    void Font(TFont& Font)
    {
        Font.Color = TColor(Integer());
        Font.Name = String();
        Font.SetSize(std::clamp(Integer(), CMinMarkFontSize, CMaxMarkFontSize));
        Font.Style = {};
        for (TFontStyle style : {fsItalic, fsUnderline, fsStrikeOut, fsBold})
            if (Boolean())
                Font.Style.Include(style);
    }

private:
    void Step()
    {
        if (++FPos > FText.size())
            throw Exception(QStringLiteral("Invalid position in ReadInteger"));
    }
    char At() const { return FText.at(qsizetype(FPos - 1)); }

    QByteArray FText;
    int64_t FPos = 0;
};

int PenWidth(int Value) { return std::clamp(Value, CMinMarkPen, CMaxMarkPen); }

// A picture read as an anymap, as a packed DIB. Only the bytes the text holds are read, and the anymap
// reader checks its header against them (and its read limits) before it takes memory.
QByteArray PictureFromAnymap(const QByteArray& Bytes)
{
    QByteArray bytes = Bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TPpmGraphic anymap;
    anymap.LoadFromStream(buffer);
    return anymap.AsDibHandle();
}

void ReadMark(TAnnotationReader& In, TGenericMark& Mark)
{
    TMarkRect r;
    r.Left = In.Integer();
    r.Top = In.Integer();
    r.Right = In.Integer();
    r.Bottom = In.Integer();
    Mark.SetImageBounds(r);
    Mark.SetMarkVisible(In.Boolean());
    Mark.SetColor(TColor(In.Integer()));
    if (auto* note = dynamic_cast<TStickNoteMark*>(&Mark)) {
        note->SetText(In.String());
        TFont font;
        font.Assign(&note->Font());
        In.Font(font);
        note->SetFont(font);
    } else if (auto* rect = dynamic_cast<TRectangleMark*>(&Mark)) {
        rect->SetHighlight(In.Boolean());
        rect->SetFilled(In.Boolean());
        rect->SetPenWidth(PenWidth(In.Integer()));
    } else if (auto* line = dynamic_cast<TLineMark*>(&Mark)) {
        line->SetPenWidth(PenWidth(In.Integer()));
        line->SetLineKind(uint8_t(In.Integer()));
    } else if (auto* text = dynamic_cast<TTextMark*>(&Mark)) {
        text->SetText(In.String());
        TFont font;
        font.Assign(&text->Font());
        In.Font(font);
        text->SetFont(font);
    } else if (auto* picture = dynamic_cast<TImageMark*>(&Mark)) {
        picture->SetTransparent(In.Boolean());
        if (In.Boolean()) {
            const int n = std::max(0, In.Integer());
            picture->SetPicture(PictureFromAnymap(In.Bytes().left(n)));
        }
    }
}

}  // namespace

void TAnnotationsEditor::LoadFromText(const QString& Text)
{
    TLayerHold hold(*this);
    ClearMarks();
    FAskedMarks = 0;
    if (Text.isEmpty())
        return;
    TAnnotationReader in(AnsiBytesFromText(Text));
    const int count = in.Integer();
    FAskedMarks = std::max(0, count);
    if (FLayerBeyond >= 0)
        SetDrawnAsLayer(std::min(count, CMaxMarks) > FLayerBeyond);
    if (!FDrawnAsLayer) {
        for (int i = 0; i < std::min(count, CMaxMarks); ++i)
            if (TGenericMark* mark = AddOfType(in.Integer()))
                ReadMark(in, *mark);
        return;
    }
    // A layer's marks are read and kept as their place in the text, made into marks only when asked for:
    // thousands of them cost no control each. Each is read through in full here, so that a damaged text
    // fails where it would have failed making them.
    FText = in.Text();
    FTextLimit = FImageRect;
    FMarks.reserve(size_t(std::clamp(count, 0, CMaxMarks)));
    for (int i = 0; i < std::min(count, CMaxMarks); ++i) {
        const int type = in.Integer();
        if (type < 1 || type > 5)
            continue;
        TEntry entry{nullptr, type, in.Pos()};
        try {
            TGenericMark& mark = StandIn(type);
            ReadMark(in, mark);
            entry.Letters = DrawsLetters(mark);
        } catch (...) {
            // The damaged mark stays with what was read of it, as a mark made while reading.
            in.Seek(entry.At);
            TGenericMark* mark = AddOfType(type);
            mark->SetLimitRect(FTextLimit);
            ReadMark(in, *mark);
            throw;
        }
        FMarks.push_back(entry);
    }
}
TGenericMark* TAnnotationsEditor::Marks(int i) const
{
    auto* self = const_cast<TAnnotationsEditor*>(this);
    TEntry& entry = self->FMarks.at(size_t(i));
    if (entry.Mark)
        return entry.Mark;
    // Made as the text was read, with the image's bounds of then; the layer's drawing does not change.
    const bool held = FLayerHeld;
    self->FLayerHeld = true;
    const auto restore = qScopeGuard([&] { self->FLayerHeld = held; });
    std::unique_ptr<TGenericMark> mark(self->NewOfType(entry.Type));
    mark->SetLimitRect(FTextLimit);
    TAnnotationReader in(FText);
    in.Seek(entry.At);
    ReadMark(in, *mark);
    mark->SetLimitRect(FImageRect);
    entry.Mark = mark.release();
    return entry.Mark;
}

namespace {

// The kept picture of a layer holds marks that copy opaque pixels or AND their colour with what is below;
// the edges of letters and of lines drawn at a scale may be blended with it.
bool DrawsLetters(const TGenericMark& Mark)
{
    if (dynamic_cast<const TLineMark*>(&Mark))
        return true;
    if (const auto* note = dynamic_cast<const TStickNoteMark*>(&Mark))
        return !note->Text().isEmpty();
    if (const auto* text = dynamic_cast<const TTextMark*>(&Mark))
        return !text->Text().isEmpty();
    return false;
}

}  // namespace

bool TAnnotationsEditor::AnyLetters() const
{
    return std::any_of(FMarks.begin(), FMarks.end(),
                       [](const TEntry& E) { return E.Mark ? DrawsLetters(*E.Mark) : E.Letters; });
}

TGenericMark* TAnnotationsEditor::MarkAt(const QPoint& P) const
{
    for (int i = MarkCount() - 1; i >= 0; --i) {
        const TGenericMark& mark = Read(FMarks[size_t(i)]);
        if (mark.Shown() && mark.geometry().contains(P))
            return Marks(i);
    }
    return nullptr;
}

void TAnnotationsEditor::MakeAll()
{
    for (int i = 0; i < MarkCount(); ++i)
        Marks(i);
}

const TGenericMark& TAnnotationsEditor::Read(const TEntry& E) const
{
    if (E.Mark)
        return *E.Mark;
    TGenericMark& mark = StandIn(E.Type);
    TAnnotationReader in(FText);
    in.Seek(E.At);
    ReadMark(in, mark);
    return mark;
}

TGenericMark& TAnnotationsEditor::StandIn(int Type) const
{
    std::unique_ptr<TGenericMark>& standIn = FStandIns[size_t(Type - 1)];
    if (!standIn) {
        auto* self = const_cast<TAnnotationsEditor*>(this);
        const bool held = FLayerHeld;
        self->FLayerHeld = true;
        standIn.reset(self->Construct(Type));
        self->FLayerHeld = held;
        standIn->FStandIn = true;
        standIn->setParent(nullptr);
        standIn->hide();
    }
    TGenericMark& mark = *standIn;
    mark.FZoom = FZoom;
    mark.FResolution = FResolution;
    mark.FLimitRect = FTextLimit;
    // Every field the text does not always give is put back as a new mark has it.
    if (auto* picture = dynamic_cast<TImageMark*>(&mark)) {
        picture->SetTransparent(false);
        picture->SetPicture({});
    }
    return mark;
}



}  // namespace brs
