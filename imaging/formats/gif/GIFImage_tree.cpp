// The GIF block tree: items and lists, the header, frames, extensions and trailer, read block by block
// with the tolerated faults reported as warnings, and written with the version and packed fields rebuilt.
#include "GIFImage.h"

#include <QFile>
#include <QtEndian>

namespace brs {

// Turns a GIF stream into a tree of owned objects and back. The image list makes a frame for each
// run of extensions and the image after them; the frame lets its extension list take the '!'
// blocks, then reads its own descriptor, colour table and pixels. These readers hand over through
// the stream position: a byte that belongs to the next one is put back, so the stream must be
// seekable. Lists own their items and items point back to their list, so either may be deleted
// first. While loading, frames, pixels and extensions are charged to the image's memory allowance.
BRS_PUBLISHED(TGIFItem)
BRS_PUBLISHED(TGIFList)
BRS_PUBLISHED(TGIFHeader)
BRS_PUBLISHED(TGIFSubImage)
BRS_PUBLISHED(TGIFTrailer)
BRS_PUBLISHED(TGIFExtension)
BRS_PUBLISHED(TGIFGraphicControlExtension)
BRS_PUBLISHED(TGIFTextExtension)
BRS_PUBLISHED(TGIFCommentExtension)
BRS_PUBLISHED(TGIFApplicationExtension)
BRS_PUBLISHED(TGIFUnknownAppExtension)
BRS_PUBLISHED(TGIFAppExtNSLoop)
BRS_PUBLISHED(TGIFImageList)
BRS_PUBLISHED(TGIFExtensionList)

namespace {

// A short write throws, so a full disk cannot pass as a saved image; a size of 0 writes nothing,
// which lets empty blocks through.
void WriteBytes(QIODevice& Stream, const void* Data, qint64 Size)
{
    if (Size > 0 && Stream.write(static_cast<const char*>(Data), Size) != Size)
        throw EWriteError(QStringLiteral("Stream write error"));
}

// Moves on Count bytes, to the end of the data at most.
void SkipBytes(QIODevice& Stream, qint64 Count)
{
    if (Count > 0)
        Stream.seek(std::min(Stream.pos() + Count, Stream.size()));
}

// The next byte without taking it; false at the end of the data.
bool PeekByte(QIODevice& Stream, uint8_t& Byte)
{
    char c = 0;
    if (Stream.peek(&c, 1) != 1)
        return false;
    Byte = uint8_t(c);
    return true;
}

// The end of the data is a result here, not an error, and Byte then keeps its old value; callers
// use this where a file may stop early.
bool NextByte(QIODevice& Stream, uint8_t& Byte)
{
    char c = 0;
    if (!Stream.getChar(&c))
        return false;
    Byte = uint8_t(c);
    return true;
}

// Puts back the byte just taken, so at least one must have been read before.
void StepBack(QIODevice& Stream) { Stream.seek(Stream.pos() - 1); }

const QString CPrematureEnd = QStringLiteral("Premature end of data");

}  // namespace

// ---- Items and lists ---------------------------------------------------------------------------------

void TGIFItem::ReportWarning(int Severity, const QString& Message)
{
    // An item without an image has nowhere to report to, and its warnings are dropped.
    if (FImage)
        FImage->ReportWarning(this, Severity, Message);
}

void TGIFItem::SaveToNamedFile(const QString& FileName)
{
    WriteFileAtomically(FileName, [this](QIODevice& Stream) { SaveToStream(Stream); });
}

void TGIFItem::LoadFromNamedFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    LoadFromStream(file);
}

TGIFItem::~TGIFItem()
{
    // An item deleted directly takes itself out of its list, which would otherwise keep a dangling
    // pointer and free it again.
    if (FList)
        FList->RemoveItem(this);
}

TGIFList::~TGIFList() { ClearItems(); }

TGIFItem* TGIFList::ItemAt(int Index) const
{
    if (Index < 0 || Index >= ItemCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)];
}

