// A photo's properties edited through the real dialog: a folder added with "Add Folder", the photo clicked,
// Alt+Enter, its title typed on "Descriptions" and OK. exiftool reads the whole metadata of the file before
// and after: the title changed in XMP, IPTC and EXIF, and nothing else did (apart from the marks of a save).
#include "EndToEndDriver.h"
#include "PropertiesDialogDriver.h"

#include "editors/metadata/dialogImageProps.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufImageProps.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "effects/uEffectProcessor_batch.h"
#include "metadata/uMacroParser.h"
#include "shell/dialogImportFolder.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"
#include "testing/PeerTool.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"

#include <QCheckBox>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>

namespace brs::test::e2e {
namespace {

QString Peer(const QString& Tool, const QStringList& Arguments) { return QString::fromUtf8(RunPeerTool(Tool, Arguments)); }

// exiftool -a -G1 -s of the file: "Group:Tag" to its values, without the file's own facts.
QMap<QString, QStringList> Reading(const QString& File)
{
    static const QRegularExpression line(QStringLiteral(R"(^\[([^\]]+)\]\s+(\S+)\s*:\s?(.*)$)"));
    static const QStringList facts{"System:", "File:", "ExifTool:", "Composite:"};
    QMap<QString, QStringList> reading;
    const QString text = Peer(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"),
                                                          QStringLiteral("-n"), File});
    for (const QString& row : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (const auto m = line.match(row); m.hasMatch()) {
            const QString key = m.captured(1) + QLatin1Char(':') + m.captured(2);
            if (std::none_of(facts.begin(), facts.end(), [&](const QString& F) { return key.startsWith(F); }))
                reading[key] << m.captured(3);
        }
    return reading;
}

class EndToEndMetadata : public TProgramSuite {
protected:
    static TfraBatchProcessor* Frame() { return Program->Window->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }

    QTemporaryDir Scratch;
};


TEST_F(EndToEndMetadata, ATitleTypedInThePropertiesDialogChangesTheTitleAndItsMirrorsOnly)
{
    const QString folder = Scratch.filePath(QStringLiteral("Lake"));
    QDir().mkpath(folder);
    const QString photo = folder + QStringLiteral("/IMG_0001.JPG");
    Peer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"), QStringLiteral("gradient:navy-orange"),
                                     photo});
    Peer(QStringLiteral("exiftool"),
         {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Velkin"), QStringLiteral("-Model=Cam 7"),
          QStringLiteral("-EXIF:Orientation#=6"), QStringLiteral("-XPTitle=Harbour"), QStringLiteral("-XMP-dc:Title=Harbour"),
          QStringLiteral("-IPTC:ObjectName=Harbour"), QStringLiteral("-XMP-dc:Description-x-default=Lake at dusk"),
          QStringLiteral("-XMP-dc:Description-en-US=Lake at dusk"), QStringLiteral("-XMP-dc:Description-de-DE=See am Abend"),
          QStringLiteral("-IPTC:Caption-Abstract=Lake at dusk"), QStringLiteral("-EXIF:ImageDescription=Lake at dusk"),
          QStringLiteral("-XMP-dc:Subject=lake"), QStringLiteral("-XMP-dc:Subject=Ouchy"), QStringLiteral("-XMP-dc:Subject=dusk"),
          QStringLiteral("-IPTC:Keywords=lake"), QStringLiteral("-IPTC:Keywords=Ouchy"), QStringLiteral("-IPTC:Keywords=dusk"),
          QStringLiteral("-IPTC:City=Lausanne"), QStringLiteral("-XMP-photoshop:City=Lausanne"),
          QStringLiteral("-XMP-photoshop:Country=Switzerland"), QStringLiteral("-Photoshop:IPTCDigest=new"), photo});
    ASSERT_FALSE(HasFailure());
    const QMap<QString, QStringList> before = Reading(photo);

    // "Add Folder" with the folder typed in, then its tile opened.
    AddFolderAndOpenIt(Frame(), folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    // The photo clicked (after the way up).
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 2; }, 5000));
    const QModelIndex tile = view->model()->index(view->model()->rowCount() - 1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tile).center());
    ASSERT_TRUE(WaitFor([&] { return Viewer()->FocusedImage() && QString(Viewer()->FocusedImage()->FileName) == photo; }, 5000));
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actImageProps"))->isEnabled(); }, 5000));

    const QString title = QStringLiteral("Harbour at night");
    {
        TModalAnswers answers;
        ExpectTitleTyped(answers, photo, QStringLiteral("Harbour"), QStringLiteral(" at night"));
        ActivateWindow(Program->Window.get(), view);
        QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    }

    const QMap<QString, QStringList> after = Reading(photo);
    EXPECT_EQ(after.value(QStringLiteral("XMP-dc:Title")), QStringList{title});
    EXPECT_EQ(after.value(QStringLiteral("IPTC:ObjectName")), QStringList{title});
    EXPECT_EQ(after.value(QStringLiteral("IFD0:XPTitle")), QStringList{title});
    // What else may change: the program that wrote the IPTC, its digest, the program named in the rewritten
    // main directory, and the marks of an XMP save.
    const QSet<QString> allowed{"XMP-dc:Title", "IPTC:ObjectName", "IFD0:XPTitle", "IPTC:OriginatingProgram",
                                "IPTC:ProgramVersion", "Photoshop:IPTCDigest", "IFD0:Software", "XMP-dc:Format", "XMP-xmp:CreatorTool",
                                "XMP-x:XMPToolkit"};
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    for (const QString& key : keys) {
        if (!allowed.contains(key)) {
            EXPECT_EQ(before.value(key), after.value(key)) << key.toStdString() << " changed";
        }
    }
    EXPECT_EQ(Peer(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Photoshop:IPTCDigest"), photo}).trimmed(),
              Peer(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-CurrentIPTCDigest"), photo}).trimmed());
}

}  // namespace
}  // namespace brs::test::e2e
