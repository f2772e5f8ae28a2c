/*
 * Keeps whole files as bytes inside model items and turns them back into pictures or files. Bytes
 * can enter an item through Load, Assign or the streamed binary property, and leave it through
 * EnumPicture, which decodes them, or Store, which writes them out. The extension kept beside the
 * bytes picks the graphic class for decoding and ends the stored file name, so the two must be
 * changed together. The collection finds items by name and stores them one after another.
 */
#include "uResources.h"

#include "SetupGraphics.h"
#include "foundation/objects/Classes.h"
#include "foundation/system/omPublic_File.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace brs {


BRS_PUBLISHED(THTMLResource,
    prop("ResourceName", &Self::ResourceName, &Self::SetResourceName),
    prop("Picture", &Self::Picture, &Self::SetPicture),
    prop("DisplayHeight", &Self::DisplayHeight, &Self::SetDisplayHeight).Default(21),
    prop("Extension", &Self::Extension, &Self::SetExtension))

THTMLResource::THTMLResource(TCollection* Collection) : TXOMObject(Collection), FPicture(std::make_unique<TPicture>()) {}

THTMLResource::~THTMLResource() = default;

void THTMLResource::Assign(TPersistent* Source)
{
    // The bytes are not a published property and need their own copy; a source of another class
    // leaves FData as it was.
    TXOMObject::Assign(Source);
    if (auto* resource = dynamic_cast<THTMLResource*>(Source)) FData = resource->FData;
}

void THTMLResource::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    Filer.DefineBinaryProperty(QStringLiteral("ResourceData"), [this](const QByteArray& bytes) { FData = bytes; },
                               [this] { return FData; }, true);
}

bool THTMLResource::Load(const QString& FileName)
{
    const QFileInfo info(FileName);
    if (!info.isFile()) return false;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
    // Fields change only after the whole file was read, so a failed load leaves the resource as it
    // was.
    FData = bytes;
    const QString name = info.fileName();
    // The last dot divides the name: "logo.min.png" gives "logo.min" and ".png". The extension is
    // replaced on each load, but a name already set stays.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    FExtension = dot < 0 ? QString() : name.mid(dot);
    if (FResourceName.isEmpty()) FResourceName = dot < 0 ? name : name.left(dot);
    return true;
}

// Both branches pass a graphic that must not be given away, the shared bitmap or a local one that
// ends at return, so they rely on SetGraphic copying it.
void THTMLResource::SetPlaceholder(TPicture& Picture) const
{
    if (!FData.isEmpty()) {
        Picture.SetGraphic(const_cast<TDibGraphic*>(&ResourceFileBitmap()));
        return;
    }
    TDibGraphic empty;
    empty.NewImage(32, 32, ifTrueColor, nullptr, 0, 0);
    Picture.SetGraphic(&empty);
}

void THTMLResource::EnumPicture(TPicture* Picture)
{
    if (!Picture) return;
    Picture->SetGraphic(nullptr);
    const QString pattern = QStringLiteral("*") + FExtension;
    if (!FData.isEmpty() && IsKnownGraphicExtension(pattern)) {
        try {
            Picture->LoadFromFile(pattern);  // "*": only the empty graphic of the extension's class
            QBuffer bytes(&FData);
            bytes.open(QIODevice::ReadOnly);
            TGraphic* graphic = Picture->Graphic();
            graphic->LoadFromStream(bytes);
            // Several frames or a zero size fall through to the placeholder without a log entry; a
            // decoding error gets there through the catch.
            if (graphic->AnimationFrameCount() == 1 && graphic->Width() > 0 && graphic->Height() > 0) return;
        } catch (const Exception& e) {
            qCInfo(lcSetup) << "Resource" << FResourceName << "shows the placeholder:" << e.Message();
        }
    }
    SetPlaceholder(*Picture);
}

namespace {

// Prefix, name and extension as one file name inside the folder.
QString ResourceFileName(const QString& text)
{
    QString name = text;
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char('_');
    // These two hold no separator but would name the folder itself or its parent. "../logo.png"
    // has already become ".._logo.png" above.
    if (name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("_");
    return name;
}

}  // namespace

QString THTMLResource::Store(const QString& Folder, const QString& Prefix)
{
    const QString name = ResourceFileName(Prefix + FResourceName + FExtension);
    if (name.isEmpty()) throw EFCreateError(QStringLiteral("A resource without a name cannot be stored"));
    if (!Folder.isEmpty() && !QDir().mkpath(Folder))
        throw EFCreateError(QStringLiteral("Cannot create folder \"%1\".").arg(Folder));
    const QString fileName = Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')) ? Folder + name
                                                                                     : Folder + QLatin1Char('/') + name;
    WriteFileAtomically(fileName, [this](QIODevice& file) {
        // A short write must raise, or a truncated file could pass for a complete one.
        if (file.write(FData) != FData.size()) throw EWriteError(file.errorString());
    });
    return fileName;
}

// ---- The collection ----------------------------------------------------------------------------------------

BRS_PUBLISHED(THTMLResources)

THTMLResources::THTMLResources(const QString& Name, TPersistent* Owner)
    : TXOMClass(&THTMLResource::StaticClass(), Name, {}, Owner)
{
}

THTMLResource* THTMLResources::FindResource(const QString& Name) const
{
    const auto asciiLower = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 32) : c; };
    for (int i = 0; i < Count(); ++i) {
        const QString& candidate = GetItems(i)->ResourceName();
        // The sizes must be compared first, because std::equal reads as many characters of Name as
        // the candidate has. "LOGO" finds "logo", but "Ä" does not find "ä".
        if (candidate.size() == Name.size() &&
            std::equal(candidate.begin(), candidate.end(), Name.begin(),
                       [&](QChar a, QChar b) { return asciiLower(a) == asciiLower(b); }))
            return GetItems(i);
    }
    return nullptr;
}

void THTMLResources::Store(const QString& Folder)
{
    // An exception from one item stops the loop; the files written before it stay.
    for (int i = 0; i < Count(); ++i) GetItems(i)->Store(Folder, QString());
}

}  // namespace brs
