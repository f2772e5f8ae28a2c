// TfraImageViewer: what surrounds the shown image: the catalogue versions in the caption bar, the relocation
// of a missing file, the colour-profile and information labels, the view-only adjustments of the on-screen
// bitmap (sharpening, the monitor profile) and the image menu with its Open With and Send To submenus.
#include "ufImageViewer.h"

#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uWallSched_EffectProps.h"
#include "shell/OpenWith.h"
#include "transforms/QelEnTransf.h"
#include "viewer/frame/uHTMLComboBox.h"
#include "viewer/uViewerLog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

#include <cstring>

namespace brs {

namespace {

// Keeps the labels, the version list, the menus and the on-screen bitmap in step with FImage.
// FillVersions reads the catalogue into FCatalogItem and FCatalogItems, and VersionChosen later
// finds the entry picked there by the number stored with it. ApplyViewAdjustments changes only the
// view's bitmap and records the profiles it used, which UpdateInfoLabels prints and
// LabelLinkActivated offers for editing. The image menu is built once, while its Open With and
// Send To parts are filled each time it opens. Catalogue failures are logged and do not stop the
// viewer.
QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }

constexpr int ViewSharpening = 80;  // the amount View Sharpened applies to the on-screen bitmap
// The link in the profile label is written in lower case, which is why it is compared without
// regard to case.
const QString ChangeICSAnchor = QStringLiteral("ChangeICS");

// The description of a profile the colour conversion named: a profile file's own description, else the
// name as it came (an embedded profile arrives described already).
QString ProfileDescription(const QString& Name)
{
    if (Name.isEmpty()) return Name;
    return QFileInfo(Name).isFile() ? GetICSProfileDescription(Name) : Name;
}

// The folder of a file name with its trailing "/"; without one for the questions.
QString FolderOf(const QString& FileName) { return QFileInfo(FileName).absolutePath() + QLatin1Char('/'); }
// Turns "/photos/" into "/photos"; the root "/" keeps its only slash.
QString WithoutTrailingSlash(QString Folder)
{
    while (Folder.size() > 1 && Folder.endsWith(QLatin1Char('/'))) Folder.chop(1);
    return Folder;
}

// The image menu from top to bottom: action names, ";" between groups, "[Caption" opens a submenu and "]"
// closes it. Commands the frame does not carry are left out.
const char* const ImageMenuLayout[] = {
    "actCopyToClipboard", "actPasteFromClipboard", ";",
    "[&Effects",
        "actEffectSave", "actUndo", "actRedo", ";",
        "[&Colors",
            "actIncBrightness", "actIncContrast", "actColorBalance", "actAutoColorCorrection", "actGamma",
            "actEnhContrast", "actAutoFix", "actAutoLevels", "actFillFlash", "actDarkenBackground",
            "actEnrichShadow", "actHighKey", "actGray", "actSephia", "actNegative", "actLighten", "actIncSaturation",
        "]",
        "[&Rotate", "actRotateLeft", "actRotateRight", "actFreeRotate", "actStraightenHorizon", "actFlipHoriz",
            "actFlipVert", "]", ";",
        "actSharpen", "actDynamicSharpen", "actSmooth", "actGaussianBlur", "actDeNoise", ";",
        "actResize", "actCanvasSize", ";",
        "actRedEye", "actFrameImage", "actCaptions", "actWatermarks", ";",
        "actEmboss", "actPolarize", "actGlamour", ";",
        "actFilmGrain", "actAddNoise", ";",
        "actDynamicRange", ";",
        "actRecordAudio", "actPlayAudio", "actRemoveAudio",
    "]",
    "[&Annotations",
        "actAnnotationCaption", "actAnnotationNote", "actAnnotationRectangle", "actAnnotationImage",
        "actAnnotationLine", "actApplyAnnotations",
    "]",
    "[&Selection Tools", "actMousePanTool", "actSelectionTool", "actCrop", "actCropToRatio2_3", "actCropToRatio3_4",
        "actCropToRatio9_16", "actCropToRatio1_1", "actCropToRatio4_5", "actCropToRatio5_7", "actZoomToSelection", "]",
        ";",
    "actViewZoomWindow", "actViewFull", "actViewBest", "actViewFullScreen", "actViewExif", "actViewHistogram", ";",
    "actSetAsWallPaper", ";",
    "actEMailImage", "actPrintImage", ";",
    "actConvertImageAs", ";",
    "actDeleteImage", ";",
    "actCatalogSelected",
};

}  // namespace

