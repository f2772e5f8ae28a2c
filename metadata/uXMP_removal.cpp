// Taking the camera's data out of an XMP packet when a document's EXIF data goes: the properties of the
// namespaces that mirror EXIF (tiff:, exif:, aux: and the EXIF 2.3 namespace exifEX:) at any depth, so
// that a GPS position inside another namespace's structure (a location shown or created) goes too. The
// orientation stays: it describes the pixels, as the EXIF orientation that the removal keeps.
//
// The camera's data taken out of a packet when its EXIF goes: RemoveCameraGroups (the top-level tiff:, exif: and
// aux: groups) and RemoveCameraProperties (those namespaces and exifEX: at any depth, a GPS position inside a
// location structure too, tiff:Orientation kept), RemoveCameraXMP on a document's lines (a packet that does not
// parse, was not read whole or is too large to read is dropped whole, with a note)
#include "uXMP.h"

#include <QHash>

namespace brs {

using namespace macros;

namespace {

const QString ExifNS = QStringLiteral("http://ns.adobe.com/exif/1.0/");
const QString AuxNS = QStringLiteral("http://ns.adobe.com/exif/1.0/aux/");
const QString TiffNS = QStringLiteral("http://ns.adobe.com/tiff/1.0/");
const QString ExifEXNS = QStringLiteral("http://cipa.jp/exif/1.0/");

// The namespaces whose properties mirror the camera's EXIF data.
struct TCameraNamespace {
    const char* Prefix;
    const QString& URI;
};
const TCameraNamespace CameraNamespaces[] = {{"tiff", TiffNS}, {"exif", ExifNS}, {"aux", AuxNS}, {"exifEX", ExifEXNS}};

bool IsCameraURI(const QString& Uri)
{
    for (const TCameraNamespace& ns : CameraNamespaces)
        if (Uri == ns.URI) return true;
    return false;
}

QString GroupURI(const TMacroParam& Group) { return Group.ParamContent.IsNull() ? QString() : Group.ParamContent.ToString(); }

// The three namespaces of old: a group found by its prefix as well as by its URI.
bool IsCameraGroup(const TMacroParam& Group, bool WithExifEX)
{
    const QString uri = GroupURI(Group);
    for (const TCameraNamespace& ns : CameraNamespaces) {
        if (!WithExifEX && &ns.URI == &ExifEXNS) continue;
        if (Group.Id.compare(QLatin1String(ns.Prefix), Qt::CaseInsensitive) == 0 || uri == ns.URI) return true;
    }
    return false;
}

// Prunes a design: every property, field, element or qualifier named in a camera namespace goes, the
// orientation excepted; a camera group left empty goes too.
class TCameraPruner {
public:
    explicit TCameraPruner(TMacroParams* Top)
    {
        for (int i = 0; i < Top->Count(); ++i)
            if (const TMacroParam* group = Top->Items(i); group->ParamType == ptGroup && !group->Id.isEmpty())
                FPrefixes.insert(group->Id, GroupURI(*group));
    }

    int Removed = 0;

    void PruneTop(TMacroParams* Top)
    {
        for (int i = Top->Count() - 1; i >= 0; --i) {
            TMacroParam* group = Top->Items(i);
            if (group->ParamType != ptGroup) {
                if (IsCameraName(*group)) Drop(Top, i);
                else PruneChildren(*group);
                continue;
            }
            PruneChildren(*group);
            const TMacroParams* left = group->SubParamsIfAny();
            if (IsCameraGroup(*group, true) && (!left || left->Count() == 0)) Drop(Top, i);
        }
    }

private:
    void Drop(TMacroParams* List, int Index)
    {
        List->Delete(Index);
        ++Removed;
    }

    QString URIOfPrefix(const QString& Prefix) const
    {
        const auto known = FPrefixes.constFind(Prefix);
        if (known != FPrefixes.cend() && !known->isEmpty()) return *known;
        if (QString uri = BuiltInNamespaceURI(Prefix); !uri.isEmpty()) return uri;
        for (const TCameraNamespace& ns : CameraNamespaces)
            if (Prefix == QLatin1String(ns.Prefix)) return ns.URI;
        return QString();
    }

