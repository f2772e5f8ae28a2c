// The body of the XMP fuzz target, shared with the tests that run it over damaged seeds. No GoogleTest here:
// the fuzz target links this file alone.
#include "XMPPacketSample.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <sys/stat.h>

namespace brs::sample {

namespace {

struct TFuzzUnit {
    QTemporaryDir Data, Installed;
    TFuzzUnit()
    {
        InitializeXMPUnit(Data.path(), Installed.path());
    }
};

}  // namespace

void ExerciseXMPInput(QByteArrayView Input)
{
    if (!XMPModel) {
        static TFuzzUnit unit;  // the fuzzer's; the tests start the unit themselves
    }
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fuzz.xmp"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
        f.write(Input.data(), Input.size());
    }
    for (bool model : {true, false}) {
        TXMP x(model);
        x.LoadFromFile(file);
        x.BuildDocument();
        const QStringList first = x.XMLDocument()->XML()->List();
        TXMP again(model);
        again.ImportFromXMP(&x, false);  // the namespaces met while reading
        again.LoadFromStrings(first);
        if (!again.LastError.isEmpty()) {
            qCritical("rebuilt XMP does not parse: %s\n%s", qPrintable(again.LastError), qPrintable(first.join('\n')));
            abort();
        }
        again.BuildDocument();
        if (again.XMLDocument()->XML()->List() != first) {
            qCritical("rebuilt XMP differs:\n%s\n----\n%s", qPrintable(first.join('\n')),
                      qPrintable(again.XMLDocument()->Text()));
            abort();
        }
    }
}

namespace {

// The JPEG as a file given a rating through SaveToImage. When the packet went over the old one in place (the
// file keeps its inode), the file keeps its size and every byte outside the old packet; either way a save
// that reports success reads back with the rating.
void ExerciseInPlaceSave(const QByteArray& Jpeg)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fuzz.jpg"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Jpeg) != Jpeg.size()) abort();
    }
    struct stat before {};
    if (::stat(QFile::encodeName(file).constData(), &before) != 0) abort();
    bool saved = false;
    try {
        TXMP x(true);
        x.Silent = true;
        x.StampSaves = false;
        if (!x.LoadFromImage(file, false) || x.Incomplete()) return;
        x.QuickSetProperty(test::XapURI, QStringLiteral("xap:Rating"), 4);
        saved = x.SaveToImage(file, false);
    } catch (const Exception&) {
        return;  // refused with an error
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) abort();
    const QByteArray now = f.readAll();
    struct stat after {};
    if (::stat(QFile::encodeName(file).constData(), &after) != 0) abort();
    if (after.st_ino == before.st_ino && now != Jpeg) {
        if (now.size() != Jpeg.size()) {
            qCritical("an in-place packet write changed the file's size from %lld to %lld", qlonglong(Jpeg.size()),
                      qlonglong(now.size()));
            abort();
        }
        qsizetype first = 0, last = now.size() - 1;
        while (now[first] == Jpeg[first]) ++first;
        while (now[last] == Jpeg[last]) --last;
        const qsizetype begin = Jpeg.lastIndexOf("<?xpacket begin", first);
        const qsizetype trailer = Jpeg.indexOf("<?xpacket end=", begin < 0 ? 0 : begin);
        const qsizetype end = trailer < 0 ? -1 : Jpeg.indexOf("?>", trailer);
        if (begin < 0 || end < 0 || last > end + 1) {
            qCritical("an in-place packet write changed bytes %lld to %lld, outside the old packet", qlonglong(first),
                      qlonglong(last));
            abort();
        }
    }
    if (!saved) return;
    TXMP back(true);
    back.Silent = true;
    try {
        back.LoadFromImage(file, false);
    } catch (const Exception& e) {
        qCritical("the saved file does not read: %s", qPrintable(e.Message()));
        abort();
    }
    if (back.QuickGetProperty(test::XapURI, QStringLiteral("xap:Rating")).ToString() != QLatin1String("4")) {
        qCritical("the saved file lost its rating");
        abort();
    }
}

}  // namespace

void ExerciseXMPImageInput(QByteArrayView Input)
{
    if (!XMPModel) {
        static TFuzzUnit unit;  // the fuzzer's; the tests start the unit themselves
    }
    if (Input.isEmpty()) return;
    static const char* const kinds[] = {"JPG", "TIF", "PSD"};
    const QString ext = QLatin1String(kinds[uchar(Input[0]) % std::size(kinds)]);
    QByteArray bytes = Input.sliced(1).toByteArray();
    if (ext == QLatin1String("JPG")) ExerciseInPlaceSave(bytes);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TOwnedPtr<TTif> tif(NewObject<TTif>());
    try {
        tif->LoadFromStream(in, ext, true, false);
    } catch (const Exception&) {
        return;  // a file the readers cannot start on
    }
    TXMP x(true);
    x.Silent = true;
    x.LoadFromTif(tif.get(), true);
    x.InitializeFromTif(tif.get(), true, true, true);
    x.WriteToTif(tif.get());
    x.SaveToTif(tif.get(), QStringLiteral("fuzz.") + ext.toLower(), true);
    QByteArray out;
    QBuffer to(&out);
    to.open(QIODevice::ReadWrite);
    bool written = false;
    try {
        written = tif->RewriteStream(in, to);
    } catch (const Exception&) {
        return;  // refused with an error, as a packet that cannot be split into extended XMP is
    }
    // A whole read rebuilt into the file loses no property: the file read again holds every one.
    if (!written || !x.LastError.isEmpty() || x.Incomplete() || !tif->XMPUnread.isEmpty()) return;
    TOwnedPtr<TTif> again(NewObject<TTif>());
    TXMP y(true);
    y.Silent = true;
    try {
        to.seek(0);
        again->LoadFromStream(to, ext, true, false);
        // Read as the first read was: values the packet mirrors from EXIF and IPTC are written back where they
        // came from, not copied into the packet.
        y.LoadFromTif(again.get(), true);
        y.InitializeFromTif(again.get(), true, true, true);
    } catch (const Exception& e) {
        qCritical("the rewritten file does not read: %s", qPrintable(e.Message()));
        abort();
    }
    const TMacroParams* groups = x.XMPDesign()->Params();
    for (int g = 0; g < groups->Count(); ++g) {
        const TMacroParam* group = groups->Items(g);
        const TMacroParams* members = group->SubParamsIfAny();
        const QString uri = group->ParamContent.IsStr() ? group->ParamContent.ToString() : QString();
        for (int i = 0; members && i < members->Count(); ++i) {
            const TMacroParam* property = members->Items(i);
            // A field shown only (a title that is the file's name, or none) is not written, so not read back.
            if (property->IsEmpty() || x.IsLeftOut(property) || y.FindDesignProperty(uri, property->ParamCommand)) continue;
            qCritical("the rewrite lost %s (%s) of a whole read; read back: %s", qPrintable(property->ParamCommand),
                      qPrintable(uri), qPrintable(again->XMPData()->List().join('\n')));
            abort();
        }
    }
}

}  // namespace brs::sample
