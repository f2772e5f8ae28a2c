// The open and save dialogs as non-visual components (TOpenDialog, TSaveDialog) that keep their settings
// and the last file chosen, and show through one small service, as the message dialogs do: the widget
// library's service (foundation/gui/FileDialogs.h) shows QFileDialog, tests and unattended work install
// one that answers from a script without a window.
// Filters are written as the program's dialogs write them: description and mask pairs separated by "|",
// masks separated by ";" ("Batch files (*.bat)|*.bat|All files|*.*").
#pragma once

#include "Classes.h"

#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace brs {

BRS_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
         ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware,
         ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog,
         ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, ofForceShowHidden)
using TOpenOptions = TSet<TOpenOption>;

// One file dialog to show. On confirmation the service fills FileName (the first file), Files and
// FilterIndex (1-based) with the user's choice. A folder dialog (fdFolder) picks an existing folder,
// starting in InitialDir with FileName preselected, and answers it in FileName; filters do not apply.
struct TFileDialogRequest {
    enum TKind { fdOpen, fdSave, fdFolder } Kind = fdOpen;
    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;
    QString DefaultExt;
    QString FileName;
    QStringList Files;
    TOpenOptions Options;
};

// The filter as Qt's name filters: "Batch files (*.bat)", "All files (*.*)". A description that does not
// already end with its masks in brackets gets them; a description without a mask is dropped.
QStringList QtNameFilters(const QString& Filter);
// The file name with the default extension added when it has none (DefaultExt with or without its dot).
QString WithDefaultExt(const QString& FileName, const QString& DefaultExt);

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // Shows the dialog; true when the user confirmed a choice.
    virtual bool Execute(TFileDialogRequest& Request) = 0;
};

// The service in use (not owned). Without one installed every dialog is cancelled.
IFileDialogs& FileDialogs();
IFileDialogs* SetFileDialogs(IFileDialogs* Dialogs);

class TFileDialogsScope {
public:
    explicit TFileDialogsScope(IFileDialogs* dialogs) : FPrevious(SetFileDialogs(dialogs)) {}
    ~TFileDialogsScope() { SetFileDialogs(FPrevious); }
    TFileDialogsScope(const TFileDialogsScope&) = delete;
    TFileDialogsScope& operator=(const TFileDialogsScope&) = delete;

private:
    IFileDialogs* FPrevious;
};

// Answers from a queue: a file name chosen, or cancel; with the queue empty it cancels. Records requests.
class TScriptedFileDialogs : public IFileDialogs {
public:
    void Choose(const QString& FileName, int FilterIndex = 0) { FAnswers.push_back(TChoice{FileName, FilterIndex}); }
    void Cancel() { FAnswers.push_back(std::nullopt); }
    bool Execute(TFileDialogRequest& Request) override;
    std::vector<TFileDialogRequest> Requests;

private:
    struct TChoice {
        QString FileName;
        int FilterIndex;  // 0: the one the dialog opened with
    };
    std::deque<std::optional<TChoice>> FAnswers;
};

// The folder chooser: Caption as its title, starting at Folder (or Root when Folder is empty). True and
// the chosen folder in Folder when the user confirmed one; false and Folder unchanged otherwise.
bool SelectFolder(const QString& Caption, const QString& Root, QString& Folder);

// The open dialog: its settings and the last choice, kept between uses.
class TOpenDialog : public TComponent {
    BRS_CLASS(TOpenDialog, TComponent)
public:
    explicit TOpenDialog(TComponent* Owner = nullptr) : TComponent(Owner) {}
    // Shows the dialog through the service with the settings; on confirmation FileName (with DefaultExt
    // added when it has no extension), Files and FilterIndex take the choice. True when confirmed.
    virtual bool Execute();

    QString DefaultExt;
    QString FileName;
    QStringList Files;
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;
    TOpenOptions Options{ofHideReadOnly, ofEnableSizing};
    QString Title;

protected:
    virtual TFileDialogRequest::TKind Kind() const { return TFileDialogRequest::fdOpen; }
};

class TSaveDialog : public TOpenDialog {
    BRS_CLASS(TSaveDialog, TOpenDialog)
public:
    explicit TSaveDialog(TComponent* Owner = nullptr) : TOpenDialog(Owner) {}

protected:
    TFileDialogRequest::TKind Kind() const override { return TFileDialogRequest::fdSave; }
};

}  // namespace brs
