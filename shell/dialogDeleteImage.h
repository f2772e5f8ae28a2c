// TdlgDeleteImage: confirms the deletion of images and lets the user keep their files on disk. The delete
// commands fill it (the question, whether the disk choice is offered) and read the answer back.
#pragma once

#include "foundation/gui/uCorvitForm.h"

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace brs {

class TAlphaShow;

class TdlgDeleteImage : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgDeleteImage(QWidget* Owner = nullptr);
    ~TdlgDeleteImage() override;

    void SetPrompt(const QString& Text);
    // The files go from disk: cbLeaveOnDisk is the opposite.
    void SetDeleteFromDisk(bool Value);
    bool GetDeleteFromDisk() const;
    void SetDiskChoiceEnabled(bool Value);

    QLabel* Label1;
    QCheckBox* cbLeaveOnDisk;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    std::unique_ptr<TAlphaShow> FAlphaShow;
};

}  // namespace brs
