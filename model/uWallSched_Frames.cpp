/*
 * Builds, copies, describes and persists picture-frame designs, and keeps the library file that
 * holds them. A model owns a list of designs, each design owns its lists of layers, captions and
 * watermarks, and each layer owns its pictures, its effect and an accent layer; setters copy into
 * these owned objects. Masks and textures exist in two forms, decoded pictures and encoded bytes,
 * and loading a library converts the first into the second before the model is used. The user's
 * library has to be put in place before it is loaded, since loading neither creates nor writes the
 * file.
 */
#include "uWallSched_Frames.h"

#include "uWallSched_EffectObjects.h"

#include "foundation/base/Variant.h"
#include "foundation/objects/ComponentStream.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/formats/gif/GIFImage.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryFile>
#include <QLoggingCategory>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

const char* const StandardFrameCategories[6] = {"Classic",           "Modern",           "Various",
                                                "Effect Frames",     "Sloppy Art Frames", "Smart Coloring Frames"};

namespace {

// Any unit other than fuPixels reads as percent.
QString UnitWord(TFrameUnit Unit)
{
    return TranslateText(Unit == fuPixels ? QStringLiteral("pix") : QStringLiteral("perc"));
}

QString StyleWord(TFrameStyle Style)
{
    // Indexed by the enumerator's value, so the words must keep the order of TFrameStyle: fsSquare
    // is 2 and gives "square". A new style needs its word at the same position.
    static const char* const words[] = {"rect",    "rnd rect", "square",     "rnd sqr",
                                        "circle",  "ellipse",  "red masked", "masked"};
    // A value above fsCustomMask would index past the table, so it is described as "rect" instead.
    return TranslateText(QString::fromLatin1(Style <= fsCustomMask ? words[Style] : words[0]));
}

// The picture as a GIF file; empty when it holds no image or cannot be converted (logged).
QByteArray GifBytes(TPicture* Picture, const char* What)
{
    // The empty result also tells PackPictureStreams that there is nothing to move, so a stream
    // already stored in the layer stays.
    if (Picture->Width() <= 0) return {};
    try {
        // An optimised palette keeps the colours of a picture of up to 256 colours exactly; the web palette
        // the GIF class starts with would shift most of them.
        TGIFImage gif;
        // Set before Assign, because the conversion to a palette happens there with the settings
        // in force at that moment.
        gif.ReductionMethod = prOptimized;
        gif.DitherKind = dkNone;
        gif.Assign(Picture->Graphic());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        gif.SaveToStream(out);
        return out.data();
    } catch (const Exception& e) {
        // The caller sees the same empty result as for a picture without an image and therefore
        // keeps the original picture; only the log tells the two apart.
        qCWarning(lcModel) << "A frame layer's" << What << "could not be converted to GIF:" << e.Message();
        return {};
    }
}

}  // namespace

// ---- TBaseFramer ------------------------------------------------------------------------------------------

BRS_PUBLISHED(TBaseFramer,
    prop("FrameColor", &Self::FrameColor),
    prop("FrameStyle", &Self::FrameStyle),
    prop("FrameFillStyle", &Self::FrameFillStyle),
    prop("FrameTexture", &Self::FrameTexture, &Self::SetFrameTexture),
    prop("TextureStyle", &Self::TextureStyle),
    prop("FrameSize", &Self::FrameSize),
    prop("FrameSizeLeft", &Self::FrameSizeLeft),
    prop("FrameSizeTop", &Self::FrameSizeTop),
    prop("FrameSizeRight", &Self::FrameSizeRight),
    prop("FrameSizeBottom", &Self::FrameSizeBottom),
    prop("FrameUnit", &Self::FrameUnit),
    prop("TransparantFrame", &Self::TransparantFrame),
    prop("DropShadow", &Self::DropShadow),
    prop("ShadowColor", &Self::ShadowColor),
    prop("ShadowBackColor", &Self::ShadowBackColor),
    prop("ShadowSize", &Self::ShadowSize),
    prop("ShadowUnit", &Self::ShadowUnit),
    prop("ShadowDirection", &Self::ShadowDirection),
    prop("ShadowPosition", &Self::ShadowPosition),
    prop("CustomMask", &Self::CustomMask, &Self::SetCustomMask),
    prop("MaskInvert", &Self::MaskInvert),
    prop("Effect", &Self::Effect, &Self::SetEffect),
    prop("CustomMaskExt", &Self::CustomMaskExt),
    prop("FrameTextureExt", &Self::FrameTextureExt),
    prop("GradientColor", &Self::GradientColor),
    prop("GradientDirection", &Self::GradientDirection),
    prop("GradientPosition", &Self::GradientPosition))

