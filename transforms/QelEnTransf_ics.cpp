// The ICC profile conversion over lcms2 and the profile descriptions.
#include "QelEnTransf.h"

#include "QelEnTransf_frame.h"

#include "foundation/system/omPublic_File.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/ukvTif.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QFileInfo>
#include <lcms2.h>

#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace brs {

using namespace qel_frame;

// Converts graphics from one ICC profile to another with lcms2, and describes, lists and extracts
// profiles. TICSTransform::Convert leaves early when there is nothing to convert, then takes an
// engine (two open profiles and their lcms2 transform) from a small locked cache or builds one,
// and sends the rows through it on several threads. Profiles are opened in a TCmsContext that
// records errors, so success is judged by its Message after the calls. A profile has to close
// before its context goes, which the order of declarations ensures.
BRS_PUBLISHED(TICSTransform)

namespace {

const char* const CEngineErrorText = "Color management found errors in one or more of your existing color profiles.";

// An lcms2 context whose errors are only recorded (the handler never leaves through lcms's frames); the
// caller reads Message after the call returns.
class TCmsContext {
public:
    // The object itself is the context's user data; that is how the static Record finds the
    // Message to fill.
    TCmsContext() : FContext(cmsCreateContext(nullptr, this)) { cmsSetLogErrorHandlerTHR(FContext, &Record); }
    ~TCmsContext() { cmsDeleteContext(FContext); }
    // A copy would delete the same context twice, and Record would still write to the first
    // object.
    TCmsContext(const TCmsContext&) = delete;
    TCmsContext& operator=(const TCmsContext&) = delete;
    cmsContext Handle() const { return FContext; }
    QString Message;

private:
    static void Record(cmsContext Context, cmsUInt32Number, const char* Text)
    {
        auto* self = static_cast<TCmsContext*>(cmsGetContextUserData(Context));
        // Only the first error is kept; later ones of the same context do not overwrite it.
        if (self && self->Message.isEmpty())
            self->Message = QString::fromUtf8(Text ? Text : "");
    }
    cmsContext FContext;
};

// Closes a profile when it goes.
struct TProfile {
    cmsHPROFILE Handle = nullptr;
    TProfile() = default;
    explicit TProfile(cmsHPROFILE h) : Handle(h) {}
    ~TProfile() { Reset(); }
    TProfile(const TProfile&) = delete;
    TProfile& operator=(const TProfile&) = delete;
    // Closes the profile held so far before taking h, so a TProfile can be filled after its
    // construction, as Convert does with the engine's two.
    void Reset(cmsHPROFILE h = nullptr)
    {
        if (Handle)
            cmsCloseProfile(Handle);
        Handle = h;
    }
};

// Device links and named colour profiles are the classes left out.
bool AcceptedClass(cmsProfileClassSignature c)
{
    return c == cmsSigInputClass || c == cmsSigDisplayClass || c == cmsSigColorSpaceClass || c == cmsSigOutputClass ||
           c == cmsSigAbstractClass;
}

// The device class each profile kind stands for (pkAll: every one of these).
constexpr std::pair<TICSProfileKind, cmsProfileClassSignature> KindClasses[] = {
    {pkInput, cmsSigInputClass},     {pkDisplay, cmsSigDisplayClass},   {pkColorSpace, cmsSigColorSpaceClass},
    {pkOutput, cmsSigOutputClass},   {pkAbstract, cmsSigAbstractClass},
};

// Reads header fields only and leaves Description alone, so ListICSProfiles can reject a profile
// before reading its text.
void ReadHeader(cmsHPROFILE Profile, TICSProfileInfo& Info)
{
    Info.ColorSpace = uint32_t(cmsGetColorSpace(Profile));
    Info.DeviceClass = uint32_t(cmsGetDeviceClass(Profile));
}

QString ProductDescription(cmsHPROFILE Profile)
{
    // The first call has no buffer and only asks for the size; 0 means there is no description.
    const cmsUInt32Number size = cmsGetProfileInfoASCII(Profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (size == 0) return {};
    // The size includes the terminating null, which is why the text is read back as a C string
    // below.
    QByteArray text(int(size), '\0');
    cmsGetProfileInfoASCII(Profile, cmsInfoDescription, "en", "US", text.data(), size);
    // Trailing blanks, which some profiles carry, are not shown.
    QString description = QString::fromLatin1(text.constData());
    while (!description.isEmpty() && description.back().isSpace()) description.chop(1);
    return description;
}

// The description of an open profile when it is RGB of an accepted class; Failed when the engine reported.
QString DescriptionOf(TCmsContext& Context, cmsHPROFILE Profile, bool& Failed)
{
    QString result;
    if (Profile && cmsGetColorSpace(Profile) == cmsSigRgbData && AcceptedClass(cmsGetDeviceClass(Profile)))
        result = ProductDescription(Profile);
    // Checked after the description was read, so an error met while reading it counts too. A sound
    // profile that is not RGB gives an empty result without Failed.
    Failed = !Profile || !Context.Message.isEmpty();
    return result;
}

// The header and description of an open profile; false when there is none or the engine reported.
bool ReadInfo(TCmsContext& Context, cmsHPROFILE Profile, TICSProfileInfo& Info)
{
    // Cleared first, so a failed call leaves no values of an earlier profile behind.
    Info = {};
    if (!Profile) return false;
    ReadHeader(Profile, Info);
    Info.Description = ProductDescription(Profile);
    // On an engine error the fields read so far stay in Info; the caller has to go by the return
    // value.
    return Context.Message.isEmpty();
}

// A failure shows the bare file name ("/a/b.icm" gives "b.icm"), while a profile that opened but
// has no text shows the translated "Unnamed".
QString FinishDescription(const QString& Description, bool Failed, const QString& Name)
{
    if (Failed)
        return QFileInfo(Name).fileName();
    return Description.isEmpty() ? TranslateText(QStringLiteral("Unnamed")) : Description;
}

// Channels plus extra channels, times the bytes of each: ifRGB8 gives (3 + 0) * 1 = 3, ifCMYK8
// gives 4, ifGRAY8 gives 1.
int PixelBytes(TICSFormat Format) { return int(T_CHANNELS(ICSFormatWord(Format)) + T_EXTRA(ICSFormatWord(Format))) * int(T_BYTES(ICSFormatWord(Format))); }

}  // namespace

uint32_t ICSFormatWord(TICSFormat Format)
{
    switch (Format) {
    case ifBGR8: return TYPE_BGR_8;
    case ifRGB8: return TYPE_RGB_8;
    case ifGRAY8: return TYPE_GRAY_8;
    case ifCMY8: return TYPE_CMY_8;
    case ifCMYK8: return TYPE_CMYK_8;
    case ifKYMC8: return TYPE_KYMC_8;
    }
    // Reached only by a value outside the enumeration, which is treated as ifBGR8.
    return TYPE_BGR_8;
}

QStringList ICSProfileFolders(const QString& ProfileFolder)
{
    QStringList folders{QDir::homePath() + QStringLiteral("/.local/share/icc"),
                        QDir::homePath() + QStringLiteral("/.color/icc"), QStringLiteral("/usr/local/share/color/icc"),
                        QStringLiteral("/usr/share/color/icc"), QStringLiteral("/var/lib/color/icc"),
                        QStringLiteral("/var/lib/colord/icc")};
    // Put first so that a file there wins over one of the same name in the system folders, as
    // GetICSProfileDescription stops at its first find.
    if (!ProfileFolder.isEmpty()) folders.prepend(ProfileFolder);
    return folders;
}

bool ReadICSProfileInfo(const QString& FileName, TICSProfileInfo& Info)
{
    TCmsContext context;
    // Declared after context because locals are destroyed in reverse order: the profile closes
    // while its context still exists. The other functions that open profiles rely on the same
    // order.
    TProfile profile(cmsOpenProfileFromFileTHR(context.Handle(), QFile::encodeName(FileName).constData(), "r"));
    return ReadInfo(context, profile.Handle, Info);
}

bool ReadICSProfileInfoOfData(const QByteArray& Profile, TICSProfileInfo& Info)
{
    TCmsContext context;
    TProfile profile(cmsOpenProfileFromMemTHR(context.Handle(), Profile.constData(), cmsUInt32Number(Profile.size())));
    return ReadInfo(context, profile.Handle, Info);
}

// Needs both an RGB colour space and a wanted device class. pkAll means any class of the
// KindClasses table, so a device link is refused even then.
bool ICSProfileAccepted(const TICSProfileInfo& Info, TICSProfileKinds Kinds)
{
    if (Info.ColorSpace != uint32_t(cmsSigRgbData)) return false;
    for (const auto& [kind, deviceClass] : KindClasses)
        if (Info.DeviceClass == uint32_t(deviceClass) && (Kinds.Contains(kind) || Kinds.Contains(pkAll))) return true;
    return false;
}

// The result follows the order of Folders and, within a folder, the sorted paths. A file reachable
// by several paths appears once, under the first.
std::vector<TICSProfileEntry> ListICSProfiles(const QStringList& Folders, TICSProfileKinds Kinds, bool IncludeICC)
{
    std::vector<TICSProfileEntry> result;
    // With no kind wanted nothing could match, so the disk is not searched.
    if (Kinds.IsEmpty()) return result;
    QSet<QString> seen;
    for (const QString& given : Folders) {
        if (given.isEmpty()) continue;
        const QString folder = QDir::cleanPath(given);
        QStringList files;
        // Links to folders are not followed, so a link cannot lead the search round in a circle.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString suffix = it.fileInfo().suffix();
            if (suffix.compare(QLatin1String("icm"), Qt::CaseInsensitive) == 0 ||
                (IncludeICC && suffix.compare(QLatin1String("icc"), Qt::CaseInsensitive) == 0))
                files << path;
        }
        // The iterator gives files in no fixed order; sorting keeps the list, and the choice among
        // links to one file, the same from call to call.
        files.sort();
        for (const QString& path : files) {
            // The real path with links resolved, empty for a link whose target is gone. Comparing
            // these finds duplicates that the plain paths would hide.
            const QString target = QFileInfo(path).canonicalFilePath();
            if (target.isEmpty() || seen.contains(target)) continue;
            // Noted before the profile is opened, so a file that is refused or damaged is not
            // tried again through another link.
            seen.insert(target);
            // A new context for each file, since an error left in a shared Message would make all
            // later profiles look damaged.
            TCmsContext context;
            TProfile profile(cmsOpenProfileFromFileTHR(context.Handle(), QFile::encodeName(path).constData(), "r"));
            if (!profile.Handle) continue;
            TICSProfileInfo info;
            ReadHeader(profile.Handle, info);
            if (!ICSProfileAccepted(info, Kinds)) continue;
            info.Description = ProductDescription(profile.Handle);
            if (!context.Message.isEmpty()) continue;  // damaged: left out
            result.push_back({path, FinishDescription(info.Description, false, path)});
        }
    }
    return result;
}

