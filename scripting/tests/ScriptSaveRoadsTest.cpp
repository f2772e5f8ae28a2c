// The scripts' roads that write an image file, run over the save matrix's kinds of files (testing/
// SaveMatrixKinds.h, the one table of them): a record's Save over its file and ConvertTo a TIFF, run by a
// script on a record the test hands it, and a packet's SaveToImage with a title set. Each cell is checked by
// the matrix's oracles as the matrix checks the same roads' C++ calls; a cell that cannot apply says why.
#include "ScriptTestSupport.h"

#include "metadata/uXMP.h"
#include "model/uImageSave.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ImageItem.h"
#include "scripting/ukvScripter.h"
#include "testing/SaveMatrixKinds.h"

#include <QDir>
#include <QFileInfo>

namespace brs::script::test {
namespace {

using namespace brs::test;

struct TScriptRoad {
    const char* Name;
    const char* Target;  // the extension written; empty: over the source
    // The script, run with the record as Item: %1 the file, %2 the target.
    const char* Script;
    // Why a kind's cell does not apply ("" when it applies).
    std::function<QString(const TKind&)> Skip;
    // An edit of the file's metadata in place: the keys it changes with their values; none: a picture save.
    std::function<QJsonObject(const QJsonObject&)> Changes = nullptr;
};

QString ReadsWhenItRuns(const TKind& Kind)
{
    return Kind.Damage ? QStringLiteral("cannot apply: the script reads the file when it runs, so no change comes between") : QString();
}

// What a packet saved into the file with a title set changes: the title and the packet's own mark of the
// file's format. A PNG or GIF is not written in place (a PNG's packet goes with its picture): nothing changes.
QJsonObject TitledPacket(const QJsonObject& Before)
{
    const QString type = Before.value("File:MIMEType").toString();
    if (type == u"image/png" || type == u"image/gif") return {};
    return {{"XMP-dc:Title", "Quay"}, {"XMP-dc:Format", type}};
}

const TScriptRoad Roads[] = {
    {"a script's TImageItem.Save over its file", "",
     "begin Item.Load(0, 0); result := BoolToStr(Item.Save(90, 0, '', True, True, False, 7), True) end.", &ReadsWhenItRuns},
    {"a script's TImageItem.ConvertTo a TIFF", "tif",
     "begin Item.Load(0, 0); result := BoolToStr(Item.ConvertTo('%2', False, '', 90, 0, True, True, 7), True) end.", &ReadsWhenItRuns},
    {"a script's TXMP.SaveToImage (a title set)", "",
     "var X: TXMP; begin X := TXMP.Create(True); X.LoadFromImage('%1', False); "
     "X.QuickSetProperty('http://purl.org/dc/elements/1.1/', 'dc:title', 'Quay'); "
     "result := BoolToStr(X.SaveToImage('%1', False), True); X.Free end.",
     &ReadsWhenItRuns, &TitledPacket},
};

class ScriptSaveRoads : public ScriptFormTest {
protected:
    void SetUp() override
    {
        ScriptFormTest::SetUp();
        ASSERT_TRUE(Temp.isValid());
        RegisterModelGraphicFormats();
        ReadModelExtensions();
        InitializeXMPUnit(Temp.filePath(QStringLiteral("xmpdata")), QString());
        WriteMarksConfig(Temp.path());
    }
    void TearDown() override
    {
        FinalizeXMPUnit();
        ScriptFormTest::TearDown();
    }
    void RunCell(const TScriptRoad& Road, const TKind& Kind, const QString& Folder);
    QTemporaryDir Temp;
};

void ScriptSaveRoads::RunCell(const TScriptRoad& Road, const TKind& Kind, const QString& Folder)
{
    if (!Road.Skip(Kind).isEmpty()) return;
    const QString source = MakeKind(Kind, Folder);
    const QJsonObject before = Tags(source);
    const QByteArray original = Sha256(source);
    const QSize shown = ShownSize(source, before);
    const QString target =
        *Road.Target ? QFileInfo(source).path() + "/out/" + QFileInfo(source).completeBaseName() + "." + Road.Target : source;
    const QStringList pictures = Pictures(source);

    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    item->FileName = source;
    QStringList recorded;
    const TImageWriteRecorder old = SetImageWriteRecorder([&](const TImageWrite& Write) { recorded << Write.Target; });
    TkvScripter s;
    s.AddObject(QStringLiteral("Item"), item.get());
    const QString script = QString::fromLatin1(Road.Script).replace(QStringLiteral("%1"), source).replace(QStringLiteral("%2"), target);
    const QString answer = RunText(s, script);
    SetImageWriteRecorder(old);

    if (Road.Changes) {
        TEditCheck check{source, QString(), before, original, pictures, recorded, Road.Changes(before)};
        check.Software = TSoftware::Rewrite;
        EXPECT_EQ(answer, check.Changes.isEmpty() ? "False" : "True");
        CheckEdit(check);
        return;
    }
    // A refusal reaches the script as the exception the save raised.
    const QString refused = QStringLiteral("error: ");
    const bool written = answer == u"True";
    if (written) EXPECT_EQ(recorded.filter(target).size(), recorded.size()) << recorded.join('\n').toStdString();
    CheckPictureSave({Kind, source, target, before, original, shown, true, written,
                      answer.startsWith(refused) ? answer.mid(refused.size()) : answer, item->SaveWarnings()});
}

TEST_F(ScriptSaveRoads, EveryScriptRoadAgainstEveryKindOfFile)
{
    const QList<TKind> kinds = Kinds();
    int cell = 0;
    for (const TScriptRoad& road : Roads)
        for (const TKind& kind : kinds) {
            SCOPED_TRACE(::testing::Message() << road.Name << " x " << kind.Name);
            RunCell(road, kind, Temp.filePath(QStringLiteral("cell%1").arg(++cell)));
        }
}

}  // namespace
}  // namespace brs::script::test