TBaseFramer::TBaseFramer(TCollection* Collection)
    : TXOMObject(Collection),
      FFrameTexture(new TPicture),
      FCustomMask(new TPicture),
      FEffect(NewObject<TEffectObject>(nullptr))
{
    // The effect's defaults live in the effect object rather than in this class's member
    // initialisers, so they are set here.
    FEffect->SetEffect(efGray);
    FEffect->EffectValue = 3.0;
}

TBaseFramer::~TBaseFramer()
{
    // Objects made with NewObject are released with Free, the pictures made with plain new by
    // delete.
    Free(FEffect);
    delete FCustomMask;
    delete FFrameTexture;
}

void TBaseFramer::SetEffect(TEffectObject* Value) { FEffect->Assign(Value); }

void TBaseFramer::Assign(TPersistent* Source)
{
    TXOMObject::Assign(Source);
    // The streams are plain members outside the published list, so they are copied here. A source
    // of another class leaves them as they are, and self-assignment has nothing to copy.
    if (auto* source = dynamic_cast<TBaseFramer*>(Source); source && source != this) {
        CustomMaskStream = source->CustomMaskStream;
        FrameTextureStream = source->FrameTextureStream;
    }
}

void TBaseFramer::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    // The final true declares that there is data whatever the stream's length, which is why an
    // empty stream is still written as a block.
    Filer.DefineBinaryProperty(
        QStringLiteral("CustomMaskStream"), [this](const QByteArray& b) { CustomMaskStream = b; },
        [this] { return CustomMaskStream; }, true);
    Filer.DefineBinaryProperty(
        QStringLiteral("FrameTextureStream"), [this](const QByteArray& b) { FrameTextureStream = b; },
        [this] { return FrameTextureStream; }, true);
}

QString TBaseFramer::GetDescription() const
{
    // Sides are shown after SideSize has resolved them: with FrameSize 5, FrameSizeTop 12 and the
    // other sides at -1, the text reads L:5.00 T:12.00 R:5.00 B:5.00.
    QString text = StyleWord(FrameStyle) + QLatin1Char(' ') +
                   Format(QStringLiteral("L:%0.2f T:%0.2f R:%0.2f B:%0.2f"),
                          {SideSize(FrameSizeLeft), SideSize(FrameSizeTop), SideSize(FrameSizeRight),
                           SideSize(FrameSizeBottom)}) +
                   QLatin1Char(' ') + UnitWord(FrameUnit);
    if (DropShadow)
        text += QLatin1Char(' ') + TranslateText(QStringLiteral("shadow")) + QLatin1Char(' ') +
                QString::number(ShadowSize) + QLatin1Char(' ') + UnitWord(ShadowUnit);
    return text;
}

bool TBaseFramer::UsesSmartColor() const
{
    // All four colours count even when the layer does not draw them, for example ShadowColor with
    // DropShadow off, so true means that a smart colour may be needed.
    for (const TColor colour : {FrameColor, ShadowColor, ShadowBackColor, GradientColor})
        if (colour == ImageMatchingColor) return true;
    return false;
}

