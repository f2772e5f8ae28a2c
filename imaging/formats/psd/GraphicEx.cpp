// TGraphicExGraphic, the base of the layered-image readers, and TFileFormatList with its start-up table.
#include "GraphicEx.h"

#include "imaging/formats/icon/EnIcoGr.h"
#include "imaging/formats/metafile/EnWmfGr.h"
#include "GraphicEx_stream.h"

#include <QBuffer>
#include <QFile>

namespace brs {

// Runs the common part of loading an image file into a bitmap, and keeps the list of file
// extensions and the picture classes that read them. A load goes from LoadFromStream through
// LoadSeekable to the subclass's ReadProperties and ReadImage, and any failure puts the former
// bitmap back. The protected helpers check sizes, shape the bitmap and send progress events. The
// format list counts the extensions of each class and passes registrations on to TPicture; it is
// filled by InitializeFileFormatList and emptied by FinalizeFileFormatList.
BRS_PUBLISHED(TGraphicExGraphic)
BRS_PUBLISHED(TPSDGraphic)
BRS_PUBLISHED(TPSPGraphic)

// ---- TGraphicExGraphic -------------------------------------------------------------------------------------

TGraphicExGraphic::TGraphicExGraphic() : FConverter(std::make_unique<TColorManager>()) {}

TGraphicExGraphic::~TGraphicExGraphic() = default;

bool TGraphicExGraphic::CanLoadFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return CanLoadStream(file);
}

// A class that does not override this cannot load anything, since LoadSeekable turns false into
// the format error.
bool TGraphicExGraphic::ReadProperties(QIODevice&, int)
{
    FProperties = TImageProperties{};
    return false;
}

void TGraphicExGraphic::Assign(TPersistent* Source)
{
    // A source that is a plain bitmap leaves the present properties as they are.
    if (auto* other = dynamic_cast<TGraphicExGraphic*>(Source)) FProperties = other->FProperties;
    TBitmap::Assign(Source);
}

void TGraphicExGraphic::SaveToStream(QIODevice&)
{
    throw EInvalidGraphic(QStringLiteral("%1 files cannot be written").arg(FormatName()));
}

void TGraphicExGraphic::LoadFromStream(QIODevice& Stream)
{
    // LoadSeekable has to return to the start after the header is read, which a sequential stream
    // cannot do. The buffer holds only what is left of the stream, so its start position is 0.
    if (!Stream.isSequential()) {
        LoadSeekable(Stream);
        return;
    }
    QBuffer buffer;
    buffer.setData(Stream.readAll());
    buffer.open(QIODevice::ReadOnly);
    LoadSeekable(buffer);
}

void TGraphicExGraphic::LoadSeekable(QIODevice& Stream)
{
    TBitmap before;  // this bitmap until the load succeeds
    before.Assign(this);
    try {
        SetSize(0, 0);
        FStartPosition = Stream.pos();
        if (!ReadProperties(Stream, 0))
            TExReader::Fail(QStringLiteral("Cannot load image. Invalid or unexpected %1 image format.").arg(FormatName()));
        // ReadProperties has moved the position, and ReadImage expects to begin at the file's
        // first byte.
        Stream.seek(FStartPosition);
        ReadImage(Stream);
    } catch (...) {
        // Cleanup only: the bitmap goes back as it was and the failure passes on.
        TBitmap::Assign(&before);
        throw;
    }
    // Stands outside the try block, so an exception from a change handler does not undo a finished
    // load.
    Changed(this);
}

namespace {
// The image's size against the read limits and the platform bitmap's.
void CheckImageSize(uint32_t Width, uint32_t Height)
{
    if (Width < 1 || Height < 1)
        TExReader::Fail(QStringLiteral("Invalid image size: %1 x %2 pixels").arg(Width).arg(Height));
    // The width limit keeps a row of 32-bit pixels countable in a signed int: 67108863 x 32 =
    // 2147483616 still fits. The height has to survive the cast to int in PrepareBitmap.
    if (!WithinImageReadLimits(Width, Height) || Width > uint32_t(INT32_MAX / 32) || Height > uint32_t(INT32_MAX))
        TExReader::Fail(QStringLiteral("Image too large: %1 x %2 pixels").arg(Width).arg(Height));
}
}  // namespace

void TGraphicExGraphic::CheckClaimedData(uint32_t Width, uint32_t Height, int64_t Claimed, int64_t Present,
                                         int64_t Ratio)
{
    // Comes before the small-claim exit, so that a bad size is refused however few bytes are
    // claimed.
    CheckImageSize(Width, Height);
    // A small picture is left to the reader's own checks, which say more precisely what is missing.
    if (Claimed <= CSmallClaim) return;
    try {
        CheckImageData(Width, Height, Claimed, Present, Ratio);
    } catch (const EImageFormatError& e) {
        TExReader::Fail(e.Message());
    }
}

