// The script library "EnDiGrph": the image library's bitmap TDibGraphic, its colour-to-palette converter and
// quantizer, the bitmap unit's routines, colours and screen gamma; the handle tokens that stand for packed
// bitmaps, platform bitmaps, colour lists and canvases; the canvas object.
#include "ap_Imaging.h"

#include "scripting/ScriptEvents.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ScriptStreams.h"
#include "scripting/ap_Libraries.h"
#include "scripting/forms/ScriptControls.h"

#include "foundation/helpers/omPublic_canvas.h"
#include "imaging/core/EnQuantz.h"

#include <QPainter>

#include <atomic>
#include <map>
#include <mutex>

namespace brs::script {

namespace imaging {

// ---- Handle tokens -------------------------------------------------------------------------------------

namespace {

// Maps each scripter to its own tokens, so a token means nothing to another scripter. Lock guards
// Entries alone; Next is atomic and is read outside the lock. Counting starts well above 0, which
// leaves 0 free for "no handle" in ClipboardData and PaletteOf.
struct THandleTable {
    std::mutex Lock;
    std::map<const TatPascalScripter*, std::map<int, THandleEntry>> Entries;
    // Tokens are never given twice, so a token of an ended run is unknown to every later one.
    std::atomic<int> Next{0x1000};
};

THandleTable& Handles()
{
    // A function-local static is built at the first call, and C++ makes that first call
    // thread-safe, so several scripters may ask for the table at once.
    static THandleTable table;
    return table;
}

// Being noreturn, it lets a caller test an iterator on one line and use it on the next without an
// else branch.
[[noreturn]] void InvalidHandle() { throw Exception(QStringLiteral("Invalid handle")); }

}  // namespace

// Files the entry under the calling scripter and returns its token. The first token a scripter
// takes also books the removal of its whole table at the end of the run, so no script has to
// release a handle.
int NewHandle(TatCall& call, THandleEntry entry)
{
    THandleTable& t = Handles();
    TatPascalScripter* scripter = &call.Scripter();
    // The atomic increment hands out distinct numbers even when two scripters ask at once, so the
    // token can be taken before the lock.
    const int token = t.Next.fetch_add(1);
    bool first = false;
    {
        std::lock_guard lock(t.Lock);
        // try_emplace reports true only when the scripter had no table yet. The first token of a
        // run therefore books the cleanup, and the second and later ones find the table and book
        // nothing.
        auto [it, made] = t.Entries.try_emplace(scripter);
        first = made;
        it->second.emplace(token, std::move(entry));
    }
    // Booked after the lock's block has closed: the callback takes the same mutex, which is not
    // recursive, so the two must not nest.
    if (first)
        scripter->AtRunEnd([scripter] {
            THandleTable& table = Handles();
            std::lock_guard lock(table.Lock);
            // Drops the scripter's table with all its tokens. The next token the scripter asks for
            // makes a new table and so books a new cleanup.
            table.Entries.erase(scripter);
        });
    return token;
}

// Returns the entry by value, so the caller can go on using it after the lock is let go, even if
// the table changes meanwhile. A scripter without tokens, an unknown token and a token of another
// kind all end in the same "Invalid handle".
THandleEntry Handle(TatCall& call, int token, THandleKind kind)
{
    THandleTable& t = Handles();
    std::lock_guard lock(t.Lock);
    const auto scripter = t.Entries.find(&call.Scripter());
    if (scripter == t.Entries.end()) InvalidHandle();
    const auto it = scripter->second.find(token);
    if (it == scripter->second.end() || it->second.Kind != kind) InvalidHandle();
    return it->second;
}

TDibGraphic& LiveGraphic(TObjectHandle handle)
{
    // The dynamic_cast gives null both for a handle that resolves to nothing and for an object
    // that is no TDibGraphic, so one test covers the two. The reference returned owns nothing and
    // should be used at once, not stored.
    auto* graphic = dynamic_cast<TDibGraphic*>(ResolveHandle(handle));
    if (!graphic) throw Exception(QStringLiteral("The object was freed"));
    return *graphic;
}

TDibGraphic& GraphicOfDC(TatCall& call, int token) { return LiveGraphic(Handle(call, token, THandleKind::DC).Graphic); }

// ---- The canvas object ---------------------------------------------------------------------------------

TDibCanvasObject::TDibCanvasObject(TDibGraphic& graphic) : FGraphic(HandleOf(&graphic)), FCanvas(graphic.Canvas()) {}

QPainter& TDibCanvasObject::Painter() const
{
    // Called for its exception only: a script may keep the canvas object after its picture was
    // freed, and FCanvas must not be touched then.
    LiveGraphic(FGraphic);
    return FCanvas.Painter();
}

BRS_PUBLISHED(TDibCanvasObject)

// ---- Drawing on the canvas ---------------------------------------------------------------------------------

namespace {

// The drawing tools of one picture's canvas: each read of Canvas opens the picture's painter anew (and the
// last value holding it closes it), so the pen, brush, font colour and pen position are kept per picture,
// for as long as the picture lives, and handed to the painter at each drawing call.
struct TCanvasTools {
    // A picture not yet drawn on starts with a black pen one pixel wide, a white brush, black text
    // and the pen at (0, 0), the value of a default QPoint.
    TColor PenColor = clBlack;
    int PenWidth = 1;
    TColor BrushColor = clWhite;
    TColor FontColor = clBlack;
    QPoint PenPos;
};

std::mutex CanvasToolsLock;
// The key is the bits of the picture's handle, which WithTools can turn back into a handle to ask
// whether the picture still lives.
std::map<uint64_t, TCanvasTools>& CanvasToolsTable()
{
    static std::map<uint64_t, TCanvasTools> table;
    return table;
}

// Runs Use on the tools of the picture (made with the defaults at first use).
template <class F> auto WithTools(TObjectHandle Graphic, F Use)
{
    // Held while Use runs, so Use must not call WithTools again: the mutex is not recursive and
    // the thread would wait for itself.
    std::lock_guard lock(CanvasToolsLock);
    std::map<uint64_t, TCanvasTools>& table = CanvasToolsTable();
    // The sweep runs only when a new picture joins a table of 64 or more. With 64 entries of which
    // 10 belong to dead pictures, it leaves 54 and the new one makes 55. With 64 living pictures
    // nothing goes and the table grows to 65, so 64 starts a sweep and is not a limit.
    if (!table.contains(Graphic.Bits())) {
        // The tools of pictures that are gone are let go now and then.
        if (table.size() >= 64)
            std::erase_if(table, [](const auto& entry) { return !ResolveHandle(TObjectHandle::FromBits(entry.first)); });
        table.emplace(Graphic.Bits(), TCanvasTools{});
    }
    // The plain auto return type makes this a copy, so no reference into the table leaves the
    // lock.
    return Use(table[Graphic.Bits()]);
}

enum class TToolKind { Pen, Brush, Font };

// Canvas.Pen, Canvas.Brush and Canvas.Font: the picture's tool of that kind.
class TCanvasToolObject : public TatRecordWrapper {
    BRS_CLASS(TCanvasToolObject, TatRecordWrapper)
public:
    TCanvasToolObject() = default;
    TCanvasToolObject(TObjectHandle Graphic, TToolKind Kind) : FGraphic(Graphic), FKind(Kind) {}
    // Reads the one colour that FKind selects from the picture's tools. The picture is checked
    // first, because WithTools would otherwise add a fresh default entry for a picture that is
    // gone.
    TColor Color() const
    {
        LiveGraphic(FGraphic);
        return WithTools(FGraphic, [this](TCanvasTools& t) {
            return FKind == TToolKind::Pen ? t.PenColor : FKind == TToolKind::Brush ? t.BrushColor : t.FontColor;
        });
    }
    void SetColor(TColor Value)
    {
        LiveGraphic(FGraphic);
        WithTools(FGraphic, [&](TCanvasTools& t) {
            (FKind == TToolKind::Pen ? t.PenColor : FKind == TToolKind::Brush ? t.BrushColor : t.FontColor) = Value;
        });
    }
    int Width() const
    {
        LiveGraphic(FGraphic);
        return WithTools(FGraphic, [](TCanvasTools& t) { return t.PenWidth; });
    }
    void SetWidth(int Value)
    {
        LiveGraphic(FGraphic);
        // A width of 0 or less is stored as 1. Qt would take a width of 0 as a cosmetic pen, whose
        // thickness ignores scaling.
        WithTools(FGraphic, [&](TCanvasTools& t) { t.PenWidth = std::max(1, Value); });
    }

private:
    // A handle and not a pointer, as a script can hold the tool longer than the picture lives. The
    // tool keeps no colour or width of its own, so two reads of Canvas.Pen work on the same
    // values.
    TObjectHandle FGraphic;
    TToolKind FKind = TToolKind::Pen;
};

// One class of script object for each tool, so that each has its own members.
class TCanvasPenObject : public TCanvasToolObject {
    BRS_CLASS(TCanvasPenObject, TCanvasToolObject)
public:
    TCanvasPenObject() = default;
    explicit TCanvasPenObject(TObjectHandle Graphic) : TCanvasToolObject(Graphic, TToolKind::Pen) {}
};
class TCanvasBrushObject : public TCanvasToolObject {
    BRS_CLASS(TCanvasBrushObject, TCanvasToolObject)
public:
    TCanvasBrushObject() = default;
    explicit TCanvasBrushObject(TObjectHandle Graphic) : TCanvasToolObject(Graphic, TToolKind::Brush) {}
};
class TCanvasFontObject : public TCanvasToolObject {
    BRS_CLASS(TCanvasFontObject, TCanvasToolObject)
public:
    TCanvasFontObject() = default;
    explicit TCanvasFontObject(TObjectHandle Graphic) : TCanvasToolObject(Graphic, TToolKind::Font) {}
};

// The cast is unchecked. It rests on these members being defined on the TCanvas class, which
// InitEnDiGrph registers over TDibCanvasObject.
TDibCanvasObject& CanvasOf(TatCall& c) { return *static_cast<TDibCanvasObject*>(c.Object()); }

// The canvas's painter with the picture's pen and brush (no brush: outline only).
QPainter& Prepared(TatCall& c, bool Fill = true)
{
    TDibCanvasObject& canvas = CanvasOf(c);
    QPainter& p = canvas.Painter();
    // Copies the tools out, so the lock is free again before any painting starts.
    const TCanvasTools tools = WithTools(canvas.GraphicHandle(), [](TCanvasTools& t) { return t; });
    // Square caps and miter joins keep the corners of wide outlines sharp; Qt's other styles would
    // cut or round them.
    p.setPen(QPen(WidgetColor(tools.PenColor), tools.PenWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // A default QBrush has the style NoBrush, which is what leaves the inside of a figure
    // unpainted. The brush is set in both cases, so none is left over from an earlier call on the
    // same painter.
    p.setBrush(Fill ? QBrush(WidgetColor(tools.BrushColor)) : QBrush());
    return p;
}

int Coord(TatCall& c, int i) { return binding::Conv<int>::From(c.Arg(i), i); }

// The outline of the corner arguments X1, Y1, X2, Y2 (X2 and Y2 just outside the figure) as the painter
// strokes it: a 1-pixel pen covers one pixel more than the rectangle is wide and high.
QRect CornersArg(TatCall& c) { return QRect(QPoint(Coord(c, 0), Coord(c, 1)), QPoint(Coord(c, 2) - 2, Coord(c, 3) - 2)); }

// Registers a base class holding Color, one class for each tool below it, and the canvas
// properties that hand the tools out, then the drawing methods. The methods share a pattern: get
// the painter, which raises for a freed picture, and only then touch the stored tools.
void DefineCanvasMembers(TatLibrary& lib, TatScriptClass& canvas)
{
    TatScriptClass& persistent = lib.DefineClass(QStringLiteral("TPersistent"));
    TatScriptClass& base = lib.DefineClass(QStringLiteral("TCanvasTool"), &persistent, &TCanvasToolObject::StaticClass());
    base.DefineProp(QStringLiteral("Color"), 0,
                    [](TatCall& c) { c.Result = Variant(int(static_cast<TCanvasToolObject*>(c.Object())->Color())); },
                    [](TatCall& c) { static_cast<TCanvasToolObject*>(c.Object())->SetColor(TColor(c.Value().ToInt())); });
    // The captures by reference are good only while this function runs, which is when the lambda
    // is called. The getter it registers lives on, so that one captures Make by value.
    const auto tool = [&](const char* ClassName, const char* Property, TToolKind Kind, const TClassInfo* Info,
                          TCanvasToolObject* (*Make)(TObjectHandle)) {
        TatScriptClass& cls = lib.DefineClass(QString::fromLatin1(ClassName), &base, Info);
        if (Kind == TToolKind::Pen)
            cls.DefineProp(QStringLiteral("Width"), 0,
                           [](TatCall& c) { c.Result = Variant(static_cast<TCanvasToolObject*>(c.Object())->Width()); },
                           [](TatCall& c) { static_cast<TCanvasToolObject*>(c.Object())->SetWidth(c.Value().ToInt()); });
        // Each read makes a new tool object. An assignment such as Canvas.Pen.Color still lasts,
        // because the value goes to the picture's entry in the tools table and not to the object.
        canvas.DefineProp(QString::fromLatin1(Property), 0, [Make](TatCall& c) {
            TDibCanvasObject& self = CanvasOf(c);
            self.Painter();  // "The object was freed" for a picture that is gone
            c.Result = Variant(static_cast<TPersistent*>(Make(self.GraphicHandle())));
        }).Kind = QStringLiteral("object ") + QString::fromLatin1(ClassName);
    };
    // The lambda captures nothing, so it converts to the plain function pointer that Make expects.
    tool("TPen", "Pen", TToolKind::Pen, &TCanvasPenObject::StaticClass(),
         [](TObjectHandle g) -> TCanvasToolObject* { return new TCanvasPenObject(g); });
    tool("TBrush", "Brush", TToolKind::Brush, &TCanvasBrushObject::StaticClass(),
         [](TObjectHandle g) -> TCanvasToolObject* { return new TCanvasBrushObject(g); });
    // Not the controls' TFont: the canvas's font keeps only its colour.
    tool("TCanvasFont", "Font", TToolKind::Font, &TCanvasFontObject::StaticClass(),
         [](TObjectHandle g) -> TCanvasToolObject* { return new TCanvasFontObject(g); });

    canvas.DefineMethod(QStringLiteral("MoveTo"), 2, false, [](TatCall& c) {
        // The painter itself is not needed here. The call raises for a freed picture before
        // WithTools can make tools for it.
        CanvasOf(c).Painter();
        WithTools(CanvasOf(c).GraphicHandle(), [&](TCanvasTools& t) { t.PenPos = QPoint(Coord(c, 0), Coord(c, 1)); });
    });
    canvas.DefineMethod(QStringLiteral("LineTo"), 2, false, [](TatCall& c) {
        QPainter& p = Prepared(c, false);
        // Both coordinates are converted before the pen position changes, so a bad argument raises
        // with the position as it was.
        const QPoint to(Coord(c, 0), Coord(c, 1));
        // Reads the old position and stores the new one under a single lock. After MoveTo(2, 3),
        // LineTo(10, 3) draws from (2, 3) to (10, 3), and a following LineTo(10, 8) goes on from
        // (10, 3).
        const QPoint from = WithTools(CanvasOf(c).GraphicHandle(), [&](TCanvasTools& t) { return std::exchange(t.PenPos, to); });
        p.drawLine(from, to);
    });
    // For Rectangle(0, 0, 10, 10), CornersArg gives a QRect from (0, 0) to (8, 8). Its corners are
    // inclusive, so it is 9 wide, and drawRect with a 1-pixel pen covers one more: pixels 0 to 9,
    // leaving column and row 10 untouched.
    canvas.DefineMethod(QStringLiteral("Rectangle"), 4, false, [](TatCall& c) { Prepared(c).drawRect(CornersArg(c)); });
    canvas.DefineMethod(QStringLiteral("Ellipse"), 4, false, [](TatCall& c) { Prepared(c).drawEllipse(CornersArg(c)); });
    canvas.DefineMethod(QStringLiteral("FillRect"), 1, false, [](TatCall& c) {
        QPainter& p = Prepared(c);
        // Takes the brush Prepared has just set. fillRect ignores the pen, so the area gets no
        // outline, unlike Rectangle.
        p.fillRect(binding::Conv<QRect>::From(c.Arg(0), 0), p.brush());
    });
    // In the font's colour, turned by the angle SetAngle gave the picture's canvas.
    canvas.DefineMethod(QStringLiteral("TextOut"), 3, false, [](TatCall& c) {
        QPainter& p = Prepared(c);
        const TColor color = WithTools(CanvasOf(c).GraphicHandle(), [](TCanvasTools& t) { return t.FontColor; });
        // Qt draws text with the pen, so the font's colour must replace the pen colour Prepared
        // set. The next drawing call sets the stored pen again.
        p.setPen(WidgetColor(color));
        // The angle is looked up by way of AngleHolder, on the picture, since the canvas object
        // may be a different one at every read of Canvas.
        TextRotatedOut(p, Coord(c, 0), Coord(c, 1), ActiveAngle(AngleHolder(CanvasOf(c))), c.Arg(2).ToString());
    });
    canvas.DefineMethod(QStringLiteral("TextWidth"), 1, true, [](TatCall& c) {
        // Measuring needs neither pen nor brush, so the painter is taken directly and the tools
        // table stays out of it.
        c.Result = CanvasOf(c).Painter().fontMetrics().horizontalAdvance(c.Arg(0).ToString());
    });
    canvas.DefineMethod(QStringLiteral("TextHeight"), 1, true,
                        [](TatCall& c) { c.Result = CanvasOf(c).Painter().fontMetrics().height(); });
}

BRS_PUBLISHED(TCanvasToolObject)
BRS_PUBLISHED(TCanvasPenObject)
BRS_PUBLISHED(TCanvasBrushObject)
BRS_PUBLISHED(TCanvasFontObject)

}  // namespace

namespace {

// ---- Script objects of the converter and the quantizer ---------------------------------------------------

// The converter of a palette picture, as the picture's RgbToPaletteConverter gives it.
class TScriptPaletteConverter : public TatRecordWrapper {
    BRS_CLASS(TScriptPaletteConverter, TatRecordWrapper)
public:
    TScriptPaletteConverter() = default;
    explicit TScriptPaletteConverter(const TDibGraphic& graphic) : Graphic(HandleOf(&graphic)) {}
    int GetIndex(TRgb color) const
    {
        // The converter is asked for at each call and not kept, so a picture freed or stripped of
        // its palette since this object was made raises an error instead of leaving an old pointer
        // in use.
        TRgbToPaletteConverter* converter = LiveGraphic(Graphic).RgbToPaletteConverter();
        if (!converter) throw EVavuvuroError(QStringLiteral("The image does not have a palette"));
        return converter->GetIndex(color);
    }
    TObjectHandle Graphic;
};

// A quantizer made by a script: Execute computes the optimized palette on the script's own thread.
class TScriptQuantizeThread : public TPersistent {
    BRS_CLASS(TScriptQuantizeThread, TPersistent)
public:
    TObjectHandle Graphic;
    // Builds a palette of up to 256 colours from the picture and gives it back to the same
    // picture. It runs to its end before returning to the script.
    void Execute()
    {
        TDibGraphic& graphic = LiveGraphic(Graphic);
        TMaxLogPalette palette{};
        uint8_t lastPercent = 255;
        BuildOptimizedPalette(graphic, palette, 256, lastPercent, {});
        QList<QRgb> colors;
        // Only the first palNumEntries entries are filled in; the rest of the fixed array must not
        // reach the colour list.
        for (int i = 0; i < palette.palNumEntries; ++i) {
            const TPaletteEntry& e = palette.palPalEntry[i];
            colors.append(qRgb(e.peRed, e.peGreen, e.peBlue));
        }
        *graphic.Palette() = palette;
        // The same colours go in twice, as the palette record above and as the colour list here.
        // Changed comes after both, so whoever it notifies sees the two in agreement.
        graphic.SetPaletteHandle(colors);
        graphic.Changed(&graphic);
    }
};

BRS_PUBLISHED(TScriptPaletteConverter)
BRS_PUBLISHED(TScriptQuantizeThread)

using binding::Self;

TDibGraphic& Graphic(TatCall& call) { return Self<TDibGraphic>(call); }
int IntArg(TatCall& call, int index) { return binding::Conv<int>::From(call.Arg(index), index); }

TatRoutine& Raw(TatScriptClass& cls, const char* name, int argCount, const char* resultKind, TatNativeProc proc,
                std::initializer_list<int> byRef = {}, bool classMethod = false)
{
    // The result kind "none" makes the routine a procedure; any other text makes it a function and
    // is recorded as its result kind. byRef lists the argument indexes, counted from 0, that the
    // native code may write back through ArgRef.
    TatRoutine& r = cls.DefineMethod(QString::fromLatin1(name), argCount, QLatin1String(resultKind) != QLatin1String("none"),
                                     std::move(proc), classMethod);
    r.ByRefMask = binding::MaskOfIndexes(byRef);
    r.ResultKind = QString::fromLatin1(resultKind);
    return r;
}

TatProperty& RawProp(TatScriptClass& cls, const char* name, int indexes, const char* kind, TatNativeProc get,
                     TatNativeProc set = {})
{
    // Without a set argument the property receives an empty setter, as BitmapHandle and DC do.
    TatProperty& p = cls.DefineProp(QString::fromLatin1(name), indexes, std::move(get), std::move(set));
    p.Kind = QString::fromLatin1(kind);
    return p;
}

// ---- Streams and common members --------------------------------------------------------------------------

template <class Fn>
auto OnStream(TDibGraphic& g, TScriptStream* stream, Fn fn)
{
    // The device wraps the script's stream for the length of this call only, so fn must finish
    // with it and keep no pointer to it.
    TScriptStreamDevice device(*stream);
    try {
        return fn(device);
    } catch (const EImageFormatError& e) {
        // Gives the error a chance to leave as the format error scripts know. If that call
        // returns, the bare throw passes on the original exception with its type intact.
        RaiseAsFormatError(g, e);
        throw;
    }
}

void LoadFromStreamV(TDibGraphic& g, TScriptStream* s) { OnStream(g, s, [&](QIODevice& d) { g.LoadFromStream(d); }); }
// A script's single load is a load of its own: it gets the per-load budget LoadFromStream opens, so that
// a small file declaring a huge picture is refused before its memory is taken.
void SingleLoadFromStreamV(TDibGraphic& g, TScriptStream* s, int index)
{
    OnStream(g, s, [&](QIODevice& d) {
        // The budget has a name so that it lives to the end of the lambda; an unnamed temporary
        // would end before the load begins.
        const TImageLoadBudget budget;
        g.SingleLoadFromStream(d, index);
    });
}
void SaveToStreamV(TDibGraphic& g, TScriptStream* s) { OnStream(g, s, [&](QIODevice& d) { g.SaveToStream(d); }); }
void AppendToStreamV(TDibGraphic& g, TScriptStream* s) { OnStream(g, s, [&](QIODevice& d) { g.AppendToStream(d); }); }
int GetImageCountV(TDibGraphic& g, TScriptStream* s) { return OnStream(g, s, [&](QIODevice& d) { return g.GetImageCount(d); }); }
void AssignV(TDibGraphic& g, TNilable<TPersistent> source) { g.Assign(source); }
void LoadFromFileV(TDibGraphic& g, QString fileName)
{
    // The same translation of format errors as in OnStream, repeated here because a file name
    // involves no script stream.
    try {
        g.LoadFromFile(fileName);
    } catch (const EImageFormatError& e) {
        RaiseAsFormatError(g, e);
        throw;
    }
}

using TMemberDefiner = void (*)(TatScriptClass&);
// Pairs a member's name with the function that binds it. The definers capture nothing, so they fit
// a plain function pointer.
struct TMemberRow {
    const char* Name;
    TMemberDefiner Define;
};
const TMemberRow GraphicMemberRows[] = {
    {"Create", [](TatScriptClass& c) { BindConstructor(c); }},
    {"Destroy", [](TatScriptClass& c) { BindLifecycle(c, {QStringLiteral("Destroy")}); }},
    {"Assign", [](TatScriptClass& c) { BindSelfMethod(c, QStringLiteral("Assign"), &AssignV); }},
    {"GetImageCount", [](TatScriptClass& c) { BindSelfMethod(c, QStringLiteral("GetImageCount"), &GetImageCountV); }},
    {"LoadFromStream", [](TatScriptClass& c) { BindSelfMethod(c, QStringLiteral("LoadFromStream"), &LoadFromStreamV); }},
    {"SingleLoadFromStream",
     [](TatScriptClass& c) { BindSelfMethod(c, QStringLiteral("SingleLoadFromStream"), &SingleLoadFromStreamV); }},
    {"SaveToStream", [](TatScriptClass& c) { BindSelfMethod(c, QStringLiteral("SaveToStream"), &SaveToStreamV); }},
    {"AppendToStream", [](TatScriptClass& c) { BindSelfMethod(c, QStringLiteral("AppendToStream"), &AppendToStreamV); }},
    {"LoadFromFile", [](TatScriptClass& c) { BindSelfMethod(c, QStringLiteral("LoadFromFile"), &LoadFromFileV); }},
};

}  // namespace

void DefineGraphicMembers(TatScriptClass& cls, const char* names)
{
    // Members are defined in the order of the names given, not in that of the table, and extra
    // spaces are skipped. The comparison is case-sensitive. An unknown name raises at
    // registration, after the names before it have been defined.
    for (const QString& name : QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto row = std::find_if(std::begin(GraphicMemberRows), std::end(GraphicMemberRows),
                                      [&](const TMemberRow& r) { return name == QLatin1String(r.Name); });
        if (row == std::end(GraphicMemberRows)) throw Exception(QStringLiteral("No graphic member %1").arg(name));
        row->Define(cls);
    }
}

namespace {

// ---- TDibGraphic's own members ---------------------------------------------------------------------------

void CheckPixel(const TDibGraphic& g, int x, int y)
{
    // The far edges are excluded: in a picture of 10 x 5, x runs from 0 to 9 and y from 0 to 4, so
    // (10, 0) is refused.
    if (x < 0 || y < 0 || x >= g.Width() || y >= g.Height())
        throw Exception(QStringLiteral("Pixel (%1, %2) lies outside the picture of %3 x %4")
                            .arg(x).arg(y).arg(g.Width()).arg(g.Height()));
}
// A pixel accessor that checks the pixel lies in the picture first.
template <class R, R (TDibGraphic::*Get)(int, int) const>
R CheckedGet(const TDibGraphic& g, int x, int y)
{
    CheckPixel(g, x, y);
    // The accessor is a template argument, so every instance is an ordinary function whose address
    // can be bound as a property getter.
    return (g.*Get)(x, y);
}
template <class V, void (TDibGraphic::*Set)(int, int, V)>
void CheckedSet(TDibGraphic& g, int x, int y, V value)
{
    CheckPixel(g, x, y);
    (g.*Set)(x, y, value);
}
// The picture g is the source; the canvas belongs to the picture drawn on. Painter raises if that
// one was freed.
void DrawV(TDibGraphic& g, TDibCanvasObject* canvas, QRect rect) { g.Draw(canvas->Painter(), rect); }
void AssignToV(TDibGraphic& g, TPersistent* dest) { g.AssignTo(dest); }
// The frame is copied: the graphic owns its frames, and the script keeps what it made.
void AddFrameV(TDibGraphic& g, TDibGraphic* frame)
{
    auto copy = std::make_unique<TDibGraphic>();
    copy->Assign(frame);
    g.AddFrame(std::move(copy));
}
void FillV(TDibGraphic& g, TRgb color) { g.Fill(color); }
TDibGraphic* FramesV(const TDibGraphic& g, int n) { return g.Frames(n); }

// Turns a token into clipboard data. Handle cannot serve here, as it asks for one kind while both
// a bitmap and a packed bitmap are accepted. Token 0 gives empty data; a palette or DC token is
// refused.
TClipboardData ClipboardData(TatCall& call, int token)
{
    TClipboardData data;
    if (token == 0) return data;
    THandleTable& t = Handles();
    THandleEntry entry;
    {
        std::lock_guard lock(t.Lock);
        const auto scripter = t.Entries.find(&call.Scripter());
        if (scripter == t.Entries.end() || !scripter->second.count(token)) InvalidHandle();
        // Copied under the lock, so the kind can be examined after it is let go.
        entry = scripter->second.at(token);
    }
    if (entry.Kind == THandleKind::Bitmap) data.Bitmap = entry.Bitmap;
    else if (entry.Kind == THandleKind::Dib) data.Bytes = entry.Dib;
    else InvalidHandle();
    return data;
}

QList<QRgb> PaletteOf(TatCall& call, int token)
{
    // Token 0 stands for "no palette", matching the 0 that SaveToClipboardFormat hands out when
    // the palette is empty.
    return token == 0 ? QList<QRgb>{} : Handle(call, token, THandleKind::Palette).Palette;
}

std::shared_ptr<const TBitmap> BitmapCopy(TDibGraphic& g)
{
    uint16_t format = 0;
    TClipboardData data;
    QList<QRgb> palette;
    // The clipboard route is used for its bitmap alone; the format and palette it also fills in
    // are dropped.
    g.SaveToClipboardFormat(format, data, palette);
    return data.Bitmap;
}

void DefineHandleMembers(TatScriptClass& cls)
{
    Raw(cls, "AssignFromBitmapHandle", 1, "none", [](TatCall& c) {
        const THandleEntry e = Handle(c, IntArg(c, 0), THandleKind::Bitmap);
        Graphic(c).AssignFromBitmapHandle(*e.Bitmap);
    });
    Raw(cls, "AssignFromDIBHandle", 1, "none",
        [](TatCall& c) { Graphic(c).AssignFromDIBHandle(Handle(c, IntArg(c, 0), THandleKind::Dib).Dib); });
    Raw(cls, "LoadFromClipboardFormat", 3, "none", [](TatCall& c) {
        // The arguments are the format, the data token and the palette token, in the order
        // SaveToClipboardFormat returns them, so its three results can be passed straight back.
        Graphic(c).LoadFromClipboardFormat(binding::Conv<uint16_t>::From(c.Arg(0), 0), ClipboardData(c, IntArg(c, 1)),
                                           PaletteOf(c, IntArg(c, 2)));
    });
    Raw(cls, "SaveToClipboardFormat", 3, "none", [](TatCall& c) {
        uint16_t format = 0;
        TClipboardData data;
        QList<QRgb> palette;
        Graphic(c).SaveToClipboardFormat(format, data, palette);
        c.ArgRef(0) = Variant(int(format));
        // The braces fill the entry in the order kind, packed bytes, bitmap, palette, picture,
        // with {} for what the kind does not use. A bitmap is preferred; without one the packed
        // bytes are handed out.
        c.ArgRef(1) = Variant(data.Bitmap ? NewHandle(c, {THandleKind::Bitmap, {}, data.Bitmap, {}, {}})
                                          : NewHandle(c, {THandleKind::Dib, data.Bytes, {}, {}, {}}));
        c.ArgRef(2) = Variant(palette.isEmpty() ? 0 : NewHandle(c, {THandleKind::Palette, {}, {}, palette, {}}));
    }, {0, 1, 2});
    Raw(cls, "AsDibHandle", 0, "integer",
        [](TatCall& c) { c.Result = Variant(NewHandle(c, {THandleKind::Dib, Graphic(c).AsDibHandle(), {}, {}, {}})); });
    // Every read files the colours under a new token, even an empty list. A write needs a real
    // palette token: 0 is not accepted here as it is in LoadFromClipboardFormat, because Handle
    // looks it up and finds nothing.
    RawProp(cls, "PaletteHandle", 0, "integer",
            [](TatCall& c) { c.Result = Variant(NewHandle(c, {THandleKind::Palette, {}, {}, Graphic(c).PaletteHandle(), {}})); },
            [](TatCall& c) { Graphic(c).SetPaletteHandle(Handle(c, IntArg(c, 0), THandleKind::Palette).Palette); });
    RawProp(cls, "BitmapHandle", 0, "integer",
            [](TatCall& c) { c.Result = Variant(NewHandle(c, {THandleKind::Bitmap, {}, BitmapCopy(Graphic(c)), {}, {}})); });
    // The token holds a handle to the picture and none of its pixels. GraphicOfDC resolves it at
    // each use, so drawing through it after the picture was freed raises an error.
    RawProp(cls, "DC", 0, "integer",
            [](TatCall& c) { c.Result = Variant(NewHandle(c, {THandleKind::DC, {}, {}, {}, HandleOf(&Graphic(c))})); });
}

void DefineDibGraphicMembers(TatScriptClass& cls)
{
    // Members listed in GraphicMemberRows are taken from there by name; those that belong to this
    // class alone are bound directly.
    DefineGraphicMembers(cls, "Create Destroy Assign");
    BindSelfMethod(cls, QStringLiteral("AssignTo"), &AssignToV);
    BindSelfMethod(cls, QStringLiteral("Draw"), &DrawV);
    DefineGraphicMembers(cls, "GetImageCount");
    BindMethod(cls, QStringLiteral("IsEmpty"), &TDibGraphic::IsEmpty);
    DefineGraphicMembers(cls, "LoadFromStream SingleLoadFromStream SaveToStream AppendToStream");
    BindMethod(cls, QStringLiteral("AppendToFile"), &TDibGraphic::AppendToFile);
    DefineHandleMembers(cls);
    BindMethod(cls, QStringLiteral("Clear"), &TDibGraphic::Clear);
    BindMethod(cls, QStringLiteral("ClearFrames"), &TDibGraphic::ClearFrames);
    BindSelfMethod(cls, QStringLiteral("AddFrame"), &AddFrameV);
    BindSelfMethod(cls, QStringLiteral("Fill"), &FillV);
    BindMethod(cls, QStringLiteral("CreateOptimizedPalette"), &TDibGraphic::CreateOptimizedPalette);
    BindMethod(cls, QStringLiteral("DestroyOptimizedPalette"), &TDibGraphic::DestroyOptimizedPalette);

    BindProperty(cls, QStringLiteral("ImageToLoad"), &TDibGraphic::ImageToLoad, &TDibGraphic::SetImageToLoad);
    BindProperty(cls, QStringLiteral("ImageFormat"), &TDibGraphic::ImageFormat);
    BindProperty(cls, QStringLiteral("ScanLineSize"), &TDibGraphic::ScanLineSize);
    // Both pixel properties go through the checked accessors, so a script's coordinates are tested
    // before the picture's own functions see them.
    BindSelfProperty(cls, QStringLiteral("RGB"), &CheckedGet<TRgb, &TDibGraphic::GetRGB>,
                     &CheckedSet<TRgb, &TDibGraphic::SetRGB>)
        .Kind = QStringLiteral("variant");
    BindSelfProperty(cls, QStringLiteral("PaletteIndex"), &CheckedGet<int, &TDibGraphic::GetPaletteIndex>,
                     &CheckedSet<int, &TDibGraphic::SetPaletteIndex>);
    RawProp(cls, "RgbToPaletteConverter", 0, "object TRgbToPaletteConverter", [](TatCall& c) {
        const TDibGraphic& g = Graphic(c);
        // A picture without a converter yields nil. Otherwise the script gets an object that keeps
        // the picture's handle and fetches the converter again at each GetIndex.
        c.Result = g.RgbToPaletteConverter() ? Variant(static_cast<TPersistent*>(new TScriptPaletteConverter(g)))
                                             : Variant(static_cast<TPersistent*>(nullptr));
    });
    // Registered without behaviour: a read yields no value.
    RawProp(cls, "Palette", 0, "variant", [](TatCall&) {});
    BindProperty(cls, QStringLiteral("XDotsPerInch"), &TDibGraphic::XDotsPerInch, &TDibGraphic::SetXDotsPerInch);
    BindProperty(cls, QStringLiteral("YDotsPerInch"), &TDibGraphic::YDotsPerInch, &TDibGraphic::SetYDotsPerInch);
    RawProp(cls, "Canvas", 0, "object TCanvas",
            [](TatCall& c) { c.Result = Variant(static_cast<TPersistent*>(new TDibCanvasObject(Graphic(c)))); });
    // The record carries nothing, so a write leaves the picture's header and colour table as they are.
    RawProp(cls, "BitmapInfo", 0, "variant",
            [](TatCall& c) {
                Graphic(c);
                c.Result = Variant(static_cast<TPersistent*>(new TBitmapInfoWrapper));
            },
            [](TatCall& c) {
                Graphic(c);
                binding::RecordArg<TBitmapInfoWrapper>(c.Value(), 0);
            });
    BindProperty(cls, QStringLiteral("MultiLoad"), &TDibGraphic::MultiLoad, &TDibGraphic::SetMultiLoad);
    BindProperty(cls, QStringLiteral("ImageDelay"), &TDibGraphic::ImageDelay, &TDibGraphic::SetImageDelay);
    BindProperty(cls, QStringLiteral("Animated"), &TDibGraphic::Animated, &TDibGraphic::SetAnimated);
    BindSelfProperty(cls, QStringLiteral("Frames"), &FramesV);
    BindProperty(cls, QStringLiteral("FrameCount"), &TDibGraphic::FrameCount);
    BindProperty(cls, QStringLiteral("CurrentFrame"), &TDibGraphic::CurrentFrame, &TDibGraphic::SetCurrentFrame);
    BindProperty(cls, QStringLiteral("TransparentPixel"), &TDibGraphic::TransparentPixel, &TDibGraphic::SetTransparentPixel);
    BindColorProperty(cls, "TransparentColor", &TDibGraphic::TransparentColor, &TDibGraphic::SetTransparentColor);
    // Beside the members: the progress event scripts set a handler through.
    BindEvent(cls, QStringLiteral("OnProgress"), &TDibGraphic::OnProgress, QStringLiteral("TVavuvuroProgressEvent"));
}

// Registers the converter class only. The quantizer is added by DefineQuantizer, which
// InitEnDiGrph calls after the graphic class is defined.
void DefineConverterAndQuantizer(TatLibrary& lib, TatScriptClass& object)
{
    TatScriptClass& converter =
        lib.DefineClass(QStringLiteral("TRgbToPaletteConverter"), &object, &TScriptPaletteConverter::StaticClass());
    // Registered without behaviour: nothing is created, returned or written back.
    Raw(converter, "Create", 1, "object TRgbToPaletteConverter", [](TatCall&) {}, {0}, true);
    BindMethod(converter, QStringLiteral("GetIndex"), &TScriptPaletteConverter::GetIndex);
}

void DefineQuantizer(TatLibrary& lib)
{
    TatScriptClass& quantizer = lib.DefineClass(QStringLiteral("TQuantizeThread"), &lib.DefineClass(QStringLiteral("TThread")),
                                                &TScriptQuantizeThread::StaticClass());
    Raw(quantizer, "Create", 1, "object TQuantizeThread", [](TatCall& c) {
        auto* graphic = static_cast<TDibGraphic*>(binding::ToObjectArg(c.Arg(0), 0, TDibGraphic::StaticClass(), false));
        auto* thread = new TScriptQuantizeThread;
        // Kept as a handle, so if the script frees the picture between Create and Execute, Execute
        // raises instead of reaching a dead object.
        thread->Graphic = HandleOf(graphic);
        c.Scripter().NoteCreated(thread);
        c.Result = Variant(static_cast<TPersistent*>(thread));
    }, {}, true);
    BindMethod(quantizer, QStringLiteral("Execute"), &TScriptQuantizeThread::Execute);
}

// ---- The unit scope ------------------------------------------------------------------------------------

TColor EffectiveTransparentColorV(TDibGraphic* g) { return EffectiveTransparentColor(*g); }
TRgb MakeRgbV(uint8_t red, uint8_t green, uint8_t blue) { return MakeRgb(red, green, blue); }
// Takes pointers, the form in which script objects arrive, and passes references on to the
// library's function.
bool GraphicsIdenticalV(TDibGraphic* a, TDibGraphic* b) { return GraphicsIdentical(*a, *b); }

void DefineUnitScope(TatLibrary& lib)
{
    // Returns the bound routine, so a result kind other than the one derived from the signature
    // can be set in the same statement, as for MakeRgb.
    const auto r = [&lib](const char* name, auto fn) -> TatRoutine& { return BindRoutine(lib, QString::fromLatin1(name), fn); };
    r("EffectiveTransparentColor", &EffectiveTransparentColorV);
    r("MakeRgb", &MakeRgbV).ResultKind = QStringLiteral("variant");
    r("GetBitDepth", &GetBitDepth);
    // Registered without behaviour: the variable is neither read nor written.
    for (const char* name : {"SetBWPalette", "SetGray16Palette", "SetGray256Palette", "SetColor16Palette", "SetColor256Palette"}) {
        TatRoutine& p = lib.DefineMethod(QString::fromLatin1(name), 1, false, [](TatCall&) {});
        p.ByRefMask = binding::MaskOfIndexes({0});
        p.ResultKind = QStringLiteral("none");
    }
    r("ImageFormatStr", &ImageFormatStr);
    r("GraphicsIdentical", &GraphicsIdenticalV);
    TatRoutine& newGraphic = lib.DefineMethod(QStringLiteral("NewDibGraphic"), 1, true, [](TatCall& c) {
        // release gives up the unique_ptr's ownership, since the picture must outlive this call.
        // The scripter is told of the new object before the script receives it.
        TDibGraphic* graphic = NewDibGraphic(c.Arg(0).ToString()).release();
        c.Scripter().NoteCreated(graphic);
        c.Result = Variant(static_cast<TPersistent*>(graphic));
    });
    newGraphic.ResultKind = QStringLiteral("object TDibGraphic");
    TatRoutine& stretch = lib.DefineMethod(QStringLiteral("StretchBltTransparent"), 11, false, [](TatCall& c) {
        TDibGraphic& dest = GraphicOfDC(c, IntArg(c, 0));
        // Arguments 0 to 4 are the target's DC and rectangle, 5 to 9 the source's, and 10 is the
        // transparent colour. The source is turned into an image before a canvas is opened on the
        // target, so when both tokens name one picture the reading is done before painting starts.
        const QImage source = GraphicOfDC(c, IntArg(c, 5)).ToQImage();
        TDibCanvas canvas = dest.Canvas();
        StretchBltTransparent(*canvas, IntArg(c, 1), IntArg(c, 2), IntArg(c, 3), IntArg(c, 4), source, IntArg(c, 6),
                              IntArg(c, 7), IntArg(c, 8), IntArg(c, 9), binding::Conv<TColor>::From(c.Arg(10), 10));
    });
    stretch.ResultKind = QStringLiteral("none");
    lib.DefineProp(QStringLiteral("CWhiteRgb"), [](TatCall& c) { c.Result = binding::Conv<TRgb>::To(CWhiteRgb); }).ResultKind =
        QStringLiteral("variant");
    lib.DefineProp(QStringLiteral("CBlackRgb"), [](TatCall& c) { c.Result = binding::Conv<TRgb>::To(CBlackRgb); }).ResultKind =
        QStringLiteral("variant");
    // A write goes to the program's own variable and not to a copy for the script, so the new
    // gamma stays in force after the script ends.
    lib.DefineProp(QStringLiteral("ScreenGamma"), [](TatCall& c) { c.Result = Variant(ScreenGamma); },
                   [](TatCall& c) { ScreenGamma = c.Value().ToDouble(); })
        .ResultKind = QStringLiteral("variant");
    // The position in the list is the constant's value, from tpTopLeft = 0 to
    // tpUseTransparentColor = 4, so the order must not change.
    const char* const modes[] = {"tpTopLeft", "tpTopRight", "tpBottomLeft", "tpBottomRight", "tpUseTransparentColor"};
    for (int i = 0; i < int(std::size(modes)); ++i) lib.AddConstant(QString::fromLatin1(modes[i]), Variant(i));
}

}  // namespace

void DefineDibGraphicClass(TatLibrary& lib)
{
    TatScriptClass& graphic =
        lib.DefineClass(QStringLiteral("TDibGraphic"), &lib.DefineClass(QStringLiteral("TGraphic")), &TDibGraphic::StaticClass());
    // The class may already have its members from an earlier call for the same library.
    // AsDibHandle serves as the mark, and a second call binds nothing again.
    if (!graphic.FindMethod(QStringLiteral("AsDibHandle"))) DefineDibGraphicMembers(graphic);
}

namespace {

void InitEnDiGrph(TatLibrary& lib)
{
    TatScriptClass& object = lib.DefineClass(QStringLiteral("TObject"));
    DefineConverterAndQuantizer(lib, object);
    DefineDibGraphicClass(lib);
    DefineQuantizer(lib);
    DefineUnitScope(lib);
    DefineImageRecordClasses(lib);
    // Naming TDibCanvasObject's class here is what makes the cast in CanvasOf valid for the
    // members defined on TCanvas.
    DefineCanvasMembers(lib, lib.DefineClass(QStringLiteral("TCanvas"), &lib.DefineClass(QStringLiteral("TPersistent")),
                                             &TDibCanvasObject::StaticClass()));
}

// A static object: its constructor registers the library under its name before main runs, and
// InitEnDiGrph is handed over to fill it in.
TatRegisteredLibrary EnDiGrphLibrary("EnDiGrph", InitEnDiGrph);

// A graphic a script routine returns stays the script's: the program never frees it, whatever the routine
// left in FreeGraphic.
const bool EnDiGrphAdapters = [] {
    using TSig = TDibGraphic*(int, bool&);
    TatEventAdapters::Define(std::type_index(typeid(TSig)), QStringLiteral("TGetGraphicMethod"),
                             [](TatPascalScripter& s, const QString& routine) {
                                 TMethod m = binding::MakeHandler<TDibGraphic*, int, bool&>(s, routine);
                                 using TFunction = std::function<TDibGraphic*(int, bool&)>;
                                 // The invoker is stored without its type, so this cast must name
                                 // exactly the function type MakeHandler put there for this
                                 // signature.
                                 auto inner = std::static_pointer_cast<const TFunction>(m.Invoker);
                                 // Captures inner by value, which shares ownership, so the
                                 // script's handler stays alive inside the wrapper that replaces
                                 // it.
                                 m.Invoker = std::make_shared<const TFunction>([inner](int imageNo, bool& freeGraphic) {
                                     TDibGraphic* graphic = (*inner)(imageNo, freeGraphic);
                                     // Must follow the call: the routine may set its by-reference
                                     // argument to True, and the caller still reads False.
                                     freeGraphic = false;
                                     return graphic;
                                 });
                                 return m;
                             });
    // The value has no use of its own; initialising the constant is what makes the lambda run at
    // program start.
    return true;
}();

}  // namespace
}  // namespace imaging

std::function<QPainter*(TPersistent*)> InstallCanvasResolver()
{
    // The resolver answers null for an object that is no canvas of this library. For a canvas
    // whose picture was freed it raises, as Painter does, and does not answer null.
    return SetCanvasResolver([](TPersistent* object) -> QPainter* {
        auto* canvas = dynamic_cast<imaging::TDibCanvasObject*>(object);
        return canvas ? &canvas->Painter() : nullptr;
    });
}

const TPersistent& AngleHolder(const TPersistent& Canvas)
{
    // Maps a canvas of this library to its picture, so an angle set through one canvas object is
    // found through the next. Any other object holds its angle itself and is returned unchanged.
    if (const auto* canvas = dynamic_cast<const imaging::TDibCanvasObject*>(&Canvas))
        return imaging::LiveGraphic(canvas->GraphicHandle());
    return Canvas;
}

// Empty by design. A linker may leave out an object file of a static library that nothing refers
// to, and with it the static registrations above; a call to this function keeps the file in the
// program.
void LinkEnDiGrphLibrary() {}

}  // namespace brs::script
