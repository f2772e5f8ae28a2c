// Private to the image library's script libraries: the handle tokens, the canvas object and the members
// every graphic class shares.
#pragma once

#include "scripting/ScriptBinding.h"

#include "imaging/core/EnDiGrph.h"

#include <QByteArray>
#include <QList>
#include <memory>

namespace brs::script::imaging {

// What a handle token stands for. Scripts hold integers, never addresses: a token names an entry of its
// scripter's table, which is emptied when the run ends.
enum class THandleKind { Dib, Bitmap, Palette, DC };

struct THandleEntry {
    THandleKind Kind = THandleKind::Dib;
    QByteArray Dib;                          // Dib: the packed device-independent bitmap
    std::shared_ptr<const TBitmap> Bitmap;   // Bitmap: a platform bitmap
    QList<QRgb> Palette;                     // Palette: the colour list
    TObjectHandle Graphic;                   // DC: the picture whose canvas the token stands for
};

// A new token for the entry, valid until the run ends.
int NewHandle(TatCall& call, THandleEntry entry);
// The entry of a token of that kind; the script error "Invalid handle" for a token that is unknown, of
// another kind or spent.
THandleEntry Handle(TatCall& call, int token, THandleKind kind);
// The picture a DC token stands for ("The object was freed" once it is gone).
TDibGraphic& GraphicOfDC(TatCall& call, int token);

// The script object of a picture's canvas (TCanvas): an open TDibCanvas, closed when the last script
// value holding it goes.
class TDibCanvasObject : public TatRecordWrapper {
    BRS_CLASS(TDibCanvasObject, TatRecordWrapper)
public:
    TDibCanvasObject() = default;
    explicit TDibCanvasObject(TDibGraphic& graphic);
    // The painter; "The object was freed" once the picture is gone.
    QPainter& Painter() const;
    TObjectHandle GraphicHandle() const { return FGraphic; }

private:
    TObjectHandle FGraphic;
    TDibCanvas FCanvas;
};

// The picture a member is called on, resolved again (a graphic freed meanwhile is a script error).
TDibGraphic& LiveGraphic(TObjectHandle handle);

// Defines the graphic members of these names on a class, each forwarding to the graphic's virtual
// operation of that name: Create, Destroy, Assign, GetImageCount, LoadFromStream, SingleLoadFromStream,
// SaveToStream, AppendToStream, LoadFromFile.
void DefineGraphicMembers(TatScriptClass& cls, const char* names);

// A property whose value is a colour record (TRgbWrapper): a new record on every read.
template <class T>
TatProperty& BindColorProperty(TatScriptClass& cls, const char* name, TRgb (T::*get)() const, void (T::*set)(TRgb))
{
    TatProperty& p = BindProperty(cls, QString::fromLatin1(name), get, set);
    p.Kind = QStringLiteral("variant");
    return p;
}

// A format error of a graphic whose format has an error class of its own, raised as that class (the codecs
// below raise the library's general format errors); returns for every other graphic and error.
void RaiseAsFormatError(const TDibGraphic& graphic, const EImageFormatError& error);

// The libraries' parts: the bitmap library's classes (used by the format libraries) and its unit scope.
void DefineDibGraphicClass(TatLibrary& lib);

}  // namespace brs::script::imaging
