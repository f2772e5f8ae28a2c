// TTiffGraphic: settings, compressions, tags, page count and registration. Loading is in
// EnTifGr_read.cpp, writing in EnTifGr_write.cpp.
#include "EnTifGr.h"

#include "EnCLib_tiff.h"

#include <atomic>

namespace brs {

// Publishes the TIFF class's properties by name and holds what its reading and writing code share:
// the tables tying compressions to display texts and image formats, and text tags to their TIFF
// numbers. The published compression setter consults the format table, so a compression is judged
// against the image format held at that moment, and creating a new image picks one that the table
// permits. A load therefore creates the image first and sets the compression found in the page
// afterwards. Counting pages and testing a signature work on the stream alone and leave the
// graphic's settings untouched.
BRS_PUBLISHED(TCustomTiffTag,
    prop("LoadEnabled", &Self::LoadEnabled),
    prop("SaveEnabled", &Self::SaveEnabled),
    prop("Text", &Self::Text))

BRS_PUBLISHED(TTiffGraphic,
    prop("Compression", &Self::Compression, &Self::SetCompression),
    prop("RowsPerStrip", &Self::RowsPerStrip, &Self::SetRowsPerStrip),
    prop("DocumentNameTag", &Self::DocumentNameTag, &Self::SetDocumentNameTag),
    prop("ImageDescriptionTag", &Self::ImageDescriptionTag, &Self::SetImageDescriptionTag),
    prop("ScannerMakeTag", &Self::ScannerMakeTag, &Self::SetScannerMakeTag),
    prop("ScannerModelTag", &Self::ScannerModelTag, &Self::SetScannerModelTag),
    prop("PageNameTag", &Self::PageNameTag, &Self::SetPageNameTag),
    prop("SoftwareTag", &Self::SoftwareTag, &Self::SetSoftwareTag),
    prop("DateTimeTag", &Self::DateTimeTag, &Self::SetDateTimeTag),
    prop("ArtistTag", &Self::ArtistTag, &Self::SetArtistTag),
    prop("HostComputerTag", &Self::HostComputerTag, &Self::SetHostComputerTag),
    prop("AnnotationTag", &Self::AnnotationTag, &Self::SetAnnotationTag),
    prop("JpegQuality", &Self::JpegQuality, &Self::SetJpegQuality),
    prop("FillOrderLSB2MSB", &Self::FillOrderLSB2MSB, &Self::SetFillOrderLSB2MSB))

namespace {

// Indexed by TTiffCompression, so the order must follow the enum.
const char* const CCompressionTexts[] = {"None", "Packbits", "CCITT Group 3, 1D", "CCITT Group 3, 2D",
                                         "CCITT Group 4", "ZLib", "JPEG", "LZW"};

// Allowed compressions per image format, one bit per TTiffCompression.
constexpr uint8_t Bit(TTiffCompression c) { return uint8_t(1U << c); }
constexpr uint8_t CPaletteCompressions = Bit(tcNone) | Bit(tcPackbits) | Bit(tcZLib) | Bit(tcLZW);
constexpr uint8_t CCcittCompressions = Bit(tcGroup3_1d) | Bit(tcGroup3_2d) | Bit(tcGroup4);
// Indexed by TImageFormat, one row per format in enum order; TiffCompressionAllowed uses
// ifTrueColor, the last row, as its upper bound.
constexpr uint8_t CAllowedCompressions[] = {
    CPaletteCompressions | CCcittCompressions,  // ifBlackWhite
    CPaletteCompressions,                       // ifGray16
    CPaletteCompressions | Bit(tcJPEG),         // ifGray256
    CPaletteCompressions,                       // ifColor16
    CPaletteCompressions,                       // ifColor256
    CPaletteCompressions | Bit(tcJPEG),         // ifTrueColor
};

// Indexed by TTiffTextTag. An enumerator added without its number here would still compile and
// leave tag number 0 in the last place.
constexpr uint32_t CTextTagNumbers[ttTextTagCount] = {
    TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_PAGENAME,
    TIFFTAG_SOFTWARE, TIFFTAG_DATETIME, TIFFTAG_ARTIST, TIFFTAG_HOSTCOMPUTER};


}  // namespace

QString TiffCompressionStr(int Compression)
{
    return Compression >= tcNone && Compression <= tcLZW ? QString::fromLatin1(CCompressionTexts[Compression])
                                                         : QString();
}

uint32_t TiffTextTagNumber(TTiffTextTag Tag) { return CTextTagNumbers[Tag]; }

bool TiffCompressionAllowed(TImageFormat ImageFormat, TTiffCompression Compression)
{
    // The range tests come first, so neither the table index nor the shift sees a larger value.
    // For example, tcJPEG is bit 64: the ifGray256 row is 163 | 64 = 227 and permits it, while the
    // ifColor256 row is 163 and does not.
    return ImageFormat <= ifTrueColor && Compression <= tcLZW &&
           (CAllowedCompressions[ImageFormat] & Bit(Compression)) != 0;
}

TTiffGraphic::TTiffGraphic()
{
    // Every slot gets its object here because the other methods dereference them without a null
    // check.
    for (auto& tag : FCustomTags)
        tag = std::make_unique<TCustomTiffTag>();
    // Only the annotation is loaded and saved by default; the other private tags stay off until a
    // caller enables them.
    FCustomTags[0]->LoadEnabled = true;
    FCustomTags[0]->SaveEnabled = true;
}

TTiffGraphic::~TTiffGraphic() = default;

void TTiffGraphic::Assign(TPersistent* Source)
{
    TDibGraphic::Assign(Source);
    // For a source of another class the cast gives null, and the strip size and private texts stay
    // as they were. The LoadEnabled and SaveEnabled flags are never copied.
    if (auto* tiff = dynamic_cast<TTiffGraphic*>(Source)) {
        FRowsPerStrip = tiff->FRowsPerStrip;
        // A copy of a page is a copy of its private tags' texts (the annotation with them).
        for (int i = 0; i < CPrivateTiffTagCount; ++i)
            FCustomTags[i]->Text = tiff->FCustomTags[i]->Text;
    }
}

// Takes copies of the texts now and returns a function that puts them back, after the base class
// has restored its own settings. The function holds a bare pointer to this graphic, so it must not
// be called once the graphic is gone.
std::function<void()> TTiffGraphic::KeepSettings()
{
    std::array<QString, CPrivateTiffTagCount> texts;
    for (int i = 0; i < CPrivateTiffTagCount; ++i)
        texts[i] = FCustomTags[i]->Text;
    return [this, texts, restore = TDibGraphic::KeepSettings()] {
        restore();
        for (int i = 0; i < CPrivateTiffTagCount; ++i)
            FCustomTags[i]->Text = texts[i];
    };
}

void TTiffGraphic::NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* Palette,
                            uint16_t XDpi, uint16_t YDpi)
{
    TDibGraphic::NewImage(Width, Height, ImageFormat, Palette, XDpi, YDpi);
    // The previous compression may not suit the new format; both values chosen here are permitted
    // for theirs.
    FCompression = ImageFormat == ifBlackWhite ? tcGroup4 : tcPackbits;
}