// ---- Versions -------------------------------------------------------------------------------------------------

void TfraImageViewer::FillVersions()
{
    if (!FCatalog || !FImage) return;
    // Clearing, filling and selecting below would otherwise signal a change of the box, as if the
    // user had chosen a version.
    const QSignalBlocker blocker(cmbVersions);
    cmbVersions->setUpdatesEnabled(false);
    struct TUpdatesAtEnd {
        QComboBox* Box;
        ~TUpdatesAtEnd() { Box->setUpdatesEnabled(true); }
    } updates{cmbVersions};
    cmbVersions->clear();
    // Both results are emptied before the lookup, so a failure cannot leave the versions of the
    // image shown before.
    FCatalogItems->Clear();
    FCatalogItem->FileName.clear();
    bool found = false;
    try {
        // The main version is searched only if the first call gives false; either way the item
        // found ends up in FCatalogItem.
        found = FCatalog->FindOrAddImageItem(FImage, FCatalogItem.get(), true) ||
                FCatalog->FindMainVersion(TMediumKey::Of(FImage), FCatalogItem.get());
        if (found) {
            FImage->SetPhotoDate(FCatalogItem->DateTimeStamp);
            FCatalog->EnumVersionsForItem(FCatalogItem.get(), FCatalogItems.get());
        }
    } catch (const Exception& e) {
        // If only the listing of versions fails, found is already true and the main version still
        // gets its entry.
        qCWarning(lcViewer) << "reading the versions of" << FImage->FileName << "failed:" << e.Message();
    }
    if (found) {
        // Each entry carries a number: -1 for the main version, otherwise the index in
        // FCatalogItems. File names are escaped, because the entries are markup and a name may
        // contain "<" or "&".
        cmbVersions->addItem(QStringLiteral("<font color=\"clRed\"><b>") +
                                 QFileInfo(FCatalogItem->FileName).fileName().toHtmlEscaped() +
                                 Tr(" (main version)").toHtmlEscaped() + QStringLiteral("</b></font>"),
                             -1);
        for (int i = 0; i < FCatalogItems->Count(); ++i) {
            const TCatalogItem* version = FCatalogItems->Items(i);
            const QString file = QFileInfo(version->FileName).fileName();
            QString text = QStringLiteral("<font color=\"clGreen\">") + file.toHtmlEscaped();
            // The image name is added only where it says more than the file name; a difference in
            // case alone does not count.
            if (version->ImageName.compare(file, Qt::CaseInsensitive) != 0)
                text += QStringLiteral(" (") + version->ImageName.toHtmlEscaped() + QLatin1Char(')');
            cmbVersions->addItem(text + QStringLiteral("</font>"), i);
        }
    }
    // The number counts the entries of FCatalogItems, so the main version is not included.
    lblVersions->setText(Format(Tr("Versions (%s)"), {QString::number(FCatalogItems->Count())}));
    // Selects the entry whose file is the one shown and stops at the first match.
    for (int i = 0; i < cmbVersions->count(); ++i) {
        const int version = cmbVersions->itemData(i).toInt();
        const QString file = version < 0 ? FCatalogItem->FileName : FCatalogItems->Items(version)->FileName;
        if (file.compare(FImage->FileName, Qt::CaseInsensitive) == 0) {
            cmbVersions->setCurrentIndex(i);
            cmbVersions->setToolTip(file);
            break;
        }
    }
}

void TfraImageViewer::VersionChosen(int Index)
{
    try {
        if (Index < 0 || Index >= cmbVersions->count()) return;
        const int version = cmbVersions->itemData(Index).toInt();
        // A number beyond the present list no longer names an item; -1 passes and selects the main
        // version.
        if (version >= FCatalogItems->Count()) return;
        TCatalogItem* item = version < 0 ? FCatalogItem.get() : FCatalogItems->Items(version);
        // The version is written into the scratch image and FImage stays as it is, so the change
        // of image is left to ShowImageDelayed.
        item->PushToImage(FScratchImage.get(), false);
        cmbVersions->setToolTip(item->FileName);
        ShowImageDelayed(FScratchImage.get(), false, false, true, false);
    } catch (const Exception& e) {
        qCWarning(lcViewer) << "showing the version chosen failed:" << e.Message();
    }
}

// ---- Relocation -----------------------------------------------------------------------------------------------

