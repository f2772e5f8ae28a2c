// TdlgImageDetailProfiles, "Image Detail Profiles...": the profiles of a detail model listed by name, created,
// edited (in the image properties dialog's profile form), renamed, deleted and saved to the profiles file. A
// model read from a damaged file is never saved: OK and Save Profiles say so instead of writing.
#pragma once

#include "editors/uSettingsDialog.h"

class QAction;
class QListWidget;
class QMenu;
class QToolBar;

namespace brs {
class TImageDetail;
class TImageDetailModel;
}  // namespace brs

namespace brs::editors {

class TdlgImageDetailProfiles : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgImageDetailProfiles(QWidget* Owner = nullptr);

    TImageDetailModel* Model() const { return FModel; }
    void SetModel(TImageDetailModel* Value);
    // Why the profiles file must not be written (it could not be read); empty: it may.
    void SetSaveRefused(const QString& Reason) { FSaveRefused = Reason; }

    void RefreshProfiles();
    TImageDetail* SelectedProfile() const;

    void AddDetail();
    void EditDetail();
    void DeleteDetail();
    void RenameDetail();
    // False when the file was not written (refused or failed; said).
    bool SaveProfiles();
    void UpdateActions();

    QListWidget* lbProfiles;
    QToolBar* tbActions;
    QMenu* pmProfiles;
    QAction* actAddDetail;
    QAction* actEditDetail;
    QAction* actDeleteDetail;
    QAction* actRenameDetail;
    QAction* actRefresh;
    QAction* actSaveProfiles;

protected:
    void OkBtnClick() override;
    void showEvent(QShowEvent* Event) override;

private:
    // The image properties dialog on the profile: true on OK.
    bool EditProfile(TImageDetail* Profile, bool IsNew);
    bool AskName(QString& Name);

    TImageDetailModel* FModel = nullptr;
    QString FSaveRefused;
};

// The profiles dialog on Model, run modally: true on OK, with the selected profile (none when the list is
// empty). SaveRefused: why the profiles file must not be written, or empty.
bool RunDetailProfiles(QWidget* Owner, TImageDetailModel* Model, const QString& SaveRefused, TImageDetail*& Chosen);

}  // namespace brs::editors
