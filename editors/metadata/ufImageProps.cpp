/*
 * Shows the thumbnail, facts, rating and XMP of one image and writes edited details back.
 * SetImageItem and SetCatalog load nothing themselves: Reload, called directly or through the
 * timer of QueueRefresh, copies the record into fraImageMetaInfo1, whose packet is the one that
 * edits, imports and profiles change. Such changes set FModified, and Apply writes the packet to
 * disk before it updates the record and the catalogue row. A chosen rating goes into the catalogue
 * at once, with FRatingAsRead kept to put it back. FLoadError blocks Apply, and FShownFile tells
 * Reload whether unsaved edits belong to the file being read again.
 */
#include "ufImageProps.h"

#include "catalog/uCatalog.h"
#include "imaging/core/EnMisc.h"
#include "editors/uSettingsDialog.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/helpers/DateFormat.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uCaptions.h"
#include "model/uImageSave.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Model.h"
#include "model/uWallSched_Options.h"
#include "model/uWallSched_Users.h"
#include "setup/uPublic.h"
#include "shell/formAlphaImagePreview.h"
#include "dialogImageDetailProfiles.h"
#include "dialogMetaSchemaEditor.h"
#include "ufImageMetaInfo.h"
#include "ufXMPTree.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace brs::editors {

namespace {

Q_LOGGING_CATEGORY(lcImageProps, "brs.editors.imageprops")

const QString XapNamespace = QStringLiteral("http://ns.adobe.com/xap/1.0/");
// Used to read and set the property in the packet, and compared with a param's ParamCommand in
// FieldEdited, so both uses have to keep the same prefix and name.
const QString RatingName = QStringLiteral("xap:Rating");
constexpr int ThumbSize = 120;

// A row of stars: Count filled ones, the rest as outlines, five in all.
QPixmap StarsPicture(int Count)
{
    constexpr int size = 14;
    // Five cells of 14 pixels with a gap of 1 between them: the last star starts at 4 * 15 = 60
    // and ends at 74, which is 14 * 5 + 4.
    QPixmap picture(size * 5 + 4, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath star;
    // Ten points, 36 degrees apart and starting at the top, alternate between the outer radius
    // (6.5) and the inner one (about 3.1), which gives the five tips and the five notches.
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0) ? size / 2.0 - 0.5 : size / 4.5;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(size / 2.0 + radius * std::cos(angle), size / 2.0 + radius * std::sin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    for (int i = 0; i < 5; ++i) {
        // The saved state is restored after each star, otherwise the offsets of translate would
        // add up and push the later stars out of the picture.
        painter.save();
        painter.translate(i * (size + 1), 0);
        painter.setPen(QColor(160, 120, 0));
        // With a Count of 3 the stars 0, 1 and 2 are filled and the last two stay outlines; 0 or
        // less gives five outlines, 5 or more fills the whole row.
        painter.setBrush(i < Count ? QBrush(QColor(255, 200, 0)) : Qt::NoBrush);
        painter.drawPath(star);
        painter.restore();
    }
    return picture;
}

// The picture of an image without a stored thumbnail: white, both diagonals in red, the text at the top.
QPixmap NoThumbPicture(int Width, int Height, const QString& Text)
{
    QPixmap picture(Width, Height);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::red, 3));
    painter.drawLine(0, 0, Width - 1, Height - 1);
    painter.drawLine(Width - 1, 0, 0, Height - 1);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 2, Width, Height), Qt::AlignHCenter | Qt::AlignTop, Text);
    return picture;
}

// The caption label shows rich text, so a file name with "&" or "<" in it would otherwise be read
// as markup.
QString Escaped(const QString& Text) { return Text.toHtmlEscaped(); }

// Null when there is no current user; the Can... methods take that as a missing right, not as an
// error.
const TAuthorizationItem* ImageRights()
{
    TkvUser* user = CurrentUser();
    return user ? user->Authorization()->Image() : nullptr;
}

const TAuthorizationItem* CatalogRights()
{
    TkvUser* user = CurrentUser();
    return user ? user->Authorization()->Catalog() : nullptr;
}

}  // namespace

