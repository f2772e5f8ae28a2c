// TModelEngine drives the document commands New, Open, Save and Save As for one model: it shows the file
// dialogs (through the file-dialog service, so tests need no window), calls the model's Reset, Load and
// Save with notifications off while it resets or loads, keeps the current file name and raises before and
// after events around each command, in this order for a load: OnBeforeNew, OnNewFileName (empty),
// OnAfterNew, OnBeforeLoad, OnNewFileName (the file), OnAfterLoad.
//
// A model error never escapes a command: it is reported to the user (an error box naming the file and the
// cause) after the command's after-event, and the command answers false. A failed save keeps the previous
// file name (the model stays modified); a failed load leaves the model reset and clears the file name, so
// the next Save asks for a name instead of writing over the file that could not be read.
#pragma once

#include "foundation/dialogs/omPublic_filedlg.h"
#include "PreLoadedMenu.h"

#include "foundation/objects/XOM.h"

namespace brs {

using TCallBack = TEvent<void()>;
using TBeforeCallBack = TEvent<void(bool& Cancel)>;

// The settings a file dialog is opened with.
class TDialogSettings : public TPersistent {
    BRS_CLASS(TDialogSettings, TPersistent)
public:
    TDialogSettings() = default;
    void Assign(TPersistent* Source) override;
    // Copies the settings onto the dialog; an empty initial folder becomes ".".
    void ApplyTo(TOpenDialog& Dialog) const;

    QString DefaultExt;
    QString Filter;  // description and mask pairs, all separated by "|"
    int FilterIndex = 1;
    QString InitialDir;
    QString Title;
};

class TModelEngine : public TComponent {
    BRS_CLASS(TModelEngine, TComponent)
public:
    explicit TModelEngine(TComponent* Owner = nullptr);
    ~TModelEngine() override;

    // After the set-up: refreshes the entries of an attached recent-files list.
    virtual void Loaded();

    const QString& FileName() const { return FFileName; }
    // Sets the file name and raises OnNewFileName.
    virtual void SetFileName(const QString& Value);
    // The attached recent-files list (none once it has gone).
    TPreLoadedMenu* PreLoadedMenu() const;
    // Attaches a list: its clicks load their file (LoadFile), and every successful load is added to it.
    virtual void SetPreLoadedMenu(TPreLoadedMenu* Value);

    // The commands. A command without a model uses the current Model and, except SaveTo, makes the model
    // it uses the current one. Without any model, Open, Save, SaveAs, SaveTo, LoadFile and Load do nothing
    // and New only raises its events and clears the file name. True when the command was carried out.
    //
    // Writes the model (OnBeforeSave ... OnAfterSave); on success the file name becomes FileName.
    virtual bool SaveTo(TXOMModel* AModel, const QString& AFileName);
    virtual bool LoadFile(const QString& AFileName);
    // OnBeforeNew may cancel (false, nothing else happens); else the file name is cleared, the model reset
    // and OnAfterNew raised.
    virtual bool New(TXOMModel* AModel = nullptr);
    // Shows the open dialog and loads the chosen file.
    virtual bool Open(TXOMModel* AModel = nullptr);
    // Nothing for a file that does not exist. The file is read into a scratch model first: one that cannot be
    // read is reported after OnAfterLoad and changes neither the model nor the file name. Else New (a cancel
    // skips the rest), OnBeforeLoad, the file name, the model's Load, the recent-files list on success, and
    // always OnAfterLoad.
    virtual bool Load(const QString& AFileName, TXOMModel* AModel = nullptr);
    // SaveTo with a file name, SaveAs without one.
    virtual bool Save(const QString& AFileName, TXOMModel* AModel = nullptr);
    // Shows the save dialog (asking before it overwrites a file) and saves to the chosen file.
    virtual bool SaveAs(TXOMModel* AModel = nullptr);

    TCallBack OnBeforeLoad;
    TCallBack OnAfterLoad;
    TCallBack OnBeforeSave;
    TCallBack OnAfterSave;
    TCallBack OnAfterNew;
    TCallBack OnNewFileName;
    TBeforeCallBack OnBeforeNew;

    TDialogSettings* OpenDialogSettings() const { return FOpenDialogSettings.get(); }
    void SetOpenDialogSettings(TDialogSettings* Value) { FOpenDialogSettings->Assign(Value); }
    TDialogSettings* SaveDialogSettings() const { return FSaveDialogSettings.get(); }
    void SetSaveDialogSettings(TDialogSettings* Value) { FSaveDialogSettings->Assign(Value); }
    TXOMModel* Model = nullptr;  // not owned
    bool UseCompression = false;

    // The dialogs, reused by every Open and Save As, so they keep the last file chosen.
    TOpenDialog* OpenDialog() const { return FOpenDialog; }
    TSaveDialog* SaveDialog() const { return FSaveDialog; }

private:
    TXOMModel* Use(TXOMModel* AModel);
    static void Raise(const TCallBack& Event);

    QString FFileName;
    TPreLoadedMenu* FPreLoadedMenu = nullptr;
    std::weak_ptr<void> FPreLoadedMenuLifetime;
    std::unique_ptr<TDialogSettings> FOpenDialogSettings;
    std::unique_ptr<TDialogSettings> FSaveDialogSettings;
    TOpenDialog* FOpenDialog;
    TSaveDialog* FSaveDialog;
};

}  // namespace brs
