// The clipboard as graphics exchange images through it: formats by number (the standard bitmap formats of
// Graphics.h and formats registered by name), read and written in sessions between Open and Close. The
// system clipboard belongs to the GUI: its layer (imaging/gui/ClipbrdQt) installs the one the program uses;
// the image library only talks to this interface.
#pragma once

#include "Graphics.h"

#include <map>

namespace brs {

// The clipboard cannot be reached.
class EClipboardException : public Exception { using Exception::Exception; };

// The clipboard. Reads see the system clipboard at once; writes made in one session (from the first Open
// to the matching last Close, or one call outside any session) replace the system clipboard's contents
// together when the session ends. Used on the GUI thread only.
class TClipboard : public TPersistent {
    BRS_CLASS(TClipboard, TPersistent)
public:
    TClipboard() = default;

    // Counted: only the outermost Close ends the session and puts what was written on the clipboard.
    void Open();
    void Close();
    // Starts the session's writes from an empty clipboard.
    void Clear();
    virtual bool HasFormat(uint16_t Format) const = 0;
    // The data of a format; empty data when the clipboard has none in it.
    virtual TClipboardData GetAsHandle(uint16_t Format) const = 0;
    // Adds the data of a format to the session's writes (an empty one removes the format).
    void SetAsHandle(uint16_t Format, const TClipboardData& Data);
    // A graphic (or a picture's graphic): the clipboard is emptied and gets the format, data and palette
    // the graphic's SaveToClipboardFormat gives. Anything else: the inherited assignment, which raises.
    void Assign(TPersistent* Source) override;
    // The clipboard's text (CF_TEXT); empty when it holds none. Setting it empties the clipboard first.
    QString AsText() const;
    void SetAsText(const QString& Value);

protected:
    // Replaces the system clipboard's contents by these formats (CF_PALETTE carries its colours as the
    // bytes of 32-bit QRgb values).
    virtual void Publish(const std::map<uint16_t, TClipboardData>& Formats) = 0;

private:
    int FOpenCount = 0;
    bool FWritten = false;
    std::map<uint16_t, TClipboardData> FPending;
};

// The clipboard the program installed (the GUI layer does at start); EClipboardException "Cannot open
// clipboard" when there is none.
TClipboard* Clipboard();
// Installs a clipboard (not owned; nil removes it) and returns the one installed before.
TClipboard* SetClipboard(TClipboard* Value);

// The number of the format registered under Name: the same for the same name (any case), new ones counted
// from 0xC000. MimeType is how the format travels on the system clipboard; empty gives a private type
// made from the name. The registration is kept for the life of the process.
uint16_t RegisterClipboardFormat(const QString& Name, const QString& MimeType = QString());
// The name and MIME type of a registered format; empty for other numbers.
QString ClipboardFormatName(uint16_t Format);
QString ClipboardFormatMimeType(uint16_t Format);

// A palette as clipboard bytes (32-bit QRgb values in the machine's order) and back.
QByteArray PaletteToClipboardBytes(const QList<QRgb>& Palette);
QList<QRgb> PaletteFromClipboardBytes(const QByteArray& Bytes);

}  // namespace brs