// Builds the controls first, since MakeActions hands its actions to buttons that must already
// exist. The change handlers are connected after that. No image is set at this point, so the
// closing calls show "No Image" and disable the commands that need a record.
TfraImageProps::TfraImageProps(QWidget* Parent)
    : QWidget(Parent), FCatalogItem(NewObject<TCatalogItem>(nullptr))
{
    setObjectName(QStringLiteral("fraImageProps"));
    pnlCaption = NewControl<QLabel>(this, "pnlCaption");
    pnlCaption->setTextFormat(Qt::RichText);
    pnlCaption->setAutoFillBackground(true);
    pnlCaption->setBackgroundRole(QPalette::Highlight);
    pnlCaption->setForegroundRole(QPalette::HighlightedText);
    pnlCaption->setMinimumWidth(50);
    // The width the text would like is ignored, so a long path cannot force the frame wider;
    // CaptionText shortens the path to the width the label gets.
    pnlCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    pnlDetails = NewControl<QWidget>(this, "pnlDetails");
    imgThumb = NewControl<QLabel>(pnlDetails, "imgThumb");
    imgThumb->setFixedSize(ThumbSize, ThumbSize);
    imgThumb->setAlignment(Qt::AlignCenter);
    imgThumb->setToolTip(QStringLiteral("this is the thumb currently associated with the image..."));
    imgThumb->setCursor(Qt::PointingHandCursor);
    // A label has no click signal; eventFilter catches the mouse release and passes it on to
    // pbPreview.
    imgThumb->installEventFilter(this);
    pbPreview = NewControl<QToolButton>(pnlDetails, "pbPreview");
    lblPhotoDate = NewControl<QLabel>(pnlDetails, "lblPhotoDateValue");
    lblSize = NewControl<QLabel>(pnlDetails, "lblSizeValue");
    lblDimensions = NewControl<QLabel>(pnlDetails, "lblDimensionsValue");
    pnlRating = NewControl<QWidget>(pnlDetails, "pnlRating");
    cmbCatalogRating = NewControl<QComboBox>(pnlRating, "cmbCatalogRating");
    // The ratings are added in order from 0, so an entry's index is its rating. ShowRating and the
    // activated handler rely on that.
    for (int i = 0; i <= 5; ++i) {
        const QPixmap stars = StarsPicture(i);
        cmbCatalogRating->addItem(QIcon(stars), QString(), i);
    }
    // The icons are 74 by 14 pixels; with the box's default icon size the row of stars would be
    // scaled down.
    cmbCatalogRating->setIconSize(StarsPicture(0).size());
    auto* ratingLayout = new QHBoxLayout(pnlRating);
    ratingLayout->setContentsMargins(0, 0, 0, 0);
    ratingLayout->addWidget(NewControl<QLabel>(pnlRating, "lblRating", QStringLiteral("Rating")));
    ratingLayout->addWidget(cmbCatalogRating);
    ratingLayout->addStretch(1);

    pbMetaSchema = NewControl<QToolButton>(pnlDetails, "pbMetaSchema");
    pbDetailProfiles = NewControl<QToolButton>(pnlDetails, "pbDetailProfiles");
    pbReset = NewControl<QToolButton>(pnlDetails, "pbReset");
    pbImportMeta = NewControl<QToolButton>(pnlDetails, "pbImportMeta");
    pbApply = NewControl<QToolButton>(pnlDetails, "pbApply");
    pmProfiles = new QMenu(this);
    pmProfiles->setObjectName(QStringLiteral("pmProfiles"));

    auto* facts = new QGridLayout;
    facts->addWidget(NewControl<QLabel>(pnlDetails, "lblPhotoDate", QStringLiteral("Photo Date/Time")), 0, 0);
    facts->addWidget(lblPhotoDate, 0, 1);
    facts->addWidget(NewControl<QLabel>(pnlDetails, "lblSize", QStringLiteral("Size")), 1, 0);
    facts->addWidget(lblSize, 1, 1);
    facts->addWidget(NewControl<QLabel>(pnlDetails, "lblDimensions", QStringLiteral("Dimensions")), 2, 0);
    facts->addWidget(lblDimensions, 2, 1);
    facts->addWidget(pnlRating, 3, 0, 1, 2);
    facts->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {pbMetaSchema, pbDetailProfiles, pbReset, pbImportMeta}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(pbApply);
    auto* right = new QVBoxLayout;
    right->addLayout(facts);
    right->addStretch(1);
    right->addLayout(buttons);
    auto* thumb = new QVBoxLayout;
    thumb->addWidget(imgThumb);
    thumb->addWidget(pbPreview, 0, Qt::AlignHCenter);
    auto* details = new QHBoxLayout(pnlDetails);
    details->setContentsMargins(4, 4, 4, 4);
    details->addLayout(thumb);
    details->addLayout(right, 1);

    fraImageMetaInfo1 = new TfraImageMetaInfo(this);
    fraImageMetaInfo1->setObjectName(QStringLiteral("fraImageMetaInfo1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(pnlCaption);
    layout->addWidget(pnlDetails);
    layout->addWidget(fraImageMetaInfo1, 1);

    timRefresh = new QTimer(this);
    timRefresh->setObjectName(QStringLiteral("timRefresh"));
    // Starting a running timer starts its interval again, so a quick run of QueueRefresh calls
    // ends in one Reload, 300 ms after the last of them.
    timRefresh->setSingleShot(true);
    timRefresh->setInterval(300);
    connect(timRefresh, &QTimer::timeout, this, &TfraImageProps::Reload);

    MakeActions();
    TranslateForm(this);
    fraImageMetaInfo1->SetOnChange([this](TMacroParam* Param) { FieldEdited(Param); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // ShowRating does not lead back into ChooseRating.
    connect(cmbCatalogRating, &QComboBox::activated, this, [this](int Index) { ChooseRating(Index); });
    UpdateCaption();
    UpdateActions();
}

// The preview window has no parent and the working catalogue item was made without an owner, so
// both are freed here. The record and the catalogue set from outside are left alone.
TfraImageProps::~TfraImageProps()
{
    delete FPreview;
    Free(FCatalogItem);
}

void TfraImageProps::MakeActions()
{
    // Makes an action, adds it to the frame and connects it to Run. Run is null where the command
    // needs an argument or does not fit the pointer type, as with Apply, which returns a bool; the
    // caller then connects a lambda itself.
    auto make = [this](const char* Name, const QString& Caption, const QString& Hint, QList<QKeySequence> Keys,
                       void (TfraImageProps::*Run)()) {
        auto* action = new QAction(Caption, this);
        action->setObjectName(QLatin1String(Name));
        if (!Hint.isEmpty()) action->setToolTip(Hint);
        action->setShortcuts(Keys);
        // The shortcuts work while the focus is in this frame or one of its children, so the same
        // keys stay free for other parts of the window. This needs the addAction below.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (Run) connect(action, &QAction::triggered, this, [this, Run] { (this->*Run)(); });
        addAction(action);
        return action;
    };
    actSave = make("actSave", QStringLiteral("&Apply"), QString(), {}, nullptr);
    connect(actSave, &QAction::triggered, this, [this] { Apply(); });
    actReset = make("actReset", QStringLiteral("&Clear"), QStringLiteral("clear all existing content..."), {},
                    &TfraImageProps::Clear);
    for (int i = 0; i <= 5; ++i) {
        // The Latin-1 bytes live until the end of this statement, which is long enough because
        // make copies the name into a QString.
        actRating[i] = make(QStringLiteral("actRating%1").arg(i).toLatin1().constData(),
                            QStringLiteral("Rating %1").arg(i), QString(),
                            {QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + i)), QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + i))},
                            nullptr);
        connect(actRating[i], &QAction::triggered, this, [this, i] {
            // The panel also counts as disabled while one of its parents is, which the enabled
            // state of the action does not follow, so a shortcut is checked here again.
            if (pnlRating->isEnabled() && FCatalog) ChooseRating(i);
        });
    }
    actDetailProfiles = make("actDetailProfiles", QStringLiteral("D&etail Profiles"),
                             QStringLiteral("select a previously stored set of fields (detail profile)..."),
                             {QKeySequence(Qt::CTRL | Qt::Key_D)}, &TfraImageProps::DetailProfiles);
    actPreview = make("actPreview", QStringLiteral("Preview"), QStringLiteral("click here to see a larger preview..."),
                      {QKeySequence(Qt::Key_F3)}, &TfraImageProps::TogglePreview);
    actImportMeta = make("actImportMeta", QStringLiteral("&Import Meta"),
                         QStringLiteral("import existing Exif and IPTC data to the XMP design..."), {},
                         &TfraImageProps::ImportMeta);
    actImportXMP = make("actImportXMP", QStringLiteral("&Import XMP"),
                        QStringLiteral("import an existing XMP file to the current design..."), {}, nullptr);
    connect(actImportXMP, &QAction::triggered, this, [this] {
        if (!FImageItem) return;
        TOpenDialog dialog;
        dialog.Title = TranslateText(QStringLiteral("Open an existing XMP file"));
        dialog.DefaultExt = QStringLiteral("xmp");
        dialog.Filter = QStringLiteral("XMP Files|*.xmp|All Files|*.*");
        dialog.InitialDir = QFileInfo(FImageItem->FileName).absolutePath();
        if (dialog.Execute()) ImportXMPFile(dialog.FileName);
    });
    actExportXMP = make("actExportXMP", QStringLiteral("&Export XMP"),
                        QStringLiteral("export the current XMP design to a XMP file..."), {}, nullptr);
    connect(actExportXMP, &QAction::triggered, this, [this] {
        if (!FImageItem) return;
        TSaveDialog dialog;
        dialog.Title = TranslateText(QStringLiteral("Save to XMP File"));
        dialog.DefaultExt = QStringLiteral("xmp");
        dialog.Filter = QStringLiteral("XMP Files|*.xmp|All Files|*.*");
        dialog.Options.Include(ofOverwritePrompt);
        dialog.InitialDir = QFileInfo(FImageItem->FileName).absolutePath();
        if (dialog.Execute()) ExportXMPFile(dialog.FileName);
    });
    actMetaEditor = make("actMetaEditor", QStringLiteral("&Editor Schema"),
                         QStringLiteral("use the Editor Schema Editor to define your own editing fields from XMP "
                                        "schemas..."),
                         {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::ALT | Qt::Key_M)}, &TfraImageProps::EditMetaSchema);

    pbPreview->setDefaultAction(actPreview);
    pbMetaSchema->setDefaultAction(actMetaEditor);
    pbMetaSchema->setToolTip(
        QStringLiteral("use the Meta Schema Editor to define your own editing fields from XMP schemas..."));
    pbDetailProfiles->setDefaultAction(actDetailProfiles);
    pbDetailProfiles->setToolTip(QStringLiteral("open and select a stored detail profile from the Profile Manager..."));
    // The button itself runs actDetailProfiles, while its arrow opens the menu with the stored
    // profiles.
    pbDetailProfiles->setPopupMode(QToolButton::MenuButtonPopup);
    pbDetailProfiles->setMenu(pmProfiles);
    pbReset->setDefaultAction(actReset);
    pbImportMeta->setDefaultAction(actImportMeta);
    pbApply->setDefaultAction(actSave);
    // A button shows while its action does: a host that hides an action (the dialog hides Clear) hides its
    // button here too, rather than leaving it shown and disabled.
    for (QToolButton* b : {pbMetaSchema, pbDetailProfiles, pbReset, pbImportMeta}) {
        QAction* action = b->defaultAction();
        connect(action, &QAction::visibleChanged, b, [b, action] { b->setVisible(action->isVisible()); });
    }
    // Filling the menu again each time it opens picks up profiles stored meanwhile and sets its
    // entries by the image that is current then.
    connect(pmProfiles, &QMenu::aboutToShow, this, &TfraImageProps::FillProfilesMenu);
    FillProfilesMenu();
}