void TTiffGraphic::SetCompression(TTiffCompression Value)
{
    // The check precedes the assignment, so a refused value changes nothing.
    if (!TiffCompressionAllowed(ImageFormat(), Value))
        throw EVavuvuroError(QStringLiteral("%1 compression not supported with %2 images")
                                 .arg(TiffCompressionStr(Value), ImageFormatStr(ImageFormat())));
    FCompression = Value;
}

// The graphic keeps ownership of the returned tag, and the pointer is valid only as long as the
// graphic lives.
TCustomTiffTag* TTiffGraphic::CustomTags(int n) const
{
    return n >= 1 && n < CPrivateTiffTagCount ? FCustomTags[n].get() : nullptr;
}

int TTiffGraphic::GetImageCount(QIODevice& Stream)
{
    TTiffStream tiff(Stream, tomRead);
    return tiff.DirectoryCount();
}

bool TTiffGraphic::IsValidStream(QIODevice& Stream)
{
    const QByteArray head = Stream.peek(4);
    // The explicit length 4 is needed because the signatures contain a zero byte, at which a plain
    // literal would end. A stream with fewer than four bytes left compares unequal and gives
    // false.
    return head == QByteArray("II\x2a\x00", 4) || head == QByteArray("MM\x00\x2a", 4);
}


}  // namespace brs