void TBaseFramer::LoadGraphicStream(const QByteArray& Stream, TDibGraphic* Target, const QString& Extension)
{
    // Decoding goes into a temporary graphic and Target is assigned only as the last step, so a
    // failure while reading cannot leave it half filled.
    if (Stream.isEmpty() || !Target) return;
    QBuffer in;
    in.setData(Stream);
    in.open(QIODevice::ReadOnly);
    try {
        if (Extension.compare(QLatin1String(".gif"), Qt::CaseInsensitive) == 0) {
            TGIFImage gif;
            gif.LoadFromStream(in);
            TDibGraphic loaded;
            // The GIF's own bitmap is preferred; when there is none, the GIF object itself is
            // converted.
            if (TBitmap* first = gif.ImageBitmap())
                loaded.Assign(first);
            else
                loaded.Assign(&gif);
            Target->Assign(&loaded);
            return;
        }
        // Extension must include its dot, since the two are simply joined: ".bmp" gives
        // "test.bmp". No file of that name is opened; the data comes from the buffer.
        std::unique_ptr<TDibGraphic> graphic = NewDibGraphic(QStringLiteral("test") + Extension);
        graphic->LoadFromStream(in);
        Target->Assign(graphic.get());
    } catch (const Exception& e) {
        qCWarning(lcModel) << "A frame layer's stored" << Extension << "image could not be read:" << e.Message();
    }
}

// ---- TFramer ------------------------------------------------------------------------------------------------

BRS_PUBLISHED(TFramer,
    prop("UseAccentFramer", &Self::UseAccentFramer),
    prop("AccentFramer", &Self::AccentFramer, &Self::SetAccentFramer))

TFramer::TFramer(TCollection* Collection) : TBaseFramer(Collection), FAccentFramer(NewObject<TBaseFramer>(nullptr)) {}

// The accent is a plain TBaseFramer, not a TFramer, so accents cannot nest and this release ends
// the chain.
TFramer::~TFramer() { Free(FAccentFramer); }

QString TFramer::GetDescription() const
{
    const QString own = TBaseFramer::GetDescription();
    return UseAccentFramer ? QStringLiteral("(a) ") + own : own;
}

void TFramer::Frame(TGraphic* Source, TDibGraphic* Target, TFramingStyle Style, TFramingMethod Method,
                    TColor SmartColour)
{
    // Forwards to the six-argument overload, where a null accent means that none is drawn.
    Frame(Source, Target, Style, Method, SmartColour, UseAccentFramer ? FAccentFramer : nullptr);
}

bool TFramer::UsesSmartColor() const { return TBaseFramer::UsesSmartColor() || FAccentFramer->UsesSmartColor(); }

// ---- Lists ----------------------------------------------------------------------------------------------------

namespace {

template <class T>
T* CheckedItem(TPersistent* Item, const char* ClassName)
{
    // The cast also yields null for a null item, so callers get either a valid pointer or an
    // exception.
    auto* typed = dynamic_cast<T*>(Item);
    if (!typed)
        throw EXOMError(0, QStringLiteral("The item is no %1").arg(QString::fromLatin1(ClassName)));
    return typed;
}

}  // namespace

BRS_PUBLISHED(TFramers)

TFramers::TFramers(const QString& Name, TPersistent* Owner) : TXOMClass(&TFramer::StaticClass(), Name, {}, Owner) {}

TFramer* TFramers::GetItems(int Index) const { return CheckedItem<TFramer>(GetItem(Index), "TFramer"); }

BRS_PUBLISHED(TFrameDesigns)

TFrameDesigns::TFrameDesigns(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TFrameDesign::StaticClass(), Name, {}, Owner)
{
}

TFrameDesign* TFrameDesigns::GetItems(int Index) const
{
    return CheckedItem<TFrameDesign>(GetItem(Index), "TFrameDesign");
}

// ---- TFrameDesign -------------------------------------------------------------------------------------------

BRS_PUBLISHED(TFrameDesign,
    prop("FrameName", &Self::FrameName),
    prop("FramingStyle", &Self::FramingStyle),
    prop("FramingMethod", &Self::FramingMethod),
    prop("Framers", &Self::Framers, &Self::SetFramers),
    prop("Category", &Self::Category),
    prop("Captions", &Self::Captions, &Self::SetCaptions),
    prop("Watermarks", &Self::Watermarks, &Self::SetWatermarks))

namespace {
// A new design is named "(new frame)": a name emptied since is written, so that it reads back empty.
[[maybe_unused]] const bool FrameNameDeclared = DeclareTextDefault("TFrameDesign", "FrameName");
}  // namespace

