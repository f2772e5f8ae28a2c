// The set-up the end-to-end metadata cases share: a camera photo made in a folder of the case's own (ImageMagick's
// picture, then exiftool's assignments), that folder added with "Add Folder" and opened, and the photo's tile
// clicked; exiftool's reading of the whole file to compare before and after.
#pragma once

#include "EndToEndDriver.h"

#include "metadata/tests/PeerReadings.h"
#include "shell/uBrisval.h"
#include "testing/PeerTool.h"

#include <QDir>
#include <QTemporaryDir>

namespace brs::test::e2e {

class TMetadataSuite : public TProgramSuite {
protected:
    static TfrmBrisval* Window() { return Program->Window.get(); }
    static TfraBatchProcessor* Frame() { return Window()->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }
    static QString Peer(const QString& Tool, const QStringList& Arguments) { return QString::fromUtf8(RunPeerTool(Tool, Arguments)); }
    // exiftool -a -G1 -s -n of the file: "Group:Tag" to its values, without the file's own facts.
    static TReading Reading(const QString& File) { return ExiftoolTags(File); }

    // IMG_0001.JPG of 640 x 480 in the folder Name of the scratch folder: a gradient of Gradient ("navy-orange"),
    // then exiftool's Assignments.
    QString MakePhoto(const QString& Name, const QString& Gradient, const QStringList& Assignments)
    {
        const QString folder = Scratch.filePath(Name);
        QDir().mkpath(folder);
        const QString photo = folder + QStringLiteral("/IMG_0001.JPG");
        Peer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"), QStringLiteral("gradient:") + Gradient, photo});
        Peer(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + Assignments +
                                             QStringList{photo});
        return photo;
    }
    // The photo's folder added with "Add Folder" and opened, then the photo's tile clicked (after the way up);
    // the view it is in. A failure is the case's (HasFailure).
    QAbstractItemView* OpenFolderAndClickPhoto(const QString& Photo)
    {
        AddFolderAndOpenIt(Frame(), QFileInfo(Photo).absolutePath());
        QAbstractItemView* view = Viewer()->ActiveView();
        if (HasFailure()) return view;
        EXPECT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 2; }, 5000)) << "the photo's tile is missing";
        const QModelIndex tile = view->model()->index(view->model()->rowCount() - 1, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tile).center());
        return view;
    }

    QTemporaryDir Scratch;
};

}  // namespace brs::test::e2e
