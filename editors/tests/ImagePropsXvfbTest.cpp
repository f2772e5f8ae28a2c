// The image properties dialog, its batch form, the detail profiles dialog, the IPTC editor and the IPTC tag
// selection on a real X server: each window's layout checked (every label and button whole, no sibling
// controls overlapping) and its picture saved. CTest's editors.Xvfb runs these under xvfb-run; under another
// platform they skip.
#include "XvfbLayout.h"
#include "ImagePropsTestSupport.h"
#include "testing/PeerTool.h"
#include "catalog/testing/uCatalogStandIn.h"
#include "editors/metadata/dialogImageDetailProfiles.h"
#include "editors/metadata/dialogImageProps.h"
#include "editors/metadata/ufIPTCEditor.h"
#include "editors/metadata/ufIPTCSelection.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufImageProps.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_ImageItem.h"

#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// Puts each window into a known state on screen, checks a few values and then hands it to
// CheckLayout and Save. A test first calls BRS_NEEDS_X11, then builds a TXvfbImageProps, whose
// scratch folder holds the pictures and the redirected schema files, and asks ShotFolder where its
// picture goes. Windows and the objects they are given are locals declared after the host, so they
// are gone before the collection, the settings and the folder go. Activate must come before
// CheckLayout and Save, because both need a window that is laid out on the display.
const QString DcNamespace = QStringLiteral("http://purl.org/dc/elements/1.1/");
// The meta-info pages' "..." beside an alternative is 22 pixels square by design (its dots show whole).
const QStringList AlternativesButton{QStringLiteral("btnAlternatives")};

// The image properties windows' surroundings; a camera picture of exiftool's in a collection of two.
class TXvfbImageProps {
public:
    // The members are built before this body runs, so the folder exists and the schema files and
    // user are in place when the first item is made. Each file is written with its tags before
    // UpdateFileInfo is called on its item.
    TXvfbImageProps()
    {
        Collection.reset(NewObject<TImageCollection>(nullptr));
        for (const char* name : {"Harbour at dusk.jpg", "Quay.jpg"}) {
            TImageItem* item = Collection->Items()->Add();
            item->FileName = CameraJpeg(QLatin1String(name));
            item->UpdateFileInfo(true);
        }
    }
    // The picture added first, "Harbour at dusk.jpg". It belongs to the collection, so the pointer
    // is good only as long as the host lives.
    TImageItem* First() const { return Collection->Items()->Items(0); }
    // An expectation rather than an assertion: a window that does not become active marks the test
    // as failed, yet the picture is still taken.
    static void Activate(QWidget* Window)
    {
        Window->show();
        Window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window));
    }

    // The member order matters. The surroundings take their paths from this folder, so it is built
    // first and removed last, after the collection is freed and the settings are put back.
    QTemporaryDir FScratch;
    TImagePropsSurroundings FSurroundings{FScratch};
    TOwnedPtr<TImageCollection> Collection;  // goes before the surroundings are put back

private:
    // Writes a plain 320 by 200 picture, then lets exiftool add the camera, IPTC and XMP tags in
    // place, and returns the full path. Both pictures get the same tags and differ only in their
    // names.
    QString CameraJpeg(const QString& Name)
    {
        const QString file = FScratch.filePath(Name);
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(qRgb(90, 140, 200));
        EXPECT_TRUE(picture.save(file, "JPEG"));
        // Without -overwrite_original exiftool would leave a backup copy beside the picture. The
        // arguments go as a list, so values with spaces need no quoting.
        test::RunPeerTool(QStringLiteral("exiftool"),
                          {"-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS 5D",
                           "-DateTimeOriginal=2024:05:18 19:42:10", "-IPTC:ObjectName=Harbour at dusk",
                           "-IPTC:By-line=Anna Keller", "-IPTC:CopyrightNotice=(c) Anna Keller",
                           "-IPTC:City=Basel", "-IPTC:Keywords=harbour", "-XMP-dc:Title=Harbour at dusk",
                           "-XMP-dc:Description=The old quay under the evening sky", "-XMP:Rating=3", file});
        return file;
    }
};

