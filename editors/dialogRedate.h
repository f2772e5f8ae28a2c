// TdlgRedate: the "Re-date" dialog of one TRedateSettings (the dialog's own Settings, which the caller
// assigns into and back from). Page "Exif Date/Time" sets the Exif date to an entered date and time or
// shifts it; page "File Date/Time" sets the file date to the Exif date or to an entered day with an optional
// time. Every control writes into Settings at once; showing the dialog fills the controls and writes nothing.
#pragma once

#include "uSettingsDialog.h"

#include "model/uWallSched_Settings.h"

#include <memory>

class QCheckBox;
class QDateEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace brs::editors {

class TdlgRedate : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgRedate(QWidget* Owner = nullptr);
    ~TdlgRedate() override;

    TRedateSettings* Settings() const { return FSettings.get(); }

    // The showing step: the Exif page becomes active and the controls take the settings.
    void ShowSettings();

    QTabWidget* pcPages;
    QWidget* tsExif;
    QCheckBox* cbChangeExif;
    QWidget* pnlExif;
    QRadioButton* rbExifSingle;
    QWidget* pnlExifSingle;
    QDateEdit* dtExifDate;
    QTimeEdit* dtExifTime;
    QRadioButton* rbExifShifted;
    QWidget* pnlExifShift;
    QSpinBox* seDays;
    QSpinBox* seHours;
    QSpinBox* seMinutes;
    QSpinBox* seSeconds;
    QWidget* tsFile;
    QCheckBox* cbChangeFile;
    QWidget* pnlFile;
    QCheckBox* cbUseExif;
    QWidget* pnlFileDate;
    QDateEdit* dtDate;
    QCheckBox* cbTimeAlso;
    QTimeEdit* dtTime;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void cbChangeExifClick();
    void rbExifSingleClick();
    void rbExifShiftedClick();
    void dtExifChange();
    void cbChangeFileClick();
    void cbUseExifClick();
    void dtDateChange();
    void dtTimeChange();
    void cbTimeAlsoClick();
    void ApplyPanels();

    std::unique_ptr<TRedateSettings> FSettings;
    bool FShowing = false;
};

}  // namespace brs::editors