// Takes ownership of Item. An item of another list is moved: RemoveItem sets its FList to null, so
// the next test adds it here. An item already in this list is not added twice, which would free it
// twice. The result is the last index of the list.
int TGIFList::AppendItem(TGIFItem* Item)
{
    if (Item->FList && Item->FList != this)
        Item->FList->RemoveItem(Item);
    if (Item->FList != this)
        FItems.push_back(Item);
    Item->FList = this;
    return ItemCount() - 1;
}

void TGIFList::DeleteItem(int Index)
{
    TGIFItem* item = ItemAt(Index);
    // The item is taken out and its FList cleared before the delete, so that its destructor does
    // not search this list again. ItemAt has already refused a bad index.
    FItems.erase(FItems.begin() + Index);
    item->FList = nullptr;
    delete item;
}

// Lets an item go without deleting it, so the caller owns it afterwards. False when it is not in
// the list, and its FList is then left alone.
bool TGIFList::RemoveItem(TGIFItem* Item)
{
    const auto at = std::find(FItems.rbegin(), FItems.rend(), Item);
    if (at == FItems.rend())
        return false;
    // erase needs a forward iterator, and base() of a reverse iterator points one element further
    // on. For the item at index 2, at.base() is index 3 and next(at).base() is index 2.
    FItems.erase(std::next(at).base());
    Item->FList = nullptr;
    return true;
}

void TGIFList::ClearItems()
{
    // The items leave the list first, so that none of them searches it while it is freed; each item's own
    // lists are cleared the same way.
    std::vector<TGIFItem*> items;
    items.swap(FItems);
    for (TGIFItem* item : items)
        item->FList = nullptr;
    for (TGIFItem* item : items)
        delete item;
}

void TGIFList::ReportWarning(int Severity, const QString& Message)
{
    if (FImage)
        FImage->ReportWarning(this, Severity, Message);
}

void TGIFList::WriteItems(QIODevice& Stream)
{
    for (TGIFItem* item : FItems)
        item->SaveToStream(Stream);
}

// ---- Header --------------------------------------------------------------------------------------

TGIFHeader::TGIFHeader(TGIFImage* Image) : TGIFItem(Image), FColorMap(std::make_unique<TGIFGlobalColorMap>(this))
{
}

TGIFHeader::~TGIFHeader() = default;

void TGIFHeader::Clear()
{
    FColorMap->ClearColors();
    Width = Height = 0;
    PackedFields = BackgroundColorIndex = AspectRatio = 0;
}

// Rebuilds the packed byte from the colour map and the frames: bit 7 for a global table, bits 4 to
// 6 the colour resolution, bit 3 a sorted table, bits 0 to 2 the bit depth less one. An unsorted
// table with resolution 7 and depth 8 gives 0x80 + 0x70 + 0x07 = 0xF7.
void TGIFHeader::Prepare()
{
    uint8_t packed = 0;
    if (FColorMap->Count() > 0) {
        packed |= 0x80;
        if (FColorMap->Sorted())
            packed |= 0x08;
    }
    if (FImage) {
        packed |= uint8_t((FImage->MaxColorResolution() & 7) << 4);
        packed |= uint8_t((FImage->MaxBitDepth() - 1) & 7);
    }
    PackedFields = packed;
}

void TGIFHeader::SaveToStream(QIODevice& Stream)
{
    const int version = FImage ? FImage->GIFVersion() : 0;
    // Checked before the first byte goes out. A header without an image also counts as version 0,
    // so it cannot be saved.
    if (version == 0)
        RaiseGIFError(QStringLiteral("Unsupported GIF version"));
    WriteBytes(Stream, version == 1 ? "GIF87a" : "GIF89a", 6);
    Prepare();
    uint8_t d[7];
    qToLittleEndian<uint16_t>(Width, d);
    qToLittleEndian<uint16_t>(Height, d + 2);
    d[4] = PackedFields;
    d[5] = BackgroundColorIndex;
    d[6] = AspectRatio;
    WriteBytes(Stream, d, 7);
    // The table is written at the size the packed byte declares, because a reader takes its length
    // from those bits: a value of 2 there means 1 << 3 = 8 entries. Prepare must therefore have
    // run before.
    if (PackedFields & 0x80)
        FColorMap->WriteTable(Stream, 1 << ((PackedFields & 7) + 1));
}