// The file carries the rating 3 and the catalogue record 4, so index 4 in the rating box shows
// that the catalogue's value is the one displayed.
TEST(Screenshots, ImagePropertiesDialogOnDescriptionsWithTheCatalogueRating)
{
    BRS_NEEDS_X11();
    TXvfbImageProps host;
    const QString folder = ShotFolder(host.FScratch);
    TOwnedPtr<standin::TStandInCatalog> catalog(NewObject<standin::TStandInCatalog>());
    catalog->SetDataModule(catalog->NewThreadDataModule());
    // The key takes the item's own FileName, the full scratch path, so that the record and the
    // picture shown name the same file.
    catalog->AddItem(TMediumKey{host.First()->FileName, mtFixed, QString(), 0})->Rating = 4;
    {
        TdlgImageProps dialog;
        dialog.SetCatalog(catalog.get());
        dialog.SetImageItem(host.First());
        dialog.resize(760, 640);
        TXvfbImageProps::Activate(&dialog);
        dialog.fraImageProps->Reload();
        QTabBar* tabs = dialog.fraImageProps->MetaInfo()->PageControl1->tabBar();
        // tabRect is in the tab bar's own coordinates, so the click goes to the bar and not to the
        // page control.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        EXPECT_EQ(dialog.fraImageProps->cmbCatalogRating->currentIndex(), 4);
        // The item is the first of two, so there is a next one to go to.
        EXPECT_TRUE(dialog.actNext->isEnabled());
        CheckLayout(&dialog, QStringLiteral("image-properties"), AlternativesButton);
        Save(&dialog, folder, QStringLiteral("image-properties-descriptions"));
    }
    // The block above has already destroyed the dialog that was given the catalogue. Clearing the
    // pointer afterwards keeps the catalogue from holding a freed module until it is released
    // itself.
    Free(catalog->DataModule());
    catalog->SetDataModule(nullptr);
}

TEST(Screenshots, BatchImagePropertiesForm)
{
    BRS_NEEDS_X11();
    TXvfbImageProps host;
    const QString folder = ShotFolder(host.FScratch);
    // The record stands in no collection and has no file name; what the form shows comes from the
    // XMP lines built below.
    TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
    TXMP step(true);
    step.QuickSetProperty(DcNamespace, QStringLiteral("dc:title"), QStringLiteral("Summer 2024"));
    step.QuickSetProperty(DcNamespace, QStringLiteral("dc:creator"), QStringLiteral("Anna Keller"));
    QStringList lines;
    step.SaveToStrings(lines);
    TdlgImageProps dialog;
    dialog.SetBatchForm(QStringLiteral("Batch Image Properties (IPTC/XMP)..."));
    dialog.LoadXMPLines(lines);
    dialog.SetImageItem(record.get());
    dialog.resize(700, 560);
    TXvfbImageProps::Activate(&dialog);
    // isHidden is true only for a widget hidden on its own account, so a panel that is merely out
    // of sight with its parent would not pass.
    EXPECT_TRUE(dialog.fraImageProps->pnlDetails->isHidden());
    EXPECT_FALSE(dialog.actPrevious->isVisible());
    CheckLayout(&dialog, QStringLiteral("batch-image-properties"), AlternativesButton);
    Save(&dialog, folder, QStringLiteral("image-properties-batch-form"));
}

TEST(Screenshots, ImageDetailProfilesDialog)
{
    BRS_NEEDS_X11();
    TXvfbImageProps host;
    const QString folder = ShotFolder(host.FScratch);
    TOwnedPtr<TImageDetailModel> model(NewObject<TImageDetailModel>());
    for (const char* name : {"Weddings", "Harbour series", "Agency delivery", "Family archive"})
        model->Details()->Add()->DetailName = QLatin1String(name);
    // Declared after the model so that it is destroyed first and does not outlive the profiles it
    // lists.
    TdlgImageDetailProfiles dialog;
    dialog.SetModel(model.get());
    TXvfbImageProps::Activate(&dialog);
    EXPECT_EQ(dialog.lbProfiles->count(), 4);
    CheckLayout(&dialog, QStringLiteral("image-detail-profiles"));
    Save(&dialog, folder, QStringLiteral("image-detail-profiles"));
}

TEST(Screenshots, IPTCEditorAndItsTagSelection)
{
    BRS_NEEDS_X11();
    TXvfbImageProps host;
    const QString folder = ShotFolder(host.FScratch);
    {
        TdlgIPTCEditor editor;
        editor.SetImageItem(host.First());
        editor.resize(560, 480);
        TXvfbImageProps::Activate(&editor);
        // Six tags are chosen here, and the frame must build one editor for each, hence the count
        // of 6 below.
        editor.fraIPTCEditor->ApplySelection({QStringLiteral("ObjectName"), QStringLiteral("ByLine"),
                                              QStringLiteral("Copyright"), QStringLiteral("City"),
                                              QStringLiteral("Keywords"), QStringLiteral("ImageCaption")});
        EXPECT_EQ(editor.fraIPTCEditor->Editors().size(), 6);
        CheckLayout(&editor, QStringLiteral("iptc-editor"));
        Save(&editor, folder, QStringLiteral("iptc-editor"));
    }
    // The editor was closed with its block, so it cannot keep the activation from this window or
    // cover it.
    TdlgIPTCTagSelection selection;
    selection.fraIPTCSelection->SelectedTags = {QStringLiteral("ObjectName"), QStringLiteral("City"),
                                                QStringLiteral("Keywords")};
    TXvfbImageProps::Activate(&selection);
    CheckLayout(&selection, QStringLiteral("iptc-tag-selection"));
    Save(&selection, folder, QStringLiteral("iptc-tag-selection"));
}

}  // namespace
}  // namespace brs::editors
