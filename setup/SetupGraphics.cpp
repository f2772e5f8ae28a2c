/*
 * Keeps one process-wide list of dotted graphic extensions, taken from the picture registry when
 * first asked for, and one picture decoded on first use. Readers and the recollection lock the
 * same mutex, so a caller gets a copy of a whole list. Later changes in the registry show up only
 * after CollectGraphicExtensions runs again.
 */
#include "SetupGraphics.h"

#include "imaging/formats/png/EnPngGr.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <memory>
#include <mutex>

namespace brs {

Q_LOGGING_CATEGORY(lcSetup, "brs.foundation.setup")

namespace {

struct TExtensionList {
    std::mutex Lock;
    QStringList Extensions;
    bool Collected = false;
};

TExtensionList& ExtensionList()
{
    static TExtensionList list;
    return list;
}

// The caller holds list.Lock, which is not recursive and must not be taken again here.
void CollectLocked(TExtensionList& list)
{
    DibGraphicRegistry();  // the image library registers its formats on first use
    list.Extensions.clear();
    for (const QString& extension : TPicture::FileExtensions()) list.Extensions << QLatin1Char('.') + extension;
    list.Collected = true;
}

}  // namespace

QStringList KnownGraphicExtensions()
{
    TExtensionList& list = ExtensionList();
    std::lock_guard guard(list.Lock);
    if (!list.Collected) CollectLocked(list);
    return list.Extensions;
}

void CollectGraphicExtensions()
{
    TExtensionList& list = ExtensionList();
    std::lock_guard guard(list.Lock);
    CollectLocked(list);
}

bool IsKnownGraphicExtension(const QString& FileName)
{
    // Only the last part of the path counts: "a.png/readme" has no dot in its name and is unknown,
    // "x.tar.gz" is looked up as ".GZ".
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && KnownGraphicExtensions().contains(name.mid(dot).toUpper());
}

const TDibGraphic& ResourceFileBitmap()
{
    static const std::unique_ptr<TDibGraphic> bitmap = [] {
        auto result = std::make_unique<TDibGraphic>();
        QFile file(QStringLiteral(":/brisval/RESOURCEFILE.png"));
        try {
            TPngGraphic png;
            if (!file.open(QIODevice::ReadOnly))
                throw EFOpenError(QStringLiteral("Cannot open the resource %1").arg(file.fileName()));
            png.LoadFromStream(file);
            result->Assign(&png);
        } catch (const Exception& e) {
            qCWarning(lcSetup) << "The picture for resource files could not be loaded:" << e.Message();
            // The static is set once, so after a failure this blank picture stays for the whole
            // run.
            result->NewImage(32, 32, ifTrueColor, nullptr, 0, 0);
        }
        return result;
    }();
    return *bitmap;
}

}  // namespace brs
