/*
 * Shows the EXIF data of ImageItem as a full list, a summary and a thumbnail, and lets permitted
 * users change a few fields or the whole block. RefreshExif is the centre: it reads the image,
 * fills both lists through FillRows and sets FCanUpdate and FHasExif, from which alExifUpdate
 * derives the state of the actions. Commands that rewrite the file call it again afterwards, so
 * the panel shows what the file now holds. Whoever sets ImageItem has to call RefreshExif, and a
 * null image leaves everything empty. Page, column widths and the folded thumbnail are read in the
 * constructor and stored in the destructor.
 */
#include "ufExif.h"

#include "dialogSelectDate.h"

#include "model/uImageSave.h"
#include "shell/labels/uLabelCommands.h"
#include "shell/uShellLog.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/objects/Classes.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/Clipbrd.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/core/EnMisc.h"
#include "metadata/ukvTif.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Users.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace brs {

namespace {

QString Tr(const char* Text) { return TranslateText(QString::fromUtf8(Text)); }
QString Setting(const char* Name) { return QString::fromLatin1(Name); }

// The background of the even rows.
const QColor StripeColor(0xDE, 0xEF, 0xF7);

QTreeWidget* NewReport(QWidget* Parent, const char* Name)
{
    auto* list = new QTreeWidget(Parent);
    list->setObjectName(QLatin1String(Name));
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Exif Item"), QStringLiteral("Exif Value")});
    list->setRootIsDecorated(false);
    // One line of text a row, bold or not: the view need not ask every row for its height.
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own cell editor stays off, because a double click is handled by EditRow.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(0, 150);
    return list;
}

// A stored width below 1 gives the default.
int StoredWidth(const char* Name)
{
    bool ok = false;
    const int width = ReadFromRegistry(QLatin1String(TfraExif::Section), Setting(Name), 150).ToString().toInt(&ok);
    // A stored "200" gives 200, while "0" and "abc" both give 150.
    return ok && width >= 1 ? width : 150;
}

}  // namespace

// The widgets are built first, since the stored settings are applied straight to them.
TfraExif::TfraExif(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraExif"));
    BuildComponents();
    TranslateForm(this);

    const QString section = QLatin1String(Section);
    bool ok = false;
    int page = ReadFromRegistry(section, Setting("ExifPage"), 0).ToString().toInt(&ok);
    // A page number that no longer fits, such as 2 with two pages, falls back to the first page;
    // so does text that is no number.
    if (!ok || page < 0 || page >= PageControl1->count()) page = 0;
    PageControl1->setCurrentIndex(page);
    lvSummary->setColumnWidth(0, StoredWidth("ItemWidth"));
    lvExif->setColumnWidth(0, StoredWidth("ItemWidth2"));
    SetThumbCollapsed(ReadFromRegistry(section, Setting("pnlThumb"), false).ToBool());
    // There is no image yet, so this disables all the actions.
    alExifUpdate();
}

// The child widgets are destroyed later, by the base class, so their present state can still be
// read here.
TfraExif::~TfraExif()
{
    const QString section = QLatin1String(Section);
    WriteToRegistry(section, Setting("ExifPage"), PageControl1->currentIndex());
    WriteToRegistry(section, Setting("ItemWidth"), lvSummary->columnWidth(0));
    WriteToRegistry(section, Setting("ItemWidth2"), lvExif->columnWidth(0));
    WriteToRegistry(section, Setting("pnlThumb"), ThumbCollapsed());
}

