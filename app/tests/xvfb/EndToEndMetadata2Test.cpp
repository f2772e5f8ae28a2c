// The classify manager's metadata edits through its real windows, with the catalogue on: a folder added with
// "Add Folder", its photo marked and Ctrl+M; Ctrl+E's Exif window, a double click on "Date Time Original", a
// date and time chosen and OK; Ctrl+3 and Apply. exiftool reads the whole metadata of the file before and
// after: the dates changed in EXIF and in the IPTC and XMP mirrors the photo held (each keeping its zone), the
// rating in XMP and in the EXIF rating tags it held, and nothing else (apart from the marks of a save).
#include "MetadataSuite.h"
#include "ClassifyManagerDriver.h"

#include "catalog/uCatalog.h"
#include "editors/metadata/ufImageProps.h"
#include "model/uImagePropsPart.h"
#include "setup/uPublic.h"
#include "shell/classify/dialogExif.h"
#include "shell/classify/dialogSelectDate.h"
#include "shell/classify/formClassifyManager.h"
#include "shell/classify/ufClassifyManager.h"
#include "shell/classify/ufExif.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"
#include "testing/PeerTool.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"

#include <QDateEdit>
#include <QDir>
#include <QDockWidget>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <optional>

namespace brs::test::e2e {
namespace {

class EndToEndMetadata2 : public TMetadataSuite {
protected:
    void TearDown() override
    {
        // A case that stopped half-way leaves the catalogue on over its scratch folder: the next starts without.
        if (Window()->actUseCatalog->isChecked()) Click(Frame()->ToolBar1->widgetForAction(Window()->actUseCatalog));
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        if (Frame()->actNewBatch->isEnabled()) Click(Frame()->ToolBar1->widgetForAction(Frame()->actNewBatch));
        QTest::qWait(300);
        Catalogue.reset();
    }

    std::optional<TCatalogueFolder> Catalogue;
};

// A key with Ctrl in the manager's window, as a user presses it: the window active, the key to its focus.
void PressCtrlIn(TfrmClassifyManager* Manager, Qt::Key Key)
{
    Manager->activateWindow();
    EXPECT_TRUE(WaitFor([Manager] { return Manager->isActiveWindow(); }, 10000)) << "the classify manager never became active";
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == Manager ? focus : Manager, Key, Qt::ControlModifier);
}

TEST_F(EndToEndMetadata2, TheClassifyManagersDateAndRatingChangeTheirTagsAndTheMirrorsTheFileHoldsOnly)
{
    const QString photo = MakePhoto(
        QStringLiteral("Quay"), QStringLiteral("teal-gold"),
        {QStringLiteral("-Make=Velkin"), QStringLiteral("-Model=Cam 7"), QStringLiteral("-IFD0:ModifyDate=2020:01:02 03:04:05"),
         QStringLiteral("-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05"), QStringLiteral("-IFD0:Rating=1"),
         QStringLiteral("-IFD0:RatingPercent=1"), QStringLiteral("-XMP-xmp:Rating=1"), QStringLiteral("-IPTC:DateCreated=2020:01:02"),
         QStringLiteral("-IPTC:TimeCreated=03:04:05+02:00"), QStringLiteral("-XMP-photoshop:DateCreated=2020:01:02 03:04:05+02:00"),
         QStringLiteral("-IPTC:City=Bern"), QStringLiteral("-XMP-photoshop:City=Bern"), QStringLiteral("-IPTC:Keywords=quay"),
         QStringLiteral("-XMP-dc:Subject=quay"), QStringLiteral("-IPTC:ObjectName=Quay"), QStringLiteral("-XMP-dc:Title=Quay")});
    ASSERT_FALSE(HasFailure());

    Catalogue.emplace(Scratch.filePath(QStringLiteral("catalog")));
    Click(Frame()->ToolBar1->widgetForAction(Window()->actUseCatalog));
    ASSERT_TRUE(Window()->actUseCatalog->isChecked());
    QAbstractItemView* view = OpenFolderAndClickPhoto(photo);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitFor([] { return Viewer()->MarkedCount() == 1; }, 5000));
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actClassifySelected"))->isEnabled(); }, 5000));
    QTest::qWait(1000);  // the catalogue's own reading of the new photo done
    const QMap<QString, QStringList> before = Reading(photo);

