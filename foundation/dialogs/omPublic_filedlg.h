// The open and save dialogs as non-visual components (TOpenDialog, TSaveDialog) that keep their settings
// and the last file chosen, and show through one small service, as the message dialogs do: the widget
// library's service (foundation/gui/FileDialogs.h) shows QFileDialog, tests and unattended work install
// one that answers from a script without a window.
// Filters are written as the program's dialogs write them: description and mask pairs separated by "|",
// masks separated by ";" ("Batch files (*.bat)|*.bat|All files|*.*").
#pragma once

#include "foundation/objects/Classes.h"
#include "foundation/settings/Fonts.h"

#include <QImage>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace brs {

BRS_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
         ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware,
         ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog,
         ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, ofForceShowHidden)
using TOpenOptions = TSet<TOpenOption>;

// The picture of a file for the preview pane of an open dialog; none when the file cannot be read. It is
// called on a reader thread, one file at a time, and must not touch widgets.
using TPicturePreviewFunction = std::function<std::optional<QImage>(const QString& FileName)>;

// One file dialog to show. On confirmation the service fills FileName (the first file), Files and
// FilterIndex (1-based) with the user's choice.
struct TFileDialogRequest {
    enum TKind { fdOpen, fdSave } Kind = fdOpen;
    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;
    QString DefaultExt;
    QString FileName;
    QStringList Files;
    TOpenOptions Options;
    // Set: an open dialog shows the picture of the file pointed at beside the file list.
    TPicturePreviewFunction Preview;
};

// The filter as Qt's name filters: "Batch files (*.bat)", "All files (*.*)". A description that does not
// already end with its masks in brackets gets them; a description without a mask is dropped.
QStringList QtNameFilters(const QString& Filter);
// The file name with the default extension added when it has none (DefaultExt with or without its dot).
QString WithDefaultExt(const QString& FileName, const QString& DefaultExt);

// The root of a folder chooser that stands for the whole file system.
inline constexpr const char* RootDesktop = "rfDesktop";

// One folder chooser to show. On confirmation the service sets Folder to the chosen folder.
struct TFolderDialogRequest {
    QString Caption;
    QString Question;          // the text above the folders
    QString Root;              // the top of the tree: a folder, or RootDesktop
    bool AllowCreate = false;  // offers a line for making a sub-folder of the selected folder
    QString Folder;            // selected when the chooser opens (when it exists); the choice on confirmation
};

// One colour dialog to show: it opens with Color, which takes the choice on confirmation.
struct TColorDialogRequest {
    QString Title;
    TColor Color = clBlack;
};

// One font dialog to show: it opens with the font's name, size and style, which take the choice on
// confirmation (the colour and character set stay).
struct TFontDialogRequest {
    QString Title;
    TFont* Font = nullptr;
};

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // Shows the dialog; true when the user confirmed a choice.
    virtual bool Execute(TFileDialogRequest& Request) = 0;
    // Shows the folder chooser; true when the user confirmed a folder. Without a window: cancelled.
    virtual bool SelectFolder(TFolderDialogRequest&) { return false; }
    // Shows the colour dialog; true when the user confirmed a colour. Without a window: cancelled.
    virtual bool SelectColor(TColorDialogRequest&) { return false; }
    // Shows the font dialog; true when the user confirmed a font. Without a window: cancelled.
    virtual bool SelectFont(TFontDialogRequest&) { return false; }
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

// Answers from a queue: a file name (or folder) chosen, or cancel; with the queue empty it cancels. Colour
// dialogs answer from a queue of their own. Records requests.
class TScriptedFileDialogs : public IFileDialogs {
public:
    void Choose(const QString& FileName, int FilterIndex = 0) { FAnswers.push_back(TChoice{FileName, FilterIndex}); }
    void Cancel() { FAnswers.push_back(std::nullopt); }
    bool Execute(TFileDialogRequest& Request) override;
    bool SelectFolder(TFolderDialogRequest& Request) override;
    void ChooseColor(TColor Color) { FColorAnswers.push_back(Color); }
    void CancelColor() { FColorAnswers.push_back(std::nullopt); }
    bool SelectColor(TColorDialogRequest& Request) override;
    // Font dialogs answer from a queue of their own: a name, size and style chosen, or cancel.
    void ChooseFont(const QString& Name, int Size, TFontStyles Style = {}) { FFontAnswers.push_back(TFontChoice{Name, Size, Style}); }
    void CancelFont() { FFontAnswers.push_back(std::nullopt); }
    bool SelectFont(TFontDialogRequest& Request) override;
    std::vector<TFileDialogRequest> Requests;
    std::vector<TFolderDialogRequest> FolderRequests;
    std::vector<TColorDialogRequest> ColorRequests;
    QStringList FontRequests;  // the title of every font dialog asked for

private:
    struct TFontChoice {
        QString Name;
        int Size;
        TFontStyles Style;
    };
    std::deque<std::optional<TFontChoice>> FFontAnswers;
    struct TChoice {
        QString FileName;
        int FilterIndex;  // 0: the one the dialog opened with
    };
    std::optional<TChoice> NextAnswer();
    std::deque<std::optional<TChoice>> FAnswers;
    std::deque<std::optional<TColor>> FColorAnswers;
};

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
    // The preview of the pictures pointed at; none shows no preview.
    virtual TPicturePreviewFunction PreviewFunction() const { return {}; }
};

class TSaveDialog : public TOpenDialog {
    BRS_CLASS(TSaveDialog, TOpenDialog)
public:
    explicit TSaveDialog(TComponent* Owner = nullptr) : TOpenDialog(Owner) {}

protected:
    TFileDialogRequest::TKind Kind() const override { return TFileDialogRequest::fdSave; }
};

// The folder chooser with the question text and, when AllowCreate, a line for making a sub-folder. A Folder
// that is empty or no existing folder becomes the folder last chosen (the setting "SelectFolderDir"), else
// the user's pictures folder, else the home folder, and stays so when the user cancels. A Root that is no
// existing folder becomes RootDesktop. On confirmation Folder takes the choice, which is remembered.
bool SelectFolder(const QString& Caption, const QString& Question, const QString& Root, bool AllowCreate,
                  QString& Folder);

}  // namespace brs
