// TfraImageProps, the descriptive-metadata editor of one image: a caption with the image name and file, the
// thumbnail with a large preview, photo date, file size and dimensions, the catalogue rating, and the XMP
// fields of the editor schema in the embedded meta-info frame. Apply writes the edited packet into the image
// (or its ".xmp" side file), maps it onto the record and stores rating and XMP rows in the catalogue; the frame
// also imports EXIF/IPTC and XMP files, exports XMP files, applies stored detail profiles and opens the editor
// schema designer.
//
// A packet that could not be read leaves Apply off (writing would replace it by the edited fields alone); a
// failed write is reported with the file and the reason and keeps the frame modified.
#pragma once

#include "metadata/uMacroParser.h"

#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace brs {
class TCatalog;
class TCatalogItem;
class TImageDetail;
class TImageDetailModel;
class TImageItem;
class TImageModel;
class TMetaSchemaModel;
class TXMP;
class TfrmAlphaImagePreview;
}  // namespace brs

namespace brs::editors {

class TfraImageMetaInfo;

class TfraImageProps : public QWidget {
    Q_OBJECT

public:
    explicit TfraImageProps(QWidget* Parent = nullptr);
    ~TfraImageProps() override;

    // ---- State ----
    TImageItem* ImageItem() const { return FImageItem; }
    // First offers unsaved changes of the current image, then shows Item (the caller queues a refresh).
    void SetImageItem(TImageItem* Item);
    TImageModel* Model() const { return FModel; }
    void SetModel(TImageModel* Value) { FModel = Value; }
    TCatalog* Catalog() const { return FCatalog; }
    void SetCatalog(TCatalog* Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value);
    // Why the shown image's packet could not be read; empty when it was.
    const QString& LoadError() const { return FLoadError; }
    // The last apply's problems (empty after a clean one).
    const QString& ApplyError() const { return FApplyError; }
    // The editor schema was changed in the designer since the frame was made.
    bool SchemaEdited() const { return FSchemaEdited; }

    TXMP* GetXMP() const;
    TMetaSchemaModel* GetMetaSchemaModel() const;
    TfraImageMetaInfo* MetaInfo() const { return fraImageMetaInfo1; }

    // ---- Operations ----
    // Restarts the 300 ms refresh timer.
    void QueueRefresh();
    // The timer's work: the shown image read again, Modified cleared. Changes not applied yet to the image
    // read last stay over what is read again of it (another window wrote the file meanwhile), and Modified
    // with them.
    void Reload();
    // When there are unapplied changes: asks whether to apply them (Yes applies); true when it asked.
    bool CheckUnsavedChanges();
    // Writes the packet, maps it onto the record and stores the catalogue row. False when it was refused or
    // the packet was not written (the reason then in ApplyError and shown).
    bool Apply();
    void Clear();
    void ImportMeta();
    void ImportXMPFile(const QString& FileName);
    void ExportXMPFile(const QString& FileName);
    void ChooseRating(int Rating);
    void DetailProfiles();
    // The profile's XMP lines merged into the packet.
    void ApplyProfile(TImageDetail* Profile);
    // The drop-down menu rebuilt from the stored profiles.
    void FillProfilesMenu();
    void EditMetaSchema();
    void TogglePreview();
    void UpdateActions();
    // The caption's rich text.
    QString CaptionText() const;

    // Hides the panels the batch form and the profile editor leave out.
    void SetDetailsVisible(bool Value);
    void SetCaptionVisible(bool Value);

    std::function<void(TImageItem*)> OnBeforeApply;
    std::function<void(TImageItem*)> OnAfterApply;

    // ---- Controls ----
    QLabel* pnlCaption;
    QWidget* pnlDetails;
    QLabel* imgThumb;
    QToolButton* pbPreview;
    QLabel* lblPhotoDate;
    QLabel* lblSize;
    QLabel* lblDimensions;
    QWidget* pnlRating;
    QComboBox* cmbCatalogRating;
    QToolButton* pbMetaSchema;
    QToolButton* pbDetailProfiles;
    QToolButton* pbReset;
    QToolButton* pbImportMeta;
    QToolButton* pbApply;
    QMenu* pmProfiles;
    TfraImageMetaInfo* fraImageMetaInfo1;
    QTimer* timRefresh;

    // ---- Actions ----
    QAction* actSave;
    QAction* actReset;
    QAction* actRating[6];
    QAction* actDetailProfiles;
    QAction* actPreview;
    QAction* actImportMeta;
    QAction* actImportXMP;
    QAction* actExportXMP;
    QAction* actMetaEditor;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void MakeActions();
    void LoadRecord(bool KeepEdits);
    void UpdateCaption();
    void SyncRating();
    void ShowRating(int Rating);
    void StoreRating(int Rating);
    void FieldEdited(macros::TMacroParam* Param);
    void ShowThumb();
    void AfterImport();
    int XMPRating() const;
    // Loading the profiles file; false (with the reason said) when it exists and cannot be read.
    bool LoadProfiles(TImageDetailModel* Model, QString& Error) const;
    bool CanWriteImage() const;
    bool CanReadImage() const;
    bool CanWriteCatalog() const;

    TImageItem* FImageItem = nullptr;
    TImageModel* FModel = nullptr;
    TCatalog* FCatalog = nullptr;
    TCatalogItem* FCatalogItem;
    TfrmAlphaImagePreview* FPreview = nullptr;
    bool FModified = false;
    // The catalogue's rating when the image was shown or last applied: changes left unsaved put it back.
    int FRatingAsRead = -1;
    bool FLoading = false;
    bool FSchemaEdited = false;
    QString FLoadError;
    QString FApplyError;
    // The file read last, while its changes may be kept over a read again (not after the user declined them).
    QString FShownFile;
};

}  // namespace brs::editors
