/*
 * Edits a set of colour profile settings that the frame holds itself. ShowSettings copies the
 * settings into the controls, and each control's handler writes the user's choice straight back,
 * so there is no separate step that collects the values. The two profile lists show descriptions,
 * while parallel lists of file names, filled in the same order, tell which file an index means.
 * One popup menu filters both lists; the frame remembers which list it was opened for and rebuilds
 * that one after each choice. List positions and button ids are cast directly to and from
 * enumeration values, so their order matters.
 */
#include "ufICSSettings.h"

#include "uSettingsDialog.h"

#include "foundation/gui/omPublic_translateform.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Files.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace brs::editors {

namespace {

const char* const FilterHint = "select one or more profile kinds to include in the list...";

// The item order is part of the contract: callers treat the index as an enumeration value, so
// Items must follow that enumeration.
QComboBox* NewChoice(QWidget* Parent, const char* Name, const QStringList& Items)
{
    auto* box = NewControl<QComboBox>(Parent, Name);
    box->addItems(Items);
    return box;
}

QToolButton* NewFilterButton(QWidget* Parent, const char* Name)
{
    auto* button = NewControl<QToolButton>(Parent, Name);
    button->setText(QStringLiteral("..."));
    button->setToolTip(QLatin1String(FilterHint));
    return button;
}

// Listed in the order of TICSFormat, since ShowSettings and the two format handlers cast between
// index and value. A name inserted here without the matching value would shift the meaning of
// those after it.
QStringList FormatNames()
{
    return {QStringLiteral("B-G-R-8"), QStringLiteral("R-G-B-8"), QStringLiteral("GRAY-8"),
            QStringLiteral("C-M-Y-8"), QStringLiteral("CMYK-8"),  QStringLiteral("KYMC-8")};
}

}  // namespace

