/*
 * Edits a copy of the save settings: output format, file name, JPEG quality or size limit, TIFF
 * compression, kept metadata and colour management. ShowSettings fills the controls from
 * FSettings, and changes go back into it as they are made, except in the colour frame, which has
 * its own settings that are collected on OK and before a refill. Format and file name are tied
 * both ways: choosing a format rewrites the extension, and typing a listed extension selects the
 * format. FShowing is set while code fills the controls, so that the slider and spin edit handlers
 * store nothing.
 */
#include "dialogSaveSettings.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "imaging/core/Graphics.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Geometry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace brs::editors {

namespace {

// One row of the quality list. A Quality of zero or more is stored as it stands; a negative one
// makes cmbJPGSaveQualityChange decide by the row's index which extra control to show.
struct TQualityPreset {
    const char* Text;
    int Quality;  // -1: no preset
};

// The rows of the quality list, in the list's order (TdlgSaveSettings::TQualityRow).
constexpr TQualityPreset QualityRows[] = {
    {"Best            (100%)", 100}, {"Excelent     (95%)", 95}, {"Good          (85%)", 85},
    {"Average     (75%)", 75},       {"Poor           (65%)", 65}, {"Custom", -1},
    {"File Size Limit", -1},
};

// The names of TTiffCompression, in its order.
constexpr const char* CompressionNames[] = {"None", "Pack Bits", "Group3 1d", "Group3 2d",
                                            "Group4", "Z-Lib",     "Jpeg",      "LZW"};

// Size limits are kept in bytes in the settings and shown in units of this.
constexpr int KB = 1024;

// The file name with its extension (the part from the last dot of the name on) replaced by Extension, or
// Extension appended when it has none.
QString ChangeExtension(const QString& FileName, const QString& Extension)
{
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last part of the path is searched for the dot, so one in a folder name does not
    // count. For "C:/my.pics/photo.jpg" the name has 9 characters with its dot at 5, so 4 are cut
    // off and the new extension follows "photo".
    const QString stem = dot < 0 ? FileName : FileName.left(FileName.size() - (name.size() - dot));
    return stem + Extension;
}

// The extension with its dot, as the settings keep it; empty when the name has none.
QString ExtensionOf(const QString& FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the very end counts as an extension: "photo." gives ".", while "a.tar.gz" gives
    // ".gz".
    return dot < 0 ? QString() : name.mid(dot);
}

// The picture registry's formats as a file-dialog filter ("All (*.bmp *.jpg)|*.bmp;*.jpg|...").
QString PictureFilter()
{
    QStringList parts;
    for (const QString& entry : TPicture::GraphicFilter().split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        // The last opening bracket starts the masks, so a label may hold brackets of its own. From
        // "JPEG (*.jpg *.jpeg)" come the label as it stands and the masks "*.jpg;*.jpeg".
        const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
        // Labels and masks alternate in the result, so an entry without a mask list is left out
        // whole; half a pair would shift all that follow.
        if (open < 0 || !entry.endsWith(QLatin1Char(')'))) continue;
        const QString masks = entry.mid(open + 1, entry.size() - open - 2).split(QLatin1Char(' ')).join(QLatin1Char(';'));
        parts << entry << masks;
    }
    return parts.join(QLatin1Char('|'));
}

}  // namespace