void TGIFHeader::LoadFromStream(QIODevice& Stream)
{
    const qint64 start = Stream.pos();
    char signature[6];
    ReadExact(Stream, signature, 6);
    // Only the three letters are compared, in either case; the version digits are not looked at.
    // When they do not match, one more try is made four bytes after the start, for files with a
    // four-byte prefix.
    if (QByteArray(signature, 3).toUpper() != "GIF") {
        Stream.seek(start + 4);
        ReadExact(Stream, signature, 6);
        if (QByteArray(signature, 3).toUpper() != "GIF")
            RaiseGIFError(QStringLiteral("Invalid GIF signature"));
    }
    uint8_t d[7];
    ReadExact(Stream, d, 7);
    Width = qFromLittleEndian<uint16_t>(d);
    Height = qFromLittleEndian<uint16_t>(d + 2);
    PackedFields = d[4];
    BackgroundColorIndex = d[5];
    AspectRatio = d[6];
    // The product is taken in 64 bits, as 65535 x 65535 = 4294836225 does not fit in an int. The
    // check comes before the colour table and any frame is read.
    if (int64_t(Width) * Height > ImageReadLimits().MaxPixels)
        RaiseGIFError(QStringLiteral("Image is too large (%1 x %2 pixels)").arg(Width).arg(Height));
    if (PackedFields & 0x80)
        FColorMap->ReadTable(Stream, 1 << ((PackedFields & 7) + 1));
    else
        FColorMap->ClearColors();
}

// From another header everything is copied. From a colour map alone the header is cleared first,
// so its size becomes 0 x 0 and only the colours remain. Other sources go to the base class.
void TGIFHeader::Assign(TPersistent* Source)
{
    if (auto* header = dynamic_cast<TGIFHeader*>(Source)) {
        if (header == this)
            return;
        FColorMap->Assign(header->ColorMap());
        Width = header->Width;
        Height = header->Height;
        PackedFields = header->PackedFields;
        BackgroundColorIndex = header->BackgroundColorIndex;
        AspectRatio = header->AspectRatio;
    } else if (auto* map = dynamic_cast<TGIFColorMap*>(Source)) {
        Clear();
        FColorMap->Assign(map);
    } else {
        TGIFItem::Assign(Source);
    }
}

// ---- Frames --------------------------------------------------------------------------------------

TGIFSubImage::TGIFSubImage(TGIFImage* Image)
    : TGIFItem(Image), FColorMap(std::make_unique<TGIFLocalColorMap>(this)),
      FExtensions(std::make_unique<TGIFExtensionList>(this))
{
}

// The extensions go while the frame's members are still alive, because the destructor of a control
// extension writes to HasTransparentIndex and ControlExtension.
TGIFSubImage::~TGIFSubImage() { FExtensions->ClearItems(); }

// 2 stands for GIF89a, needed by a sorted colour table or any extension; 1 stands for GIF87a, as
// the header writes them.
int TGIFSubImage::RequiredVersion() const
{
    return FColorMap->Sorted() || FExtensions->ItemCount() > 0 ? 2 : 1;
}

void TGIFSubImage::Clear()
{
    // Deleting the extensions also resets ControlExtension, through the destructor of the one
    // registered there. Left, Top and PackedFields keep their values.
    FExtensions->ClearItems();
    FColorMap->ClearColors();
    FPixels.clear();
    FPixels.shrink_to_fit();
    FFramePalette.reset();
    FreeBitmap();
    Width = Height = 0;
    HasTransparentIndex = false;
}

// Sizes are clamped to what the 16-bit fields hold, so 70000 becomes 65535 and a negative size 0.
// Old pixels are not kept: each one starts as index 0.
void TGIFSubImage::SetSize(int NewWidth, int NewHeight)
{
    Width = uint16_t(std::clamp(NewWidth, 0, 0xFFFF));
    Height = uint16_t(std::clamp(NewHeight, 0, 0xFFFF));
    FPixels.assign(size_t(Width) * Height, 0);
}

// The frame's own colours win over the global ones. With neither, the empty local map is returned,
// so the result is never null, but its Count may be 0.
TGIFColorMap* TGIFSubImage::UsedColorMap() const
{
    if (FColorMap->Count() > 0)
        return FColorMap.get();
    if (FImage && FImage->Header()->ColorMap()->Count() > 0)
        return FImage->Header()->ColorMap();
    return FColorMap.get();
}