void TfraImageViewer::RelocateItem(TImageItem* Item, const QString& NewFileName)
{
    // Taken before the name changes, as the catalogue finds its entry by the old key.
    const TMediumKey oldKey = TMediumKey::Of(Item);
    Item->Expired = true;
    if (FCatalog) {
        try {
            FCatalog->UpdateFileName(oldKey, NewFileName);
        } catch (const Exception& e) {
            // The item takes its new name even if the catalogue could not follow.
            qCWarning(lcViewer) << "renaming" << oldKey.FileName << "in the catalogue failed:" << e.Message();
        }
    }
    Item->FileName = NewFileName;
    Item->UpdateFileInfo(false);
}

bool TfraImageViewer::RelocateImage()
{
    if (!FImage) return false;
    // Offers the missing file's bare name, since the same file is usually being looked for in
    // another folder.
    OpenPictureDialog1->FileName = QFileInfo(FImage->FileName).fileName();
    if (!OpenPictureDialog1->Execute()) return false;
    const QString newFile = OpenPictureDialog1->FileName;
    // Has to be read before RelocateItem, which overwrites the image's file name.
    const QString oldFolder = FolderOf(FImage->FileName);
    const QString newFolder = FolderOf(newFile);
    RelocateItem(FImage, newFile);
    if (TImageCollection* collection = CurrentCollection()) {
        TImageItems* items = collection->Items();
        for (int i = 0; i < items->Count(); ++i) {
            TImageItem* sibling = items->Items(i);
            // Only files that are really missing are moved. While its medium is not loaded, an
            // absent file proves nothing, so such an item is left alone.
            if (sibling == FImage || !sibling->MediumLoaded() || QFileInfo::exists(sibling->FileName)) continue;
            // Linux file systems tell letter cases apart: the folders compare exactly.
            if (FolderOf(sibling->FileName) != oldFolder) continue;
            const QString moved = newFolder + QFileInfo(sibling->FileName).fileName();
            // A sibling follows only if its file is found in the new folder: with /a moved to /b,
            // /a/p2.jpg becomes /b/p2.jpg when that file exists and otherwise keeps its name.
            if (QFileInfo::exists(moved)) RelocateItem(sibling, moved);
        }
    }
    // The items above belong to the open collection; this step concerns the catalogue's other
    // images of the folder, so the user is asked first.
    if (FCatalog) {
        const QString from = WithoutTrailingSlash(oldFolder), to = WithoutTrailingSlash(newFolder);
        if (Ask(Format(Tr("Would you like to update the catalog by renaming all images in folder %s to folder %s (if "
                          "any)?"),
                       {from, to}),
                {mbYes, mbNo}, mtConfirmation) == mrYes) {
            try {
                int count = 0;
                FCatalog->UpdateFileFolder(from, to, count);
                qCInfo(lcViewer) << count << "catalogue items moved from" << from << "to" << to;
            } catch (const Exception& e) {
                // The image itself has been relocated by now, so the method still returns true.
                qCWarning(lcViewer) << "moving the catalogue's folder" << from << "failed:" << e.Message();
            }
        }
    }
    return true;
}

// ---- Information labels ---------------------------------------------------------------------------------------

void TfraImageViewer::UpdateInfoLabels()
{
    // The name of the settings object serves as the switch: only "On" turns the monitor profile
    // on, here and in ApplyViewAdjustments.
    if (FMonitorSettings->Name() == QLatin1String("On")) {
        // The profile names are escaped, as they are placed inside markup. The anchor around the
        // current profile is the one LabelLinkActivated answers to.
        const QString markup =
            QStringLiteral("  <p align=\"center\"><font color=\"clGreen\">") +
            Format(Tr("Image ICM Profile: %s"), {ProfileDescription(FImageProfileName).toHtmlEscaped()}) +
            QStringLiteral("</font>  -  <font color=\"clBlue\"><a href=\"changeics\">") +
            Format(Tr("Current ICM Profile: %s"), {ProfileDescription(FMonitorProfileName).toHtmlEscaped()}) +
            QStringLiteral("</a></font></p>");
        ICSLabel->setText(QtRichText(markup));
    }
    if (!FImage) {
        lblInfo->clear();
        return;
    }
    // After edits (a crop, a resize, a turn) the line gives the size of the picture as it is now, not the
    // file's, which the item's hint keeps.
    const TDibGraphic* shown = isbFull->Graphic();
    // Stays an invalid size while the view has no graphic, which keeps the replacement below from
    // running.
    FInfoSize = shown ? QSize(shown->Width(), shown->Height()) : QSize();
    QString text = FImage->StatusBarHintText();
    const QString fileSize = FImage->ImageDimensions();
    const QString nowSize = QStringLiteral("%1x%2").arg(FInfoSize.width()).arg(FInfoSize.height());
    // The size is exchanged only if there is something to undo and both sizes are known and
    // differ. After a crop from 4000x3000 to 2000x1500, "<b>4000x3000</b>" in the text becomes
    // "<b>2000x1500</b>"; a text without that exact part stays unchanged.
    if (FProcessor->CanUndo() && !FInfoSize.isEmpty() && !fileSize.isEmpty() && fileSize != nowSize)
        text.replace(QStringLiteral("<b>%1</b>").arg(fileSize), QStringLiteral("<b>%1</b>").arg(nowSize));
    lblInfo->setText(text);
}