// Builds the controls first, then the layouts, then the connections, so that filling the lists and
// setting the first choices reaches no handler. The controls do not show the settings until
// ShowSettings runs.
TfraICSSettings::TfraICSSettings(QWidget* Parent) : QFrame(Parent), FSettings(std::make_unique<TICSSettings>())
{
    setObjectName(QStringLiteral("fraICSSettings"));

    lblSource = NewControl<QLabel>(this, "lblSource", QStringLiteral("Input profile"));
    cmbSource = NewControl<QComboBox>(this, "cmbSource");
    lblSource->setBuddy(cmbSource);
    pbSelectInputFilter = NewFilterButton(this, "pbSelectInputFilter");
    lblTarget = NewControl<QLabel>(this, "lblTarget", QStringLiteral("Output profile"));
    cmbTarget = NewControl<QComboBox>(this, "cmbTarget");
    lblTarget->setBuddy(cmbTarget);
    pbSelectOutputFilter = NewFilterButton(this, "pbSelectOutputFilter");
    for (QComboBox* box : {cmbSource, cmbTarget}) {
        // The width follows a fixed number of characters instead of the longest entry, so a long
        // profile description cannot stretch the frame.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(24);
    }
    lblIntent = NewControl<QLabel>(this, "lblIntent", QStringLiteral("Rendering intent"));
    // The order of TICSIntent, because the index is stored as that type.
    cmbIntent = NewChoice(this, "cmbIntent",
                          {QStringLiteral("Perceptual"), QStringLiteral("Relative colorimetric"),
                           QStringLiteral("Saturation"), QStringLiteral("Absolute colorimetric")});
    lblIntent->setBuddy(cmbIntent);
    cbWBCompensation = NewControl<QCheckBox>(this, "cbWBCompensation", QStringLiteral("Black point compensation"));
    cbNoTransform = NewControl<QCheckBox>(this, "cbNoTransform", QStringLiteral("No transform"));

    rgPrecalculation =
        NewControl<QGroupBox>(this, "rgPrecalculation", QStringLiteral(" Device link precalculation  "));
    // The group keeps the radio buttons exclusive and gives each one the id that is stored as the
    // TICSPrecalculation value.
    FPrecalculationButtons = new QButtonGroup(this);
    auto* precalculation = new QVBoxLayout(rgPrecalculation);
    const char* const precalculationNames[] = {"None", "Standard", "High-res", "Low-res"};
    // The loop bound, the names and the ids belong together: a further choice needs a name and a
    // higher bound.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(QLatin1String(precalculationNames[i]), rgPrecalculation);
        button->setObjectName(QStringLiteral("rbPrecalculation%1").arg(i));
        FPrecalculationButtons->addButton(button, i);
        precalculation->addWidget(button);
    }
    // Leaves the group with one button chosen from the start. The result is used without a test,
    // so pcNormal must be one of the ids 0 to 3.
    PrecalculationButton(pcNormal)->setChecked(true);

    lblInputFormat = NewControl<QLabel>(this, "lblInputFormat", QStringLiteral("Input Format"));
    cmbInputFormat = NewChoice(this, "cmbInputFormat", FormatNames());
    lblInputFormat->setBuddy(cmbInputFormat);
    lblOutputFormat = NewControl<QLabel>(this, "lblOutputFormat", QStringLiteral("Output Format"));
    cmbOutputFormat = NewChoice(this, "cmbOutputFormat", FormatNames());
    lblOutputFormat->setBuddy(cmbOutputFormat);

    // Shared by the input and the output filter button; FCurrentFilter tells which of them it
    // currently serves.
    pmFilterOutput = NewControl<QMenu>(this, "pmFilterOutput");
    const auto kindItem = [this](const char* Name, const char* Caption, TICSProfileKind Kind) {
        QAction* action = pmFilterOutput->addAction(QLatin1String(Caption));
        action->setObjectName(QLatin1String(Name));
        action->setCheckable(true);
        // Kind is captured by value, since the action fires long after this constructor has
        // returned. The triggered signal is not sent by setChecked, so ShowFilterChecks can set
        // the marks without changing the filter.
        connect(action, &QAction::triggered, this, [this, Kind] { ProfileKindClick(Kind); });
        return action;
    };
    InputProfiles1 = kindItem("InputProfiles1", "&Input Profiles", pkInput);
    DisplayProfiles1 = kindItem("DisplayProfiles1", "&Display Profiles", pkDisplay);
    ColorSpaceProfiles1 = kindItem("ColorSpaceProfiles1", "&Color Space Profiles", pkColorSpace);
    OutputProfiles1 = kindItem("OutputProfiles1", "&Output Profiles", pkOutput);
    AbstractProfiles1 = kindItem("AbstractProfiles1", "&Abstract Profiles", pkAbstract);
    pmFilterOutput->addSeparator();
    AllProfiles1 = kindItem("AllProfiles1", "All &Profiles", pkAll);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(lblSource, 0, 0);
    grid->addWidget(cmbSource, 0, 1);
    grid->addWidget(pbSelectInputFilter, 0, 2);
    grid->addWidget(lblTarget, 1, 0);
    grid->addWidget(cmbTarget, 1, 1);
    grid->addWidget(pbSelectOutputFilter, 1, 2);
    grid->addWidget(lblIntent, 2, 0);
    grid->addWidget(cmbIntent, 2, 1);
    // Extra width goes to the lists; labels and filter buttons keep their size.
    grid->setColumnStretch(1, 1);
    auto* formats = new QGridLayout;
    formats->addWidget(lblInputFormat, 0, 0);
    formats->addWidget(cmbInputFormat, 0, 1);
    formats->addWidget(lblOutputFormat, 1, 0);
    formats->addWidget(cmbOutputFormat, 1, 1);
    // An empty third row takes the spare height, which keeps the two format rows together at the
    // top.
    formats->setRowStretch(2, 1);
    auto* checks = new QVBoxLayout;
    checks->addWidget(cbWBCompensation);
    checks->addWidget(cbNoTransform);
    checks->addLayout(formats);
    auto* lower = new QHBoxLayout;
    lower->addLayout(checks, 1);
    lower->addWidget(rgPrecalculation);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addLayout(lower);
    layout->addStretch(1);
    // Focus given to the frame as a whole lands on the input profile list.
    setFocusProxy(cmbSource);

    // Only the user's choices store: activated is not sent when the frame itself selects an item.
    connect(cmbSource, &QComboBox::activated, this, &TfraICSSettings::cmbSourceChange);
    connect(cmbTarget, &QComboBox::activated, this, &TfraICSSettings::cmbTargetChange);
    connect(cmbIntent, &QComboBox::activated, this, &TfraICSSettings::cmbIntentChange);
    // As with activated above, clicked and idClicked answer to the user and not to setChecked, so
    // showing the settings does not write them back.
    connect(cbWBCompensation, &QCheckBox::clicked, this, &TfraICSSettings::cbWBCompensationClick);
    connect(cbNoTransform, &QCheckBox::clicked, this, &TfraICSSettings::cbNoTransformClick);
    connect(FPrecalculationButtons, &QButtonGroup::idClicked, this, &TfraICSSettings::rgPrecalculationClick);
    connect(cmbInputFormat, &QComboBox::activated, this, &TfraICSSettings::cmbInputFormatChange);
    connect(cmbOutputFormat, &QComboBox::activated, this, &TfraICSSettings::cmbOutputFormatChange);
    connect(pbSelectInputFilter, &QToolButton::clicked, this, &TfraICSSettings::pbSelectInputFilterClick);
    connect(pbSelectOutputFilter, &QToolButton::clicked, this, &TfraICSSettings::pbSelectOutputFilterClick);

    // Called last, when all controls and their texts exist.
    TranslateForm(this);
}