void TGIFSubImage::SaveToStream(QIODevice& Stream)
{
    // Extensions are written even when the frame has no image. Loading makes such a frame for
    // extensions that stand just before the trailer, and they would be lost otherwise.
    FExtensions->WriteItems(Stream);
    if (Empty())
        return;
    if (FColorMap->Count() == 0)
        PackedFields &= uint8_t(~(0x80 | 0x20 | 0x07));
    else
        PackedFields = uint8_t(0x80 | (FColorMap->Sorted() ? 0x20 : 0) | ((FColorMap->BitDepth() - 1) & 7));
    uint8_t d[10];
    d[0] = Separator;
    qToLittleEndian<uint16_t>(Left, d + 1);
    qToLittleEndian<uint16_t>(Top, d + 3);
    qToLittleEndian<uint16_t>(Width, d + 5);
    qToLittleEndian<uint16_t>(Height, d + 7);
    d[9] = PackedFields;
    WriteBytes(Stream, d, 10);
    FColorMap->WriteTable(Stream);
    CompressPixels(Stream);
}

// More than a test: passing it also reserves the pixels in the memory allowance of the load, so a
// second call for the same frame would count them twice. Without an image only the pixel limit
// applies.
void TGIFSubImage::CheckPixelLimits() const
{
    const int64_t pixels = int64_t(Width) * Height;
    if (pixels > ImageReadLimits().MaxPixels || (FImage && !FImage->ReserveReadMemory(pixels)))
        RaiseGIFError(QStringLiteral("Image is too large (%1 x %2 pixels)").arg(Width).arg(Height));
}

void TGIFSubImage::LoadFromStream(QIODevice& Stream)
{
    Clear();
    FExtensions->ReadItems(Stream);
    uint8_t next = 0;
    // No image follows the extensions: the frame keeps just those, with a size of 0 x 0. The byte
    // is only peeked at, so the image list still finds the trailer, or skips the zero.
    if (!PeekByte(Stream, next) || next == ';' || next == 0)
        return;
    uint8_t d[10];
    ReadExact(Stream, d, 10);
    Separator = d[0];
    Left = qFromLittleEndian<uint16_t>(d + 1);
    Top = qFromLittleEndian<uint16_t>(d + 3);
    Width = qFromLittleEndian<uint16_t>(d + 5);
    Height = qFromLittleEndian<uint16_t>(d + 7);
    PackedFields = d[9];
    // A frame without a size takes that of the logical screen. This happens before the limits are
    // checked, so that they see the size really used.
    if ((Width == 0 || Height == 0) && FImage) {
        Width = FImage->Header()->Width;
        Height = FImage->Header()->Height;
        ReportWarning(1, QStringLiteral("Image exceeds Logical Screen size"));
    }
    CheckPixelLimits();
    // LZW codes take at least three bits and stand for at most 4096 pixels.
    try {
        // 4096 * 8 / 3 is 10922 in whole numbers, the most pixels one byte of data can stand for.
        // By this bound a frame of 1000000 pixels needs at least 92 bytes, so a huge size on a
        // tiny file can be told before decoding.
        CheckImageData(Width, Height, int64_t(Width) * Height, StreamBytesLeft(Stream), 4096 * 8 / 3);
    } catch (const EImageFormatError& e) {
        RaiseGIFError(e.Message());
    }
    // Without a local table the map stays empty from Clear, and UsedColorMap then falls back to
    // the global one.
    if (PackedFields & 0x80)
        FColorMap->ReadTable(Stream, 1 << ((PackedFields & 7) + 1));
    DecodePixels(Stream);
}

void TGIFTrailer::SaveToStream(QIODevice& Stream) { WriteStreamByte(Stream, ';'); }

// A missing trailer at the end of the data is accepted in silence; another byte in its place is
// taken and only warned about.
void TGIFTrailer::LoadFromStream(QIODevice& Stream)
{
    uint8_t b = 0;
    if (NextByte(Stream, b) && b != ';')
        ReportWarning(1, QStringLiteral("Invalid Image trailer"));
}