// ---- State ----------------------------------------------------------------------------------------------------

void TfraImageProps::SetImageItem(TImageItem* Item)
{
    // Has to come before the pointer changes: the question names the old image, and a Yes runs
    // Apply on the old record and its packet. The new image is shown by the next Reload.
    CheckUnsavedChanges();
    FImageItem = Item;
    UpdateActions();
}

void TfraImageProps::SetCatalog(TCatalog* Value)
{
    FCatalog = Value;
    UpdateActions();
}

// For changes made outside a load. The loading methods and FieldEdited set FModified directly and
// call UpdateActions once at their end.
void TfraImageProps::SetModified(bool Value)
{
    FModified = Value;
    UpdateActions();
}

TXMP* TfraImageProps::GetXMP() const { return fraImageMetaInfo1->XMP(); }
TMetaSchemaModel* TfraImageProps::GetMetaSchemaModel() const { return fraImageMetaInfo1->MetaSchema(); }

bool TfraImageProps::CanWriteImage() const
{
    const TAuthorizationItem* rights = ImageRights();
    return rights && rights->Write();
}

bool TfraImageProps::CanReadImage() const
{
    const TAuthorizationItem* rights = ImageRights();
    return rights && rights->Read();
}

bool TfraImageProps::CanWriteCatalog() const
{
    const TAuthorizationItem* rights = CatalogRights();
    return rights && rights->Write();
}

// The rating in the packet as it stands, unsaved edits included; a value that does not give a
// number of stars counts as 0.
int TfraImageProps::XMPRating() const
{
    return StarsOfRatingValue(GetXMP()->QuickGetProperty(XapNamespace, RatingName)).value_or(0);
}

// ---- Loading ------------------------------------------------------------------------------------------------

void TfraImageProps::QueueRefresh() { timRefresh->start(); }

