// The annotations editor: the list of marks with their shared settings, and the annotation text the marks
// are read from and written to.
#include "viewer/annotations/EnAnEdit.h"

#include "foundation/base/CodePage.h"
#include "foundation/base/SysUtils.h"
#include "foundation/base/Win1252.h"
#include "imaging/formats/ppm/EnPpmGr.h"

#include <QBuffer>
#include <QPainter>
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

TAnnotationsEditor::~TAnnotationsEditor()
{
    ClearMarks();
    delete FLayerHolder.data();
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
    for (TGenericMark* mark : FMarks) {
        if (mark->parentWidget() != parent)
            mark->setParent(parent);
        mark->ApplyVisibility();
    }
}

int TAnnotationsEditor::IndexOfMark(const TGenericMark* M) const
{
    const auto found = std::find(FMarks.begin(), FMarks.end(), M);
    return found == FMarks.end() ? -1 : int(found - FMarks.begin());
}

void TAnnotationsEditor::Forget(TGenericMark* M)
{
    // Searched from the end: the marks go last first.
    const auto found = std::find(FMarks.rbegin(), FMarks.rend(), M);
    if (found != FMarks.rend())
        FMarks.erase(std::next(found).base());
}

void TAnnotationsEditor::DeleteMark(int i) { delete Marks(i); }

void TAnnotationsEditor::ClearMarks()
{
    TLayerHold hold(*this);
    // Marks drawn as a layer go with their holder: a control freed while its parent frees its children
    // leaves their list at once, where freeing each one itself searches the list of thousands for it. They
    // are hidden and take no input, so they go first to last; the list is emptied first.
    if (FLayerHolder && !FMarks.empty() &&
        std::all_of(FMarks.begin(), FMarks.end(), [this](const TGenericMark* M) { return M->parentWidget() == FLayerHolder; })) {
        std::vector<TGenericMark*> marks;
        marks.swap(FMarks);
        delete FLayerHolder.data();
    }
    while (!FMarks.empty())
        delete FMarks.back();
}

template <class M>
M* TAnnotationsEditor::Add()
{
    // Made on its parent (the display surface or the layer's holder).
    auto* mark = new M(this);
    FMarks.push_back(mark);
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
    for (TGenericMark* mark : FMarks)
        mark->SetLimitRect(R);
}

void TAnnotationsEditor::SetResolution(int Value)
{
    TLayerHold hold(*this);
    FResolution = Value;
    for (TGenericMark* mark : FMarks)
        mark->SetResolution(Value);
}

void TAnnotationsEditor::SetZoom(double Z)
{
    if (Z == FZoom)
        return;
    FZoom = Z;
    TLayerHold hold(*this);
    for (TGenericMark* mark : FMarks)
        mark->SetZoom(Z);
}

void TAnnotationsEditor::SetEditMode(bool On)
{
    TLayerHold hold(*this);
    FEditMode = On;
    for (TGenericMark* mark : FMarks)
        mark->SetEditMode(On);
}

void TAnnotationsEditor::SetVisible(bool On)
{
    TLayerHold hold(*this);
    FVisible = On;
    for (TGenericMark* mark : FMarks)
        mark->ApplyVisibility();
}

void TAnnotationsEditor::SetMarksEnabled(bool On)
{
    TLayerHold hold(*this);
    FEnabled = On;
    for (TGenericMark* mark : FMarks)
        mark->SetMarkEnabled(On);
}

void TAnnotationsEditor::SetPopupMenu(QMenu* M) { FPopupMenu = M; }

void TAnnotationsEditor::DrawMarks(QPainter& Canvas) const
{
    for (const TGenericMark* mark : FMarks)
        mark->DrawTo(Canvas, mark->x(), mark->y());
}

void TAnnotationsEditor::SetDrawnAsLayer(bool On)
{
    if (On == FDrawnAsLayer)
        return;
    TLayerHold hold(*this);
    FDrawnAsLayer = On;
    ReparentMarks();
}

void TAnnotationsEditor::DrawLayer(QPainter& Canvas, const QRect& Exposed) const
{
    if (!FVisible)
        return;
    for (const TGenericMark* mark : FMarks)
        if (mark->Shown() && mark->geometry().intersects(Exposed))
            mark->DrawTo(Canvas, mark->x(), mark->y());
}

void TAnnotationsEditor::LayerChanged(const QRect& Where) const
{
    if (!FDrawnAsLayer || FLayerHeld || !FDisplaySurface)
        return;
    if (Where.isEmpty())
        FDisplaySurface->update();
    else
        FDisplaySurface->update(Where);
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
    for (const TGenericMark* mark : FMarks)
        writer.Mark(*mark);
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
    for (int i = 0; i < std::min(count, CMaxMarks); ++i)
        if (TGenericMark* mark = AddOfType(in.Integer()))
            ReadMark(in, *mark);
}

}  // namespace brs
