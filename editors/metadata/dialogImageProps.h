// TdlgImageProps, "Image Properties (IPTC/XMP)...": the image properties frame with a tool bar (previous and
// next image of the record's collection, the frame's commands, the XMP model editor, Clear) and OK/Cancel. OK
// applies the changes and closes; a failed apply keeps the dialog open. Its batch form edits the record and
// packet of the "Image Meta Properties" step, its profile form a detail profile; neither writes any file.
#pragma once

#include "editors/uSettingsDialog.h"

class QAction;
class QToolBar;

namespace brs {
class TCatalog;
class TImageItem;
class TImageModel;
class TMetaSchemaModel;
class TXMP;
}  // namespace brs

namespace brs::editors {

class TfraImageProps;

class TdlgImageProps : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgImageProps(QWidget* Owner = nullptr);
    ~TdlgImageProps() override;

    void SetCatalog(TCatalog* Value);
    void SetModel(TImageModel* Value);
    TXMP* GetXMP() const;
    TMetaSchemaModel* GetMetaSchemaModel() const;
    // The record shown; set by the caller before showing (and by the navigation).
    TImageItem* ImageItem() const { return FImageItem; }
    void SetImageItem(TImageItem* Item);
    bool Cancelled() const { return FCancelled; }

    // The batch form: caption given, details and caption panels, Previous, Next and Import Meta hidden, Clear
    // shown; OK writes nothing.
    void SetBatchForm(const QString& Caption);
    // The profile form: as the batch form, Detail Profiles hidden as well, Clear left hidden.
    void SetProfileForm(const QString& Caption);
    // The packet's content replaced by Lines (the step's or profile's XMP lines).
    void LoadXMPLines(const QStringList& Lines);

    void Previous();
    void Next();
    void XMPEditor();
    void UpdateActions();

    QToolBar* tbActions;
    QAction* actPrevious;
    QAction* actNext;
    QAction* actXMPEditor;
    TfraImageProps* fraImageProps;

protected:
    void OkBtnClick() override;
    void reject() override;
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void Show(TImageItem* Item);
    TImageItem* Neighbour(int Step) const;

    TImageItem* FImageItem = nullptr;
    bool FCancelled = false;
    bool FWritesFiles = true;
};

}  // namespace brs::editors