void TfraImageProps::Reload()
{
    // A Reload called directly also takes care of a queued one, which would otherwise read the
    // image a second time.
    timRefresh->stop();
    // A window that wrote the shown file (the Exif window, the IPTC editor) has it read again: what the user
    // typed and did not apply yet is not lost, it stays over the values read and Apply writes it later.
    const bool keepEdits = FModified && FImageItem && !FImageItem->FileName.isEmpty() && FImageItem->FileName == FShownFile;
    // Cleared after keepEdits has been worked out from it. LoadRecord sets it again when edits
    // were kept or when the catalogue's rating replaced the one in the packet.
    FModified = false;
    FLoadError.clear();
    // The preview still shows the image from before this load.
    if (FPreview && FPreview->isVisible()) FPreview->HidePreview();
    try {
        if (FImageItem) {
            LoadRecord(keepEdits);
        } else {
            // Without a record the packet is emptied, so that the fields do not go on showing the
            // previous image's values.
            GetXMP()->Reset();
            fraImageMetaInfo1->RefreshEditors();
            UpdateCaption();
        }
    } catch (const Exception& e) {
        // The error is logged and goes no further, because Reload also runs from the timer, where
        // no caller could handle it. UpdateActions follows in either case.
        qCWarning(lcImageProps) << "The image details could not be shown:" << e.Message();
    } catch (const std::exception& e) {
        qCWarning(lcImageProps) << "The image details could not be shown:" << e.what();
    }
    UpdateActions();
}

// Loads the packet through fraImageMetaInfo1, then shows the facts, brings the rating in line with
// the catalogue and shows the thumb. A failed read does not end the method: the facts still
// appear, with the error under the caption and Apply blocked. KeepEdits lays the unsaved changes
// over the values read.
void TfraImageProps::LoadRecord(bool KeepEdits)
{
    // While this is set FieldEdited returns at once, so values changed by the load are not taken
    // for edits by the user.
    FLoading = true;
    // Stays empty unless the packet is read without error, so after a failed read the next Reload
    // does not keep edits.
    FShownFile.clear();
    // Also removes the error line of an earlier load, before a new one may be added below.
    UpdateCaption();
    if (!FImageItem || FImageItem->FileName.isEmpty()) {
        // A record without file (a profile or the batch step): its packet is what the caller put in.
        fraImageMetaInfo1->ImageItem()->Assign(FImageItem);
        fraImageMetaInfo1->LoadImage();
        FLoading = false;
        return;
    }
    fraImageMetaInfo1->ImageItem()->Assign(FImageItem);
    bool kept = false;
    try {
        kept = fraImageMetaInfo1->LoadImage(KeepEdits);
        TXMP* xmp = GetXMP();
        // An incomplete packet counts as unreadable, and so does an error that left no XMP at all.
        // An error noted beside a complete packet does not block Apply.
        if (xmp->Incomplete() || (!xmp->LastError.isEmpty() && !xmp->HasXMP())) FLoadError = xmp->LastError;
        // FLoadError must not be empty here, since the text itself is what Apply and UpdateActions
        // test.
        if (xmp->Incomplete() && FLoadError.isEmpty()) FLoadError = TranslateText(QStringLiteral("the packet is incomplete"));
    } catch (const Exception& e) {
        FLoadError = e.Message();
    }
    if (!FLoadError.isEmpty())
        pnlCaption->setText(pnlCaption->text() + QStringLiteral("<br><font color=\"red\">") +
                            Escaped(TranslateText(QStringLiteral("The XMP of this image cannot be read: %1"))
                                        .arg(FLoadError)) +
                            QStringLiteral("</font>"));
    const TDateTime photoDate = FImageItem->GetPhotoDate();
    // A date of 0 or less stands for no known date and leaves the label empty.
    lblPhotoDate->setText(photoDate > 0 ? FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss:zzz"), photoDate)
                                        : QString());
    lblSize->setText(FImageItem->ImageFileSize());
    lblDimensions->setText(FImageItem->ImageDimensions());
    // Kept changes keep the catalogue's rating they started from: declined, a rating chosen goes back to it.
    const int ratingAsRead = FRatingAsRead;
    // This may set FModified, when the catalogue's rating replaces the packet's, and it overwrites
    // FRatingAsRead; hence the copy taken above.
    if (FCatalog) SyncRating();
    if (kept) {
        FModified = true;
        // Example: the catalogue had 2 and the user chose 4, which was stored there at once.
        // Reading the file again makes SyncRating note 4 as the rating read; putting back 2 lets a
        // declined save return the catalogue to 2.
        if (FCatalog) FRatingAsRead = ratingAsRead;
    }
    // From here on a Reload of the same file may keep unsaved edits.
    if (FLoadError.isEmpty()) FShownFile = FImageItem->FileName;
    ShowThumb();
    FLoading = false;
    UpdateActions();
}

QString TfraImageProps::CaptionText() const
{
    if (!FImageItem || FImageItem->FileName.isEmpty())
        return Escaped(TranslateText(QStringLiteral("No Image")));
    const int width = std::max(pnlCaption->width(), 100);
    // The path is set in a smaller font, so it may be a third longer than the computed length: 60
    // characters become 80. A result of 6 would give 8 and is raised to the minimum of 10.
    const int fit = std::max(CalculateTextLength(width) * 4 / 3, 10);
    const QString file = ShortStringStyle(QDir::toNativeSeparators(FImageItem->FileName), fit, false,
                                          QStringLiteral("..."));
    QString text = Escaped(FImageItem->GetImageName()) + QStringLiteral("<b></b><br><font size=\"2\">") +
                   Escaped(file) + QStringLiteral("</font>");
    // The medium's name is added for images that are not on a fixed medium.
    if (FImageItem->MediumType() != mtFixed) {
        const QString color = palette().color(QPalette::HighlightedText).name();
        text += QStringLiteral("; <font color=\"%1\" size=\"2\">").arg(color) + Escaped(FImageItem->MediumName()) +
                QStringLiteral("</font>");
    }
    return text;
}

