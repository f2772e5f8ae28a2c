/*
 * Feeds bytes to a data module as a catalogue dump and reports through ReportFault when a rule of
 * dumping and restoring is broken. A refused dump must raise ECatalogError and leave the content
 * as it was; an accepted one must dump and restore to itself. After an accepted dump the earlier
 * content is put back, so one module can take several inputs in turn.
 */
#include "CatalogDumpSample.h"

#include "foundation/tests/SampleFault.h"

namespace brs::sample {

namespace {

QStringList Lines(QByteArrayView Data)
{
    // Invalid UTF-8 becomes replacement characters, so arbitrary bytes still give lines to
    // restore.
    QStringList lines = QString::fromUtf8(Data).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

QStringList DumpOf(TKVDM& Module)
{
    TStringList lines;
    Module.DumpToStrings(&lines);
    return lines.List();
}

void RestoreLines(TKVDM& Module, const QStringList& Lines)
{
    TStringList lines;
    lines.SetList(Lines);
    Module.RestoreFromStrings(&lines);
}

}  // namespace

QList<QPair<QString, QByteArray>> DumpSeeds()
{
    const QByteArray small =
        "yyyy/mm/dd\nhh:nn:ss\n.\n[kvUser,1]\nGUID,kvUserName,kvPassword\n{U},bob,<!**NULL**>\n"
        "[kvPropCategory,2]\nGUID,CategoryName,IsPrivate\n{C1},\"Two words\",0\n{C2},caf%C3%A9,1\n"
        "[kvProp,1]\nGUID,ParentGUID,PropName,PropValue\n{P},{C1},\"a,b\",A\n"
        "[kvImageModel,1]\nGUID,UserGUID\n{M},{U}\n[kvImageGallery,1]\nGUID,ModelGUID\n{G},{M}\n"
        "[kvImageVersion,1]\nGUID,DateCreated,MediumSerial,FileStamp\n{V},2004-03-15,2.5,\"2004-03-15 14:30:02\"\n"
        "[kvMediumInfo,1]\nAlternateName\n\"\"\n";
    // The third line names the decimal sign. Here it is a comma, so 2,5 must be quoted or it would
    // split into two fields.
    const QByteArray windows =
        "dd.MM.yyyy\r\nhh:nn:ss\r\n,\r\n[kvPropCategory,1]\r\nGUID,CategoryName\r\n{C},\"Caf%E9 Cr%E8me\"\r\n"
        "[kvImageVersion,1]\r\nGUID,DateCreated,MediumSerial\r\n{V},\"15.03.2004 14:30:02\",\"2,5\"\r\n";
    return {{QStringLiteral("small.dump"), small}, {QStringLiteral("windows.dump"), windows}};
}

void ExerciseDumpInput(TKVDM& Module, QByteArrayView Data)
{
    const QByteArray input = Data.toByteArray();
    // The only copy of the earlier content, used both to compare and to restore.
    const QStringList before = DumpOf(Module);
    try {
        RestoreLines(Module, Lines(Data));
    } catch (const ECatalogError&) {
        if (DumpOf(Module) != before) ReportFault("a refused dump changed the catalogue", input);
        return;
    } catch (const Exception&) {
        ReportFault("a dump was refused with an error that is no catalogue error", input);
        return;
    }
    // The restored content dumps and restores again; then the content before comes back.
    const QStringList restored = DumpOf(Module);
    // Outside the try block: an exception while restoring the module's own dump reaches the
    // caller.
    RestoreLines(Module, restored);
    if (DumpOf(Module) != restored) ReportFault("a restored dump does not restore to itself", input);
    RestoreLines(Module, before);
    if (DumpOf(Module) != before) ReportFault("the content before did not come back", input);
}

}  // namespace brs::sample
