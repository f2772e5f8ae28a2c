// The graphic format registry: file extensions to TDibGraphic classes, and the image library's own formats.
#include "EnDiGrph.h"

#include "imaging/formats/bmp/EnDcxGr.h"
#include "imaging/formats/metafile/EnEpsGr.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/pdf/EnPdfGr.h"
#include "imaging/formats/png/EnPngGr.h"
#include "imaging/formats/ppm/EnPpmGr.h"
#include "imaging/formats/bmp/EnTgaGr.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "imaging/formats/gif/GIFImage.h"
#include "imaging/formats/jpeg/jpegex.h"

namespace brs {

namespace {

// FileName's extension as written: from the last dot after the last "/", dot included; empty without one.
QString ExtractFileExt(const QString& FileName)
{
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && dot > FileName.lastIndexOf(QLatin1Char('/')) ? FileName.mid(dot) : QString();
}

// The key a file name is looked up by: its extension without the dot, or the whole name when it has none
// (so a bare "jpg" is an extension).
QString LookupKey(const QString& FileName)
{
    const QString ext = ExtractFileExt(FileName);
    return ext.isEmpty() ? FileName : ext.mid(1);
}

struct TLibraryFormat {
    const char* Extension;
    const char* Description;
    const TClassInfo& (*GraphicClass)();
};

// The image library's own formats, one row per extension, in the order their units start:
// TIF, TIFF (TTiffGraphic); JPG, JPEG (TJpegGraphic); TGA, VST, AFI (TTgaGraphic); PPM, PGM, PBM
// (TPpmGraphic); PNG (TPngGraphic); PCX, PCC (TPcxGraphic); EPS (TEPSGraphic); DCX (TDcxGraphic); PDF
// (TPdfGraphic). Each format class adds its rows here as it is built, e.g.
//   {"JPG", "JPEG", &TJpegGraphic::StaticClass},
const std::vector<TLibraryFormat>& LibraryFormats()
{
    static const std::vector<TLibraryFormat> formats = {
        {"TIF", "TIFF file", &TTiffGraphic::StaticClass},
        {"TIFF", "TIFF file", &TTiffGraphic::StaticClass},
        {"JPG", "JPEG", &TJpegGraphic::StaticClass},
        {"JPEG", "JPEG", &TJpegGraphic::StaticClass},
        {"TGA", "Truevision Targa", &TTgaGraphic::StaticClass},
        {"VST", "Truevision Vista", &TTgaGraphic::StaticClass},
        {"AFI", "Truevision Targa", &TTgaGraphic::StaticClass},
        {"PPM", "Portable Pixelmap", &TPpmGraphic::StaticClass},
        {"PGM", "Portable Greymap", &TPpmGraphic::StaticClass},
        {"PBM", "Portable Bitmap", &TPpmGraphic::StaticClass},
        {"PNG", "Portable Network Graphic", &TPngGraphic::StaticClass},
        {"PCX", "ZSoft PC Paintbrush", &TPcxGraphic::StaticClass},
        {"PCC", "ZSoft PC Paintbrush", &TPcxGraphic::StaticClass},
        {"EPS", "Encapsulated postscript", &TEPSGraphic::StaticClass},
        {"DCX", "DCX file", &TDcxGraphic::StaticClass},
        {"PDF", "PDF file", &TPdfGraphic::StaticClass},
    };
    return formats;
}

// Graphic classes that register with the picture class only, after the library's formats (so theirs is
// the later entry for the extension when a picture loads a file by name).
const std::vector<TLibraryFormat>& PictureOnlyFormats()
{
    static const std::vector<TLibraryFormat> formats = {
        {"jpeg", "JPEG Image File", &TJPEGImage::StaticClass},
        {"jpg", "JPEG Image File", &TJPEGImage::StaticClass},
        {"gif", "GIF Image", &TGIFImage::StaticClass},
    };
    return formats;
}

}  // namespace

void TDibGraphicRegistry::Register(const QString& Extension, TClass GraphicClass)
{
    std::lock_guard guard(FLock);
    FEntries.push_back({Extension.toUpper(), GraphicClass});
}

TClass TDibGraphicRegistry::Find(const QString& FileName) const
{
    const QString key = LookupKey(FileName);
    std::lock_guard guard(FLock);
    for (const TEntry& e : FEntries)
        if (e.Extension.compare(key, Qt::CaseInsensitive) == 0) return e.GraphicClass;
    return nullptr;
}

std::unique_ptr<TDibGraphic> TDibGraphicRegistry::New(const QString& FileName) const
{
    std::lock_guard guard(FCreateLock);
    if (const TClass cls = Find(FileName)) {
        std::unique_ptr<TGraphic> graphic = CreateGraphic(cls);
        if (auto* dib = dynamic_cast<TDibGraphic*>(graphic.get())) {
            graphic.release();
            return std::unique_ptr<TDibGraphic>(dib);
        }
    }
    throw EVavuvuroError(QStringLiteral("Graphic files of %1 format are not supported or not registered")
                             .arg(ExtractFileExt(FileName)));
}

QStringList TDibGraphicRegistry::Extensions() const
{
    std::lock_guard guard(FLock);
    QStringList list;
    for (const TEntry& e : FEntries) list << e.Extension;
    return list;
}

namespace {
// The library's own formats, into the picture class's list and the program's registry.
void RegisterLibraryFormats(TDibGraphicRegistry& Registry)
{
    for (const TLibraryFormat& f : LibraryFormats()) {
        const TClass cls = &f.GraphicClass();
        TPicture::RegisterFileFormat(QString::fromLatin1(f.Extension), QString::fromLatin1(f.Description), cls);
        Registry.Register(QString::fromLatin1(f.Extension), cls);
    }
    for (const TLibraryFormat& f : PictureOnlyFormats())
        TPicture::RegisterFileFormat(QString::fromLatin1(f.Extension), QString::fromLatin1(f.Description),
                                     &f.GraphicClass());
    GIFClipboardFormat();
}
}  // namespace

void TDibGraphicRegistry::Clear()
{
    std::lock_guard guard(FLock);
    FEntries.clear();
}

TDibGraphicRegistry& DibGraphicRegistry()
{
    static TDibGraphicRegistry& registry = []() -> TDibGraphicRegistry& {
        static TDibGraphicRegistry r;
        RegisterLibraryFormats(r);
        return r;
    }();
    return registry;
}

void ResetDibGraphicRegistry()
{
    TDibGraphicRegistry& registry = DibGraphicRegistry();
    registry.Clear();
    TPicture::ClearFileFormats();
    RegisterLibraryFormats(registry);
}

void RegisterDibGraphicFormat(const QString& Extension, const QString& Description, TClass GraphicClass)
{
    TDibGraphicRegistry& registry = DibGraphicRegistry();
    TPicture::RegisterFileFormat(Extension, Description, GraphicClass);
    registry.Register(Extension, GraphicClass);
}

TClass FindDibGraphicClass(const QString& FileName) { return DibGraphicRegistry().Find(FileName); }

std::unique_ptr<TDibGraphic> NewDibGraphic(const QString& FileName) { return DibGraphicRegistry().New(FileName); }

}  // namespace brs