void TGraphicExGraphic::PrepareBitmap(uint32_t Width, uint32_t Height)
{
    CheckImageSize(Width, Height);
    // The target format is read from the colour manager, so a reader must describe the target
    // before calling PrepareBitmap. LoadSeekable has already emptied the bitmap, which leaves no
    // old pixels to convert.
    SetPixelFormat(FConverter->PixelFormatFor(true));
    SetSize(int(Width), int(Height));
    FProgressBand = QRect(0, 0, int(Width), 1);
}

void TGraphicExGraphic::StageStarting(const QString& Message)
{
    FStage = Message;
    if (OnProgress) OnProgress(this, psStarting, 0, false, FProgressBand, Message);
}

void TGraphicExGraphic::StageEnding()
{
    if (OnProgress) OnProgress(this, psEnding, 0, false, FProgressBand, FStage);
}

void TGraphicExGraphic::RowDone(int Row, int Height)
{
    if (OnProgress) {
        // Rounded to the nearest percent: row 2 of 3 gives (200 + 1) / 3 = 67. The 64-bit product
        // keeps Row x 100 from overflowing in very tall images.
        const auto percent = uint8_t(Height > 0 ? (int64_t(Row) * 100 + Height / 2) / Height : 0);
        OnProgress(this, psRunning, percent, true, FProgressBand, FStage);
    }
    // Moved after the event, so the handler sees the row just finished, and moved without a
    // handler too, so the band stays in step with the rows.
    FProgressBand.translate(0, 1);
}

void LoadThroughReader(TGraphicExGraphic& Reader, QIODevice& Stream, TDibGraphic& Target)
{
    TProgressReporter progress(&Target, Target.OnProgress);
    progress.Start();
    Reader.OnProgress = TProgressEvent::FromFunction(
        [&progress](TPersistent*, TProgressStage Stage, uint8_t Percent, bool, const QRect&, const QString&) {
            // Stage events carry percent 0 and would throw Target's progress back, so only row
            // events are passed on.
            if (Stage == psRunning) progress.Report(Percent, 0, 100);
        },
        &Reader);
    Reader.LoadFromStream(Stream);
    // Reached only when the load succeeded; an exception leaves Target's picture untouched.
    Target.AssignFromBitmapHandle(Reader);
    progress.Done();
}

// ---- TFileFormatList -------------------------------------------------------------------------------------

TFileFormatList::~TFileFormatList()
{
    for (const auto& entry : FClasses) TPicture::UnregisterGraphicClass(entry->GraphicClass);
}

