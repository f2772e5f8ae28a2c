// TfraICSSettings: the editor of one TICSSettings, which the frame owns: the input and output profiles
// chosen from the installed RGB profiles (each list filtered by profile kinds through a menu), rendering
// intent, black-point compensation, no-transform, precalculation and the two pixel formats. Every change is
// written into the settings at once; ShowSettings lists the profiles and fills the controls.
//
// The profiles are those of ICMFolder and the system's ICC folders, sub-folders included: ".icm" files, and
// ".icc" files too unless the setting "UseICC" of section "ICM" is 0.
#pragma once

#include "model/uWallSched_Settings.h"

#include <QFrame>
#include <QStringList>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;
class QToolButton;

namespace brs::editors {

class TfraICSSettings : public QFrame {
    Q_OBJECT

public:
    explicit TfraICSSettings(QWidget* Parent = nullptr);
    ~TfraICSSettings() override;

    TICSSettings* Settings() const { return FSettings.get(); }
    // The kinds each list offers; callers may change them before ShowSettings.
    TICSProfileKinds InputFilter{pkInput, pkDisplay, pkColorSpace};
    TICSProfileKinds OutputFilter{pkAll};
    // The full paths of the listed profiles, index for index with the items of cmbSource and cmbTarget.
    const QStringList& SourceFiles() const { return FSourceFiles; }
    const QStringList& TargetFiles() const { return FTargetFiles; }

    // Lists both profile lists through their filters and fills every control from the settings; writes
    // nothing into them.
    void ShowSettings();

    QLabel* lblSource;
    QComboBox* cmbSource;
    QToolButton* pbSelectInputFilter;
    QLabel* lblTarget;
    QComboBox* cmbTarget;
    QToolButton* pbSelectOutputFilter;
    QLabel* lblIntent;
    QComboBox* cmbIntent;
    QCheckBox* cbWBCompensation;
    QCheckBox* cbNoTransform;
    QGroupBox* rgPrecalculation;
    QLabel* lblInputFormat;
    QComboBox* cmbInputFormat;
    QLabel* lblOutputFormat;
    QComboBox* cmbOutputFormat;
    QMenu* pmFilterOutput;
    QAction* InputProfiles1;
    QAction* DisplayProfiles1;
    QAction* ColorSpaceProfiles1;
    QAction* OutputProfiles1;
    QAction* AbstractProfiles1;
    QAction* AllProfiles1;

    // The radio button of a precalculation.
    QRadioButton* PrecalculationButton(TICSPrecalculation Value) const;

private:
    enum TList { lInput, lOutput };

    void cmbSourceChange(int Index);
    void cmbTargetChange(int Index);
    void cmbIntentChange(int Index);
    void cbWBCompensationClick();
    void cbNoTransformClick();
    void rgPrecalculationClick(int Index);
    void cmbInputFormatChange(int Index);
    void cmbOutputFormatChange(int Index);
    void pbSelectInputFilterClick();
    void pbSelectOutputFilterClick();
    // A menu item chosen: the kind toggled in the current filter.
    void ProfileKindClick(TICSProfileKind Kind);

    // Lists the profiles of one list through its filter and selects its stored profile.
    void ListProfiles(TList List);
    // Selects the entry of the stored path: the same path, else the one path that differs only in letter
    // case; no selection without either.
    static void SelectProfile(QComboBox* Box, const QStringList& Files, const QString& Stored);
    void PopupFilter(TList List);
    void ShowFilterChecks();
    TICSProfileKinds& Filter(TList List) { return List == lInput ? InputFilter : OutputFilter; }
    QAction* KindAction(TICSProfileKind Kind) const;

    std::unique_ptr<TICSSettings> FSettings;
    QButtonGroup* FPrecalculationButtons;
    QStringList FSourceFiles;
    QStringList FTargetFiles;
    TList FCurrentFilter = lInput;
};

}  // namespace brs::editors