    bool dated = false, rated = false;
    {
        TModalAnswers answers;
        ExpectClassifyManagerOn(
            answers, photo, [&](TfrmClassifyManager* manager, TfraClassifyManager* frame) {

                // Ctrl+E, then a double click on the original date's row: the date dialog, a day and a time, OK.
                PressCtrlIn(manager, Qt::Key_E);
                TfraExif* panel = frame->dlgExif->fraExif1;
                ASSERT_TRUE(WaitFor([&] { return frame->dlgExif->DockClient()->isVisible(); }, 10000)) << "no Exif window";
                panel->PageControl1->setCurrentWidget(panel->tsFullExif);
                QTreeWidgetItem* row = nullptr;
                ASSERT_TRUE(WaitFor([&] {
                    const QList<QTreeWidgetItem*> rows = panel->lvExif->findItems(QStringLiteral("Date Time Original"), Qt::MatchFixedString);
                    row = rows.isEmpty() || panel->ImageItem->FileName != photo ? nullptr : rows.first();
                    return row != nullptr;
                }, 10000)) << "no row Date Time Original";
                DoubleClickExifRow(panel, row, QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)));
                ASSERT_FALSE(HasFatalFailure());
                dated = WaitFor([&] { return Peer(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-DateTimeOriginal"), photo}) ==
                                             QLatin1String("2021:06:07 08:09:10\n"); },
                                10000);
                PressCtrlIn(manager, Qt::Key_E);

                // Ctrl+3, then Apply.
                ASSERT_NE(frame->fraImageProps, nullptr);
                auto* refresh = frame->fraImageProps->Widget()->findChild<QTimer*>(QStringLiteral("timRefresh"), Qt::FindDirectChildrenOnly);
                ASSERT_NE(refresh, nullptr);
                ASSERT_TRUE(WaitFor([&] {
                    return !refresh->isActive() && frame->fraImageProps->ImageItem() && frame->fraImageProps->ImageItem()->FileName == photo;
                }, 5000));
                PressCtrlIn(manager, Qt::Key_3);
                auto* apply = frame->fraImageProps->Widget()->findChild<QToolButton*>(QStringLiteral("pbApply"));
                ASSERT_NE(apply, nullptr);
                ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }, 5000)) << "Apply stays disabled after Ctrl+3";
                TModalAnswers none;
                Click(apply);
                rated = WaitFor([&] { return !frame->fraImageProps->Modified(); }, 10000);
                EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(" | ").toStdString();
            });
        ActivateWindow(Window(), view);
        QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
        ASSERT_TRUE(answers.WaitAllAnswered(60000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    EXPECT_TRUE(dated) << "the date was not written";
    EXPECT_TRUE(rated) << "Apply left changes";

    const QMap<QString, QStringList> after = Reading(photo);
    const QMap<QString, QString> changed{{"IFD0:ModifyDate", "2021:06:07 08:09:10"},
                                         {"ExifIFD:DateTimeOriginal", "2021:06:07 08:09:10"},
                                         {"IPTC:DateCreated", "2021:06:07"},
                                         {"IPTC:TimeCreated", "08:09:10+02:00"},
                                         {"XMP-photoshop:DateCreated", "2021:06:07 08:09:10+02:00"},
                                         {"XMP-xmp:Rating", "3"},
                                         {"IFD0:Rating", "3"},
                                         {"IFD0:RatingPercent", "50"}};
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        EXPECT_EQ(after.value(it.key()).join(QLatin1String(", ")), it.value()) << it.key().toStdString();
    // What else may change: the program named in the rewritten main directory and the marks of an XMP save.
    const QSet<QString> marks{"IFD0:Software", "XMP-dc:Format", "XMP-xmp:CreatorTool", "XMP-x:XMPToolkit"};
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    for (const QString& key : keys)
        if (!changed.contains(key) && !marks.contains(key))
            EXPECT_EQ(before.value(key), after.value(key)) << key.toStdString() << " changed";
}

}  // namespace
}  // namespace brs::test::e2e
