/*
 * Builds the rename dialog, keeps FSettings in step with its controls and shows, after a short
 * delay, an example of the resulting name. A change of the mask or the numbering is stored and
 * restarts a single-shot timer; its timeout passes the mask through Expander, the result through
 * Target, and shows the name or the message of the exception. Records have to be added before the
 * dialog is shown, because FormShow takes the image count for the caption. FShowing marks the time
 * in which FormShow fills the controls, so that their signals are not taken for input.
 */
#include "dialogRenameImage.h"

#include "uCaptionPopup.h"

#include "effects/uEffectProcessor.h"

#include "foundation/gui/omPublic_dialogs.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "foundation/system/omPublic_Shell.h"

#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace brs::editors {

namespace {

constexpr int RefreshDelay = 300;  // ms after the last change
constexpr int MaxNumberOffset = 999999;
constexpr int MaxNumberLength = 10;

// The record the example is made for when there is no image: "sample.jpg" in the user's pictures folder.
QString SampleFileName()
{
    // An empty pictures folder falls back to the home folder. Only a path is built here; the file
    // itself is not looked for.
    QString folder = WindowsMyPicturesDir();
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("sample.jpg"));
}

// Has the signature of TExampleExpander, so the constructor can install it as the default
// Expander.
QString ExpandWithParseMask(TImageItem& Record, const QString& Mask, int NumberOffset, int NumberLength,
                            TStrings* UserValues)
{
    // No options and no script objects; the values made file-name parts, as the new name takes them.
    return Record.ParseMask(Mask, nullptr, NumberOffset, NumberLength, UserValues, nullptr, true);
}

}  // namespace

// Expander and Target get working defaults here and are public, so a caller can replace either
// before the first example is made.
TdlgRenameImage::TdlgRenameImage(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgRenameImage", "Rename Image(s)"),
      Expander(ExpandWithParseMask),
      Target(RenameExample),
      FSettings(std::make_unique<TRenameSettings>()),
      FImages(NewObject<TImageItems>(QStringLiteral("Items"), nullptr)),
      FSample(NewObject<TImageItem>(nullptr))
{
    FSettings->Mask = QStringLiteral("%FileName-%ImageNumber.%FileExtension");
    FSample->FileName = SampleFileName();

    lblNewName = NewControl<QLabel>(this, "lblNewName",
                                    QStringLiteral("Please construct a new name for the selected image(s)"));
    dfNewName = NewControl<QLineEdit>(this, "dfNewName");
    pbSelectt = NewControl<QPushButton>(this, "pbSelectt", QStringLiteral("..."));
    pbSelectt->setToolTip(QStringLiteral("open the options..."));
    // Push buttons in a QDialog are auto-default; without this, Enter could open the placeholder
    // menu instead of accepting the dialog.
    pbSelectt->setAutoDefault(false);
    lblExample = NewControl<QLabel>(this, "lblExample", QStringLiteral("Example"));
    dfExample = NewControl<QLineEdit>(this, "dfExample");
    dfExample->setReadOnly(true);
    cbUnique = NewControl<QCheckBox>(this, "cbUnique", QStringLiteral("Always make file names unique"));
    cbUnique->setChecked(true);
    gbNumbering = NewControl<QGroupBox>(this, "gbNumbering", QStringLiteral("  Numbering  "));
    seNumberOffset = NewControl<QSpinBox>(gbNumbering, "seNumberOffset");
    seNumberOffset->setRange(1, MaxNumberOffset);
    seNumberOffset->setValue(1);
    seNumberLength = NewControl<QSpinBox>(gbNumbering, "seNumberLength");
    // Zero is a valid entry and means automatic; timRefreshTimer turns it into a real digit count.
    seNumberLength->setRange(0, MaxNumberLength);
    seNumberLength->setValue(0);
    auto* lblOffset = NewControl<QLabel>(gbNumbering, "lblOffset", QStringLiteral("Offset"));
    auto* lblLength = NewControl<QLabel>(gbNumbering, "lblLength", QStringLiteral("Length"));
    auto* lblAuto = NewControl<QLabel>(gbNumbering, "lblAuto", QStringLiteral("(0 = auto)"));
    lblOffset->setBuddy(seNumberOffset);
    lblLength->setBuddy(seNumberLength);

    timRefresh = NewControl<QTimer>(this, "timRefresh");
    timRefresh->setInterval(RefreshDelay);
    timRefresh->setSingleShot(true);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(dfNewName, 1);
    nameRow->addWidget(pbSelectt);
    auto* numbering = new QGridLayout(gbNumbering);
    numbering->addWidget(lblOffset, 0, 0);
    numbering->addWidget(seNumberOffset, 0, 1);
    numbering->addWidget(lblLength, 1, 0);
    numbering->addWidget(seNumberLength, 1, 1);
    numbering->addWidget(lblAuto, 1, 2);
    numbering->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblNewName);
    layout->addLayout(nameRow);
    layout->addWidget(lblExample);
    layout->addWidget(dfExample);
    layout->addWidget(cbUnique);
    layout->addWidget(gbNumbering);
    layout->addStretch(1);
    layout->addWidget(Buttons());
    setMinimumWidth(520);

    // The signals are connected after the controls have their first values, so none of those
    // values reaches a handler.
    connect(dfNewName, &QLineEdit::textChanged, this, &TdlgRenameImage::dfNewNameChange);
    // The clicked signal comes from the user and not from setChecked, so cbUniqueClick needs no
    // FShowing test.
    connect(cbUnique, &QCheckBox::clicked, this, &TdlgRenameImage::cbUniqueClick);
    connect(seNumberOffset, &QSpinBox::valueChanged, this, &TdlgRenameImage::seNumberOffsetChange);
    connect(seNumberLength, &QSpinBox::valueChanged, this, &TdlgRenameImage::seNumberLengthChange);
    connect(pbSelectt, &QPushButton::clicked, this, &TdlgRenameImage::pbSelecttClick);
    connect(timRefresh, &QTimer::timeout, this, &TdlgRenameImage::timRefreshTimer);
    FinishCreate();
    // Made after the form's translation: the menu translates its own labels and leaves the tag names.
    Popup = new TCaptionValuesPopup(this);
    Popup->SetComponent(dfNewName);
}