int TFileFormatList::FindExtension(const QString& Extension) const
{
    for (size_t i = 0; i < FExtensions.size(); ++i)
        if (FExtensions[i]->Extension.compare(Extension, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int TFileFormatList::FindGraphicClass(TClass GraphicClass) const
{
    for (size_t i = 0; i < FClasses.size(); ++i)
        if (FClasses[i]->GraphicClass == GraphicClass) return int(i);
    return -1;
}

// Finds or creates the one entry of a class and counts one more extension for it. Entries are held
// by unique_ptr, so the raw pointers kept in the extension entries stay valid when the vector
// grows. An empty description keeps the earlier one: "jpg" leaves the "JPG images" that "jfif"
// set.
TFileFormatList::TClassEntry* TFileFormatList::ClassEntryFor(TClass GraphicClass, const QString& CommonDescription)
{
    const int index = FindGraphicClass(GraphicClass);
    TClassEntry* entry = index >= 0 ? FClasses[size_t(index)].get()
                                    : FClasses.emplace_back(std::make_unique<TClassEntry>(TClassEntry{GraphicClass, {}, 0})).get();
    if (!CommonDescription.isEmpty()) entry->Description = CommonDescription;
    ++entry->Count;
    return entry;
}

void TFileFormatList::Release(TClassEntry* Entry)
{
    if (--Entry->Count > 0) return;
    // Copied first, because the erase destroys Entry.
    const TClass cls = Entry->GraphicClass;
    std::erase_if(FClasses, [Entry](const auto& e) { return e.get() == Entry; });
    TPicture::UnregisterGraphicClass(cls);
}

void TFileFormatList::AddFormat(const QString& Extension, const QString& CommonDescription,
                                const QString& IndividualDescription, uint32_t FormatKinds, bool Replace,
                                TClass GraphicClass)
{
    if (Extension.isEmpty()) return;
    const int index = FindExtension(Extension);
    if (index < 0) {
        auto entry = std::make_unique<TExtensionEntry>();
        entry->Extension = Extension;
        entry->Description = IndividualDescription;
        entry->FormatKinds = FormatKinds;
        entry->ClassEntry = ClassEntryFor(GraphicClass, CommonDescription);
        FExtensions.push_back(std::move(entry));
    } else {
        if (!Replace) throw EInvalidGraphic(QStringLiteral("Attempt to register %1 twice.").arg(Extension));
        TExtensionEntry& entry = *FExtensions[size_t(index)];
        if (entry.ClassEntry->GraphicClass != GraphicClass) {
            TClassEntry* old = entry.ClassEntry;
            // The extension points to its new class before the old entry is released, as Release
            // may destroy that entry.
            entry.ClassEntry = ClassEntryFor(GraphicClass, CommonDescription);
            Release(old);
        }
    }
    // Without a description of its own the extension takes its class's common one.
    const TClassEntry& owner = *FExtensions[size_t(FindExtension(Extension))]->ClassEntry;
    // "pdd" has neither description and is registered as "Photoshop images", the text "psd" gave
    // their class.
    TPicture::RegisterFileFormat(Extension, IndividualDescription.isEmpty() ? owner.Description : IndividualDescription,
                                 GraphicClass);
}

void TFileFormatList::RemoveFormat(const QString& Extension, TClass GraphicClass)
{
    if (!Extension.isEmpty()) {
        const int index = FindExtension(Extension);
        if (index < 0) return;
        TClassEntry* owner = FExtensions[size_t(index)]->ClassEntry;
        // A nil class matches whichever class owns the extension; another class than the owner's
        // removes nothing.
        if (GraphicClass && owner->GraphicClass != GraphicClass) return;
        FExtensions.erase(FExtensions.begin() + index);
        Release(owner);
        return;
    }
    const int index = FindGraphicClass(GraphicClass);
    if (index < 0) return;
    TClassEntry* owner = FClasses[size_t(index)].get();
    // The extensions go before the class entry, since they point to it. The count no longer
    // matters here, so Release is not used.
    std::erase_if(FExtensions, [owner](const auto& e) { return e->ClassEntry == owner; });
    FClasses.erase(FClasses.begin() + index);
    TPicture::UnregisterGraphicClass(GraphicClass);
}

namespace {

struct TStartupFormat {
    const char* Extension;
    const char* CommonDescription;
    const char* IndividualDescription;
    const TClassInfo& (*GraphicClass)();  // nil: the class is not part of this build yet
    uint32_t FormatKinds;
};

// The start-up registrations, in order, none with Replace.
const std::vector<TStartupFormat>& StartupFormats()
{
    // Order matters: a row with an empty common description relies on an earlier row of its class
    // to have set one.
    static const std::vector<TStartupFormat> formats = {
        {"bmp", "Windows bitmaps", "", &TBitmap::StaticClass, 8},
        {"ico", "Windows icons", "", &TIconGraphic::StaticClass, 8},
        {"wmf", "Windows metafiles", "", &TMetaFileGraphic::StaticClass, 16},
        {"emf", "Windows metafiles", "Windows enhanced meta files", &TMetaFileGraphic::StaticClass, 16},
        {"jfif", "JPG images", "JFIF images", &TJPEGImage::StaticClass, 8},
        {"jpg", "", "JPG images", &TJPEGImage::StaticClass, 8},
        {"jpe", "", "JPE images", &TJPEGImage::StaticClass, 8},
        {"jpeg", "", "JPEG images", &TJPEGImage::StaticClass, 8},
        {"rle", "Windows bitmaps", "Run length encoded Windows bitmaps", &TBitmap::StaticClass, 8},
        {"dib", "", "Device independant Windows bitmaps", &TBitmap::StaticClass, 8},
        {"psd", "Photoshop images", "", &TPSDGraphic::StaticClass, 10},
        {"pdd", "", "", &TPSDGraphic::StaticClass, 10},
        {"psp", "Paintshop Pro images", "", &TPSPGraphic::StaticClass, 24},
    };
    return formats;
}

std::unique_ptr<TFileFormatList>& TheList()
{
    // Empty until InitializeFileFormatList fills it. The reference lets the start-up and end
    // functions replace the pointer itself.
    static std::unique_ptr<TFileFormatList> list;
    return list;
}

}  // namespace

TFileFormatList* FileFormatList() { return TheList().get(); }

void InitializeFileFormatList()
{
    // Filled as a local and published at the end, so an exception on the way leaves TheList
    // unchanged. Call this only while no list is live: the final assignment destroys an earlier
    // one, whose destructor unregisters its classes.
    auto list = std::make_unique<TFileFormatList>();
    for (const TStartupFormat& f : StartupFormats())
        if (f.GraphicClass)
            list->AddFormat(QString::fromLatin1(f.Extension), QString::fromLatin1(f.CommonDescription),
                            QString::fromLatin1(f.IndividualDescription), f.FormatKinds, false, &f.GraphicClass());
    TheList() = std::move(list);
}

void FinalizeFileFormatList()
{
    // Taking the list out first makes FileFormatList() answer nil from here on and a second call
    // do nothing.
    std::unique_ptr<TFileFormatList> list = std::move(TheList());
    if (!list) return;
    list->RemoveFormat({}, &TPSPGraphic::StaticClass());
    list->RemoveFormat({}, &TPSDGraphic::StaticClass());
    // "bmp" still uses TBitmap, so removing "rle" and "dib" takes its count from 3 to 1 and the
    // class stays. The list's destructor then unregisters it with the other remaining classes.
    list->RemoveFormat(QStringLiteral("rle"), &TBitmap::StaticClass());
    list->RemoveFormat(QStringLiteral("dib"), &TBitmap::StaticClass());
}

}  // namespace brs