TFrameDesign::TFrameDesign(TCollection* Collection)
    : TXOMObject(Collection),
      FrameName(TranslateText(QStringLiteral("(new frame)"))),
      FFramers(NewObject<TFramers>(QStringLiteral("Framers"), this)),
      FCaptions(NewObject<TImageCaptions>(QStringLiteral("Captions"), this)),
      FWatermarks(NewObject<TImageWatermarks>(QStringLiteral("Watermarks"), this))
{
}

TFrameDesign::~TFrameDesign()
{
    // Released in the reverse order of creation.
    Free(FWatermarks);
    Free(FCaptions);
    Free(FFramers);
}

TFramer* TFrameDesign::AddFramer()
{
    TFramer* framer = FFramers->Add();
    framer->SetName(TranslateText(QStringLiteral("(new frame layer)")));
    return framer;
}

bool TFrameDesign::PackPictureStreams()
{
    bool moved = false;
    // Mask and texture are handled independently, so one can move while the other fails and stays
    // a picture. A picture that holds an image replaces whatever its stream held before.
    for (int i = 0; i < FFramers->Count(); ++i) {
        TFramer* framer = FFramers->Items(i);
        if (const QByteArray mask = GifBytes(framer->CustomMask(), "mask"); !mask.isEmpty()) {
            framer->CustomMaskStream = mask;
            framer->CustomMaskExt = QStringLiteral(".gif");
            // Emptied only after the bytes are stored, so the image is never lost in between. It
            // also makes a second pass find no width and report nothing moved.
            framer->CustomMask()->SetGraphic(nullptr);
            moved = true;
        }
        if (const QByteArray texture = GifBytes(framer->FrameTexture(), "texture"); !texture.isEmpty()) {
            framer->FrameTextureStream = texture;
            framer->FrameTextureExt = QStringLiteral(".gif");
            framer->FrameTexture()->SetGraphic(nullptr);
            moved = true;
        }
    }
    return moved;
}

// ---- TFrameDesignModel -------------------------------------------------------------------------------------

BRS_PUBLISHED(TFrameDesignModel,
    prop("Categories", &Self::Categories, &Self::SetCategories),
    prop("FrameDesigns", &Self::FrameDesigns, &Self::SetFrameDesigns))

TFrameDesignModel::TFrameDesignModel(TComponent* Owner)
    : TXOMModel(Owner),
      FCategories(NewObject<TStringList>()),
      FFrameDesigns(NewObject<TFrameDesigns>(QStringLiteral("FrameDesigns"), this))
{
}

TFrameDesignModel::~TFrameDesignModel()
{
    Free(FFrameDesigns);
    Free(FCategories);
}

void TFrameDesignModel::Load(const QString& FileName, bool Compressed)
{
    // The steps after this depend on their order: renaming comes before the standard categories
    // are added, or "Various" would be appended beside an old "Divers". A list of "Divers" and
    // "Classic" becomes "Various" and "Classic", then gains "Modern", "Effect Frames", "Sloppy Art
    // Frames" and "Smart Coloring Frames".
    TXOMModel::Load(FileName, Compressed);
    // Categories of older libraries under their present names.
    const auto rename = [this](int Index, const QString& From, const QString& To) {
        // The comparison is exact and case-sensitive. Designs are searched only when the old name
        // stands in the category list.
        if (FCategories->Get(Index) != From) return;
        for (int i = 0; i < FFrameDesigns->Count(); ++i)
            if (TFrameDesign* design = FFrameDesigns->Items(i); design->Category == From) design->Category = To;
        // Replaced in place, so the category keeps its position and the loop over the indexes
        // stays valid.
        FCategories->Put(Index, To);
        SetModified(true);
    };
    for (int i = 0; i < FCategories->Count(); ++i) {
        rename(i, QStringLiteral("Divers"), QStringLiteral("Various"));
        rename(i, QStringLiteral("Sloppy"), QStringLiteral("Sloppy Art Frames"));
    }
    bool moved = false;
    // The call stands left of the || on purpose: with moved first, short-circuiting would skip
    // every design after the first one that changed.
    for (int i = 0; i < FFrameDesigns->Count(); ++i) moved = FFrameDesigns->Items(i)->PackPictureStreams() || moved;
    if (moved) SetModified(true);
    for (const char* category : StandardFrameCategories) {
        const QString name = QString::fromLatin1(category);
        // Present entries keep their place, so the standard order holds only among the categories
        // added here.
        if (FCategories->IndexOf(name) >= 0) continue;
        FCategories->Add(name);
        SetModified(true);
    }
}

