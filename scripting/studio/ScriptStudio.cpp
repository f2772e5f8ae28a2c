#include "ScriptStudio.h"

#include "formScriptDesigner.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/ComponentStream.h"
#include "foundation/system/omPublic_File.h"
#include "scripting/uScripting.h"
#include "setup/uPublic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brs::script {

namespace {

// The root record the studio file stores its item under.
class TStudioScript : public TComponent {
    BRS_CLASS(TStudioScript, TComponent)
public:
    explicit TStudioScript(TComponent* AOwner = nullptr) : TComponent(AOwner), FItem(NewObject<TScriptItem>(nullptr)) {}
    TScriptItem* Item() const { return FItem.get(); }
    void SetItem(TScriptItem* Value) { FItem->Assign(Value); }

private:
    TOwnedPtr<TScriptItem> FItem;
};

// A studio file larger than this is not one.
constexpr qint64 MaxStudioFileSize = qint64(64) << 20;

}  // namespace

BRS_PUBLISHED(TStudioScript, prop("Item", &Self::Item, &Self::SetItem))

void EditInScriptStudio(TScriptItem& Item)
{
    TfrmScriptStudio studio;
    studio.setWindowTitle(studio.windowTitle() + QStringLiteral(" - ") + Item.ItemName);
    try {
        studio.LoadItem(Item);
    } catch (const Exception& e) {
        // Nothing is saved back: an empty design would replace the form that could not be read.
        MessageDlg(QStringLiteral("The form of script \"%1\" cannot be read: %2").arg(Item.ItemName, e.Message()), mtError, {mbOK});
        return;
    }
    studio.ShowModal();
    if (studio.Discarded()) return;
    studio.StoreSource();
    studio.Surface()->SaveToScriptItem(&Item);
}

void InstallScriptStudio() { SetScriptStudio(&EditInScriptStudio); }

QString UserStudioScriptFile() { return QDir(UserDataDir()).filePath(QStringLiteral("Scripts/Studio.vskscript")); }

void LoadStudioScript(const QString& FileName, TScriptItem& Item)
{
    QFile file(FileName);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    if (file.size() > MaxStudioFileSize) throw EReadError(QStringLiteral("The file is too large for a script"));
    const QByteArray bytes = file.readAll();
    TStudioScript holder;
    ReadComponentFromBytes(bytes, holder);
    // The designed form must read as well, or the file is no script the studio can open.
    TOwnedPtr<TScriptDesign> probe(NewObject<TScriptDesign>(nullptr));
    probe->LoadFromScriptItem(holder.Item());
    Item.Assign(holder.Item());
}

void SaveStudioScript(const QString& FileName, TScriptItem& Item)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    TStudioScript holder;
    holder.SetItem(&Item);
    const QByteArray bytes = WriteComponentToBytes(holder);
    WriteFileAtomically(FileName, [&](QIODevice& device) {
        if (device.write(bytes) != bytes.size()) throw EWriteError(device.errorString());
    });
}

void EditUserStudioScript()
{
    const QString fileName = UserStudioScriptFile();
    TOwnedPtr<TScriptItem> item(NewObject<TScriptItem>(nullptr));
    bool fresh = !QFile::exists(fileName);
    if (!fresh) {
        try {
            LoadStudioScript(fileName, *item);
        } catch (const Exception& e) {
            // The damaged file is kept aside under a name of its own; the studio starts on a new script.
            QString aside = fileName + QStringLiteral(".bad");
            for (int n = 2; QFile::exists(aside); ++n) aside = fileName + QStringLiteral(".bad%1").arg(n);
            const bool moved = QFile::rename(fileName, aside);
            MessageDlg(moved ? QStringLiteral("The script file \"%1\" cannot be read (%2). It was renamed to \"%3\"; a new script is started.")
                                   .arg(fileName, e.Message(), aside)
                             : QStringLiteral("The script file \"%1\" cannot be read (%2) and cannot be renamed.").arg(fileName, e.Message()),
                       mtError, {mbOK});
            if (!moved) return;   // never write over a file the user may still want
            item.reset(NewObject<TScriptItem>(nullptr));
            fresh = true;
        }
    }
    if (fresh) {
        item->InitializeTemplate();
        item->ItemName = QStringLiteral("Script");
    }
    item->Edit();
    try {
        SaveStudioScript(fileName, *item);
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("The script cannot be saved to \"%1\": %2").arg(fileName, e.Message()), mtError, {mbOK});
    }
}

}  // namespace brs::script