// ---- Extension kinds -------------------------------------------------------------------------------

// A kind of extension: its label, its maker, and whether it refines itself while reading (the
// application kinds).
struct TGIFExtensionKind {
    uint8_t Label;
    // Returns a new object that the caller owns.
    TGIFExtension* (*Create)(TGIFSubImage* Frame);
    bool Refines;
};

namespace {

template <class E>
TGIFExtension* Make(TGIFSubImage* Frame) { return new E(Frame); }

const TGIFExtensionKind CTextKind{0x01, &Make<TGIFTextExtension>, false};
const TGIFExtensionKind CControlKind{0xF9, &Make<TGIFGraphicControlExtension>, false};
const TGIFExtensionKind CCommentKind{0xFE, &Make<TGIFCommentExtension>, false};
const TGIFExtensionKind CApplicationKind{0xFF, &Make<TGIFApplicationExtension>, true};
// This kind and the loop kind share label 0xFF with the plain application kind but are left out of
// the table by label; they are reached only through ResolveKind.
const TGIFExtensionKind CUnknownAppKind{0xFF, &Make<TGIFUnknownAppExtension>, true};
const TGIFExtensionKind CLoopKind{0xFF, &Make<TGIFAppExtNSLoop>, true};

// The kinds by label, in registration order (searched from the last backwards).
const TGIFExtensionKind* const CExtensionKinds[] = {&CTextKind, &CControlKind, &CCommentKind, &CApplicationKind};

// The application kinds by identifier.
struct TAppKind {
    // Exactly 11 characters, as memcmp compares 11 bytes and does not stop at a terminator.
    const char* Identifier;
    const TGIFExtensionKind* Kind;
};
// Both names lead to the same class. Its ReadBody stores the name found in the file, so an
// ANIMEXTS1.0 block is written back under that name.
const TAppKind CAppExtensionKinds[] = {{"NETSCAPE2.0", &CLoopKind}, {"ANIMEXTS1.0", &CLoopKind}};

const TGIFExtensionKind* FindExtensionKind(uint8_t Label)
{
    for (int i = int(std::size(CExtensionKinds)) - 1; i >= 0; --i)
        if (CExtensionKinds[i]->Label == Label)
            return CExtensionKinds[i];
    return nullptr;
}

// Reading on from the stream's position, the kind an application extension refines to.
const TGIFExtensionKind* ResolveKind(const TGIFExtensionKind* Kind, QIODevice& Stream)
{
    if (!Kind->Refines)
        return Kind;
    const qint64 at = Stream.pos();
    uint8_t size = 0;
    if (!NextByte(Stream, size))
        return Kind;
    // An 11-byte block is the standard form: a known name gives its own kind, another one the
    // unknown kind, which keeps the data blocks as they are. On success the position stays after
    // the name.
    if (size == 11) {
        char identifier[11];
        if (Stream.read(identifier, 11) != 11) {
            Stream.seek(at);
            return Kind;
        }
        for (int i = int(std::size(CAppExtensionKinds)) - 1; i >= 0; --i)
            if (std::memcmp(identifier, CAppExtensionKinds[i].Identifier, 11) == 0)
                return CAppExtensionKinds[i].Kind;
        return &CUnknownAppKind;
    }
    if (size == 10) {
        SkipBytes(Stream, 10);
        return &CUnknownAppKind;
    }
    // With another block size nothing is refined. The plain application kind remains, and its
    // reading then refuses the block.
    Stream.seek(at);
    return Kind;
}

// The kind of the extension whose label follows; the stream position is kept.
const TGIFExtensionKind* FindKind(QIODevice& Stream)
{
    const qint64 at = Stream.pos();
    uint8_t label = 0;
    if (!NextByte(Stream, label))
        RaiseGIFError(CPrematureEnd);
    const TGIFExtensionKind* kind = FindExtensionKind(label);
    if (!kind)
        RaiseGIFError(QStringLiteral("Unknown extension type"));
    // Refines until the kind no longer changes. For a loop block the first pass reads size 11 and
    // NETSCAPE2.0 and gives the loop kind; the second reads the data block size 3, steps back and
    // returns the same kind, which ends the loop.
    for (;;) {
        const TGIFExtensionKind* refined = ResolveKind(kind, Stream);
        if (refined == kind)
            break;
        kind = refined;
    }
    Stream.seek(at);
    return kind;
}

}  // namespace

