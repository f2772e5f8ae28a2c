// The clipboard's sessions, its graphic assignment and the registry of named clipboard formats.
#include "Clipbrd.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace brs {

// Collects clipboard writes in FPending and hands them to Publish as one set when the outermost
// session closes. Each writing method opens a nested session of its own, so it publishes at once
// when called alone and waits when called inside another. The second half numbers named formats by
// their place in a process-wide list guarded by one lock, and converts palettes to and from bytes.
BRS_PUBLISHED(TClipboard)

void TClipboard::Open() { ++FOpenCount; }

void TClipboard::Close()
{
    // A Close without an Open is ignored, so the count never goes negative.
    if (FOpenCount == 0 || --FOpenCount > 0) return;
    // A session that only read leaves the clipboard as it was.
    if (!FWritten) return;
    // The session state is reset before Publish runs, so an exception there leaves no old formats
    // for the next session.
    std::map<uint16_t, TClipboardData> formats = std::move(FPending);
    FPending.clear();
    FWritten = false;
    Publish(formats);
}

void TClipboard::Clear()
{
    Open();
    FPending.clear();
    FWritten = true;
    Close();
}

void TClipboard::SetAsHandle(uint16_t Format, const TClipboardData& Data)
{
    Open();
    if (Data.IsEmpty())
        FPending.erase(Format);
    else
        FPending[Format] = Data;
    // Set for a removal too: taking out the last format still publishes, with an empty set.
    FWritten = true;
    Close();
}

void TClipboard::Assign(TPersistent* Source)
{
    // A picture without a graphic makes Source null here and so ends in the inherited call.
    if (auto* picture = dynamic_cast<TPicture*>(Source)) Source = picture->Graphic();
    auto* graphic = dynamic_cast<TGraphic*>(Source);
    if (!graphic) {
        inherited::Assign(Source);
        return;
    }
    // This outer session keeps Clear and SetAsHandle from publishing separately.
    Open();
    try {
        Clear();
        uint16_t format = 0;
        TClipboardData data;
        QList<QRgb> palette;
        graphic->SaveToClipboardFormat(format, data, palette);
        SetAsHandle(format, data);
        if (!palette.isEmpty()) SetAsHandle(CF_PALETTE, {nullptr, PaletteToClipboardBytes(palette)});
    } catch (...) {
        // Nothing of a failed assignment reaches the clipboard; the failure passes on.
        FPending.clear();
        // Without this reset, Close could publish the emptied set and wipe the clipboard.
        FWritten = false;
        Close();
        throw;
    }
    Close();
}

QString TClipboard::AsText() const
{
    return HasFormat(CF_TEXT) ? QString::fromUtf8(GetAsHandle(CF_TEXT).Bytes) : QString();
}

void TClipboard::SetAsText(const QString& Value)
{
    Open();
    Clear();
    SetAsHandle(CF_TEXT, {nullptr, Value.toUtf8()});
    Close();
}

namespace {

TClipboard* GInstalled = nullptr;

struct TRegisteredFormat {
    QString Name;
    QString MimeType;
};

std::mutex& FormatLock()
{
    // Created on first use, so formats can be registered even during static initialisation.
    static std::mutex lock;
    return lock;
}

std::vector<TRegisteredFormat>& RegisteredFormats()
{
    static std::vector<TRegisteredFormat> formats;
    return formats;
}

constexpr uint16_t CFirstRegisteredFormat = 0xC000;

}  // namespace

TClipboard* Clipboard()
{
    if (!GInstalled) throw EClipboardException(QStringLiteral("Cannot open clipboard"));
    return GInstalled;
}

TClipboard* SetClipboard(TClipboard* Value) { return std::exchange(GInstalled, Value); }

uint16_t RegisterClipboardFormat(const QString& Name, const QString& MimeType)
{
    std::lock_guard guard(FormatLock());
    auto& formats = RegisteredFormats();
    // A number is the base plus the list position, so entries must never be removed or reordered.
    // A repeated name keeps its first MIME type.
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].Name.compare(Name, Qt::CaseInsensitive) == 0) return uint16_t(CFirstRegisteredFormat + i);
    // 0x4000 entries use up 0xC000 to 0xFFFF; one more would not fit 16 bits.
    if (formats.size() >= 0x4000) throw EClipboardException(QStringLiteral("Too many clipboard formats"));
    QString mime = MimeType;
    if (mime.isEmpty()) {
        QString simple = Name.toLower();
        // "My Format 2" becomes "my-format-2".
        for (QChar& c : simple)
            if (!c.isLetterOrNumber()) c = QLatin1Char('-');
        mime = QStringLiteral("application/x-brisval-") + simple;
    }
    formats.push_back({Name, mime});
    return uint16_t(CFirstRegisteredFormat + formats.size() - 1);
}

namespace {
// The caller must hold FormatLock while using the result, as a registration may move the entries.
const TRegisteredFormat* FindRegistered(uint16_t Format)
{
    const auto& formats = RegisteredFormats();
    if (Format < CFirstRegisteredFormat || size_t(Format - CFirstRegisteredFormat) >= formats.size()) return nullptr;
    return &formats[Format - CFirstRegisteredFormat];
}
}  // namespace

QString ClipboardFormatName(uint16_t Format)
{
    std::lock_guard guard(FormatLock());
    const TRegisteredFormat* f = FindRegistered(Format);
    // The name is copied while the lock is still held.
    return f ? f->Name : QString();
}

QString ClipboardFormatMimeType(uint16_t Format)
{
    std::lock_guard guard(FormatLock());
    const TRegisteredFormat* f = FindRegistered(Format);
    return f ? f->MimeType : QString();
}

QByteArray PaletteToClipboardBytes(const QList<QRgb>& Palette)
{
    return QByteArray(reinterpret_cast<const char*>(Palette.constData()), Palette.size() * qsizetype(sizeof(QRgb)));
}

QList<QRgb> PaletteFromClipboardBytes(const QByteArray& Bytes)
{
    // Whole division drops an incomplete last colour: 10 bytes give 2 entries.
    QList<QRgb> palette(Bytes.size() / qsizetype(sizeof(QRgb)));
    if (!palette.isEmpty())  // an empty list has no storage to copy into
        std::memcpy(palette.data(), Bytes.constData(), size_t(palette.size()) * sizeof(QRgb));
    return palette;
}

}  // namespace brs
