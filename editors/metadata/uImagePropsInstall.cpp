/*
 * Connects the image properties editors to the rest of the program through registered functions,
 * so that the callers need only the interfaces. The Install functions register a part factory, the
 * dialog runners and the tag question, and so have to run before those hooks are used.
 * RunImagePropsDialog and EditMetaProperties both run TdlgImageProps: the first for one image with
 * its model and catalog, the second for a batch step whose XMP and schema are carried in and out.
 */
#include "uImagePropsInstall.h"

#include "dialogImageProps.h"
#include "editors/EffectEditors.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uImagePropsPart.h"
#include "shell/ufCollectionViewer.h"
#include "ufIPTCEditor.h"
#include "ufIPTCSelection.h"
#include "ufImageProps.h"

#include <QApplication>
#include <QFileInfo>
#include <memory>

namespace brs::editors {

namespace {

// The frame seen through the part's interface; the widget is the part.
class TImagePropsPart : public TfraImageProps, public IImagePropsPart {
public:
    // Both bases have callbacks of the same name. The frame's are bound here to forward to the
    // interface's, which are looked up at each call, so the host may set them later or leave them
    // empty.
    explicit TImagePropsPart(QWidget* Parent) : TfraImageProps(Parent)
    {
        TfraImageProps::OnBeforeApply = [this](TImageItem* Item) {
            if (IImagePropsPart::OnBeforeApply) IImagePropsPart::OnBeforeApply(Item);
        };
        TfraImageProps::OnAfterApply = [this](TImageItem* Item) {
            if (IImagePropsPart::OnAfterApply) IImagePropsPart::OnAfterApply(Item);
        };
    }

    QWidget* Widget() override { return this; }
    void SetModel(TImageModel* Model) override { TfraImageProps::SetModel(Model); }
    void SetCatalog(TCatalog* Catalog) override { TfraImageProps::SetCatalog(Catalog); }
    TCatalog* Catalog() const override { return TfraImageProps::Catalog(); }
    void SetImageItem(TImageItem* Item) override { TfraImageProps::SetImageItem(Item); }
    TImageItem* ImageItem() const override { return TfraImageProps::ImageItem(); }
    void QueueRefresh() override { TfraImageProps::QueueRefresh(); }
    bool CheckUnsavedChanges() override { return TfraImageProps::CheckUnsavedChanges(); }
    bool Modified() const override { return TfraImageProps::Modified(); }
    TXMP* GetXMP() override { return TfraImageProps::GetXMP(); }
    QAction* RatingAction(int Rating) const override
    {
        // Ratings run from 0 to 5, one action for each; any other number gives null instead of
        // reading past the array.
        return Rating >= 0 && Rating <= 5 ? actRating[Rating] : nullptr;
    }
    QAction* DetailProfilesAction() const override { return actDetailProfiles; }
};

}  // namespace

bool RunImagePropsDialog(QWidget* Owner, TImageModel* Model, TCatalog* Catalog, TImageItem* Image,
                         TMetaSchemaModel* Schema, bool& SchemaGiven)
{
    // Cleared first, so the caller finds false after a cancel too.
    SchemaGiven = false;
    bool schemaRead = false;
    if (!MetaSchemaEditFile.isEmpty() && QFileInfo::exists(MetaSchemaEditFile)) {
        // This model is loaded only to learn whether the file can be read, and is then dropped. It
        // is read before the dialog runs, so the answer describes the file as it was at that time.
        TOwnedPtr<TMetaSchemaModel> probe(NewObject<TMetaSchemaModel>());
        probe->UseNotification = false;
        schemaRead = probe->LoadOrInitialize(MetaSchemaEditFile);
    }
    std::unique_ptr<TdlgImageProps> dialog(NewForm<TdlgImageProps>(Owner));
    dialog->SetModel(Model);
    dialog->SetCatalog(Catalog);
    dialog->SetImageItem(Image);
    if (dialog->exec() != mrOk) return false;
    // Schema may be null when the caller does not want the groups; SchemaGiven then stays false.
    if (Schema) {
        Schema->SetGroups(dialog->GetMetaSchemaModel()->Groups());
        SchemaGiven = schemaRead || dialog->fraImageProps->SchemaEdited();
    }
    return true;
}

// The factory's parts are made with the given parent, which under Qt's rules deletes them with
// itself.
void InstallImagePropsPart()
{
    SetImagePropsPartFactory([](QWidget* Parent) -> IImagePropsPart* { return new TImagePropsPart(Parent); });
    SetIPTCEditorRun(&RunIPTCEditor);
    SetImagePropsDialog(&RunImagePropsDialog);
}

void InstallIPTCExportTags()
{
    SetAskIPTCExportTags([](const QStringList& Preselected, QStringList& Chosen) {
        // The callback is given no window, so the question is placed over whichever window is
        // active.
        return AskIPTCTags(QApplication::activeWindow(), Preselected, Chosen);
    });
}

// ---- The batch step's editor ------------------------------------------------------------------------------

TEditorAnswer TDialogEffectEditors::EditMetaProperties(TMetaPropertiesEdit& Edit, const TEditorPlace& Place)
{
    std::unique_ptr<TdlgImageProps> dialog(NewForm<TdlgImageProps>(nullptr));
    dialog->SetBatchForm(Edit.Caption);
    // Both Schema and XMP are optional in the edit; what is null is neither loaded here nor
    // written back below.
    if (Edit.Schema) dialog->GetMetaSchemaModel()->SetGroups(Edit.Schema->Groups());
    QStringList lines;
    if (Edit.XMP) Edit.XMP->SaveToStrings(lines);
    // The XMP travels as lines of text in both directions, so the dialog edits a packet of its
    // own. Without an XMP the list is empty.
    dialog->LoadXMPLines(lines);
    dialog->SetImageItem(Edit.Record);
    const TEditorAnswer answer = ShowEditorDialog(*dialog, Place.Monitor);
    // Any answer but OK is passed on with Edit left untouched.
    if (answer != eaOK) return answer;
    if (Edit.XMP) {
        lines.clear();
        dialog->GetXMP()->SaveToStrings(lines);
        Edit.XMP->LoadFromStrings(lines);
    }
    if (Edit.Schema) Edit.Schema->SetGroups(dialog->GetMetaSchemaModel()->Groups());
    return eaOK;
}

}  // namespace brs::editors
