// A photo's properties edited through the real dialog: a folder added with "Add Folder", the photo clicked,
// Alt+Enter, its title typed on "Descriptions" and OK. exiftool reads the whole metadata of the file before
// and after: the title changed in XMP, IPTC and EXIF, and nothing else did (apart from the marks of a save).
#include "MetadataSuite.h"
#include "PropertiesDialogDriver.h"

#include "shell/ufCollectionViewer.h"
#include "model/uWallSched_ImageItem.h"

#include <QSet>

namespace brs::test::e2e {
namespace {

class EndToEndMetadata : public TMetadataSuite {};

TEST_F(EndToEndMetadata, ATitleTypedInThePropertiesDialogChangesTheTitleAndItsMirrorsOnly)
{
    const QString photo = MakePhoto(
        QStringLiteral("Lake"), QStringLiteral("navy-orange"),
        {QStringLiteral("-Make=Velkin"), QStringLiteral("-Model=Cam 7"), QStringLiteral("-EXIF:Orientation#=6"),
         QStringLiteral("-XPTitle=Harbour"), QStringLiteral("-XMP-dc:Title=Harbour"), QStringLiteral("-IPTC:ObjectName=Harbour"),
         QStringLiteral("-XMP-dc:Description-x-default=Lake at dusk"), QStringLiteral("-XMP-dc:Description-en-US=Lake at dusk"),
         QStringLiteral("-XMP-dc:Description-de-DE=See am Abend"), QStringLiteral("-IPTC:Caption-Abstract=Lake at dusk"),
         QStringLiteral("-EXIF:ImageDescription=Lake at dusk"), QStringLiteral("-XMP-dc:Subject=lake"),
         QStringLiteral("-XMP-dc:Subject=Ouchy"), QStringLiteral("-XMP-dc:Subject=dusk"), QStringLiteral("-IPTC:Keywords=lake"),
         QStringLiteral("-IPTC:Keywords=Ouchy"), QStringLiteral("-IPTC:Keywords=dusk"), QStringLiteral("-IPTC:City=Lausanne"),
         QStringLiteral("-XMP-photoshop:City=Lausanne"), QStringLiteral("-XMP-photoshop:Country=Switzerland"),
         QStringLiteral("-Photoshop:IPTCDigest=new")});
    ASSERT_FALSE(HasFailure());
    const QMap<QString, QStringList> before = Reading(photo);

    // "Add Folder" with the folder typed in, then its tile opened and the photo clicked.
    QAbstractItemView* view = OpenFolderAndClickPhoto(photo);
    ASSERT_FALSE(HasFailure());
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