TdlgRenameImage::~TdlgRenameImage() = default;

// A null Source is ignored. Position and collection size are taken from the first source itself,
// because its copy stands at the start of FImages and no longer tells where the original stood.
void TdlgRenameImage::AddImage(const TImageItem* Source)
{
    if (!Source) return;
    if (FImages->Count() == 0) {
        // A negative index counts as position 0, so it cannot lower the number shown.
        FExamplePosition = std::max(Source->Index(), 0);
        const TImageCollection* collection = Source->ImageCollection();
        FExampleCollectionCount = collection ? collection->Images() : 0;
    }
    FImages->Add()->Assign(const_cast<TImageItem*>(Source));
}

TImageItem* TdlgRenameImage::ExampleImage() const
{
    return FImages->Count() > 0 ? FImages->Items(0) : FSample.get();
}

void TdlgRenameImage::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; the controls are filled only when the program shows the dialog.
    if (!Event->spontaneous()) FormShow();
}

void TdlgRenameImage::FormShow()
{
    // The text is translated with its "%s" still in place and the count is put in afterwards, so
    // one translation serves every count: three images give "Rename 3 Image(s)". A single image
    // keeps the plain caption.
    if (FImages->Count() > 1)
        setWindowTitle(TranslateText(QStringLiteral("Rename %s Image(s)"))
                           .replace(QLatin1String("%s"), QString::number(FImages->Count())));
    {
        // The inner block ends the filling before dfNewNameChange is called below; with FShowing
        // still set, that call would return at once and no example would be scheduled.
        FShowing = true;
        const auto done = qScopeGuard([this] { FShowing = false; });
        dfNewName->setText(FSettings->Mask);
        cbUnique->setChecked(FSettings->Unique);
        seNumberOffset->setValue(FSettings->NumberOffset());
        seNumberLength->setValue(FSettings->NumberLength);
    }
    // Called by hand because the signal of setText was ignored during the filling; it schedules
    // the first example.
    dfNewNameChange();
}

void TdlgRenameImage::RestartRefresh()
{
    // Each change starts the full delay anew: changes at 0, 100 and 200 ms give one example at 500
    // ms.
    timRefresh->stop();
    timRefresh->start();
}