// Uses FileName as given when it is a file; otherwise looks for its bare name in the profile
// folders, where the first match wins.
QString GetICSProfileDescription(const QString& FileName, const QString& ProfileFolder)
{
    QString path = FileName;
    if (!FileName.isEmpty() && !QFileInfo(path).isFile()) {
        const QString name = QFileInfo(FileName).fileName();
        for (const QString& folder : ICSProfileFolders(ProfileFolder))
            if (QFileInfo(QDir(folder).filePath(name)).isFile()) {
                path = QDir(folder).filePath(name);
                break;
            }
    }
    // A name found nowhere counts as a profile without description, not as a failure, so the
    // answer is "Unnamed" and not the file name.
    if (FileName.isEmpty() || !QFileInfo(path).isFile())
        return FinishDescription({}, false, FileName);
    TCmsContext context;
    TProfile profile(cmsOpenProfileFromFileTHR(context.Handle(), QFile::encodeName(path).constData(), "r"));
    bool failed = false;
    const QString description = DescriptionOf(context, profile.Handle, failed);
    return FinishDescription(description, failed, FileName);
}

// Name is not opened; it only supplies the text shown when the data cannot be read.
QString GetICSProfileDescriptionOfData(const QByteArray& Profile, const QString& Name)
{
    TCmsContext context;
    TProfile profile(cmsOpenProfileFromMemTHR(context.Handle(), Profile.constData(), cmsUInt32Number(Profile.size())));
    bool failed = false;
    const QString description = DescriptionOf(context, profile.Handle, failed);
    return FinishDescription(description, failed, Name);
}

