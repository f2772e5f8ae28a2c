// TdlgExif, "Exif information...": the tool window hosting an Exif panel for the classify manager. It keeps
// an image record of its own, which its owner points at the current image; each change is shown through a
// 200 ms timer that every request restarts.
#pragma once

#include "shell/docking/uDockForm.h"

#include "foundation/objects/TypInfo.h"

class QTimer;

namespace brs {

class TImageItem;
class TfraExif;

class TdlgExif : public TDockableForm {
    Q_OBJECT
public:
    TdlgExif(QWidget* Owner, bool StorePosition = true, const QString& Key = QStringLiteral("dlgExif"));
    ~TdlgExif() override;

    // The window's own record; the owner assigns the current image to it.
    TImageItem* ImageItem() const { return FImageItem.get(); }
    const QString& DesignCaption() const { return FDesignCaption; }
    // Brings the window to the top of the tool windows without activating it and restarts the timer.
    void ScheduleRefresh();
    void FormShow() override;
    // The timer's step: the record to the panel, and the panel refreshed.
    void timRefreshTimer();

    TfraExif* fraExif1;
    QTimer* timRefresh;

private:
    TOwnedPtr<TImageItem> FImageItem;
    QString FDesignCaption;
};

}  // namespace brs