// The folder and the relative path are joined as text, so UserDataDir must end with a separator;
// the installed path below gets its separator from QDir::filePath.
QString UserFrameLibraryFile() { return UserDataDir() + QStringLiteral("Frames/frames.fmd"); }

QString InstalledFrameLibraryFile()
{
    const QString data = InstalledDataDir();
    // Without an installed data folder the result is empty, which InstallFrameLibrary treats as
    // nothing to copy.
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("Frames/frames.inst"));
}

bool InstallFrameLibrary(const QString& UserFile, const QString& InstalledFile)
{
    // exists() follows links and reports false for one whose target is missing, so the link itself
    // is tested too and such a library is left alone.
    if (QFileInfo::exists(UserFile) || QFileInfo(UserFile).isSymLink()) return true;
    if (InstalledFile.isEmpty() || !QFileInfo(InstalledFile).isFile()) return false;
    const QString folder = QFileInfo(UserFile).absolutePath();
    // The result is not checked here, because a folder that could not be made shows up as a
    // failure to open the temporary file in it.
    QDir().mkpath(folder);
    // Copied beside the target under a temporary name and renamed into place, which never replaces a file
    // that appeared meanwhile.
    QTemporaryFile temp(folder + QStringLiteral("/frames-XXXXXX.tmp"));
    QFile source(InstalledFile);
    bool copied = temp.open() && source.open(QIODevice::ReadOnly);
    // Copies in blocks of 1 MiB, so a file of 2.5 MiB takes three passes. An empty block before
    // the end means a read error, and a short write also stops the copy.
    while (copied && !source.atEnd()) {
        const QByteArray block = source.read(1 << 20);
        copied = !block.isEmpty() && temp.write(block) == block.size();
    }
    // Flushing brings out write errors that buffering would hide, before the file gets its final
    // name.
    copied = copied && temp.flush();
    if (copied) {
        // Closed first because Windows may refuse to rename an open file; the temporary name stays
        // available after closing.
        temp.close();
        copied = QFile::rename(temp.fileName(), UserFile);
        // After the rename the file belongs to the user. In the failure cases auto-removal stays
        // on, so the destructor deletes the partial copy.
        if (copied) temp.setAutoRemove(false);
    }
    if (!copied)
        qCWarning(lcModel).noquote() << "The installed frame library could not be copied to" << UserFile;
    // Tests the file rather than the copy's outcome, so the result is true even after a failed
    // rename if another process has put a library there meanwhile.
    return QFileInfo::exists(UserFile);
}

// ---- Fixed identities ---------------------------------------------------------------------------------------

void ResetFrameDesign(TFrameDesign* Design)
{
    if (!Design) return;
    // Every design passed here ends up with the same identity, so GUIDs no longer tell reset
    // designs apart.
    Design->SetGUID(QStringLiteral("{2C36DB5E-E252-4A0C-A0C1-6B009C093073}"));
    Design->Framers()->SetGUID(QStringLiteral("{6756F141-F194-4841-9F31-523CA0338A8D}"));
    Design->Captions()->SetGUID(QStringLiteral("{FC15E19B-D6F1-4A27-8768-28A0DFBC93D5}"));
    Design->Watermarks()->SetGUID(QStringLiteral("{95C7B847-E7EC-4290-ABAD-D516BAEC5430}"));
    for (int i = 0; i < Design->Framers()->Count(); ++i) {
        TFramer* framer = Design->Framers()->Items(i);
        ResetEffect(framer->Effect());
        // All accent layers share one GUID, as it marks the role and not the individual layer.
        // They are reset even where UseAccentFramer is off, since the accent object exists
        // regardless.
        framer->AccentFramer()->SetGUID(QStringLiteral("{B855C520-3B27-4483-BAEE-C35507168E5E}"));
        ResetEffect(framer->AccentFramer()->Effect());
    }
}

}  // namespace brs