// ---- The conversion ------------------------------------------------------------------------------------------

// The opened profiles and transform of the fields in Key.
struct TICSTransform::TEngine {
    using TKey = std::tuple<QString, QByteArray, QString, int, uint32_t, uint32_t, uint32_t>;
    TKey Key;
    TCmsContext Context;
    TProfile Input, Output;
    cmsHTRANSFORM Transform = nullptr;
    // The body runs before the members are destroyed, so the transform goes first, then Output,
    // Input and last Context. Keep Context declared ahead of the profiles.
    ~TEngine()
    {
        if (Transform)
            cmsDeleteTransform(Transform);
    }
};

// The engines of the settings last used, shared by the threads that apply one transform: an engine stays
// alive while a conversion holds it, even when another thread's settings replace it in the cache.
struct TICSTransform::TEngineCache {
    static constexpr size_t CKept = 4;
    std::mutex Lock;
    std::vector<std::shared_ptr<const TEngine>> Engines;  // the latest last

    // Returns shared ownership taken under the lock, so the engine cannot vanish between the
    // search and its use.
    std::shared_ptr<const TEngine> Find(const TEngine::TKey& Key)
    {
        std::lock_guard guard(Lock);
        for (const auto& e : Engines)
            if (e->Key == Key) return e;
        return nullptr;
    }
    // Returns the engine to use, which may not be the one passed in: when two threads built the
    // same settings, the later one gets the cached engine and its own is freed.
    std::shared_ptr<const TEngine> Keep(std::shared_ptr<const TEngine> Engine)
    {
        std::lock_guard guard(Lock);
        for (const auto& e : Engines)
            if (e->Key == Engine->Key) return e;  // another thread made it first
        // Find does not reorder the list, so the one dropped is the one added earliest: a fifth
        // engine pushes out the first.
        if (Engines.size() == CKept) Engines.erase(Engines.begin());
        Engines.push_back(Engine);
        return Engine;
    }
};

