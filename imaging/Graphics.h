// The platform's graphic classes as the image library needs them: TGraphic (an image that loads, saves and
// draws itself on a QPainter) and TPicture (holds one graphic and maps file extensions to graphic classes for
// loaders and file dialogs). Saves go through the foundation's safe file writing.
#pragma once

#include "foundation/SysUtils.h"
#include "foundation/omPublic_File.h"
#include "foundation/TypInfo.h"

#include <QIODevice>
#include <QList>
#include <QPainter>
#include <QRect>
#include <functional>
#include <memory>

namespace brs {

// An event with only its sender.
using TNotifyEvent = TEvent<void(TPersistent* Sender)>;

// A picture operation on an unknown or unusable graphic.
class EInvalidGraphic : public Exception { using Exception::Exception; };

// An image that knows its size, draws itself, and reads and writes its file format through a stream.
// Streams are QIODevices (files, buffers); a graphic reads from the device's current position.
class TGraphic : public TPersistent {
    BRS_CLASS(TGraphic, TPersistent)
public:
    TGraphic() = default;

    bool Empty() const { return GetEmpty(); }
    int Width() const { return GetWidth(); }
    int Height() const { return GetHeight(); }
    virtual void SetWidth(int Value) = 0;
    virtual void SetHeight(int Value) = 0;

    // Draws the whole graphic stretched into Rect.
    virtual void Draw(QPainter& Canvas, const QRect& Rect) = 0;

    virtual void LoadFromStream(QIODevice& Stream) = 0;
    virtual void SaveToStream(QIODevice& Stream) = 0;
    // Opens the file and loads it (EFOpenError when it cannot be opened).
    virtual void LoadFromFile(const QString& FileName);
    // Saves into a temporary file beside FileName and renames it over FileName when complete, so a
    // failure leaves any existing file untouched (EFCreateError when it cannot be written).
    virtual void SaveToFile(const QString& FileName);

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { if (Value != FTransparent) { FTransparent = Value; Changed(this); } }
    // Raises OnChange.
    virtual void Changed(TPersistent* Sender) { if (OnChange) OnChange(Sender); }
    // The pictures an animated graphic shows in turn; 1 for a still graphic.
    virtual int AnimationFrameCount() const { return 1; }

    TNotifyEvent OnChange;

protected:
    virtual bool GetEmpty() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;

private:
    bool FTransparent = false;
};

// Holds one graphic. The class-wide format list maps extensions to graphic classes for loading by name and
// for file-dialog filters; for one extension the latest registration is the one used.
class TPicture : public TPersistent {
    BRS_CLASS(TPicture, TPersistent)
public:
    TPicture() = default;
    ~TPicture() override;

    TGraphic* Graphic() const { return FGraphic.get(); }
    // Holds a copy of Value (a new graphic of the same class assigned from it); nil empties the picture.
    void SetGraphic(TGraphic* Value);
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

    // Creates a graphic of the class registered for the file's extension and loads the file into it. A
    // name that begins with "*" only creates the empty graphic. EInvalidGraphic "Unknown picture file
    // extension (.%s)" when no class is registered.
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);
    void Assign(TPersistent* Source) override;

    // Extension without the dot, any case.
    static void RegisterFileFormat(const QString& Extension, const QString& Description, TClass GraphicClass);
    static void UnregisterGraphicClass(TClass GraphicClass);
    static TClass FindGraphicClass(const QString& Extension);
    // Every registered extension once, upper case without the dot, in registration order.
    static QStringList FileExtensions();
    // A file-dialog filter over every registered format (or those of one class and its descendants):
    // "All (*.jpg *.png);;JPEG (*.jpg);;Portable Network Graphic (*.png)".
    static QString GraphicFilter(TClass GraphicClass = nullptr);

    TNotifyEvent OnChange;

protected:
    void AssignTo(TPersistent* Dest) override;

private:
    std::unique_ptr<TGraphic> FGraphic;
};

// A new graphic of a registered class (through its class factory), or nil when the class cannot be made.
std::unique_ptr<TGraphic> CreateGraphic(TClass GraphicClass);

}  // namespace brs
