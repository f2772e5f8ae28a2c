// TdlgRenameImage: the "Rename Image(s)" dialog of one TRenameSettings (the dialog's own Settings, which the
// caller assigns into and back from): the new-name mask with its placeholders (inserted from the placeholder
// menu), whether names are made unique, and the numbering offset and length. Every control writes into
// Settings at once. An example name, the name a run writes for the first image with the mask, follows 300 ms
// after the last change of the mask or the numbering; an error of the expansion (a script block that fails or
// runs past its step budget) or a name the run refuses shows as the example's text.
//
// ExecuteRenameDialog is the editing pattern around it for one call.
#pragma once

#include "uSettingsDialog.h"

#include "model/uWallSched_Collections.h"
#include "model/uWallSched_Settings.h"

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;
class QSpinBox;
class QTimer;

namespace brs::editors {

class TCaptionValuesPopup;

class TdlgRenameImage : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgRenameImage(QWidget* Owner = nullptr);
    ~TdlgRenameImage() override;

    // The mask starts as "%FileName-%ImageNumber.%FileExtension".
    TRenameSettings* Settings() const { return FSettings.get(); }
    // Copies of the records to rename; the example is made for the first.
    TImageItems* Images() const { return FImages.get(); }
    // Adds a copy of a record to Images. The first record's running number in its own list or collection is
    // kept, so that the example shows the number the record itself will get.
    void AddImage(const TImageItem* Source);

    // How the example is expanded: the record, the mask, the numbering and the list of user answers. The
    // record's own ParseMask unless a test counts the calls.
    using TExampleExpander = std::function<QString(TImageItem& Record, const QString& Mask, int NumberOffset,
                                                   int NumberLength, TStrings* UserValues)>;
    TExampleExpander Expander;

    // What a run writes for a record (its file name) and an expanded mask, shown as the example: the file
    // name of a rename (RenameExample), or a name with its folders below the image's folder for the save
    // step (SaveExample). Raises when the run refuses the name.
    using TExampleTarget =
        std::function<QString(const QString& FileName, const QString& Expanded, const QString& Mask)>;
    TExampleTarget Target;
    static QString RenameExample(const QString& FileName, const QString& Expanded, const QString& Mask);
    static QString SaveExample(const QString& FileName, const QString& Expanded, const QString& Mask);

    // The showing step: the caption with the image count, the controls take the settings and the example is
    // scheduled.
    void FormShow();
    // The timer's work: the example for the current mask and numbering.
    void timRefreshTimer();
    // The record the example is made for: the first of Images, else the sample "sample.jpg" in the user's
    // pictures folder.
    TImageItem* ExampleImage() const;

    QLabel* lblNewName;
    QLineEdit* dfNewName;
    QPushButton* pbSelectt;
    QLabel* lblExample;
    QLineEdit* dfExample;
    QCheckBox* cbUnique;
    QGroupBox* gbNumbering;
    QSpinBox* seNumberOffset;
    QSpinBox* seNumberLength;
    QTimer* timRefresh;
    TCaptionValuesPopup* Popup;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void dfNewNameChange();
    void cbUniqueClick();
    void seNumberOffsetChange();
    void seNumberLengthChange();
    void pbSelecttClick();
    void RestartRefresh();

    std::unique_ptr<TRenameSettings> FSettings;
    TOwnedPtr<TImageItems> FImages;
    TOwnedPtr<TImageItem> FSample;
    // Where the first added record stood: its position in its list, and the image count of its collection
    // (0 outside a collection).
    int FExamplePosition = 0;
    int FExampleCollectionCount = 0;
    bool FShowing = false;
};

// The rename dialog for one call: Settings copied in, the records of Images (when given) copied into the
// dialog, placed on Monitor (when given), shown modally. On OK the settings are copied back, and a mask with
// a placeholder ("%") is remembered as "Rename"/"Mask". True on OK. The dialog is freed on every way out.
bool ExecuteRenameDialog(TRenameSettings& Settings, TImageItems* Images, QScreen* Monitor);

}  // namespace brs::editors