void TfraImageProps::UpdateCaption() { pnlCaption->setText(CaptionText()); }

void TfraImageProps::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // After a failed load the caption carries the error line added by LoadRecord, which
    // CaptionText would drop. The path then keeps the length it was shortened to before.
    if (FLoadError.isEmpty()) UpdateCaption();
}

void TfraImageProps::ShowThumb()
{
    QPixmap picture;
    // Data that cannot be decoded leaves the picture null, so a damaged thumb gets the same
    // placeholder as a missing one.
    if (FImageItem && FImageItem->HasThumb()) picture.loadFromData(FImageItem->ThumbStream, "JPEG");
    if (picture.isNull())
        picture = NoThumbPicture(ThumbSize, ThumbSize, TranslateText(QStringLiteral("no thumb")));
    else
        picture = picture.scaled(ThumbSize, ThumbSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    imgThumb->setPixmap(picture);
}

// ---- Rating -------------------------------------------------------------------------------------------------

void TfraImageProps::SyncRating()
{
    try {
        if (FCatalog->FindItemCombined(TMediumKey::Of(FImageItem), FCatalogItem, false, phtNone)) {
            // With 3 in the file and 5 in the catalogue the packet gets 5. That changes the packet
            // in memory only, so the frame counts as modified until Apply writes it.
            if (XMPRating() != FCatalogItem->Rating) {
                GetXMP()->QuickSetProperty(XapNamespace, RatingName, FCatalogItem->Rating);
                FModified = true;
                fraImageMetaInfo1->RefreshEditors();
            }
        } else {
            // A row made here is filled from the record, which carries no rating: it takes the packet's and is
            // stored with it (else it kept the rating the working item had from the image shown before).
            const bool added = FCatalog->FindOrAddImageItem(FImageItem, FCatalogItem, true);
            FCatalogItem->Rating = XMPRating();
            // Without a row the working item still carries the packet's rating, so the stars can
            // be shown, but nothing is stored.
            if (added && !FCatalog->StoreItemToDataBase(FCatalogItem, false))
                qCWarning(lcImageProps) << "The rating of" << FCatalogItem->FileName << "was not stored in the catalogue";
        }
        FCatalogItem->DateTimeStamp = FImageItem->GetPhotoDate();
        // The rating that CheckUnsavedChanges goes back to when the user declines to save.
        FRatingAsRead = FCatalogItem->Rating;
    } catch (const Exception& e) {
        qCWarning(lcImageProps) << "The catalogue rating of" << FImageItem->FileName << "cannot be read:" << e.Message();
    }
    ShowRating(FCatalogItem->Rating);
}

void TfraImageProps::ShowRating(int Rating)
{
    const QSignalBlocker quiet(cmbCatalogRating);
    // The index is the rating. Clamping shows 7 as five stars and -1 as none, where an index of -1
    // would leave the box without a selection.
    cmbCatalogRating->setCurrentIndex(std::clamp(Rating, 0, 5));
}

// Writes the rating to the catalogue straight away, without waiting for Apply. The packet is not
// touched; ChooseRating sets it there, and in FieldEdited it was the packet's own field that
// changed.
void TfraImageProps::StoreRating(int Rating)
{
    FCatalogItem->Rating = Rating;
    ShowRating(Rating);
    // The working item and the box are already up to date at this point, so they agree even
    // without a catalogue.
    if (!FCatalog) return;
    if (!FCatalog->StoreItemToDataBase(FCatalogItem, false))
        qCWarning(lcImageProps) << "The rating of" << FCatalogItem->FileName << "was not stored in the catalogue";
}

// A rating chosen by the stars or a shortcut goes to the catalogue, into the packet and from there
// to the editors, which may show the same property. A value outside 0 to 5 is ignored, not
// clamped.
void TfraImageProps::ChooseRating(int Rating)
{
    if (!FImageItem || Rating < 0 || Rating > 5) return;
    StoreRating(Rating);
    GetXMP()->QuickSetProperty(XapNamespace, RatingName, Rating);
    fraImageMetaInfo1->RefreshEditors();
    FImageItem->SetRating(-1);
    SetModified(true);
}

void TfraImageProps::FieldEdited(TMacroParam* Param)
{
    if (FLoading) return;
    // A null Param still counts as a change: the packet was altered without a single field to
    // name.
    FModified = true;
    // A rating typed into a field or into the XMP tree has to reach the catalogue and the stars
    // too, as one chosen in the box does.
    if (Param && Param->ParamCommand.compare(RatingName, Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const int rating = Param->ParamContent.ToString().trimmed().toInt(&ok);
        // " 4 " is stored as 4 and "9" as 5, while text that is not a whole number, or an emptied
        // field, is stored as 0.
        StoreRating(ok ? std::clamp(rating, 0, 5) : 0);
    }
    UpdateActions();
}

// ---- Apply --------------------------------------------------------------------------------------------------

bool TfraImageProps::CheckUnsavedChanges()
{
    // False means there was nothing to ask about. True means there were unsaved changes, whichever
    // way the question was answered and whether or not Apply succeeded.
    if (!FImageItem || !FModified) return false;
    const QString text =
        TranslateText(QStringLiteral("There are still some unsaved descriptive changes for image %s.")).replace(
            QStringLiteral("%s"), FImageItem->GetImageName()) +
        QStringLiteral("<br><br>") + TranslateText(QStringLiteral("Save these changes now?"));
    if (AskOnce(QStringLiteral("DetailsUnsaved"), text, {mbYes, mbNo}, 0) == mrYes) {
        Apply();
        return true;
    }
    FShownFile.clear();  // declined: a read again of the file does not bring them back
    // A negative FRatingAsRead means there is no rating to go back to. Otherwise the row is
    // written only when its rating differs, for example 4 chosen over 2 read.
    if (FCatalog && FRatingAsRead >= 0 && FCatalogItem->Rating != FRatingAsRead) {
        // A rating chosen goes into the catalogue at once; left unsaved, it goes back with the file's changes.
        StoreRating(FRatingAsRead);
    }
    return true;
}

// Checks the rights and the load state, then writes the packet, and only after that updates the
// record and the catalogue row. When the packet cannot be written it returns false and the changes
// stay marked as unsaved. Trouble in the later steps is collected and shown as a warning, and the
// result is still true. FApplyError holds the reason in both cases.
bool TfraImageProps::Apply()
{
    FApplyError.clear();
    if (!FImageItem) return false;
    if (!CanWriteImage()) {
        Say(TranslateText(QStringLiteral("Insufficient user permissions.")));
        return false;
    }
    // The packet in memory is not what the file holds, so writing it could replace details that
    // were never read. A Reload without error lifts the block.
    if (!FLoadError.isEmpty()) {
        FApplyError = FLoadError;
        Say(TranslateText(QStringLiteral("The XMP of %1 was not written: its packet could not be read (%2)."))
                .arg(QDir::toNativeSeparators(FImageItem->FileName), FLoadError),
            {mbOK}, mtError);
        return false;
    }
    // What Apply and its handlers write over the user's files takes the windows' save-loss question.
    const TWindowSaveLossAsked asked;
    // Runs before the packet is written, so changes a handler makes to the packet are saved with
    // it.
    if (OnBeforeApply) OnBeforeApply(FImageItem);
    QStringList problems;
    bool written = true;
    // A record without a file has nothing to write or to store in the catalogue; Apply goes
    // straight on to clearing the modified state and calling OnAfterApply.
    if (!FImageItem->FileName.isEmpty()) {
        TImageItem* shown = fraImageMetaInfo1->ImageItem();
        const QString file = shown->XMPFileName();
        QString reason;
        try {
            // A picture gone from a medium that is there is no picture to keep details of (an absent medium's
            // pictures keep theirs in the program's store).
            if (shown->MediumLoaded() && !QFileInfo::exists(shown->FileName)) {
                written = false;
                reason = TranslateText(QStringLiteral("the file does not exist"));
            } else {
                // An empty XMP file name means there is no file to take the packet; nothing is
                // tried then, and the reason is filled in below.
                written = !file.isEmpty() &&
                          SaveXMPPacket(*GetXMP(), file, shown->ExifFileName(), shown->CanUpdateExif(), &reason);
            }
            // SaveXMPPacket can fail without giving a reason, and the message and FApplyError
            // should not be empty then.
            if (!written && reason.isEmpty())
                reason = file.isEmpty() ? TranslateText(QStringLiteral("the file cannot take XMP"))
                                        : TranslateText(QStringLiteral("the file was not written"));
        } catch (const Exception& e) {
            written = false;
            reason = e.Message();
        }
        if (!written) {
            FApplyError = reason;
            // When the packet goes to a file other than the image, the message names both, the
            // image first and the XMP file in brackets.
            const QString target = file.isEmpty() || file == FImageItem->FileName
                                       ? QDir::toNativeSeparators(FImageItem->FileName)
                                       : QDir::toNativeSeparators(FImageItem->FileName) + QStringLiteral(" (") +
                                             QDir::toNativeSeparators(file) + QLatin1Char(')');
            Say(TranslateText(QStringLiteral("The XMP of %1 was not written: %2")).arg(target, reason),
                {mbOK}, mtError);
            return false;
        }
        // The packet is on disk by now, so a failure from here on is added to the problems instead
        // of ending Apply.
        try {
            FImageItem->MapFromXMP(GetXMP(), false);
        } catch (const Exception& e) {
            qCWarning(lcImageProps) << "The XMP of" << FImageItem->FileName << "was not mapped:" << e.Message();
            problems << TranslateText(QStringLiteral("the image fields: %1")).arg(e.Message());
        }
        if (FCatalog) {
            try {
                if (FCatalog->FindOrAddImageItem(FImageItem, FCatalogItem, true)) {
                    FCatalogItem->PopFromImage(FImageItem, false);
                    // Set after PopFromImage so that the packet's rating has the last word over
                    // whatever the row or that call left there.
                    FCatalogItem->Rating = XMPRating();
                    if (!FCatalog->StoreItemToDataBase(FCatalogItem, false))
                        problems << TranslateText(QStringLiteral("the catalogue row was not stored"));
                    if (!FCatalog->WriteXMPTagsForItem(FCatalogItem, GetXMP()))
                        problems << TranslateText(QStringLiteral("the catalogue's XMP rows were not stored"));
                }
            } catch (const Exception& e) {
                qCWarning(lcImageProps) << "The catalogue row of" << FImageItem->FileName << "was not stored:"
                                        << e.Message();
                problems << TranslateText(QStringLiteral("the catalogue: %1")).arg(e.Message());
            }
        }
    }
    if (!problems.isEmpty()) {
        FApplyError = problems.join(QStringLiteral("; "));
        Say(TranslateText(QStringLiteral("The XMP of %1 was written, but not everything was stored: %2"))
                .arg(QDir::toNativeSeparators(FImageItem->FileName), FApplyError),
            {mbOK}, mtWarning);
    }
    // The changes count as saved even when problems were reported, since the packet itself was
    // written.
    SetModified(false);
    // The applied rating becomes the one to go back to, so declining a later change does not bring
    // back the rating from before this Apply.
    if (FCatalog) FRatingAsRead = FCatalogItem->Rating;
    if (OnAfterApply) OnAfterApply(FImageItem);
    return true;
}

// ---- Commands -----------------------------------------------------------------------------------------------

void TfraImageProps::Clear()
{
    if (Ask(TranslateText(QStringLiteral("Are you sure you want to clean up all existing content?")), {mbYes, mbNo}) !=
        mrYes)
        return;
    {
        const THourglassScope wait;
        // Empties the packet in memory; the file keeps its XMP until Apply. The editors and the
        // tree are then reloaded separately, as each shows the packet by itself.
        GetXMP()->Reset();
        fraImageMetaInfo1->RefreshEditors();
        fraImageMetaInfo1->fraXMPTree->Refresh(nullptr);
    }
    SetModified(true);
}

// Shared end of both imports. The schema items are bound again first, because an import can change
// the properties they are linked to; the group pages are then marked to be rebuilt when next
// shown. "XMP Advanced" comes to the front, where the whole packet can be seen.
void TfraImageProps::AfterImport()
{
    fraImageMetaInfo1->BindSchemaItems();
    fraImageMetaInfo1->InvalidatePages();
    fraImageMetaInfo1->RefreshEditors();
    fraImageMetaInfo1->PageControl1->setCurrentWidget(fraImageMetaInfo1->tsAdvanced);
    // Called directly because no page change is signalled when "XMP Advanced" was already the
    // active page.
    fraImageMetaInfo1->fraXMPTree->Refresh(nullptr);
    SetModified(true);
}

void TfraImageProps::ImportMeta()
{
    if (!FImageItem) return;
    if (AskOnce(QStringLiteral("importMeta"),
                TranslateText(QStringLiteral(
                    "Are you sure you want to import all existing meta information to your current XMP design?")),
                {mbYes, mbNo}, 0) == mrNo)
        return;
    try {
        // The file is read into a packet of its own first, so a read that fails leaves the current
        // design as it was.
        TXMP fresh(true);
        fresh.ImportMeta(FImageItem->ExifFileName(), true, true, true);
        GetXMP()->ImportFromXMP(&fresh, true);
    } catch (const Exception& e) {
        Say(TranslateText(QStringLiteral("The meta information of %1 could not be read: %2"))
                .arg(QDir::toNativeSeparators(FImageItem->FileName), e.Message()),
            {mbOK}, mtError);
        return;
    }
    SayOnce(QStringLiteral("importMetaDone"), TranslateText(QStringLiteral("All existing meta information is loaded to XMP.")));
    AfterImport();
}

// Imports straight into the packet being shown. After an error the method returns before
// AfterImport, so the frame is not marked as modified by it.
void TfraImageProps::ImportXMPFile(const QString& FileName)
{
    try {
        GetXMP()->ImportFromFile(FileName, true);
    } catch (const Exception& e) {
        Say(TranslateText(QStringLiteral("The XMP file %1 could not be read: %2"))
                .arg(QDir::toNativeSeparators(FileName), e.Message()),
            {mbOK}, mtError);
        return;
    }
    AfterImport();
}

// Writes the packet as it stands, including edits not yet applied. FModified is left as it is: an
// export does not replace Apply for the image itself.
void TfraImageProps::ExportXMPFile(const QString& FileName)
{
    try {
        // Failure can come back as false or as an exception; each is reported, the second with its
        // message.
        if (!GetXMP()->SaveToFile(FileName)) {
            Say(TranslateText(QStringLiteral("The XMP could not be saved to %1.")).arg(QDir::toNativeSeparators(FileName)),
                {mbOK}, mtError);
            return;
        }
    } catch (const Exception& e) {
        Say(TranslateText(QStringLiteral("The XMP could not be saved to %1: %2"))
                .arg(QDir::toNativeSeparators(FileName), e.Message()),
            {mbOK}, mtError);
        return;
    }
    Say(TranslateText(QStringLiteral("XMP design is saves as %s")).replace(QStringLiteral("%s"),
                                                                            QDir::toNativeSeparators(FileName)));
}

// Having no file, or no file name, is a success with an empty model. False means that an existing
// file could not be read, and then the caller must not save the model over it.
bool TfraImageProps::LoadProfiles(TImageDetailModel* Model, QString& Error) const
{
    if (DetailProfileFile.isEmpty() || !QFileInfo::exists(DetailProfileFile)) return true;
    try {
        Model->Load(DetailProfileFile, true);
        return true;
    } catch (const Exception& e) {
        Error = e.Message();
        qCWarning(lcImageProps) << "The detail profiles" << DetailProfileFile << "cannot be read:" << Error;
        return false;
    }
}

void TfraImageProps::DetailProfiles()
{
    if (!FImageItem) return;
    TOwnedPtr<TImageDetailModel> model(NewObject<TImageDetailModel>());
    QString error;
    const bool readable = LoadProfiles(model.get(), error);
    if (!readable)
        Say(TranslateText(QStringLiteral("The detail profiles file %1 could not be read and will not be saved: %2"))
                .arg(QDir::toNativeSeparators(DetailProfileFile), error),
            {mbOK}, mtError);
    TImageDetail* chosen = nullptr;
    // The dialog works on the model read just now. Leaving it without a positive result drops its
    // changes, as nothing has been saved yet.
    if (!RunDetailProfiles(this, model.get(), readable ? QString() : error, chosen)) return;
    // A model that could not be read lacks the profiles in the file, so saving it would lose them.
    if (readable && !DetailProfileFile.isEmpty()) {
        try {
            // The folder may not exist when the first profile is stored.
            QDir().mkpath(QFileInfo(DetailProfileFile).absolutePath());
            model->Save(DetailProfileFile, true);
        } catch (const Exception& e) {
            Say(TranslateText(QStringLiteral("The detail profiles could not be saved: %1")).arg(e.Message()), {mbOK},
                mtError);
        }
    }
    // Done while the model is still alive, since it is freed when this method ends. A failed save
    // above does not keep the chosen profile from being applied.
    if (chosen) ApplyProfile(chosen);
    FillProfilesMenu();
}

void TfraImageProps::ApplyProfile(TImageDetail* Profile)
{
    if (!Profile) return;
    GetXMP()->MergeFilledFromStrings(Profile->XMP()->List());
    // Same order as after an import: bind the items to the changed packet first, then drop the
    // pages and reload what is left.
    fraImageMetaInfo1->BindSchemaItems();
    fraImageMetaInfo1->InvalidatePages();
    fraImageMetaInfo1->RefreshEditors();
    // The active page stays the same here, so no signal would have it filled again after
    // InvalidatePages; the handler is therefore called by hand.
    fraImageMetaInfo1->PageControl1Change(fraImageMetaInfo1->PageControl1->currentIndex());
    SetModified(true);
}

void TfraImageProps::FillProfilesMenu()
{
    // Deletes the entries the menu owns. actDetailProfiles belongs to the frame, so it survives
    // and can be added again.
    pmProfiles->clear();
    pmProfiles->addAction(actDetailProfiles);
    pmProfiles->addSeparator();
    TOwnedPtr<TImageDetailModel> model(NewObject<TImageDetailModel>());
    QString error;
    // With an unreadable file the menu keeps just the command that opens the dialog, and the error
    // is reported there.
    if (!LoadProfiles(model.get(), error)) return;
    TImageDetails* details = model->Details();
    for (int i = 0; i < details->Count(); ++i) {
        TImageDetail* detail = details->Items(i);
        QAction* entry = pmProfiles->addAction(detail->DetailName);
        entry->setEnabled(FImageItem != nullptr);
        // The entry remembers the GUID and not the detail, because the model is freed when this
        // method returns. A click reads the file again and looks the profile up; one that was
        // removed meanwhile is not found, and nothing happens.
        const QString guid = detail->GUID();
        connect(entry, &QAction::triggered, this, [this, guid] {
            TOwnedPtr<TImageDetailModel> stored(NewObject<TImageDetailModel>());
            QString why;
            if (!LoadProfiles(stored.get(), why)) return;
            for (int k = 0; k < stored->Details()->Count(); ++k)
                if (stored->Details()->Items(k)->GUID() == guid) {
                    ApplyProfile(stored->Details()->Items(k));
                    return;
                }
        });
    }
}

void TfraImageProps::EditMetaSchema()
{
    TOwnedPtr<TMetaSchemaModel> copy(NewObject<TMetaSchemaModel>());
    copy->UseNotification = false;
    // The dialog edits a copy made through the text form, so cancelling leaves the schema in use
    // unchanged.
    copy->FromString(GetMetaSchemaModel()->AsString());
    std::unique_ptr<TdlgMetaSchemaEditor> dialog(NewForm<TdlgMetaSchemaEditor>(this));
    dialog->SetMetaSchema(copy.get());
    dialog->SetXMP(GetXMP());
    if (dialog->exec() != mrOk) return;
    const THourglassScope wait;
    GetMetaSchemaModel()->SetGroups(copy->Groups());
    if (!MetaSchemaModelFile.isEmpty()) {
        try {
            // The shared lock covers both the test and the save of XMPModel and ends with this
            // block, before the items are bound again. A failed save is logged and does not undo
            // the edited groups.
            const std::shared_lock lock(XMPSchemaLock());
            if (XMPModel) XMPModel->Save(MetaSchemaModelFile, true);
        } catch (const Exception& e) {
            qCWarning(lcImageProps) << "The XMP definitions were not saved:" << e.Message();
        }
    }
    // The groups were replaced, so their items have to be linked to the packet before the pages
    // lay out editors for them.
    fraImageMetaInfo1->BindSchemaItems();
    fraImageMetaInfo1->RebuildPages();
    // Kept apart from FModified: a change to the schema alone leaves Apply nothing to write to the
    // image.
    FSchemaEdited = true;
}

void TfraImageProps::TogglePreview()
{
    if (!FImageItem || FImageItem->FileName.isEmpty()) return;
    if (FPreview && FPreview->isVisible()) {
        FPreview->HidePreview();
        return;
    }
    if (!FPreview) {
        // Made on first use and kept for later previews. It has no parent, so the destructor
        // deletes it.
        FPreview = new TfrmAlphaImagePreview(nullptr);
        double ratio = 1;
        try {
            ratio = ReadFromRegistry(QString(), QStringLiteral("ZoomRatio"), 1.0).ToDouble();
        } catch (const Exception&) {
        }
        // A missing or unreadable setting leaves the ratio at 1, and so does a stored value that
        // is zero, negative or not finite.
        FPreview->SetZoomRatio(std::isfinite(ratio) && ratio > 0 ? ratio : 1.0);
        FPreview->SetZoomAutoSize(false);
    }
    // Without a model the preview hides by itself; only a set ThumbShowPreviewPaused option turns
    // that off.
    FPreview->AutoHide = !(FModel && FModel->Options()->ThumbShowPreviewPaused);
    // Worked out for every preview, because the window may have moved since the last one.
    FPreview->ShowPosition = pbPreview->mapToGlobal(QPoint(0, 0));
    FPreview->PreviewFile(FImageItem->FileName);
}

bool TfraImageProps::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == imgThumb && Event->type() == QEvent::MouseButtonRelease) {
        // Goes through the button instead of calling TogglePreview, so a click on the thumb does
        // nothing while actPreview is disabled.
        pbPreview->click();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfraImageProps::SetDetailsVisible(bool Value) { pnlDetails->setVisible(Value); }
void TfraImageProps::SetCaptionVisible(bool Value) { pnlCaption->setVisible(Value); }

// Derives the state of the commands from the record, the catalogue, the rights, FModified and
// FLoadError, so it must run after a change to one of these. actMetaEditor is not handled here and
// stays usable without a record.
void TfraImageProps::UpdateActions()
{
    const bool record = FImageItem != nullptr;
    // Apply tests the rights and the load error again, since it can also be called without this
    // action.
    actSave->setEnabled(record && FModified && CanWriteImage() && FLoadError.isEmpty());
    actReset->setEnabled(record);
    actImportMeta->setEnabled(record);
    actImportXMP->setEnabled(record);
    actExportXMP->setEnabled(record);
    const bool rating = record && FCatalog && CanWriteCatalog();
    for (QAction* action : actRating) action->setEnabled(rating);
    // Without a catalogue the rating row is hidden; with one but without the right to write to it,
    // the row stays visible and disabled.
    pnlRating->setVisible(FCatalog != nullptr);
    pnlRating->setEnabled(rating);
    imgThumb->setVisible(record && FImageItem->HasThumb());
    actPreview->setEnabled(record && CanReadImage());
    actDetailProfiles->setEnabled(record);
}

}  // namespace brs::editors