void TdlgRenameImage::dfNewNameChange()
{
    if (FShowing) return;
    FSettings->Mask = dfNewName->text();
    RestartRefresh();
}

// No refresh is needed, as the example is worked out without the Unique setting.
void TdlgRenameImage::cbUniqueClick() { FSettings->Unique = cbUnique->isChecked(); }

void TdlgRenameImage::seNumberOffsetChange()
{
    if (FShowing) return;
    FSettings->SetNumberOffset(seNumberOffset->value());
    RestartRefresh();
}

void TdlgRenameImage::seNumberLengthChange()
{
    if (FShowing) return;
    FSettings->NumberLength = seNumberLength->value();
    RestartRefresh();
}

void TdlgRenameImage::pbSelecttClick() { Popup->popup(QCursor::pos()); }

void TdlgRenameImage::timRefreshTimer()
{
    // The method is public and may be called directly; stopping the timer keeps a pending timeout
    // from doing the same work again.
    timRefresh->stop();
    TImageItem* record = ExampleImage();
    // The copy stands first in the dialog's list; it is numbered where its original stands. A record of a
    // collection is padded to the digits of the collection's image count, any other record not at all.
    const bool copy = record != FSample.get();
    // With offset 5 and a first record at position 3 the example gets number 8; the sample record
    // gets 5.
    const int offset = seNumberOffset->value() + (copy ? FExamplePosition : 0);
    const int count = copy ? FExampleCollectionCount : 0;
    int length = seNumberLength->value();
    // A collection of 250 images gives length 3, as "250" has three digits; without a collection
    // the length is 1.
    if (length == 0) length = count > 0 ? static_cast<int>(QString::number(count).size()) : 1;
    try {
        const QString expanded = Expander(*record, dfNewName->text(), offset, length, FSettings->CacheVars());
        dfExample->setText(Target(record->FileName, expanded, dfNewName->text()));
    } catch (const Exception& e) {
        // Expander and Target both run inside the try, so a mask that is still half typed shows a
        // message here and the dialog stays open.
        dfExample->setText(e.Message());
    }
}

QString TdlgRenameImage::RenameExample(const QString& FileName, const QString& Expanded, const QString& Mask)
{
    return QFileInfo(RenameTargetName(FileName, Expanded, Mask)).fileName();
}

QString TdlgRenameImage::SaveExample(const QString& FileName, const QString& Expanded, const QString& Mask)
{
    // The extension typed stays here; the save settings that follow may change it.
    const QString last = Expanded.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    // Only the part after the last slash or backslash is searched, so a dot in a folder name is
    // not taken for the start of an extension.
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // The ending counts as an extension only when the mask names one; otherwise a dot that came in
    // with an expanded value, as in "v1.2", would be mistaken for it.
    const QString extension = dot >= 0 && MaskNamesExtension(Mask) ? last.mid(dot) : QString();
    const QString target = SaveTargetName(FileName, Expanded, extension, Mask);
    // Cuts off the image's own folder but keeps folders below it: for "C:/pics/a.jpg" the target
    // "C:/pics/sub/b.jpg" shows as "sub/b.jpg". Without a slash in FileName the whole target
    // stays.
    return target.mid(FileName.lastIndexOf(QLatin1Char('/')) + 1);
}

bool ExecuteRenameDialog(TRenameSettings& Settings, TImageItems* Images, QScreen* Monitor)
{
    const auto dialog = std::make_unique<TdlgRenameImage>();
    // The dialog works on its own copy, so a cancelled dialog leaves the caller's Settings as they
    // were.
    dialog->Settings()->Assign(&Settings);
    for (int i = 0; Images && i < Images->Count(); ++i) dialog->AddImage(Images->Items(i));
    if (Monitor) MoveFormToMonitor(dialog.get(), Monitor);
    if (dialog->exec() != mrOk) return false;
    Settings.Assign(dialog->Settings());
    if (Settings.Mask.contains(u'%'))
        WriteToRegistry(QStringLiteral("Rename"), QStringLiteral("Mask"), Settings.Mask);
    return true;
}

}  // namespace brs::editors