    bool IsCameraName(const TMacroParam& Param) const
    {
        const qsizetype colon = Param.ParamCommand.indexOf(QLatin1Char(':'));
        if (colon <= 0) return false;
        const QString uri = URIOfPrefix(Param.ParamCommand.left(colon));
        if (!IsCameraURI(uri)) return false;
        return !(uri == TiffNS && Param.ParamCommand.mid(colon + 1) == QLatin1String("Orientation"));
    }

    void PruneList(TMacroParams* List)
    {
        if (!List) return;
        for (int i = List->Count() - 1; i >= 0; --i) {
            TMacroParam* param = List->Items(i);
            if (IsCameraName(*param)) Drop(List, i);
            else PruneChildren(*param);
        }
    }

    void PruneChildren(TMacroParam& Param)
    {
        PruneList(Param.SubParamsIfAny());
        PruneList(Param.CustomParamsIfAny());
        PruneList(Param.ArrayContentIfAny());
        PruneList(Param.QualifiersIfAny());
        // A structure or array of another namespace that took on the namespace of its camera fields (the
        // reader lets the first foreign field name it) gives it back now that they are gone.
        if (Param.ParamType != ptGroup && Param.ParamType != ptVariable && Param.ParamContent.IsStr() &&
            IsCameraURI(Param.ParamContent.RawString())) {
            Param.ParamContent = Variant();
            const qsizetype colon = Param.ParamCommand.indexOf(QLatin1Char(':'));
            if (colon > 0) Param.Id = Param.ParamCommand.left(colon);
        }
    }

    QHash<QString, QString> FPrefixes;
};

// Whether the packet's text still names a camera namespace other than tiff: (which the orientation keeps).
bool NamesCameraNamespace(const QStringList& Lines)
{
    for (const QString& line : Lines)
        for (const QString* uri : {&ExifNS, &AuxNS, &ExifEXNS})
            if (line.contains(QLatin1Char('"') + *uri + QLatin1Char('"')) ||
                line.contains(QLatin1Char('\'') + *uri + QLatin1Char('\'')))
                return true;
    return false;
}

// The packet goes whole: what it holds of the camera's data cannot be taken out alone.
QString DropPacket(TTif& Tif, const QString& Why)
{
    const QString note = QStringLiteral("The XMP packet of \"%1\" was left out whole: %2").arg(Tif.FileName, Why);
    qCWarning(lcMetadata).noquote() << note;
    Tif.RemoveXMP();
    Tif.CompactOnWrite = true;
    return note;
}

}  // namespace

int RemoveCameraGroups(TXMP& Packet)
{
    TMacroParams* top = Packet.XMPDesign()->Params();
    int removed = 0;
    for (int i = top->Count() - 1; i >= 0; --i)
        if (top->Items(i)->ParamType == ptGroup && IsCameraGroup(*top->Items(i), false)) {
            top->Delete(i);
            ++removed;
        }
    return removed;
}

int RemoveCameraProperties(TXMP& Packet)
{
    TMacroParams* top = Packet.XMPDesign()->Params();
    TCameraPruner pruner(top);
    pruner.PruneTop(top);
    return pruner.Removed;
}

QString RemoveCameraXMP(TTif& Tif)
{
    // A packet too large to read cannot be looked into: the GPS position and serial numbers it may hold
    // never stay behind silently.
    if (!Tif.XMPUnread.isEmpty()) return DropPacket(Tif, Tif.XMPUnread);
    if (Tif.XMPData()->Count() == 0) return QString();
    TXMP xmp(false);
    xmp.Silent = true;
    try {
        xmp.LoadFromStrings(XMPLinesWithExtension(Tif.XMPData()->List(), Tif.XMPExtension));
        if (!xmp.HasXMP()) return DropPacket(Tif, QStringLiteral("it does not parse"));
        if (xmp.Incomplete()) return DropPacket(Tif, QStringLiteral("it was not read whole: ") + xmp.LastError);
        if (RemoveCameraProperties(xmp) == 0) return QString();
        if (!xmp.StorePacket(&Tif)) return DropPacket(Tif, QStringLiteral("it cannot be written back"));
        if (NamesCameraNamespace(Tif.XMPData()->List()))
            return DropPacket(Tif, QStringLiteral("camera data is left in it"));
        Tif.CompactOnWrite = true;
        return QString();
    } catch (const Exception& e) {
        return DropPacket(Tif, e.Message());
    }
}

}  // namespace brs
