// The body of the XMP fuzz target, shared with the tests that run it over damaged seeds. No GoogleTest here:
// the fuzz target links this file alone.
#include "XMPPacketSample.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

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

void ExerciseXMPImageInput(QByteArrayView Input)
{
    if (!XMPModel) {
        static TFuzzUnit unit;  // the fuzzer's; the tests start the unit themselves
    }
    if (Input.isEmpty()) return;
    static const char* const kinds[] = {"JPG", "TIF", "PSD"};
    const QString ext = QLatin1String(kinds[uchar(Input[0]) % std::size(kinds)]);
    QByteArray bytes = Input.sliced(1).toByteArray();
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
        y.LoadFromTif(again.get(), false);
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
            if (property->IsEmpty() || y.FindDesignProperty(uri, property->ParamCommand)) continue;
            qCritical("the rewrite lost %s (%s) of a whole read; read back: %s", qPrintable(property->ParamCommand),
                      qPrintable(uri), qPrintable(again->XMPData()->List().join('\n')));
            abort();
        }
    }
}

}  // namespace brs::sample