TfraICSSettings::~TfraICSSettings() = default;

// An id without a button gives null, which the cast passes on, so callers with a stored value must
// test the result.
QRadioButton* TfraICSSettings::PrecalculationButton(TICSPrecalculation Value) const
{
    return qobject_cast<QRadioButton*>(FPrecalculationButtons->button(int(Value)));
}

// Rebuilds both profile lists on each call, so files added or removed since the last one are
// noticed. Nothing is written to the settings on the way.
void TfraICSSettings::ShowSettings()
{
    if (!FSettings) return;
    ListProfiles(lInput);
    ListProfiles(lOutput);
    const TICSSettings& s = *FSettings;
    cmbIntent->setCurrentIndex(int(s.Intent));
    cbWBCompensation->setChecked(s.WBCompensation);
    cbNoTransform->setChecked(s.NoTransForm);
    // A stored value without a button leaves the previous choice standing.
    if (QRadioButton* button = PrecalculationButton(s.Precalculation)) button->setChecked(true);
    cmbInputFormat->setCurrentIndex(int(s.InputFormat));
    cmbOutputFormat->setCurrentIndex(int(s.OutputFormat));
}

// Fills one list from the profile folders by that list's own filter, then selects the stored file
// again. FSettings is only read: a profile that the filter hides stays the chosen one and is
// selected again once the filter lets it through.
void TfraICSSettings::ListProfiles(TList List)
{
    // Read on each rebuild, so a change of this option counts from the next listing. Without a
    // stored value the default of 1 includes the ICC files.
    const bool includeICC = ReadFromRegistry(QStringLiteral("ICM"), QStringLiteral("UseICC"), 1).ToInt() == 1;
    const std::vector<TICSProfileEntry> entries = ListICSProfiles(ICSProfileFolders(ICMFolder), Filter(List), includeICC);
    // References to the members of the chosen side, so that one routine serves both lists.
    QStringList& files = List == lInput ? FSourceFiles : FTargetFiles;
    QComboBox* box = List == lInput ? cmbSource : cmbTarget;
    files.clear();
    QStringList descriptions;
    for (const TICSProfileEntry& entry : entries) {
        // Both lists grow in the same step; the change handlers rely on position i naming the same
        // profile in each.
        files << entry.FileName;
        descriptions << entry.Description;
    }
    box->clear();
    box->addItems(descriptions);
    // Adding items to an empty box selects the first one. Resetting it shows no profile when the
    // stored file is not listed, instead of one that nobody chose.
    box->setCurrentIndex(-1);
    SelectProfile(box, files, List == lInput ? FSettings->SourceICSFile : FSettings->TargetICSFile);
}

// An exact match wins at once. Otherwise the box changes only for a single match that differs in
// letter case, and is left as it was when there is none.
void TfraICSSettings::SelectProfile(QComboBox* Box, const QStringList& Files, const QString& Stored)
{
    int index = Files.indexOf(Stored);
    if (index < 0) {
        // Another letter case names another file here; it counts only when no other listed file could be meant.
        for (int i = 0; i < Files.size(); ++i) {
            if (Files[i].compare(Stored, Qt::CaseInsensitive) != 0) continue;
            // A second candidate makes the name ambiguous. A stored "SRGB.icm" selects a lone
            // "sRGB.icm", but with "Srgb.icm" listed as well nothing is selected.
            if (index >= 0) return;
            index = i;
        }
    }
    if (index >= 0) Box->setCurrentIndex(index);
}