// ---- Extensions ----------------------------------------------------------------------------------

TGIFExtension::TGIFExtension(TGIFSubImage* Frame) : TGIFItem(Frame->Image()), FFrame(Frame) {}

TGIFExtension::~TGIFExtension() = default;

void TGIFExtension::SaveToStream(QIODevice& Stream)
{
    const uint8_t intro[2] = {'!', ExtensionLabel()};
    WriteBytes(Stream, intro, 2);
    WriteBody(Stream);
}

// The class was chosen by FindKind from this same label byte, so a mismatch means that the stream
// position or the table of kinds is wrong, not the file.
void TGIFExtension::LoadFromStream(QIODevice& Stream)
{
    uint8_t intro[2];
    ReadExact(Stream, intro, 2);
    if (intro[0] != '!')
        RaiseGIFError(QStringLiteral("Invalid extension introducer"));
    if (intro[1] != ExtensionLabel())
        RaiseGIFError(QStringLiteral("Internal error: Extension Instance does not match Extension Label"));
    ReadBody(Stream);
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* Frame) : TGIFExtension(Frame)
{
    // The first control extension of a frame is the one it uses; later ones are kept in the list
    // only. Registration happens before reading, so if reading throws, the destructor must unhook
    // it again.
    if (!Frame->ControlExtension)
        Frame->ControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension()
{
    if (TransparentColorFlag())
        FFrame->HasTransparentIndex = false;
    if (FFrame->ControlExtension == this)
        FFrame->ControlExtension = nullptr;
}

void TGIFGraphicControlExtension::SetTransparentColorFlag(bool Value)
{
    // The flag is bit 0 of the second body byte. The frame holds a copy of it, so both are set
    // together.
    FBody[1] = uint8_t(Value ? FBody[1] | 1 : FBody[1] & ~1);
    FFrame->HasTransparentIndex = Value;
}

void TGIFGraphicControlExtension::SetTransparentIndex(int Value)
{
    const TGIFColorMap* map = FFrame->UsedColorMap();
    // An index outside the colours in use becomes 0 with a warning: with 16 colours, 16 is refused
    // and 15 is kept. While there are no colours at all the index is not checked, so the colour
    // map should be set first.
    if (map->Count() > 0 && Value >= map->Count()) {
        ReportWarning(1, QStringLiteral("Invalid color index"));
        Value = 0;
    }
    FBody[4] = uint8_t(Value);
}

TColor TGIFGraphicControlExtension::TransparentRGB() const
{
    return FFrame->UsedColorMap()->ColorAt(TransparentIndex());
}

// FBody holds the six bytes just as the file has them: block size, flags, two bytes of delay,
// transparent index and block terminator.
void TGIFGraphicControlExtension::WriteBody(QIODevice& Stream) { WriteBytes(Stream, FBody.data(), 6); }

void TGIFGraphicControlExtension::ReadBody(QIODevice& Stream)
{
    // A cut-off block is only warned about, and the frame is then not marked transparent.
    if (Stream.read(reinterpret_cast<char*>(FBody.data()), 6) < 6)
        ReportWarning(1, CPrematureEnd);
    else if (TransparentColorFlag())
        FFrame->HasTransparentIndex = true;
}

void TGIFTextExtension::WriteBody(QIODevice& Stream)
{
    // The 13 bytes are the block size and the 12 bytes of grid, cell and colour fields; the text
    // follows in sub-blocks.
    WriteBytes(Stream, Fields.data(), 13);
    WriteSubBlockStrings(Stream, TextLines);
}

void TGIFTextExtension::ReadBody(QIODevice& Stream)
{
    ReadExact(Stream, Fields.data(), 13);
    ReadSubBlockStrings(Stream, TextLines);
}

void TGIFCommentExtension::WriteBody(QIODevice& Stream) { WriteSubBlockStrings(Stream, CommentLines); }

void TGIFCommentExtension::ReadBody(QIODevice& Stream) { ReadSubBlockStrings(Stream, CommentLines); }

void TGIFApplicationExtension::WriteBody(QIODevice& Stream)
{
    WriteStreamByte(Stream, 11);
    WriteBytes(Stream, AppIdentifier.data(), 11);
    WriteAppData(Stream);
}

void TGIFApplicationExtension::ReadBody(QIODevice& Stream)
{
    uint8_t size = 0;
    ReadExact(Stream, &size, 1);
    if (size == 10) {
        AppIdentifier.fill(0);
        ReadExact(Stream, AppIdentifier.data(), 11);
        StepBack(Stream);
    } else if (size < 11) {
        RaiseGIFError(QStringLiteral("Unsupported Application Extension block size"));
    } else {
        ReadExact(Stream, AppIdentifier.data(), 11);
        SkipBytes(Stream, size - 11);
    }
    ReadAppData(Stream);
}

void TGIFApplicationExtension::WriteAppData(QIODevice& Stream) { WriteStreamByte(Stream, 0); }

// The plain application kind has no known data layout, so reading one fails here; derived kinds
// bring their own reader.
void TGIFApplicationExtension::ReadAppData(QIODevice&)
{
    RaiseGIFError(QStringLiteral("Unsupported Application Extension block size"));
}

void TGIFUnknownAppExtension::WriteAppData(QIODevice& Stream)
{
    // Each block must hold 1 to 255 bytes: its length goes out as one byte, and a 0 there would
    // end the sequence early.
    for (const TGIFBlock& block : DataBlocks) {
        WriteStreamByte(Stream, uint8_t(block.Data.size()));
        WriteBytes(Stream, block.Data.constData(), block.Data.size());
    }
    WriteStreamByte(Stream, 0);
}

void TGIFUnknownAppExtension::ReadAppData(QIODevice& Stream)
{
    DataBlocks.clear();
    uint8_t size = 0;
    // Ends at the zero terminator, or quietly at the end of the data.
    while (NextByte(Stream, size) && size != 0) {
        TGIFBlock block{QByteArray(size, Qt::Uninitialized)};
        ReadExact(Stream, block.Data.data(), size);
        DataBlocks.push_back(std::move(block));
    }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* Frame) : TGIFApplicationExtension(Frame)
{
    std::memcpy(AppIdentifier.data(), "NETSCAPE2.0", 11);
}

void TGIFAppExtNSLoop::WriteAppData(QIODevice& Stream)
{
    // A sub-block of 3 bytes: identifier 1 and the loop count, low byte first. A count of 5 is
    // written as 03 01 05 00. The buffer size follows as a second sub-block only when it is set.
    uint8_t d[8] = {3, 1};
    qToLittleEndian<uint16_t>(LoopCount, d + 2);
    WriteBytes(Stream, d, 4);
    if (LoopBufferSize != 0) {
        d[0] = 5;
        d[1] = 2;
        qToLittleEndian<uint32_t>(LoopBufferSize, d + 2);
        WriteBytes(Stream, d, 6);
    }
    WriteStreamByte(Stream, 0);
}

void TGIFAppExtNSLoop::ReadAppData(QIODevice& Stream)
{
    for (;;) {
        const uint8_t size = ReadStreamByte(Stream);
        if (size == 0)
            break;
        const uint8_t identifier = ReadStreamByte(Stream);
        if ((identifier & 7) == 1) {
            // The size counts the identifier and the two bytes of the count. Below 3 the reads
            // would run into the next block; above 3 the rest is skipped.
            if (size < 3)
                RaiseGIFError(QStringLiteral("Invalid GIF data"));
            LoopCount = uint16_t(ReadStreamByte(Stream) | ReadStreamByte(Stream) << 8);
            SkipBytes(Stream, size - 3);
        } else if ((identifier & 7) == 2) {
            if (size < 5)
                RaiseGIFError(QStringLiteral("Invalid GIF data"));
            uint32_t value = 0;
            // Low byte first: 00 10 00 00 gives 0x1000 = 4096.
            for (int i = 0; i < 4; ++i)
                value |= uint32_t(ReadStreamByte(Stream)) << (8 * i);
            LoopBufferSize = value;
            SkipBytes(Stream, size - 5);
        } else {
            // Sub-blocks with other identifiers are passed over; size is at least 1 here, and its
            // identifier has already been read.
            SkipBytes(Stream, size - 1);
        }
    }
}

// ---- Lists of frames and extensions ---------------------------------------------------------------

namespace {

// What a frame (its object, colour map and extension list) and an extension (its object, and its data
// for each byte read) take in memory at most, counted against the memory of one load, so that a file of
// countless empty blocks is refused like one of too many pixels.
constexpr int64_t CFrameCost = 1024;
constexpr int64_t CExtensionCost = 256;
// An extension that takes 10 bytes of the file is charged 256 + 32 * 10 = 576 bytes.
constexpr int64_t CExtensionByteCost = 32;

void ReserveBlockMemory(TGIFImage* Image, int64_t Bytes)
{
    if (Image && !Image->ReserveReadMemory(Bytes))
        RaiseGIFError(QStringLiteral("Too many frames and extensions"));
}

}  // namespace

// Reads extensions up to the ',' of an image or the ';' of the trailer and leaves that byte in the
// stream for the caller. Another byte ends the run with a warning and is left there as well.
void TGIFExtensionList::ReadItems(QIODevice& Stream)
{
    uint8_t b = 0;
    if (!NextByte(Stream, b))
        return;
    while (b != ',' && b != ';') {
        if (b != '!') {
            ReportWarning(1, QStringLiteral("Invalid extension introducer"));
            break;
        }
        const TGIFExtensionKind* kind = FindKind(Stream);
        // FindKind kept the position at the label; one more step back lets LoadFromStream read the
        // block from its '!'.
        StepBack(Stream);
        // Owned here until the list takes it, so that an error in reading or in the memory check
        // frees it.
        std::unique_ptr<TGIFExtension> extension(kind->Create(FFrame));
        const qint64 start = Stream.pos();
        extension->LoadFromStream(Stream);
        // The object and what its data becomes in memory (texts and blocks) count against the load's memory.
        ReserveBlockMemory(FImage, CExtensionCost + CExtensionByteCost * std::max<qint64>(0, Stream.pos() - start));
        AppendItem(extension.release());
        // At the end of the data no byte was taken, so there is none to put back.
        if (!NextByte(Stream, b))
            return;
    }
    StepBack(Stream);
}

namespace {

// Skips bytes of value 0; false at the end of the data, else the next byte (taken).
bool SkipZeros(QIODevice& Stream, uint8_t& Byte)
{
    while (NextByte(Stream, Byte))
        if (Byte != 0)
            return true;
    return false;
}

}  // namespace

void TGIFImageList::WriteItems(QIODevice& Stream)
{
    for (int i = 0; i < ItemCount(); ++i) {
        ItemAt(i)->SaveToStream(Stream);
        // Reported after each frame as a whole percentage: 33, 66 and 100 for three frames.
        if (FImage)
            FImage->Progress(FImage, psRunning, uint8_t((i + 1) * 100 / ItemCount()), false,
                             QStringLiteral("Saving..."));
    }
}

void TGIFImageList::ReadItems(QIODevice& Stream)
{
    uint8_t b = 0;
    if (!SkipZeros(Stream, b))
        return;
    while (b != ';') {
        StepBack(Stream);
        // An unknown block ends the list but keeps the frames read so far; its first byte is left
        // in the stream.
        if (b != '!' && b != ',') {
            ReportWarning(1, QStringLiteral("Unknown GIF block type"));
            return;
        }
        // Charged before the frame is made, so a file of countless empty frames stops at the
        // limit.
        ReserveBlockMemory(FImage, CFrameCost);
        auto frame = std::make_unique<TGIFSubImage>(FImage);
        frame->LoadFromStream(Stream);
        AppendItem(frame.release());
        // The size is tested because it is the divisor below.
        if (FImage && Stream.size() > 0)
            FImage->Progress(FImage, psRunning, uint8_t(std::min<qint64>(100, Stream.pos() * 100 / Stream.size())),
                             false, QStringLiteral("Loading..."));
        if (!SkipZeros(Stream, b))
            return;
    }
    // The ';' is put back for the trailer to read.
    StepBack(Stream);
}

}  // namespace brs