TdlgSaveSettings::TdlgSaveSettings(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgSaveSettings", "Save Settings"), FSettings(std::make_unique<TSaveSettings>())
{
    pcPages = NewControl<QTabWidget>(this, "pcPages");

    // General page.
    tsGeneral = NewControl<QWidget>(nullptr, "tsGeneral");
    lblOutputFormat = NewControl<QLabel>(tsGeneral, "lblOutputFormat", QStringLiteral("Output format"));
    cmbOutputFormat = NewControl<QComboBox>(tsGeneral, "cmbOutputFormat");
    lblOutputFormat->setBuddy(cmbOutputFormat);
    lblFileName = NewControl<QLabel>(tsGeneral, "lblFileName", QStringLiteral("File Name"));
    dfFileName = NewControl<QLineEdit>(tsGeneral, "dfFileName");
    lblFileName->setBuddy(dfFileName);
    pbSelectFile = NewControl<QToolButton>(tsGeneral, "pbSelectFile");
    pbSelectFile->setText(QStringLiteral("..."));
    pbSelectFile->setToolTip(QStringLiteral("select a file name..."));

    gbSettings = NewControl<QGroupBox>(tsGeneral, "gbSettings");
    cbKeepExif = NewControl<QCheckBox>(gbSettings, "cbKeepExif", QStringLiteral("Maintain Exif Information"));
    cbKeepIPTC =
        NewControl<QCheckBox>(gbSettings, "cbKeepIPTC", QStringLiteral("Maintain IPTC and/or XMP Information"));
    pnlJPG = NewControl<QWidget>(gbSettings, "pnlJPG");
    lblJPGSaveQuality = NewControl<QLabel>(pnlJPG, "lblJPGSaveQuality", QStringLiteral("Save quality"));
    cmbJPGSaveQuality = NewControl<QComboBox>(pnlJPG, "cmbJPGSaveQuality");
    // The rows are added in table order, so an index of the list is also an index into
    // QualityRows.
    for (const TQualityPreset& row : QualityRows) cmbJPGSaveQuality->addItem(QLatin1String(row.Text));
    cmbJPGSaveQuality->setCurrentIndex(qrGood);
    lblJPGSaveQuality->setBuddy(cmbJPGSaveQuality);
    tbJPGSaveQuality = NewControl<QSlider>(pnlJPG, "tbJPGSaveQuality", Qt::Horizontal);
    tbJPGSaveQuality->setRange(0, 100);
    tbJPGSaveQuality->setTickInterval(10);
    tbJPGSaveQuality->setTickPosition(QSlider::TicksBelow);
    tbJPGSaveQuality->setVisible(false);
    pnlFileSize = NewControl<QWidget>(pnlJPG, "pnlFileSize");
    seSaveSize = NewControl<QSpinBox>(pnlFileSize, "seSaveSize");
    // The upper bound in bytes is 1,024,000,000, which fits the 32-bit size limit.
    seSaveSize->setRange(10, 1000000);
    seSaveSize->setValue(200);
    lblKB = NewControl<QLabel>(pnlFileSize, "lblKB", QStringLiteral("KB"));
    pnlFileSize->setVisible(false);
    pnlTIF = NewControl<QWidget>(gbSettings, "pnlTIF");
    lblTIFCompression = NewControl<QLabel>(pnlTIF, "lblTIFCompression", QStringLiteral("Compression"));
    cmbTIFCompression = NewControl<QComboBox>(pnlTIF, "cmbTIFCompression");
    // The index in this list is cast to TTiffCompression and back, so the names have to keep the
    // order of that type.
    for (const char* name : CompressionNames) cmbTIFCompression->addItem(QLatin1String(name));
    cmbTIFCompression->setCurrentIndex(int(tcLZW));
    lblTIFCompression->setBuddy(cmbTIFCompression);
    cbAllowOverwrite =
        NewControl<QCheckBox>(tsGeneral, "cbAllowOverwrite", QStringLiteral("Allow to overwrite original"));
    // ShowSettings fills this box but leaves its visibility alone, so code that offers the option
    // has to show it.
    cbAllowOverwrite->setVisible(false);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(dfFileName, 1);
    fileRow->addWidget(pbSelectFile);
    auto* top = new QGridLayout;
    top->addWidget(lblOutputFormat, 0, 0);
    top->addWidget(cmbOutputFormat, 0, 1);
    top->addWidget(lblFileName, 1, 0);
    top->addLayout(fileRow, 1, 1);
    top->setColumnStretch(1, 1);
    auto* size = new QHBoxLayout(pnlFileSize);
    size->setContentsMargins(0, 0, 0, 0);
    size->addWidget(seSaveSize);
    size->addWidget(lblKB);
    size->addStretch(1);
    auto* jpg = new QGridLayout(pnlJPG);
    jpg->setContentsMargins(0, 0, 0, 0);
    jpg->addWidget(lblJPGSaveQuality, 0, 0);
    jpg->addWidget(cmbJPGSaveQuality, 0, 1);
    jpg->addWidget(tbJPGSaveQuality, 1, 1);
    jpg->addWidget(pnlFileSize, 2, 1);
    jpg->setColumnStretch(1, 1);
    auto* tif = new QHBoxLayout(pnlTIF);
    tif->setContentsMargins(0, 0, 0, 0);
    tif->addWidget(lblTIFCompression);
    tif->addWidget(cmbTIFCompression, 1);
    // The JPEG and TIFF panels share one place; at most one of them is visible.
    auto* group = new QVBoxLayout(gbSettings);
    group->addWidget(cbKeepExif);
    group->addWidget(cbKeepIPTC);
    group->addWidget(pnlJPG);
    group->addWidget(pnlTIF);
    auto* general = new QVBoxLayout(tsGeneral);
    general->addLayout(top);
    general->addWidget(gbSettings);
    general->addWidget(cbAllowOverwrite);
    general->addStretch(1);
    // The page was made without a parent; addTab hands it to the tab widget, which owns it from
    // here on.
    pcPages->addTab(tsGeneral, QStringLiteral("&General"));

    // Colour-management page.
    tsICS = NewControl<QWidget>(nullptr, "tsICS");
    cbUseICM = NewControl<QCheckBox>(tsICS, "cbUseICM", QStringLiteral("Use ICC/ICM"));
    fraICSSettings1 = new TfraICSSettings(tsICS);
    fraICSSettings1->setObjectName(QStringLiteral("fraICSSettings1"));
    auto* ics = new QVBoxLayout(tsICS);
    ics->addWidget(cbUseICM);
    ics->addWidget(fraICSSettings1);
    ics->addStretch(1);
    pcPages->addTab(tsICS, QStringLiteral("Color Management (ICC/ICM)"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcPages);
    layout->addWidget(Buttons());

    // Lists and edits store only what the user chooses or types; the sliders and spin edits are guarded
    // while the dialog fills them.
    connect(cmbOutputFormat, &QComboBox::activated, this, &TdlgSaveSettings::cmbOutputFormatChange);
    connect(dfFileName, &QLineEdit::textEdited, this, &TdlgSaveSettings::dfFileNameChange);
    // The name is fitted when the edit is finished and not at each key, so a half-typed extension
    // is not replaced under the user's hands.
    connect(dfFileName, &QLineEdit::editingFinished, this, &TdlgSaveSettings::FitNameToFormat);
    connect(pbSelectFile, &QToolButton::clicked, this, &TdlgSaveSettings::pbSelectFileClick);
    connect(cmbJPGSaveQuality, &QComboBox::activated, this, &TdlgSaveSettings::cmbJPGSaveQualityChange);
    connect(tbJPGSaveQuality, &QSlider::valueChanged, this, &TdlgSaveSettings::tbJPGSaveQualityChange);
    connect(seSaveSize, &QSpinBox::valueChanged, this, &TdlgSaveSettings::seSaveSizeChange);
    connect(cbKeepExif, &QCheckBox::clicked, this, [this](bool On) { FSettings->JPGKeepExif = On; });
    connect(cbKeepIPTC, &QCheckBox::clicked, this, [this](bool On) { FSettings->JPGKeepIPTC = On; });
    connect(cmbTIFCompression, &QComboBox::activated, this, &TdlgSaveSettings::cmbTIFCompressionChange);
    connect(cbAllowOverwrite, &QCheckBox::clicked, this, [this](bool On) { FSettings->AllowOverwrite = On; });
    connect(cbUseICM, &QCheckBox::clicked, this, &TdlgSaveSettings::cbUseICMClick);
    FinishCreate();
}

TdlgSaveSettings::~TdlgSaveSettings() = default;

void TdlgSaveSettings::SetFileNameRowVisible(bool Visible)
{
    // The casts give the list one element type; three different widget classes would not be
    // deduced to a common one.
    for (QWidget* w : {static_cast<QWidget*>(lblFileName), static_cast<QWidget*>(dfFileName),
                       static_cast<QWidget*>(pbSelectFile)})
        w->setVisible(Visible);
}

// The tab is hidden and not removed, so the frame on it still takes the settings and gives them
// back on OK.
void TdlgSaveSettings::SetICSPageVisible(bool Visible) { pcPages->setTabVisible(pcPages->indexOf(tsICS), Visible); }

void TdlgSaveSettings::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // A window restored by the system must not be filled again: that would return to the General
    // page and replace the frame's uncollected edits with the stored ones.
    if (!Event->spontaneous()) ShowSettings();
}

void TdlgSaveSettings::ShowSettings()
{
    FShowing = true;
    // The flag is cleared on every way out, an exception included.
    const auto done = qScopeGuard([this] { FShowing = false; });
    // A reference and not a copy: the calls below may correct FSettings, and the lines after them
    // have to see the corrected values.
    const TSaveSettings& s = *FSettings;
    dfFileName->setText(s.FileName());
    // The list has to be filled before the format is looked up in it.
    FillOutputFormats();
    // This match ignores case, so a stored ".jpg" finds ".JPG". A format not in the list gives -1,
    // which leaves the list without a selection and the stored format unchanged.
    const int format = cmbOutputFormat->findText(s.OutputFormat, Qt::MatchFixedString);
    cmbOutputFormat->setCurrentIndex(format);
    // Setting the index by code does not emit activated, so the handler is called by hand; it also
    // brings the file name's extension into line with the format.
    if (format >= 0)
        cmbOutputFormatChange();
    else
        UpdateGroupVisibility();
    ShowQuality();
    cbKeepExif->setChecked(s.JPGKeepExif);
    cbKeepIPTC->setChecked(s.JPGKeepIPTC);
    cbUseICM->setChecked(s.UseICM);
    cbAllowOverwrite->setChecked(s.AllowOverwrite);
    cmbTIFCompression->setCurrentIndex(int(s.TifCompression));
    pcPages->setCurrentWidget(tsGeneral);
    // The frame edits its own settings, so they are copied in first and then shown.
    fraICSSettings1->Settings()->Assign(s.ICMSettings());
    fraICSSettings1->ShowSettings();
    fraICSSettings1->setVisible(s.UseICM);
}

void TdlgSaveSettings::FillOutputFormats()
{
    QStringList formats;
    // The collected entries are in upper case while the source may not be, so duplicates are
    // looked for without regard to case: ".jpg" and ".JPG" give one row.
    for (const QString& extension : SupportedExtentions)
        if (!UnSaveableExtentions.contains(extension, Qt::CaseInsensitive) &&
            !formats.contains(extension, Qt::CaseInsensitive))
            formats << extension.toUpper();
    formats.sort();
    // ShowSettings can run more than once in a dialog's life, so the old rows go first.
    cmbOutputFormat->clear();
    cmbOutputFormat->addItems(formats);
}

void TdlgSaveSettings::ShowQuality()
{
    // A quality beyond 0..100 (a damaged or hand-made batch file) is stored as the track bar shows it.
    FSettings->JPGSaveQuality = std::clamp(FSettings->JPGSaveQuality, 0, 100);
    const TSaveSettings& s = *FSettings;
    // Custom is what remains when no preset fits: quality 85 selects the Good row, 87 selects
    // Custom with the slider at 87. A size limit takes precedence over the quality.
    int row = qrCustom;
    if (s.JPGFileSized) {
        row = qrFileSize;
        SetSaveSize(s.JPGMaxFileSize);
    } else {
        // Relies on the rows from qrBest to qrPoor being consecutive and in the order of
        // QualityRows.
        for (int i = qrBest; i <= qrPoor; ++i)
            if (QualityRows[i].Quality == s.JPGSaveQuality) row = i;
    }
    cmbJPGSaveQuality->setCurrentIndex(row);
    tbJPGSaveQuality->setVisible(row == qrCustom);
    pnlFileSize->setVisible(row == qrFileSize);
    // The slider is set even while hidden, because choosing Custom later takes its value as the
    // starting quality.
    SetTrackBar(s.JPGSaveQuality);
}

void TdlgSaveSettings::SetTrackBar(int Position)
{
    // The earlier state is put back at the end instead of false; a plain reset would end the
    // filling early when ShowSettings is the caller.
    const bool showing = std::exchange(FShowing, true);
    tbJPGSaveQuality->setValue(Position);
    // Set here because the slider's own handler returns early while FShowing is set.
    tbJPGSaveQuality->setToolTip(QString::number(tbJPGSaveQuality->value()));
    FShowing = showing;
}

void TdlgSaveSettings::SetSaveSize(uint32_t Bytes)
{
    const bool showing = std::exchange(FShowing, true);
    // The minimum is taken before the cast, so a huge limit shows as the largest value of the spin
    // edit.
    seSaveSize->setValue(int(std::min<uint32_t>(Bytes / KB, uint32_t(seSaveSize->maximum()))));
    FShowing = showing;
    // A limit beyond the spin edit's bounds (under 10 KB) is stored as the bound it shows.
    const uint32_t shown = uint32_t(seSaveSize->value());
    // 5000 bytes are 4 KB, show as 10 and are stored as 10240. 250000 bytes show as 244 and stay
    // 250000, as the shown value agrees and the odd bytes need not be lost.
    if (shown != Bytes / KB) FSettings->JPGMaxFileSize = shown * KB;
}

void TdlgSaveSettings::UpdateGroupVisibility()
{
    // The tests work on file names, so the bare format is made into one: ".JPG" becomes
    // "test.JPG".
    const QString test = QStringLiteral("test") + FSettings->OutputFormat;
    const bool jpeg = IsJpegFileName(test);
    const QString extension = ExtensionOf(test);
    const bool tiff = extension.compare(QLatin1String(".tif"), Qt::CaseInsensitive) == 0 ||
                      extension.compare(QLatin1String(".tiff"), Qt::CaseInsensitive) == 0;
    // For other formats the whole group goes, with the Exif and IPTC boxes in it, and not just the
    // two panels.
    gbSettings->setVisible(jpeg || tiff);
    pnlJPG->setVisible(jpeg);
    pnlTIF->setVisible(tiff);
}

void TdlgSaveSettings::cmbOutputFormatChange()
{
    if (cmbOutputFormat->currentIndex() < 0) return;
    FSettings->OutputFormat = cmbOutputFormat->currentText();
    const QString name = FSettings->FileName();
    // A name not given stays so: the batch writes beside its own names and keeps the format alone.
    if (!name.isEmpty() && ExtensionOf(name).compare(FSettings->OutputFormat, Qt::CaseInsensitive) != 0) {
        // With ".PNG" chosen, "photo.jpg" becomes "photo.PNG", while "photo.png" is left as typed
        // because case is ignored.
        FSettings->SetFileName(ChangeExtension(name, FSettings->OutputFormat));
        // Stored again so that the list's choice stands, whatever SetFileName made of the format.
        FSettings->OutputFormat = cmbOutputFormat->currentText();
        dfFileName->setText(FSettings->FileName());
    }
    UpdateGroupVisibility();
}

// Runs at each key the user types. The name is stored as typed, and the list follows once the
// extension is one it knows: "photo.j" leaves the selection alone, "photo.jpg" selects ".JPG".
void TdlgSaveSettings::dfFileNameChange(const QString& Text)
{
    FSettings->SetFileName(Text);
    const int format = cmbOutputFormat->findText(ExtensionOf(Text).toUpper(), Qt::MatchFixedString);
    if (format < 0) {
        // A name without a listed extension ("photo.", "photo.xyz") leaves the format the list shows.
        if (cmbOutputFormat->currentIndex() >= 0) FSettings->OutputFormat = cmbOutputFormat->currentText();
        return;
    }
    // This does not emit activated, so cmbOutputFormatChange does not rewrite the name while it is
    // being typed.
    cmbOutputFormat->setCurrentIndex(format);
    UpdateGroupVisibility();
}

// Gives a finished name the selected format's extension: with ".JPG" both "photo" and "photo.xyz"
// become "photo.JPG". A name with "%" is left alone, since its extension may itself be a
// placeholder that would be cut off here.
void TdlgSaveSettings::FitNameToFormat()
{
    const QString name = dfFileName->text();
    const QString format = cmbOutputFormat->currentText();
    if (name.isEmpty() || name.contains(QLatin1Char('%')) || format.isEmpty() ||
        ExtensionOf(name).compare(format, Qt::CaseInsensitive) == 0)
        return;
    const QString fitted = ChangeExtension(name, format);
    dfFileName->setText(fitted);
    FSettings->SetFileName(fitted);
}

void TdlgSaveSettings::pbSelectFileClick()
{
    TSaveDialog dialog;
    dialog.Filter = PictureFilter();
    dialog.FileName = FSettings->FileName();
    if (!FSettings->FileName().isEmpty()) dialog.InitialDir = QFileInfo(FSettings->FileName()).absolutePath();
    if (!dialog.Execute()) return;
    // Tested before anything is stored, so a refused name leaves settings and controls as they
    // were.
    if (!IsSaveableImageFile(dialog.FileName)) {
        MessageDlg(Format(TranslateText(QStringLiteral("This image can not be saved as %s.")), {Variant(dialog.FileName)}),
                   mtInformation, {mbOK});
        return;
    }
    FSettings->SetFileName(dialog.FileName);
    // Showing again gives the frame ICMSettings: the frame's edits so far go there first, so none is lost.
    FSettings->SetICMSettings(fraICSSettings1->Settings());
    ShowSettings();
}

void TdlgSaveSettings::cmbJPGSaveQualityChange(int Index)
{
    if (Index < 0) return;
    // Both extra controls are hidden and the size limit is switched off first; the branches below
    // then bring back only what their row needs.
    tbJPGSaveQuality->setVisible(false);
    pnlFileSize->setVisible(false);
    FSettings->JPGFileSized = false;
    if (QualityRows[Index].Quality >= 0) {
        FSettings->JPGSaveQuality = QualityRows[Index].Quality;
    } else if (Index == qrCustom) {
        tbJPGSaveQuality->setVisible(true);
        // The slider has followed each preset while hidden, so going from Good to Custom starts at
        // 85.
        FSettings->JPGSaveQuality = tbJPGSaveQuality->value();
    } else {
        FSettings->JPGFileSized = true;
        // May also raise the stored limit: a limit of 0 becomes 10 KB, the smallest the spin edit
        // can show.
        SetSaveSize(FSettings->JPGMaxFileSize);
        pnlFileSize->setVisible(true);
    }
    SetTrackBar(FSettings->JPGSaveQuality);
}

void TdlgSaveSettings::tbJPGSaveQualityChange(int Position)
{
    // Moves made by SetTrackBar are not input and must neither be stored again nor pop up a tip.
    if (FShowing) return;
    FSettings->JPGSaveQuality = Position;
    const QString text = QString::number(Position);
    tbJPGSaveQuality->setToolTip(text);
    // Shows the number at the mouse pointer at once, while the slider is still being dragged.
    QToolTip::showText(QCursor::pos(), text, tbJPGSaveQuality);
}

void TdlgSaveSettings::seSaveSizeChange(int Value)
{
    // The spin edit counts in KB and the setting in bytes: 200 is stored as 204800.
    if (!FShowing) FSettings->JPGMaxFileSize = uint32_t(Value) * KB;
}

void TdlgSaveSettings::cmbTIFCompressionChange(int Index)
{
    if (Index >= 0) FSettings->TifCompression = TTiffCompression(Index);
}

void TdlgSaveSettings::cbUseICMClick()
{
    FSettings->UseICM = cbUseICM->isChecked();
    // Hiding the frame does not discard what was entered in it; OK collects its settings with the
    // box on or off.
    fraICSSettings1->setVisible(FSettings->UseICM);
    if (FSettings->UseICM) fraICSSettings1->setFocus();
}

void TdlgSaveSettings::OkBtnClick()
{
    // Covers a name whose edit has not been finished yet; one that already fits passes unchanged.
    FitNameToFormat();
    // Collected before the base handler runs, so that the settings are complete by then.
    FSettings->SetICMSettings(fraICSSettings1->Settings());
    TSettingsDialog::OkBtnClick();
}

}  // namespace brs::editors