// Stores the file name at the chosen position, not the description on show. The range test covers
// an index of -1 and an empty list.
void TfraICSSettings::cmbSourceChange(int Index)
{
    if (Index >= 0 && Index < FSourceFiles.size()) FSettings->SourceICSFile = FSourceFiles[Index];
}

void TfraICSSettings::cmbTargetChange(int Index)
{
    if (Index >= 0 && Index < FTargetFiles.size()) FSettings->TargetICSFile = FTargetFiles[Index];
}

// A valid index becomes the enumeration value unchanged, which holds only while the items keep the
// order of TICSIntent; -1, meaning no item, is ignored.
void TfraICSSettings::cmbIntentChange(int Index)
{
    if (Index >= 0) FSettings->Intent = TICSIntent(Index);
}

void TfraICSSettings::cbWBCompensationClick() { FSettings->WBCompensation = cbWBCompensation->isChecked(); }

void TfraICSSettings::cbNoTransformClick() { FSettings->NoTransForm = cbNoTransform->isChecked(); }

// Index is the button's id in the group, given in the constructor, and not its place in the
// layout.
void TfraICSSettings::rgPrecalculationClick(int Index)
{
    if (Index >= 0) FSettings->Precalculation = TICSPrecalculation(Index);
}

// The reverse of the cast in ShowSettings; both depend on the order in FormatNames.
void TfraICSSettings::cmbInputFormatChange(int Index)
{
    if (Index >= 0) FSettings->InputFormat = TICSFormat(Index);
}

void TfraICSSettings::cmbOutputFormatChange(int Index)
{
    if (Index >= 0) FSettings->OutputFormat = TICSFormat(Index);
}

void TfraICSSettings::pbSelectInputFilterClick() { PopupFilter(lInput); }

void TfraICSSettings::pbSelectOutputFilterClick() { PopupFilter(lOutput); }

// The side must be stored before the rest: ShowFilterChecks reads it for the marks, and popup
// returns at once, so ProfileKindClick needs it later, when the user has chosen.
void TfraICSSettings::PopupFilter(TList List)
{
    FCurrentFilter = List;
    ShowFilterChecks();
    pmFilterOutput->popup(QCursor::pos());
}

void TfraICSSettings::ProfileKindClick(TICSProfileKind Kind)
{
    // A reference to the stored filter of the current side, so the change below lasts beyond this
    // call.
    TICSProfileKinds& filter = Filter(FCurrentFilter);
    if (filter.Contains(Kind))
        filter.Exclude(Kind);
    else
        filter.Include(Kind);
    ListProfiles(FCurrentFilter);
    // Qt has already flipped the mark of the clicked item. Setting all marks again from the filter
    // makes the menu follow the set itself, including kinds that the change may have affected
    // besides the clicked one.
    ShowFilterChecks();
}

// Maps each kind to its menu item; a value outside the enumeration gives null.
QAction* TfraICSSettings::KindAction(TICSProfileKind Kind) const
{
    switch (Kind) {
    case pkInput: return InputProfiles1;
    case pkDisplay: return DisplayProfiles1;
    case pkColorSpace: return ColorSpaceProfiles1;
    case pkOutput: return OutputProfiles1;
    case pkAbstract: return AbstractProfiles1;
    case pkAll: return AllProfiles1;
    }
    return nullptr;
}

void TfraICSSettings::ShowFilterChecks()
{
    const TICSProfileKinds filter = Filter(FCurrentFilter);
    // Walks the kinds by number and uses each action without a test, so the values from pkInput to
    // pkAll must be contiguous and each needs its case in KindAction. A new kind in that range
    // therefore needs a menu item too.
    for (int kind = pkInput; kind <= pkAll; ++kind)
        KindAction(TICSProfileKind(kind))->setChecked(filter.Contains(TICSProfileKind(kind)));
}

}  // namespace brs::editors
