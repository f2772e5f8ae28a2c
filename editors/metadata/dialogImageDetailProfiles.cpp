/*
 * Shows a detail model's profiles in a list and changes the model directly as the user adds,
 * edits, renames or deletes, so Cancel does not undo those steps. List items hold raw pointers to
 * the profiles, which is why a completed change is followed by rebuilding the list from the model.
 * SetModel only stores the model; the list fills when the dialog is shown. The file is written by
 * Save Profiles or OK, and OK also remembers the selected profile's GUID for the next opening.
 */
#include "dialogImageDetailProfiles.h"

#include "dialogImageProps.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_IPTC.h"
#include "setup/uPublic.h"
#include "ufImageProps.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace brs::editors {

namespace {

Q_LOGGING_CATEGORY(lcProfiles, "brs.editors.profiles")

const QString Section = QStringLiteral("Details");
const QString LastSelectedKey = QStringLiteral("LastSelected");

// An Exception while reading the stored GUID counts as no selection, so RefreshProfiles falls back
// to the first row instead of failing.
QString StoredSelection()
{
    try {
        return ReadFromRegistry(Section, LastSelectedKey, QString()).ToString();
    } catch (const Exception&) {
        return QString();
    }
}

}  // namespace

TdlgImageDetailProfiles::TdlgImageDetailProfiles(QWidget* Owner)
    : TSettingsDialog(Owner, "dlgImageDetailProfiles", "Image Detail Profiles...")
{
    tbActions = NewControl<QToolBar>(this, "tbActions");
    tbActions->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    lbProfiles = NewControl<QListWidget>(this, "lbProfiles");
    lbProfiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lbProfiles->setContextMenuPolicy(Qt::CustomContextMenu);
    pmProfiles = new QMenu(this);
    pmProfiles->setObjectName(QStringLiteral("pmProfiles"));
    auto make = [this](const char* Name, const char* Caption, const char* Hint, QKeySequence Key,
                       void (TdlgImageDetailProfiles::*Run)()) {
        auto* action = new QAction(QLatin1String(Caption), this);
        action->setObjectName(QLatin1String(Name));
        action->setToolTip(QLatin1String(Hint));
        if (!Key.isEmpty()) action->setShortcut(Key);
        connect(action, &QAction::triggered, this, [this, Run] { (this->*Run)(); });
        addAction(action);
        return action;
    };
    actAddDetail = make("actAddDetail", "&New Profile", "add a new detail profile...", {},
                        &TdlgImageDetailProfiles::AddDetail);
    actEditDetail = make("actEditDetail", "&Edit Profile", "update the selected detail profile...", {},
                         &TdlgImageDetailProfiles::EditDetail);
    actDeleteDetail = make("actDeleteDetail", "&Delete Profile", "remove the selected profile...",
                           QKeySequence(Qt::Key_Delete), &TdlgImageDetailProfiles::DeleteDetail);
    actRenameDetail = make("actRenameDetail", "&Rename", "rename the selected detail profile...",
                           QKeySequence(Qt::Key_F2), &TdlgImageDetailProfiles::RenameDetail);
    actRefresh = make("actRefresh", "&Refresh", "refresh the detail profiles...", QKeySequence(Qt::Key_F5),
                      &TdlgImageDetailProfiles::RefreshProfiles);
    actSaveProfiles = make("actSaveProfiles", "&Save Profiles", "store the current detail profiles...", {}, nullptr);
    connect(actSaveProfiles, &QAction::triggered, this, [this] { SaveProfiles(); });
    tbActions->addAction(actAddDetail);
    tbActions->addAction(actEditDetail);
    tbActions->addAction(actDeleteDetail);
    tbActions->addSeparator();
    tbActions->addAction(actRefresh);
    tbActions->addSeparator();
    tbActions->addAction(actSaveProfiles);
    pmProfiles->addAction(actAddDetail);
    pmProfiles->addAction(actEditDetail);
    pmProfiles->addAction(actDeleteDetail);
    pmProfiles->addSeparator();
    pmProfiles->addAction(actRenameDetail);
    pmProfiles->addSeparator();
    pmProfiles->addAction(actRefresh);
    connect(lbProfiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { pmProfiles->popup(lbProfiles->viewport()->mapToGlobal(At)); });
    connect(lbProfiles, &QListWidget::itemDoubleClicked, this, [this] { EditDetail(); });
    connect(lbProfiles, &QListWidget::currentRowChanged, this, [this] { UpdateActions(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbActions);
    layout->addWidget(lbProfiles, 1);
    layout->addWidget(Buttons());
    resize(513, 292);
    FinishCreate();
    UpdateActions();
}

// Does not fill the list: a caller that swaps the model while the dialog is open has to call
// RefreshProfiles, or the items keep pointing into the earlier model.
void TdlgImageDetailProfiles::SetModel(TImageDetailModel* Value)
{
    FModel = Value;
    UpdateActions();
}

void TdlgImageDetailProfiles::showEvent(QShowEvent* Event)
{
    TSettingsDialog::showEvent(Event);
    // Spontaneous show events come from the window system, as on restoring a minimised window;
    // refreshing then would throw the user's current row back to the stored one.
    if (!Event->spontaneous()) RefreshProfiles();
}

// Rebuilds the list and picks the row from the stored GUID, not from the row current before the
// call. Callers that want another row, such as AddDetail and EditDetail, set it afterwards.
void TdlgImageDetailProfiles::RefreshProfiles()
{
    const QString selected = StoredSelection();
    lbProfiles->setUpdatesEnabled(false);
    lbProfiles->clear();
    if (FModel) {
        QList<TImageDetail*> details;
        for (int i = 0; i < FModel->Details()->Count(); ++i) details << FModel->Details()->Items(i);
        // Sorting a separate list of pointers leaves the model's own order alone. Case is ignored
        // and equal names keep their model order: b, A, a is shown as A, a, b.
        std::stable_sort(details.begin(), details.end(), [](TImageDetail* A, TImageDetail* B) {
            return A->DetailName.compare(B->DetailName, Qt::CaseInsensitive) < 0;
        });
        int row = 0;
        for (int i = 0; i < details.count(); ++i) {
            auto* item = new QListWidgetItem(details[i]->DetailName, lbProfiles);
            item->setData(Qt::UserRole, QVariant::fromValue<void*>(details[i]));
            if (!selected.isEmpty() && details[i]->GUID() == selected) row = i;
        }
        // Row 0 stands when no GUID matches; a match on the third sorted name gives row 2. An
        // empty list gets no current row, which leaves the commands on a profile disabled.
        if (lbProfiles->count() > 0) lbProfiles->setCurrentRow(row);
    }
    lbProfiles->setUpdatesEnabled(true);
    UpdateActions();
}

TImageDetail* TdlgImageDetailProfiles::SelectedProfile() const
{
    QListWidgetItem* item = lbProfiles->currentItem();
    return item ? static_cast<TImageDetail*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

bool TdlgImageDetailProfiles::AskName(QString& Name)
{
    if (!InputQuery(TranslateText(QStringLiteral("Please name the detail profile...")),
                    TranslateText(QStringLiteral("Enter a name for the detail profile")), Name))
        return false;
    // Trimming serves the test only: three spaces are refused, while a name with outer spaces goes
    // back to the caller as typed.
    if (Name.trimmed().isEmpty()) {
        Say(TranslateText(QStringLiteral("No name provided for the detail profile.")));
        return false;
    }
    return true;
}

// Edits an existing profile's image item through a copy, so Cancel leaves it unchanged. A new
// profile's item is edited in place, because AddDetail frees the profile on Cancel. The dialog is
// filled before exec; the item is only stored at first and displayed by the dialog's show event.
bool TdlgImageDetailProfiles::EditProfile(TImageDetail* Profile, bool IsNew)
{
    std::unique_ptr<TdlgImageProps> dialog(NewForm<TdlgImageProps>(this));
    dialog->SetProfileForm(TranslateText(QStringLiteral("Detail profile - %s")).replace(QStringLiteral("%s"),
                                                                                       Profile->DetailName));
    TMetaSchemaModel* schema = dialog->GetMetaSchemaModel();
    // A new profile starts from the schema file if there is one. An existing one uses its stored
    // text, and without any text the dialog's schema stays as created.
    if (IsNew) {
        if (!MetaSchemaDetailFile.isEmpty() && QFileInfo::exists(MetaSchemaDetailFile))
            schema->LoadOrInitialize(MetaSchemaDetailFile);
    } else if (Profile->MetaSchema()->Count() > 0) {
        try {
            schema->FromString(Profile->MetaSchema()->Text());
        } catch (const Exception& e) {
            qCWarning(lcProfiles) << "The editor schema of profile" << Profile->DetailName
                                  << "cannot be read; the default groups are used:" << e.Message();
            schema->Initialize();
        }
    }
    TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
    record->Assign(Profile->ImageItem());
    dialog->LoadXMPLines(Profile->XMP()->List());
    dialog->SetImageItem(IsNew ? Profile->ImageItem() : record.get());
    if (dialog->exec() != mrOk) return false;
    if (!IsNew) Profile->ImageItem()->Assign(record.get());
    QStringList lines;
    dialog->GetXMP()->SaveToStrings(lines);
    Profile->XMP()->SetList(lines);
    if (!IsNew) Profile->MetaSchema()->SetText(schema->AsString());
    return true;
}

void TdlgImageDetailProfiles::AddDetail()
{
    if (!FModel) return;
    QString name;
    if (!AskName(name)) return;
    TImageDetail* profile = FModel->Details()->Add();
    profile->DetailName = name;
    profile->ImageItem()->FileName.clear();
    profile->ImageItem()->SetImageName(QString());
    profile->XMP()->Clear();
    if (!EditProfile(profile, true)) {
        // The profile entered the model before the editor opened, so Cancel has to free it before
        // the list is rebuilt.
        Free(profile);
        RefreshProfiles();
        return;
    }
    RefreshProfiles();
    // The refresh selected the stored profile, so the new one is found by pointer, which stays
    // unique even when two profiles share a name.
    for (int i = 0; i < lbProfiles->count(); ++i)
        if (lbProfiles->item(i)->data(Qt::UserRole).value<void*>() == profile) lbProfiles->setCurrentRow(i);
}

void TdlgImageDetailProfiles::EditDetail()
{
    TImageDetail* profile = SelectedProfile();
    if (!profile) return;
    const int row = lbProfiles->currentRow();
    if (!EditProfile(profile, false)) return;
    RefreshProfiles();
    // EditProfile leaves the name alone, so the sorted position is unchanged and the row number
    // still fits.
    lbProfiles->setCurrentRow(row);
}

void TdlgImageDetailProfiles::DeleteDetail()
{
    TImageDetail* profile = SelectedProfile();
    if (!profile) return;
    if (Ask(TranslateText(QStringLiteral("Are you sure to permanently delete detail profile %s?"))
                .replace(QStringLiteral("%s"), profile->DetailName),
            {mbYes, mbNo}) != mrYes)
        return;
    // Until the refresh the list item still holds the freed pointer; RefreshProfiles clears the
    // items without following it.
    Free(profile);
    RefreshProfiles();
}

void TdlgImageDetailProfiles::RenameDetail()
{
    TImageDetail* profile = SelectedProfile();
    if (!profile) return;
    QString name = profile->DetailName;
    if (!AskName(name)) return;
    profile->DetailName = name;
    RefreshProfiles();
}

bool TdlgImageDetailProfiles::SaveProfiles()
{
    if (!FModel) return false;
    if (!FSaveRefused.isEmpty()) {
        // The two-argument arg fills both places in one pass, so a %2 inside the path is left as
        // it is.
        Say(TranslateText(QStringLiteral("The detail profiles file %1 could not be read, so it is not saved over: %2"))
                .arg(QDir::toNativeSeparators(DetailProfileFile), FSaveRefused),
            {mbOK}, mtError);
        return false;
    }
    if (DetailProfileFile.isEmpty()) return false;
    try {
        QDir().mkpath(QFileInfo(DetailProfileFile).absolutePath());
        FModel->Save(DetailProfileFile, true);
    } catch (const Exception& e) {
        Say(TranslateText(QStringLiteral("The detail profiles could not be saved to %1: %2"))
                .arg(QDir::toNativeSeparators(DetailProfileFile), e.Message()),
            {mbOK}, mtError);
        return false;
    }
    return true;
}

void TdlgImageDetailProfiles::UpdateActions()
{
    const bool selected = lbProfiles->currentItem() != nullptr;
    actAddDetail->setEnabled(FModel != nullptr);
    actEditDetail->setEnabled(selected);
    actDeleteDetail->setEnabled(selected);
    actRenameDetail->setEnabled(selected);
    actRefresh->setEnabled(FModel != nullptr);
    actSaveProfiles->setEnabled(FModel != nullptr);
}

void TdlgImageDetailProfiles::OkBtnClick()
{
    // The result is not looked at: the dialog closes with OK even when nothing was written, and
    // SaveProfiles has shown the message for a refusal or an Exception.
    SaveProfiles();
    if (TImageDetail* profile = SelectedProfile()) WriteToRegistry(Section, LastSelectedKey, profile->GUID());
    TSettingsDialog::OkBtnClick();
}

// Showing the dialog through exec fills the list. Chosen is assigned only on OK and points to a
// profile of Model, not of the dialog, so it outlives the dialog. On Cancel it keeps the caller's
// value.
bool RunDetailProfiles(QWidget* Owner, TImageDetailModel* Model, const QString& SaveRefused, TImageDetail*& Chosen)
{
    std::unique_ptr<TdlgImageDetailProfiles> dialog(NewForm<TdlgImageDetailProfiles>(Owner));
    dialog->SetModel(Model);
    dialog->SetSaveRefused(SaveRefused);
    if (dialog->exec() != mrOk) return false;
    Chosen = dialog->SelectedProfile();
    return true;
}

}  // namespace brs::editors