void TfraImageViewer::LabelLinkActivated(const QString& Link)
{
    if (Link.compare(ChangeICSAnchor, Qt::CaseInsensitive) != 0) return;
    // The monitor settings with the profiles the last conversion used.
    TOwnedPtr<TICSSettings> settings(NewObject<TICSSettings>(nullptr));
    // The editor works on a copy, so anything but OK leaves the frame's settings untouched.
    settings->Assign(FMonitorSettings.get());
    settings->SourceICSFile = FImageProfileName;
    settings->TargetICSFile = FMonitorProfileName;
    if (EffectEditors().EditICSSettingsLabelled(*settings, Tr("Monitor Profile"), TEditorPlace{FImage, screen(), efNone}) !=
        eaOK)
        return;
    // The name is the "On" switch, so it is kept aside and set again after Assign; the monitor
    // profile thus stays on or off as it was.
    const QString name = FMonitorSettings->Name();
    FMonitorSettings->Assign(settings.get());
    FMonitorSettings->SetName(name);
    RefreshView();
}

// ---- View adjustments -------------------------------------------------------------------------------------------

void TfraImageViewer::ViewSharpened()
{
    QAction* action = Action(QStringLiteral("actViewSharpened"));
    // An amount of 0 means off. The refresh that follows is needed in both directions, as
    // sharpening already in the bitmap cannot be taken out of it.
    FSharpenAmount = action->isChecked() ? ViewSharpening : 0;
    RefreshView();
}

void TfraImageViewer::ApplyViewAdjustments()
{
    const bool monitor = FMonitorSettings->Name() == QLatin1String("On");
    // The adjustments change the view's bitmap in place: a window of it that follows a scroll must not keep a
    // part adjusted before, which would be adjusted again.
    isbFull->SetRenderMovedWindowWhole(FSharpenAmount > 0 || monitor);
    // Comes after the line above on purpose, so that switching both adjustments off also resets
    // the view's way of scrolling.
    if (!FImage || (FSharpenAmount <= 0 && !monitor)) return;
    TDibGraphic* shown = isbFull->DisplayedGraphic();
    if (!shown || shown->IsEmpty()) return;
    // Both processors report to the same progress handler; it is taken over on each run in case it
    // was changed since.
    FViewProcessor->OnProgress = FProcessor->OnProgress;
    // The adjustments work on a copy in a record of the image's file (its embedded profile is the source);
    // the result goes back into the view's bitmap in place, which the view paints from.
    TOwnedPtr<TImageItem> temp(NewObject<TImageItem>(nullptr));
    temp->FileName = FImage->FileName;
    temp->Graphic()->Assign(shown);
    try {
        if (FSharpenAmount > 0) FViewProcessor->EffectSharpen(temp.get(), uint8_t(ViewSharpening));
        if (monitor) {
            // Emptied first, so that a conversion that names no profile does not leave the names
            // of the image before.
            FImageProfileName.clear();
            FMonitorProfileName.clear();
            FViewProcessor->EffectICSColors(temp.get(), FMonitorSettings.get(), FImageProfileName, FMonitorProfileName,
                                            false);
            // The labels print the two names, so they are brought up to date only after the
            // conversion has filled them.
            UpdateInfoLabels();
        }
    } catch (const Exception& e) {
        qCWarning(lcViewer) << "adjusting the view of" << FImage->FileName << "failed:" << e.Message();
        // The view's bitmap has not been touched yet, so after a failure it simply stays
        // unadjusted.
        return;
    }
    const TDibGraphic* adjusted = temp->Graphic();
    // The copy below moves raw bytes and is valid only if size, pixel format and line length all
    // agree; otherwise the result is dropped.
    if (adjusted->Width() != shown->Width() || adjusted->Height() != shown->Height() ||
        adjusted->ImageFormat() != shown->ImageFormat() || adjusted->ScanLineSize() != shown->ScanLineSize())
        return;
    // Each factor is widened before multiplying: 40000 bytes a line by 60000 lines is 2.4 billion,
    // more than a 32-bit int holds.
    std::memcpy(shown->Bits(), adjusted->Bits(), size_t(shown->ScanLineSize()) * size_t(shown->Height()));
    isbFull->DisplayedGraphicChanged();
}