// Builds actions, the two list pages, the thumbnail box and the file dialogs. The actions come
// first because toolbars and the menu take them in.
void TfraExif::BuildComponents()
{
    auto action = [this](QAction*& Target, const char* Name, const char* Caption, const char* Hint,
                         void (TfraExif::*Handler)()) {
        Target = new QAction(QString::fromUtf8(Caption), this);
        Target->setObjectName(QLatin1String(Name));
        Target->setToolTip(QString::fromUtf8(Hint));
        Target->setStatusTip(QString::fromUtf8(Hint));
        // The handler is copied into the connection as a member pointer and runs inside
        // RunReported, as do the double clicks below, so the handlers can let exceptions pass.
        connect(Target, &QAction::triggered, this, [this, Handler] { RunReported([&] { (this->*Handler)(); }); });
    };
    action(actCopySummary, "actCopySummary", "&Copy EXIF Summary", "copy summary EXIF info to the clipboard...",
           &TfraExif::actCopySummaryExecute);
    action(actCopyFull, "actCopyFull", "&Copy Full EXIF Info", "copy the full EXIF info to the clipboard...",
           &TfraExif::actCopyFullExecute);
    action(actExportExif, "actExportExif", "&Export EXIF", "export this EXIF information to a text file...",
           &TfraExif::actExportExifExecute);
    action(actRemoveExif, "actRemoveExif", "&Remove Exif", "remove the exif info for this image...",
           &TfraExif::actRemoveExifExecute);
    action(actCreateExifThumb, "actCreateExifThumb", "&Create the Exif Thumbnail", "",
           &TfraExif::actCreateExifThumbExecute);
    action(actRemoveThumbnail, "actRemoveThumbnail", "&Remove Exif Thumbnail", "",
           &TfraExif::actRemoveThumbnailExecute);
    action(actSaveExif, "actSaveExif", "&Save Exif", "save exif information to a separate file...",
           &TfraExif::actSaveExifExecute);
    action(actLoadExif, "actLoadExif", "&Load Exif", "load the exif back from a file...",
           &TfraExif::actLoadExifExecute);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Made without a parent; addTab hands the page to the tab widget, which then owns it.
    tsFullExif = new QWidget;
    tsFullExif->setObjectName(QStringLiteral("tsFullExif"));
    tbFull = new QToolBar(tsFullExif);
    tbFull->setObjectName(QStringLiteral("tbFull"));
    tbFull->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbFull->addAction(actCopyFull);
    tbFull->addAction(actRemoveExif);
    tbFull->addSeparator();
    tbFull->addAction(actExportExif);
    tbFull->addAction(actSaveExif);
    tbFull->addAction(actLoadExif);
    lvExif = NewReport(tsFullExif, "lvExif");
    lvExif->setToolTip(QStringLiteral("double click one of the bold fields to change the value..."));
    auto* full = new QVBoxLayout(tsFullExif);
    full->setContentsMargins(0, 0, 0, 0);
    full->setSpacing(0);
    full->addWidget(tbFull);
    full->addWidget(lvExif, 1);
    // The setting "ExifPage" stores the tab's index: 0 is this page, 1 the summary. Changing the
    // order would change what stored values mean.
    PageControl1->addTab(tsFullExif, QStringLiteral("Full Exif"));

    tsSummary = new QWidget;
    tsSummary->setObjectName(QStringLiteral("tsSummary"));
    tbSummary = new QToolBar(tsSummary);
    tbSummary->setObjectName(QStringLiteral("tbSummary"));
    tbSummary->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbSummary->addAction(actCopySummary);
    lvSummary = NewReport(tsSummary, "lvSummary");
    auto* summary = new QVBoxLayout(tsSummary);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(0);
    summary->addWidget(tbSummary);
    summary->addWidget(lvSummary, 1);
    PageControl1->addTab(tsSummary, QStringLiteral("Exif Summary"));

    pnlThumb = new QWidget(this);
    pnlThumb->setObjectName(QStringLiteral("pnlThumb"));
    pnlThumbCaption = new QToolButton(pnlThumb);
    pnlThumbCaption->setObjectName(QStringLiteral("pnlThumbCaption"));
    pnlThumbCaption->setText(QStringLiteral("Exif Thumbnail"));
    QFont bold = pnlThumbCaption->font();
    bold.setBold(true);
    pnlThumbCaption->setFont(bold);
    pnlThumbCaption->setCheckable(true);
    pnlThumbCaption->setAutoRaise(true);
    pnlThumbCaption->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pnlThumbCaption->setArrowType(Qt::DownArrow);
    // A click on the caption arrives here with the button already switched, and SetThumbCollapsed
    // then adjusts the arrow and the picture.
    connect(pnlThumbCaption, &QToolButton::toggled, this, [this](bool Collapsed) { SetThumbCollapsed(Collapsed); });
    pmThumb = new QMenu(this);
    pmThumb->setObjectName(QStringLiteral("pmThumb"));
    pmThumb->addAction(actCreateExifThumb);
    pmThumb->addAction(actRemoveThumbnail);
    pbMenu = new QToolButton(pnlThumb);
    pbMenu->setObjectName(QStringLiteral("pbMenu"));
    pbMenu->setAutoRaise(true);
    pbMenu->setText(QStringLiteral("..."));
    connect(pbMenu, &QToolButton::clicked, this, [this] { pmThumb->popup(QCursor::pos()); });
    imgThumb = new QLabel(pnlThumb);
    imgThumb->setObjectName(QStringLiteral("imgThumb"));
    imgThumb->setAlignment(Qt::AlignCenter);
    // The box of the largest thumbnail shown (they are scaled into it). Being of fixed size, a new picture in
    // it does not lay the window out again.
    imgThumb->setFixedSize(160, 120);
    // It fills its own background, so that a new picture repaints the box alone, not the windows behind it.
    imgThumb->setAutoFillBackground(true);
    // Without this policy the label would not emit the signal connected next.
    imgThumb->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(imgThumb, &QLabel::customContextMenuRequested, this,
            [this](const QPoint& At) { pmThumb->popup(imgThumb->mapToGlobal(At)); });
    auto* caption = new QHBoxLayout;
    caption->addWidget(pnlThumbCaption, 1);
    caption->addWidget(pbMenu);
    auto* thumb = new QVBoxLayout(pnlThumb);
    thumb->setContentsMargins(0, 0, 0, 0);
    thumb->addLayout(caption);
    thumb->addWidget(imgThumb, 1, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(pnlThumb);

    // The clicked item is not passed on: EditRow takes the list's current row, which the double
    // click has just made current.
    connect(lvExif, &QTreeWidget::itemDoubleClicked, this, [this] { RunReported([this] { EditRow(lvExif); }); });
    connect(lvSummary, &QTreeWidget::itemDoubleClicked, this,
            [this] { RunReported([this] { EditRow(lvSummary); }); });

    // The owning pointers hold the dialogs. SaveDialog1, SaveDialogExif and OpenDialogExif are
    // plain pointers to the same objects and must not be deleted.
    FSaveDialog1 = TOwnedPtr<TSaveDialog>(NewObject<TSaveDialog>(nullptr));
    SaveDialog1 = FSaveDialog1.get();
    SaveDialog1->DefaultExt = QStringLiteral("txt");
    SaveDialog1->Filter = QStringLiteral("Text Files|*.txt|All Files|*.*");
    SaveDialog1->Title = QStringLiteral("Export EXIF to a text file");
    SaveDialog1->Options.Include(ofOverwritePrompt);
    FSaveDialogExif = TOwnedPtr<TSaveDialog>(NewObject<TSaveDialog>(nullptr));
    SaveDialogExif = FSaveDialogExif.get();
    SaveDialogExif->DefaultExt = QStringLiteral("exif");
    SaveDialogExif->Filter = QStringLiteral("Exif Files|*.exif|All Files|*.*");
    SaveDialogExif->Title = SaveDialog1->Title;
    SaveDialogExif->Options.Include(ofOverwritePrompt);
    FOpenDialogExif = TOwnedPtr<TOpenDialog>(NewObject<TOpenDialog>(nullptr));
    OpenDialogExif = FOpenDialogExif.get();
    OpenDialogExif->DefaultExt = QStringLiteral("exif");
    OpenDialogExif->Filter = SaveDialogExif->Filter;
}

bool TfraExif::ThumbCollapsed() const { return pnlThumbCaption->isChecked(); }

// setChecked emits toggled, which calls this method again with the same value; that inner call
// finds the button as wanted, so it goes no deeper. Arrow and visibility are set in any case,
// because a stored false does not change the button and emits nothing.
void TfraExif::SetThumbCollapsed(bool Value)
{
    if (pnlThumbCaption->isChecked() != Value) pnlThumbCaption->setChecked(Value);
    pnlThumbCaption->setArrowType(Value ? Qt::RightArrow : Qt::DownArrow);
    imgThumb->setVisible(!Value);
}

// Without a logged-in user nothing may be written.
bool TfraExif::MayWriteImages()
{
    TkvUser* user = CurrentUser();
    return user && user->Authorization()->Image()->Write();
}

// FCanUpdate dates from the last RefreshExif, so the answer holds for the image as it was read
// then.
bool TfraExif::IsEditableRow(const QString& Name) const
{
    return FCanUpdate && MayWriteImages() && IsEditableName(Name);
}

namespace {

// A line "name = value" split at the first separator and trimmed; false for the pseudo tags passed over.
bool SplitExifLine(const QString& Line, QString& Name, QString& Value)
{
    Name = Line;
    Value.clear();
    // The first separator counts, so a value may contain another: "Model = A = B" gives the name
    // "Model" and the value "A = B". A line without a separator becomes a name with an empty
    // value.
    if (const int at = Line.indexOf(QLatin1String(" = ")); at >= 0) {
        Name = Line.left(at);
        Value = Line.mid(at + 3);
    }
    Name = Name.trimmed();
    Value = Value.trimmed();
    // Name and Value are filled even when the answer is false; callers have to look at the answer
    // first.
    return Name.compare(QLatin1String("QVOWav"), Qt::CaseInsensitive) != 0 &&
           Name.compare(QLatin1String("QVOThumb"), Qt::CaseInsensitive) != 0;
}

}  // namespace

void TfraExif::AddExifLine(QTreeWidget* List, const QString& Line)
{
    QString name, value;
    if (SplitExifLine(Line, name, value)) new QTreeWidgetItem(List, {name, value});
}

void TfraExif::FillRows(QTreeWidget* List, const TStrings* Lines)
{
    // The rows the list already has take the new lines in place, and only what differs is set: a cell whose
    // text, font and colours stay as they were is not repainted. Stepping through pictures of one camera, most
    // rows keep their text, so most of the list is not drawn again. Rows beyond the new lines go, missing ones
    // are made away from the view and handed to it in one insertion. Selection and scrolling start afresh, as
    // for a list made anew.
    const QPalette palette = List->palette();
    const QBrush stripe(StripeColor), base = palette.brush(QPalette::Base);
    const QBrush stripeText = palette.brush(QPalette::ToolTipText), text = palette.brush(QPalette::Text);
    QFont plain = List->font(), bold = plain;
    plain.setBold(false);
    bold.setBold(true);
    // The same rule as IsEditableRow, with the part that is equal for each row worked out once.
    const bool mayEdit = FCanUpdate && MayWriteImages();
    QList<std::pair<QString, QString>> lines;
    // A null list means no lines, and the loop below then removes all the rows. Pseudo tags are
    // dropped at this stage, so they take up no row number and the stripes alternate without gaps.
    if (Lines) {
        lines.reserve(Lines->Count());
        QString name, value;
        for (int i = 0; i < Lines->Count(); ++i)
            if (SplitExifLine((*Lines)[i], name, value)) lines.append({name, value});
    }
    List->clearSelection();
    // Leaves no current row, so EditRow finds nothing to edit until the user picks a row of the
    // new content.
    List->setCurrentItem(nullptr);
    while (List->topLevelItemCount() > lines.size()) delete List->takeTopLevelItem(List->topLevelItemCount() - 1);
    // From 40 rows to 35 lines, five rows have just gone, 35 are kept and none is added. From 35
    // rows to 40 lines, 35 are kept and five are made.
    const int kept = List->topLevelItemCount();
    // A list on the hidden page is drawn from its items when its page is shown: the new texts of its rows
    // need not be announced to its view (which would measure the first row again at each new file name).
    // Rows that come or go and other fonts are announced.
    const bool hidden = !List->isVisible();
    // The rows' look (stripes and bold) as this panel last set it: a kept row whose look stays is not
    // styled again while the list's palette and font are those it was styled with.
    TRowLooks& looks = List == lvExif ? FExifLooks : FSummaryLooks;
    // Each list has its own record, because the two can differ in length and in which rows are
    // bold.
    const bool sameLook = looks.PaletteKey == palette.cacheKey() && looks.Font == List->font();
    QList<bool> bolds(lines.size());
    // Decided before the row loop so that the whole list can be stored as the new look at the end.
    for (int i = 0; i < lines.size(); ++i) bolds[i] = mayEdit && IsEditableName(lines[i].first);
    QList<QTreeWidgetItem*> added;
    for (int i = 0; i < lines.size(); ++i) {
        QTreeWidgetItem* row = i < kept ? List->topLevelItem(i) : new QTreeWidgetItem;
        const bool even = i % 2 == 0;
        const bool isBold = bolds[i];
        const QString* texts[2] = {&lines[i].first, &lines[i].second};
        for (int c = 0; c < 2; ++c)
            if (row->text(c) != *texts[c]) {
                // A null pointer makes the blocker do nothing, so a visible list or a new row
                // signals as usual. It lasts for one setText, and the styling below is announced
                // again.
                const QSignalBlocker quiet(hidden && i < kept ? List->model() : nullptr);
                row->setText(c, *texts[c]);
            }
        // A row's stripe depends on its number alone, so a kept row changes its look just when its
        // bold state does. If row 5 held "Orientation" in bold and now holds "Model", it is styled
        // again as plain.
        if (i >= kept || !sameLook || i >= looks.Bold.size() || looks.Bold[i] != isBold)
            for (int c = 0; c < 2; ++c) {
                row->setBackground(c, even ? stripe : base);
                row->setForeground(c, even ? stripeText : text);
                row->setFont(c, isBold ? bold : plain);
            }
        if (i >= kept) added << row;
    }
    // Recorded after the loop, since the loop compares against the previous look.
    looks.PaletteKey = palette.cacheKey();
    looks.Font = List->font();
    looks.Bold = bolds;
    if (!added.isEmpty()) List->addTopLevelItems(added);
    List->scrollToTop();
}

// Each name here has a branch in EditRow. A name added in one place alone would be shown bold
// without reacting, or react without being bold.
bool TfraExif::IsEditableName(const QString& Name)
{
    static const QStringList editable = {QStringLiteral("User Comment"), QStringLiteral("Date Time"),
                                         QStringLiteral("Date Time Original"), QStringLiteral("Orientation")};
    return editable.contains(Name, Qt::CaseInsensitive);
}

// Reads the image anew and brings lists, thumbnail and actions in line with it. Rows may be
// deleted on the way, so a row pointer fetched before this call must not be used after it.
void TfraExif::RefreshExif()
{
    // Has to be set before the lists are filled, as FillRows takes the bold rows from it.
    FCanUpdate = ImageItem && ImageItem->CanUpdateExif();
    FHasExif = false;
    TStringList full, summary;
    TDibGraphic thumb;
    bool listed = false;
    if (ImageItem) {
        try {
            bool hasExif = false;
            // If this throws, listed stays false, and lines already collected are thrown away: the
            // lists are shown empty rather than half filled.
            listed = ImageItem->EnumExif(&full, &summary, &thumb, &hasExif);
            // EXIF data of an image whose medium is not loaded can be listed but does not enable
            // the commands.
            FHasExif = hasExif && ImageItem->MediumLoaded();
        } catch (const Exception& e) {
            qCDebug(lcShell) << "EXIF not listed:" << e.Message();
        }
    }
    FillRows(lvExif, listed ? &full : nullptr);
    FillRows(lvSummary, listed ? &summary : nullptr);
    // The picture is fitted into the box with its proportions kept: 320 by 200 becomes 160 by 100,
    // and a smaller 80 by 60 is enlarged to 160 by 120.
    if (listed && !thumb.IsEmpty() && thumb.Width() > 0)
        imgThumb->setPixmap(
            QPixmap::fromImage(thumb.ToQImage().scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else
        imgThumb->clear();
    alExifUpdate();
}

// Uses FCanUpdate and FHasExif as RefreshExif left them. A user without write rights can still
// copy, export and save the data to a side file, since none of these changes the image.
void TfraExif::alExifUpdate()
{
    const bool w = ImageItem && ImageItem->MediumLoaded() && FCanUpdate && MayWriteImages();
    // A PNG's EXIF is not edited in place, but its removal is (the file is rewritten without its EXIF chunks).
    const bool png = ImageItem && ImageItem->MediumLoaded() && MayWriteImages() &&
                     QFileInfo(ImageItem->FileName).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    actRemoveExif->setEnabled(FHasExif && (w || png));
    actCreateExifThumb->setEnabled(FHasExif && w);
    actRemoveThumbnail->setEnabled(FHasExif && w);
    actExportExif->setEnabled(FHasExif);
    actCopySummary->setEnabled(FHasExif);
    actCopyFull->setEnabled(FHasExif);
    actSaveExif->setEnabled(FHasExif);
    // Loading does not need existing EXIF data, so an image that has none yet can receive it from
    // a side file.
    actLoadExif->setEnabled(w);
}

// The row's name selects the way of editing: a text prompt, a date dialog, or a turn without any
// question. Other rows do nothing.
void TfraExif::EditRow(QTreeWidget* List)
{
    QTreeWidgetItem* row = List->currentItem();
    // Asks the image itself instead of FCanUpdate, because things may have changed since the list
    // was filled.
    if (!row || !ImageItem || !ImageItem->CanUpdateExif() || !MayWriteImages()) return;
    const QString name = row->text(0);
    if (name.compare(QLatin1String("User Comment"), Qt::CaseInsensitive) == 0) {
        const QString current = row->text(1);
        QString answer = current;
        if (!InputQuery(Tr("Enter EXIF comment"),
                        Format(Tr("Enter a new comment (limited to %s characters)"), {QStringLiteral("255")}),
                        answer))
            return;
        // The prompt announces the limit and this line enforces it: of 300 characters typed, the
        // first 255 are kept.
        answer = answer.left(255);
        if (answer.compare(current, Qt::CaseInsensitive) == 0) return;
        const THourglassScope busy;
        if (ImageItem->WriteExifComment(answer)) {
            // The cell changes after a successful write and not before, so a failed one leaves the
            // old text standing.
            row->setText(1, answer);
            if (OnFieldWritten) OnFieldWritten();
        }
    } else if (name.compare(QLatin1String("Date Time"), Qt::CaseInsensitive) == 0 ||
               name.compare(QLatin1String("Date Time Original"), Qt::CaseInsensitive) == 0) {
        std::unique_ptr<TdlgSelectDate> dialog(NewForm<TdlgSelectDate>(this));
        // Both date rows open the dialog with the photo's date, and the write below is not told
        // which of them was clicked.
        dialog->SetDateTime(ImageItem->GetPhotoDate());
        dialog->ShowTime(true);
        const int result = ExecSelectDate ? ExecSelectDate(dialog.get()) : dialog->exec();
        if (result != QDialog::Accepted) return;
        const TDateTime value = dialog->GetDateTime();
        // The dialog is gone before the file is written, and the busy cursor ends with its block,
        // before the lists are filled again.
        dialog.reset();
        bool written = false;
        {
            const THourglassScope busy;
            written = ImageItem->WriteExifDateTime(value);
        }
        if (written) {
            // The whole panel is read again, since a new date can show in more than one row. From
            // here on row may point to a deleted item.
            RefreshExif();
            if (OnFieldWritten) OnFieldWritten();
        }
    } else if (name.compare(QLatin1String("Orientation"), Qt::CaseInsensitive) == 0) {
        // Each double click turns by a further 90 degrees. The text is then read back from the
        // image instead of being worked out here.
        ImageItem->UpdateExifRotationOrientation(true, false, 90);
        row->setText(1, ImageItem->ExifValue(QStringLiteral("Orientation")));
        if (OnFieldWritten) OnFieldWritten();
    }
}

// Takes the text from the rows as shown, so the pseudo tags are missing here too. A row becomes
// name, tab, value, which a spreadsheet splits into two columns.
QStringList TfraExif::RowLines(QTreeWidget* List)
{
    QStringList lines;
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        lines << List->topLevelItem(i)->text(0) + QLatin1Char('\t') + List->topLevelItem(i)->text(1);
    return lines;
}

void TfraExif::CopyRows(QTreeWidget* List)
{
    const QStringList lines = RowLines(List);
    // An empty list leaves the clipboard as it is.
    if (lines.isEmpty()) return;
    Clipboard()->SetAsText(lines.join(QLatin1Char('\n')));
    Say(Tr("EXIF info is copied to clipboard."));
}

void TfraExif::actCopySummaryExecute() { CopyRows(lvSummary); }
void TfraExif::actCopyFullExecute() { CopyRows(lvExif); }

// Exports the full list even when the summary page is in front.
void TfraExif::actExportExifExecute()
{
    const QStringList lines = RowLines(lvExif);
    // The list is tested first, so no dialog opens when there is nothing to export.
    if (lines.isEmpty() || !SaveDialog1->Execute()) return;
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    WriteFileAtomically(SaveDialog1->FileName, [&](QIODevice& Out) { Out.write(bytes); });
    Say(Format(Tr("EXIF info is exported to %s."), {SaveDialog1->FileName.toHtmlEscaped()}));
}

void TfraExif::actRemoveExifExecute()
{
    if (!ImageItem) return;
    // Any answer but Yes, closing the message included, leaves the file untouched.
    if (Ask(Format(Tr("Are you sure to remove the Exif information from image %s?"),
                   {ImageItem->FileName.toHtmlEscaped()}),
            {mbYes, mbNo}, mtConfirmation) != mrYes)
        return;
    QString failure;
    if (ImageItem->RemoveExifAndIPTCChecked(failure)) {
        // The panel is refreshed before the message, so the emptied lists are already there while
        // the message is open.
        RefreshExif();
        Say(Tr("Exif is removed!"));
    } else {
        // The reason is added on a second line when there is one, and escaped, since it may
        // contain a file name.
        Say(failure.isEmpty() ? Tr("Exif removal failed.") : Tr("Exif removal failed.") + QLatin1Char('\n') + failure.toHtmlEscaped(),
            {mbOK}, mtError);
    }
}

void TfraExif::actCreateExifThumbExecute()
{
    if (!ImageItem) return;
    {
        // The busy cursor covers the refresh as well and ends with the block, before the message
        // appears.
        const THourglassScope busy;
        // The image may have no graphic at the moment. One that exists is emptied before the
        // thumbnail is made.
        if (TDibGraphic* graphic = ImageItem->Graphic()) graphic->Clear();
        ImageItem->UpdateExifThumb(true);
        RefreshExif();
    }
    SayOnce(QStringLiteral("ExifThumbCreate"), Tr("The Exif thumbnail is updated."));
}

// InitExif and DeInitExif form a pair: both the normal way and the way out by an exception have to
// pass through DeInitExif before the method is left.
void TfraExif::actRemoveThumbnailExecute()
{
    if (!ImageItem) return;
    TOwnedPtr<TTif> tif;
    try {
        ImageItem->InitExif(tif, -1);
        tif->RemoveThumbnail();
        QString reason;
        // A failed write is logged and not thrown. The refresh below then shows the thumbnail that
        // is still in the file.
        if (!UpdateImageTags(*tif, &reason)) qCWarning(lcShell) << "EXIF thumbnail not removed:" << reason;
    } catch (...) {
        TImageItem::DeInitExif(tif);
        // Passed on after the cleanup, so that the caller still learns of the error.
        throw;
    }
    TImageItem::DeInitExif(tif);
    RefreshExif();
}

// Writes the metadata to a file of its own and leaves the image unchanged.
void TfraExif::actSaveExifExecute()
{
    if (!ImageItem) return;
    SayOnce(QStringLiteral("SaveExif"),
            Tr("This will save all supported meta data (exif, iptc, maker notes) to a separate sidecar file."));
    const QFileInfo info(ImageItem->FileName);
    // Just the last suffix is replaced: "photo.one.jpg" proposes "photo.one.exif" in the same
    // folder.
    SaveDialogExif->FileName = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".exif");
    if (!SaveDialogExif->Execute()) return;
    TOwnedPtr<TTif> tif(NewObject<TTif>(nullptr));
    // The data is read from ExifFileName, which need not be the image file, while the proposed
    // name above comes from the image.
    tif->FileName = ImageItem->ExifFileName();
    tif->Load(true);
    tif->SaveToFile(SaveDialogExif->FileName);
    SayOnce(QStringLiteral("AfterSaveExif"),
            Format(Tr("The information is save as %s."), {SaveDialogExif->FileName.toHtmlEscaped()}));
}

// Nothing is written until the side file has been read, found to hold data and, if it was stored
// for another image, confirmed. Each earlier return leaves the image as it was.
void TfraExif::actLoadExifExecute()
{
    if (!ImageItem) return;
    SayOnce(QStringLiteral("LoadExif"),
            Tr("This will load all supported meta data (exif, iptc, maker notes) from a previously stored sidecar "
               "file. If any meta data already exists for this file, it will be overwritten."));
    const QFileInfo info(ImageItem->FileName);
    const QString proposed = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".exif");
    // The matching side file is offered if it exists; otherwise the dialog opens without a name.
    OpenDialogExif->FileName = QFileInfo::exists(proposed) ? proposed : QString();
    if (!OpenDialogExif->Execute()) return;
    const QString chosen = OpenDialogExif->FileName;
    TOwnedPtr<TTif> loaded(NewObject<TTif>(nullptr));
    bool readable = true;
    try {
        loaded->LoadFromFile(chosen);
    } catch (const Exception& e) {
        // A damaged side file holds nothing to load; the image stays as it is.
        qCWarning(lcShell) << "side file" << chosen << "not read:" << e.Message();
        readable = false;
    }
    // The order counts: after a failed load the object is not asked for its contents.
    if (!readable || !loaded->HasMetaData()) {
        Say(Format(Tr("No data found in the specified file %s"), {chosen.toHtmlEscaped()}));
        return;
    }
    // Folders are left out of the comparison, so a side file still fits after the image has moved.
    // For "a.jpg" and "A.JPG" no question is asked.
    const QString storedName = QFileInfo(loaded->FileName).fileName();
    const QString imageName = info.fileName();
    if (storedName.compare(imageName, Qt::CaseInsensitive) != 0) {
        const TModalResult answer =
            AskOnce(QStringLiteral("OtherExifFile"),
                    Format(Tr("The exif information in the file was stored for image %s. Are you sure to load it to "
                              "image %s now?"),
                           {storedName.toHtmlEscaped(), imageName.toHtmlEscaped()}),
                    {mbYes, mbNo}, mrYes);
        if (answer != mrYes) return;
    }
    // The image's present tags are loaded first and the side file's are then merged into them. The
    // merged object is what gets written, not the side file's own.
    TOwnedPtr<TTif> own(NewObject<TTif>(nullptr));
    own->FileName = ImageItem->ExifFileName();
    own->Load(true);
    loaded->SyncToTif(own.get());
    QString reason;
    // On failure the reason is shown and the lists stay, as they still match what was read before.
    if (!UpdateImageTags(*own, &reason)) {
        Say(reason.toHtmlEscaped(), {mbOK}, mtError);
        return;
    }
    Say(Format(Tr("The information is loaded from %s."), {chosen.toHtmlEscaped()}));
    RefreshExif();
}

}  // namespace brs