TICSTransform::TICSTransform() : FEngines(std::make_unique<TEngineCache>()) {}
// TEngineCache is defined in this file, so the destructor that frees it has to be here as well.
TICSTransform::~TICSTransform() = default;

// These bits go both into lcms2 and into the engine key, so a change of any of these properties
// leads to another engine.
uint32_t TICSTransform::Flags() const
{
    uint32_t flags = 0;
    if (WBCompensation)
        flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    if (NoTransForm)
        flags |= cmsFLAGS_NULLTRANSFORM;
    switch (Precalculation) {
    case pcNone: flags |= cmsFLAGS_NOOPTIMIZE; break;
    case pcNormal: break;
    case pcHighRes: flags |= cmsFLAGS_HIGHRESPRECALC; break;
    case pcLowRes: flags |= cmsFLAGS_LOWRESPRECALC; break;
    }
    return flags;
}

// A conversion that Convert refuses is only logged, and the graphic stays as it was; exceptions
// still reach the caller.
void TICSTransform::Apply(TDibGraphic* Graphic)
{
    const QString error = Convert(Graphic);
    if (!error.isEmpty())
        qCWarning(lcEffectsTransforms).noquote() << "Colour profile conversion not done:" << error;
}

// Returns an empty text both when the conversion was done and when there was nothing to do; any
// other text is the reason for a failure. The checks run from cheap to costly, with profiles
// opened only after the file tests.
QString TICSTransform::Convert(TDibGraphic* Graphic)
{
    if (!Graphic)
        throw EVavuvuroError(QStringLiteral("No graphic to transform"));
    // Profile data takes precedence over SourceICSFile, which then serves only as a name.
    const bool fromData = !SourceProfileData.isEmpty();
    if ((!fromData && SourceICSFile.isEmpty()) || TargetICSFile.isEmpty() || Graphic->IsEmpty())
        return {};
    if (!fromData && SourceICSFile.compare(TargetICSFile, Qt::CaseInsensitive) == 0)
        return {};
    if ((!fromData && !QFileInfo(SourceICSFile).isFile()) || !QFileInfo(TargetICSFile).isFile())
        return {};
    const QString sourceDescription = fromData ? GetICSProfileDescriptionOfData(SourceProfileData, SourceICSFile)
                                               : GetICSProfileDescription(SourceICSFile);
    // Equal descriptions count as the same profile, so a copy of the target under another path
    // causes no conversion.
    if (sourceDescription.compare(GetICSProfileDescription(TargetICSFile), Qt::CaseInsensitive) == 0)
        return {};
    // The rows are true colour with three bytes per pixel; lcms2 would run past the end of a row
    // with a four-byte format such as ifCMYK8.
    if (PixelBytes(InputFormat) != 3 || PixelBytes(OutputFormat) != 3)
        return QStringLiteral("Colour profile conversion supports only formats of three bytes per pixel");
    // Every setting passed to lcms2 below has to be part of the key, or an engine made for other
    // settings would be reused.
    const TEngine::TKey key{fromData ? QString() : SourceICSFile, SourceProfileData, TargetICSFile, int(Intent), Flags(),
                            ICSFormatWord(InputFormat), ICSFormatWord(OutputFormat)};
    std::shared_ptr<const TEngine> engine = FEngines->Find(key);
    if (!engine) {
        // Built without holding the cache lock, so slow profile reading does not block other
        // threads; Keep settles the case of two building the same engine.
        auto made = std::make_shared<TEngine>();
        made->Key = key;
        cmsContext ctx = made->Context.Handle();
        made->Input.Reset(fromData ? cmsOpenProfileFromMemTHR(ctx, SourceProfileData.constData(),
                                                              cmsUInt32Number(SourceProfileData.size()))
                                   : cmsOpenProfileFromFileTHR(ctx, QFile::encodeName(SourceICSFile).constData(), "r"));
        if (made->Input.Handle)
            made->Output.Reset(cmsOpenProfileFromFileTHR(ctx, QFile::encodeName(TargetICSFile).constData(), "r"));
        if (made->Input.Handle && made->Output.Handle)
            made->Transform = cmsCreateTransformTHR(ctx, made->Input.Handle, ICSFormatWord(InputFormat),
                                                    made->Output.Handle, ICSFormatWord(OutputFormat),
                                                    cmsUInt32Number(Intent), Flags());
        // Also reached when either profile failed to open. The engine is not cached then, so the
        // next call tries again.
        if (!made->Transform)
            return QString::fromLatin1(CEngineErrorText) + QStringLiteral("\n\n") + made->Context.Message;
        engine = FEngines->Keep(std::move(made));
    }
    // The local engine pointer keeps this handle valid for the whole run, even if the cache drops
    // the engine meanwhile.
    cmsHTRANSFORM transform = engine->Transform;
    ApplyThroughCopy(*this, Graphic, nullptr,
                     [&](TDibGraphic& source, TDibGraphic& result, TProgressReporter& progress) {
                         const cmsUInt32Number w = cmsUInt32Number(source.Width());
                         // All rows share one transform, which lcms2 allows from several threads;
                         // w counts pixels, not bytes.
                         MapRows(source, result, MaxThreads, progress,
                                 [&](int, const uint8_t* in, uint8_t* out) { cmsDoTransform(transform, in, out, w); });
                     });
    return {};
}

