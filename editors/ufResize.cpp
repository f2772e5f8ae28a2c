/*
 * Keeps one TResizeSettings and a set of Qt controls in step. Sizes are stored as whole pixels and
 * shown in inch, cm or pixels, so a typed text passes through SizeValue and FieldPixels before it
 * is stored, and DisplayText makes the way back. FUpdating is the state the handlers share: it is
 * set while code fills controls, and the change handlers then return at once, so a value written
 * by the program is not taken for an edit. The constructor gives the controls starting values;
 * ShowSettings must run before they show the settings.
 */
#include "ufResize.h"

#include "uSettingsDialog.h"

#include "foundation/base/SysUtils.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/gui/omPublic_translateform.h"
#include "foundation/helpers/omPublic_Text.h"
#include "foundation/settings/FormatSettings.h"
#include "foundation/settings/omPublic_translate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <optional>

namespace brs {
Q_DECLARE_LOGGING_CATEGORY(lcModel)
}

namespace brs::editors {

namespace {

// The resolution is stored per inch, so a value typed per cm is multiplied by this: 100 pixels /
// cm is stored as 254.
constexpr double CmPerInch = 2.54;
// The smallest number a size field accepts in whatever unit; it is also the last decimal that
// SizeText can show.
constexpr double SmallestSize = 0.001;

QComboBox* NewList(QWidget* Parent, const char* Name, const QStringList& Items)
{
    auto* list = NewControl<QComboBox>(Parent, Name);
    list->addItems(Items);
    return list;
}

// The position of a name is the ordinal of its TSizeUnit: the handlers cast the list index to that
// type and ShowSettings sets the index from it, so a new order here would store wrong units.
QStringList UnitNames() { return {QStringLiteral("inch"), QStringLiteral("cm"), QStringLiteral("pixels")}; }

// The pixel count of a typed size, truncated; none when it does not fit the settings' integer.
std::optional<int> PixelsOf(double Pixels)
{
    const double whole = std::trunc(Pixels);
    // The negated test also refuses NaN, for which both comparisons are false. It must precede the
    // cast, which is undefined for a value outside int. A size of 12.9 gives 12, and 0.48 gives 0,
    // which FieldPixels refuses.
    if (!(whole >= 0 && whole <= std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(whole);
}

// Sets the flag for the life of the guard and clears it again, also when the step throws.
[[nodiscard]] auto Updating(bool& Flag)
{
    Flag = true;
    // The guard clears the flag and does not restore its former value, so guards must not nest:
    // the end of an inner one would end the outer one too. The handlers therefore test the flag
    // before they take a guard.
    return qScopeGuard([&Flag] { Flag = false; });
}

}  // namespace

TfraResize::TfraResize(QWidget* Parent) : QFrame(Parent), FSettings(std::make_unique<TResizeSettings>())
{
    setObjectName(QStringLiteral("fraResize"));

    lblWidth = NewControl<QLabel>(this, "lblWidth", QStringLiteral("Image &Width"));
    dfWidth = NewControl<QLineEdit>(this, "dfWidth");
    lblWidth->setBuddy(dfWidth);
    cmbWidthUnit = NewList(this, "cmbWidthUnit", UnitNames());
    lblHeight = NewControl<QLabel>(this, "lblHeight", QStringLiteral("Image Height"));
    dfHeight = NewControl<QLineEdit>(this, "dfHeight");
    lblHeight->setBuddy(dfHeight);
    cmbHeightUnit = NewList(this, "cmbHeightUnit", UnitNames());
    lblResolution = NewControl<QLabel>(this, "lblResolution", QStringLiteral("Resolution"));
    seResolution = NewControl<QDoubleSpinBox>(this, "seResolution");
    // The spin box shows a decimal point and no thousands separator whatever the system locale is;
    // the size fields follow the program's separator instead.
    QLocale numbers = QLocale::c();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    seResolution->setLocale(numbers);
    seResolution->setDecimals(3);
    // The lower bound keeps a resolution of 0, for which inch and cm sizes have no pixels, from
    // being entered here. A damaged stored 0 is shown as 1 but stays as it is until the user edits
    // the box.
    seResolution->setRange(1, 32767);
    seResolution->setValue(96);
    lblResolution->setBuddy(seResolution);
    cmbResolutionUnit =
        NewList(this, "cmbResolutionUnit", {QStringLiteral("pixels / inch"), QStringLiteral("pixels / cm")});
    cbProportional = NewControl<QCheckBox>(this, "cbProportional", QStringLiteral("Proportional Resize"));

    gbOptions = NewControl<QGroupBox>(this, "gbOptions", QStringLiteral("  Options  "));
    cbEnlargeSmaller =
        NewControl<QCheckBox>(gbOptions, "cbEnlargeSmaller", QStringLiteral("Enlarge images that are smaller"));
    cbInterpolated = NewControl<QCheckBox>(gbOptions, "cbInterpolated", QStringLiteral("&Interpolated"));
    pnlFilter = NewControl<QWidget>(gbOptions, "pnlFilter");
    lblFilter = NewControl<QLabel>(pnlFilter, "lblFilter", QStringLiteral("&Method"));
    // The index is cast to TInterpolationFilter when stored, so the names must stay in the order
    // of that type.
    cmbFilter = NewList(pnlFilter, "cmbFilter",
                        {QStringLiteral("Triangle"), QStringLiteral("Hermite"), QStringLiteral("Bell"),
                         QStringLiteral("B-Spline"), QStringLiteral("Lanczos3"), QStringLiteral("Mitchell")});
    lblFilter->setBuddy(cmbFilter);
    cbMaintainRatio = NewControl<QCheckBox>(gbOptions, "cbMaintainRatio", QStringLiteral("Maintain aspect ratio"));
    cbMaintainRatio->setChecked(true);
    cmbWidthUnit->setCurrentIndex(suPixel);
    cmbHeightUnit->setCurrentIndex(suPixel);

    auto* sizes = new QGridLayout;
    sizes->addWidget(lblWidth, 0, 0);
    sizes->addWidget(dfWidth, 0, 1);
    sizes->addWidget(cmbWidthUnit, 0, 2);
    sizes->addWidget(lblHeight, 1, 0);
    sizes->addWidget(dfHeight, 1, 1);
    sizes->addWidget(cmbHeightUnit, 1, 2);
    sizes->addWidget(lblResolution, 2, 0);
    sizes->addWidget(seResolution, 2, 1);
    sizes->addWidget(cmbResolutionUnit, 2, 2);
    sizes->addWidget(cbProportional, 3, 0, 1, 3);
    sizes->setColumnStretch(1, 1);

    auto* filter = new QHBoxLayout(pnlFilter);
    filter->setContentsMargins(20, 0, 0, 0);
    filter->addWidget(lblFilter);
    filter->addWidget(cmbFilter, 1);
    auto* options = new QVBoxLayout(gbOptions);
    options->addWidget(cbEnlargeSmaller);
    options->addWidget(cbInterpolated);
    options->addWidget(pnlFilter);
    options->addWidget(cbMaintainRatio);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(sizes);
    layout->addWidget(gbOptions);
    layout->addStretch(1);

    // Connected after the starting values are set, so that those, such as the 96 of the
    // resolution, call no handler and write nothing into the settings.
    connect(dfWidth, &QLineEdit::textChanged, this, &TfraResize::dfWidthChange);
    connect(dfHeight, &QLineEdit::textChanged, this, &TfraResize::dfHeightChange);
    connect(cmbWidthUnit, &QComboBox::currentIndexChanged, this, &TfraResize::cmbWidthUnitChange);
    connect(cmbHeightUnit, &QComboBox::currentIndexChanged, this, &TfraResize::cmbHeightUnitChange);
    connect(seResolution, &QDoubleSpinBox::valueChanged, this, &TfraResize::seResolutionChange);
    connect(cmbResolutionUnit, &QComboBox::currentIndexChanged, this, &TfraResize::cmbResolutionUnitChange);
    // The check boxes use clicked, which setChecked does not emit, so filling them from the
    // settings raises no handler even without FUpdating.
    connect(cbProportional, &QCheckBox::clicked, this, &TfraResize::cbProportionalClick);
    connect(cbInterpolated, &QCheckBox::clicked, this, &TfraResize::cbInterpolatedClick);
    connect(cmbFilter, &QComboBox::currentIndexChanged, this, &TfraResize::cmbFilterChange);
    connect(cbMaintainRatio, &QCheckBox::clicked, this, &TfraResize::cbMaintainRatioClick);
    connect(cbEnlargeSmaller, &QCheckBox::clicked, this, &TfraResize::cbEnlargeSmallerClick);

    TranslateForm(this);
}

TfraResize::~TfraResize() = default;

bool TfraResize::SizeValue(const QString& Text, double& Value)
{
    // Value is left untouched when this test fails. Afterwards the program's separator becomes a
    // point for the conversion: with a comma as separator, "12,5" is read as 12.5.
    if (!IsValidNumberString(Text, false)) return false;
    QString text = Text.trimmed();
    const QChar separator = FormatSettingsSnapshot()->DecimalSeparator;
    if (separator != QLatin1Char('.')) text.replace(separator, QLatin1Char('.'));
    return TryStrToFloat(text, Value);
}

QString TfraResize::SizeText(double Value) { return FormatFloat(QStringLiteral("0.###"), Value); }

QString TfraResize::DisplayText(double (TResizeSettings::*Value)() const) const
{
    try {
        return SizeText((FSettings.get()->*Value)());
    } catch (const Exception& e) {
        // A damaged resolution (0 from a batch file) has no inch or cm size: the field stays empty, and OK
        // asks for a size.
        qCWarning(lcModel) << "a size cannot be shown:" << e.Message();
        return QString();
    }
}

// The caller must hold the Updating guard, because setText emits textChanged and the rounded text
// would be read back. 1000 pixels at 300 per inch show as 3.333 inch; read again that is 999.9,
// stored as 999.
void TfraResize::ShowSizes()
{
    dfWidth->setText(DisplayText(&TResizeSettings::WidthDisplayValue));
    dfHeight->setText(DisplayText(&TResizeSettings::HeightDisplayValue));
}

void TfraResize::ShowSettings()
{
    const auto guard = Updating(FUpdating);
    const TResizeSettings& s = *FSettings;
    cmbWidthUnit->setCurrentIndex(s.WidthDisplayUnit);
    cmbHeightUnit->setCurrentIndex(s.HeightDisplayUnit);
    ShowSizes();
    seResolution->setValue(s.ResolutionDisplayValue());
    cbInterpolated->setChecked(s.Interpolated);
    ShowFilterPanel();
    cmbFilter->setCurrentIndex(s.Filter);
    cbEnlargeSmaller->setChecked(s.EnlargeSmallImages);
    // This list has two entries and its index is no TSizeUnit: 1 stands for cm, and a unit other
    // than suCm is shown as per inch.
    cmbResolutionUnit->setCurrentIndex(s.ResolutionDisplayUnit == suCm ? 1 : 0);
    cbProportional->setChecked(s.Proportional);
    ProportionalLayout();
    cbMaintainRatio->setChecked(s.MaintainRatio);
}

void TfraResize::ProportionalLayout()
{
    const bool proportional = FSettings->Proportional;
    for (QWidget* w : {static_cast<QWidget*>(lblHeight), static_cast<QWidget*>(dfHeight),
                       static_cast<QWidget*>(cmbHeightUnit), static_cast<QWidget*>(cbMaintainRatio)})
        w->setVisible(!proportional);
    // Translated here because the text is replaced after TranslateForm has run in the constructor.
    lblWidth->setText(TranslateText(proportional ? QStringLiteral("Longest &side") : QStringLiteral("Image &Width")));
}

void TfraResize::ShowFilterPanel()
{
    pnlFilter->setEnabled(FSettings->Interpolated);
    pnlFilter->setVisible(FSettings->Interpolated);
}

// The whole pixels a size field stands for in its unit; none when its text is no number of at least 0.001,
// or names less than one pixel or more than the settings hold, so that what is stored is what is shown.
std::optional<int> TfraResize::FieldPixels(const QLineEdit* Field, TSizeUnit Unit) const
{
    double value = 0;
    // At 96 pixels per inch, "2.5" inch gives 240 pixels. "0.0005" fails here, while "0.005"
    // passes and is refused below, as its 0.48 pixels truncate to 0.
    if (!SizeValue(Field->text(), value) || value < SmallestSize) return std::nullopt;
    std::optional<int> pixels;
    try {
        pixels = PixelsOf(FSettings->Convert(Unit, suPixel, value));
    } catch (const Exception& e) {
        // A damaged resolution (0) gives inch and cm sizes no pixels.
        qCWarning(lcModel) << "a size cannot be converted:" << e.Message();
        return std::nullopt;
    }
    if (!pixels || *pixels < 1) return std::nullopt;
    return pixels;
}

bool TfraResize::CheckField(QLineEdit* Field, TSizeUnit Unit, const QString& Message)
{
    if (FieldPixels(Field, Unit)) return true;
    MessageDlg(TranslateText(Message), mtInformation, {mbOK});
    Field->setFocus();
    return false;
}

bool TfraResize::Validate()
{
    if (FUpdating) return true;
    // The first failing field ends the check, so one call reports at most one message.
    if (!CheckField(dfWidth, FSettings->WidthDisplayUnit, QStringLiteral("The width is an invalid number."))) return false;
    if (FSettings->Proportional) return true;
    return CheckField(dfHeight, FSettings->HeightDisplayUnit, QStringLiteral("The height is an invalid number."));
}

void TfraResize::ApplyLongestSide()
{
    if (FSettings->Proportional) FSettings->Height = FSettings->Width;
}

void TfraResize::dfWidthChange()
{
    // An emptied field is passed over without a message, so the user can clear it and type anew;
    // the last stored width stays. In free mode Validate looks at both fields, so a width is
    // stored only while the height is valid too.
    if (FUpdating || dfWidth->text().isEmpty() || !Validate()) return;
    // The result needs no test, since Validate has just accepted the same text in the same unit.
    FSettings->Width = *FieldPixels(dfWidth, FSettings->WidthDisplayUnit);
    ApplyLongestSide();
}

void TfraResize::dfHeightChange()
{
    if (FUpdating || dfHeight->text().isEmpty() || !Validate()) return;
    // The result is tested here because in proportional mode Validate returns true without looking
    // at the height.
    if (const std::optional<int> pixels = FieldPixels(dfHeight, FSettings->HeightDisplayUnit)) FSettings->Height = *pixels;
}

void TfraResize::cmbWidthUnitChange()
{
    // The index is -1 when nothing is selected, which must not be cast to a unit.
    if (FUpdating || cmbWidthUnit->currentIndex() < 0) return;
    FSettings->WidthDisplayUnit = static_cast<TSizeUnit>(cmbWidthUnit->currentIndex());
    // A change of unit leaves the stored pixels alone and rewrites the text only: 960 pixels at 96
    // per inch become "10" in inch.
    const auto guard = Updating(FUpdating);
    dfWidth->setText(DisplayText(&TResizeSettings::WidthDisplayValue));
}

void TfraResize::cmbHeightUnitChange()
{
    if (FUpdating || cmbHeightUnit->currentIndex() < 0) return;
    FSettings->HeightDisplayUnit = static_cast<TSizeUnit>(cmbHeightUnit->currentIndex());
    const auto guard = Updating(FUpdating);
    dfHeight->setText(DisplayText(&TResizeSettings::HeightDisplayValue));
}

void TfraResize::seResolutionChange()
{
    if (FUpdating) return;
    const double value = seResolution->value();
    FSettings->Resolution = cmbResolutionUnit->currentIndex() == 1 ? value * CmPerInch : value;
    // The stored pixels stay and the inch and cm texts change: 960 pixels are 10 inch at 96 per
    // inch and 5 inch at 192.
    const auto guard = Updating(FUpdating);
    ShowSizes();
}

void TfraResize::cmbResolutionUnitChange()
{
    if (FUpdating || cmbResolutionUnit->currentIndex() < 0) return;
    FSettings->ResolutionDisplayUnit = cmbResolutionUnit->currentIndex() == 1 ? suCm : suInch;
    // The guard keeps the stored resolution exact. 96 per inch shows as 37.795 per cm, and taking
    // that back would store 95.9993.
    const auto guard = Updating(FUpdating);
    seResolution->setValue(FSettings->ResolutionDisplayValue());
}

void TfraResize::cbProportionalClick()
{
    if (FUpdating) return;
    FSettings->Proportional = cbProportional->isChecked();
    ProportionalLayout();
}

void TfraResize::cbInterpolatedClick()
{
    if (FUpdating) return;
    FSettings->Interpolated = cbInterpolated->isChecked();
    ShowFilterPanel();
}

void TfraResize::cmbFilterChange()
{
    if (FUpdating || cmbFilter->currentIndex() < 0) return;
    FSettings->Filter = static_cast<TInterpolationFilter>(cmbFilter->currentIndex());
}

void TfraResize::cbMaintainRatioClick()
{
    if (!FUpdating) FSettings->MaintainRatio = cbMaintainRatio->isChecked();
}

void TfraResize::cbEnlargeSmallerClick()
{
    if (!FUpdating) FSettings->EnlargeSmallImages = cbEnlargeSmaller->isChecked();
}

}  // namespace brs::editors