// ---- Image menu -------------------------------------------------------------------------------------------------

void TfraImageViewer::BuildImageMenu()
{
    // A stack of the open menus, the innermost last. "[" pushes and "]" pops, so the two must
    // balance in the layout or the image menu itself would be popped.
    std::vector<QMenu*> menus{pmImage};
    bool separatorDue = false;
    for (const char* entry : ImageMenuLayout) {
        QMenu* menu = menus.back();
        if (entry[0] == ';') {
            // A separator is only noted here and added before the next entry. Groups without a
            // command of this frame therefore leave neither a double line nor one at the start or
            // the end of a menu.
            separatorDue = !menu->actions().isEmpty();
        } else if (entry[0] == '[') {
            if (separatorDue) menu->addSeparator();
            separatorDue = false;
            // Skips the "[" so that only the caption is translated.
            QMenu* sub = menu->addMenu(Tr(entry + 1));
            menus.push_back(sub);
        } else if (entry[0] == ']') {
            QMenu* done = menus.back();
            menus.pop_back();
            // A submenu without a command of this frame is no entry.
            if (done->actions().isEmpty()) menus.back()->removeAction(done->menuAction());
            separatorDue = false;
        } else if (QAction* action = Action(QString::fromLatin1(entry))) {
            if (separatorDue) menu->addSeparator();
            separatorDue = false;
            menu->addAction(action);
        }
    }
    // Created empty and not yet in the image menu; ImageMenuAboutToShow fills and inserts both.
    pmOpenWith = new QMenu(Tr("Open With"), this);
    pmOpenWith->setObjectName(QStringLiteral("pmOpenWith"));
    pmSendTo = new QMenu(Tr("Send To"), this);
    pmSendTo->setObjectName(QStringLiteral("pmSendTo"));
    connect(pmImage, &QMenu::aboutToShow, this, &TfraImageViewer::ImageMenuAboutToShow);
}

void TfraImageViewer::ImageMenuAboutToShow()
{
    isbFull->setFocus();
    if (!FImage) return;
    // Filled anew on each opening, since the programs offered depend on the file now shown.
    BuildOpenWithMenu(pmOpenWith, FImage->FileName, [this](QAction* Item) { RunImageMenuItem(Item, false); }, this);
    BuildSendToMenu(pmSendTo, [this](QAction* Item) { RunImageMenuItem(Item, true); }, this);
    // Each is inserted at the top, so Send To goes first and Open With ends up above it. The
    // search by title keeps a later opening from inserting them again.
    for (QMenu* sub : {pmSendTo, pmOpenWith}) {
        bool present = false;
        for (const QAction* entry : pmImage->actions())
            present = present || entry->text() == sub->title();
        if (present) continue;
        const QList<QAction*> entries = pmImage->actions();
        // With a null action insertMenu appends, which covers an empty menu.
        pmImage->insertMenu(entries.isEmpty() ? nullptr : entries.first(), sub);
    }
    // An Open With menu without entries is hidden rather than removed, so it can return for the
    // next file.
    pmOpenWith->menuAction()->setVisible(!pmOpenWith->actions().isEmpty());
}

void TfraImageViewer::RunImageMenuItem(QAction* Item, bool SendTo)
{
    if (!FImage) return;
    // The file must be reachable before another program gets it: with its medium not loaded, the
    // catalogue is asked to request it, and without a catalogue or after a refusal nothing is
    // started.
    if (!FImage->MediumLoaded() && !(FCatalog && FCatalog->RequestMedium(FImage))) return;
    if (SendTo)
        RunSendToItem(FImage, Item);
    else
        RunOpenWithItem(FImage, Item);
}

}  // namespace brs