namespace {

// The file's metadata document when it could be read and holds an embedded profile.
std::unique_ptr<TTif> ProfileDocument(const QString& ImageFileName)
{
    auto tif = std::make_unique<TTif>();
    tif->FileName = ImageFileName;
    try {
        // An image that cannot be read is treated like one without a profile; exceptions of other
        // types pass through.
        tif->Load(true);
    } catch (const Exception&) {
        return nullptr;
    }
    if (!tif->HasEmbeddedColorProfile()) return nullptr;
    return tif;
}

}  // namespace

bool TICSTransform::ExtractProfile(const QString& ImageFileName, const QString& ProfileFileName)
{
    const std::unique_ptr<TTif> tif = ProfileDocument(ImageFileName);
    // Leaves before the target is opened, so an image without a profile does not touch an existing
    // file.
    if (!tif) return false;
    WriteFileAtomically(ProfileFileName, [&](QIODevice& Stream) { tif->ExtractEmbeddedColorProfile(Stream); });
    return true;
}

// An empty array means that the image could not be read or has no profile.
QByteArray TICSTransform::EmbeddedProfile(const QString& ImageFileName)
{
    const std::unique_ptr<TTif> tif = ProfileDocument(ImageFileName);
    if (!tif) return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    tif->ExtractEmbeddedColorProfile(buffer);
    return buffer.data();
}

}  // namespace brs
