// TdlgSaveSettings: the "Save Settings" dialog of one TSaveSettings (the dialog's own Settings, which the
// caller assigns into and back from). Page "&General": output format, file name (chosen through the
// file-dialog service), JPEG quality or file-size limit, TIFF compression, the Exif and IPTC/XMP keep boxes
// and the overwrite box; page "Color Management (ICC/ICM)": the colour conversion applied when saving, in an
// embedded TfraICSSettings. Every control writes into Settings at once, except the frame, whose settings OK
// copies into ICMSettings. Showing the dialog fills the controls; the one thing it writes is the file name's
// extension, which takes the output format's when the two differ.
//
// Callers may hide the file-name row, show the overwrite box and hide the colour-management page before
// showing the dialog.
#pragma once

#include "ufICSSettings.h"
#include "uSettingsDialog.h"

#include "model/uWallSched_Settings.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace brs::editors {

class TdlgSaveSettings : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgSaveSettings(QWidget* Owner = nullptr);
    ~TdlgSaveSettings() override;

    TSaveSettings* Settings() const { return FSettings.get(); }

    // The showing step: every control takes the settings, the general page becomes active and the frame gets
    // a copy of ICMSettings.
    void ShowSettings();
    // The caller's variants.
    void SetFileNameRowVisible(bool Visible);
    void SetICSPageVisible(bool Visible);

    // The quality list's rows.
    enum TQualityRow { qrBest, qrExcellent, qrGood, qrAverage, qrPoor, qrCustom, qrFileSize };

    QTabWidget* pcPages;
    QWidget* tsGeneral;
    QLabel* lblOutputFormat;
    QComboBox* cmbOutputFormat;
    QLabel* lblFileName;
    QLineEdit* dfFileName;
    QToolButton* pbSelectFile;
    QGroupBox* gbSettings;
    QCheckBox* cbKeepExif;
    QCheckBox* cbKeepIPTC;
    QWidget* pnlJPG;
    QLabel* lblJPGSaveQuality;
    QComboBox* cmbJPGSaveQuality;
    QSlider* tbJPGSaveQuality;
    QWidget* pnlFileSize;
    QSpinBox* seSaveSize;
    QLabel* lblKB;
    QWidget* pnlTIF;
    QLabel* lblTIFCompression;
    QComboBox* cmbTIFCompression;
    QCheckBox* cbAllowOverwrite;
    QWidget* tsICS;
    QCheckBox* cbUseICM;
    TfraICSSettings* fraICSSettings1;

protected:
    void showEvent(QShowEvent* Event) override;
    void OkBtnClick() override;

private:
    void cmbOutputFormatChange();
    void dfFileNameChange(const QString& Text);
    // A typed name whose extension is no listed format ("photo.", "photo.xyz") takes the format shown, in
    // the field as in the settings, once typing ends; a name with "%" in it stays as typed.
    void FitNameToFormat();
    void pbSelectFileClick();
    void cmbJPGSaveQualityChange(int Index);
    void tbJPGSaveQualityChange(int Position);
    void seSaveSizeChange(int Value);
    void cmbTIFCompressionChange(int Index);
    void cbUseICMClick();

    void FillOutputFormats();
    void ShowQuality();
    void UpdateGroupVisibility();
    // Sets the track bar and the size without storing them back.
    void SetTrackBar(int Position);
    void SetSaveSize(uint32_t Bytes);

    std::unique_ptr<TSaveSettings> FSettings;
    bool FShowing = false;
};

}  // namespace brs::editors
