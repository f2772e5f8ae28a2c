/*
 * Shows the file, folder, colour and font dialogs on behalf of a request that the caller passes by
 * reference. Each method prepares a dialog from the request, runs it modally and writes the choice
 * back only when the user confirmed, so a cancelled request stays as it was. File dialogs also
 * share the folder of the last confirmed file, which serves as a starting place for the next one.
 * The other three read their result in a callback handed to the helper that runs the dialog.
 */
#include "FileDialogs.h"

#include "dialogSelectFolder.h"
#include "kvPicturePreview.h"

#include "foundation/helpers/omPublic_Color.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPointer>
#include <QStandardPaths>
#include <algorithm>

namespace brs {

// The picture pane right of the file list; the dialog is Qt's own, whose layout has room for it.
void AddPicturePreview(QFileDialog* Dialog, const TPicturePreviewFunction& Preview)
{
    // This has to come before the layout is asked for: a native dialog has no Qt layout to extend.
    // If the layout is not a grid, the dialog simply opens without a preview.
    Dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    auto* grid = qobject_cast<QGridLayout*>(Dialog->layout());
    if (!grid) return;
    auto* panel = new TPicturePreviewPanel(Preview, Dialog);
    // Columns count from 0, so columnCount() names a new column right of the existing ones; the
    // pane spans all rows. The dialog is its parent and deletes it.
    grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(Dialog, &QFileDialog::currentChanged, panel, &TPicturePreviewPanel::SelectionChanged);
}

// The first candidate that is an existing folder wins; empty, missing or plain file paths are
// passed over, and the home folder is the last resort.
QString FileDialogStartFolder(const QString& InitialDir, const QString& LastFolder, const QString& PicturesFolder)
{
    for (const QString& folder : {InitialDir, LastFolder, PicturesFolder})
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return QDir::homePath();
}

bool TWidgetFileDialogs::Execute(TFileDialogRequest& Request)
{
    const bool saving = Request.Kind == TFileDialogRequest::fdSave;
    const QString start = FileDialogStartFolder(Request.InitialDir, FLastFolder,
                                                QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    // The guarded pointer turns null if the dialog is destroyed while it runs, for instance
    // together with its parent window.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), Request.Title, start);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet. When opening, multiple selection takes
    // precedence and requires existing files even without ofFileMustExist.
    if (saving)
        dialog->setFileMode(QFileDialog::AnyFile);
    else if (Request.Options.Contains(ofAllowMultiSelect))
        dialog->setFileMode(QFileDialog::ExistingFiles);
    else
        dialog->setFileMode(Request.Options.Contains(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The Qt option switches the question off, hence the negation.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !Request.Options.Contains(ofOverwritePrompt));
    const QStringList filters = QtNameFilters(Request.Filter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        // FilterIndex counts from 1: 2 selects the second filter, 0 falls to the first and too
        // large a number to the last.
        dialog->selectNameFilter(filters.value(std::clamp<qsizetype>(Request.FilterIndex - 1, 0, filters.size() - 1)));
    }
    // Both "txt" and ".txt" are accepted; the leading dot is dropped.
    if (!Request.DefaultExt.isEmpty())
        dialog->setDefaultSuffix(Request.DefaultExt.startsWith(QLatin1Char('.')) ? Request.DefaultExt.mid(1)
                                                                                   : Request.DefaultExt);
    if (!Request.FileName.isEmpty())
        dialog->selectFile(Request.FileName);
    if (Request.Preview && !saving)
        AddPicturePreview(dialog, Request.Preview);
    // The order matters: the pointer is tested after exec() returns and before the dialog is used
    // again.
    const bool confirmed = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
    if (confirmed) {
        Request.Files = dialog->selectedFiles();
        Request.FileName = Request.Files.first();
        FLastFolder = QFileInfo(Request.FileName).absolutePath();
        // Goes back to counting from 1; a filter not found in the list leaves the index alone.
        if (const qsizetype i = filters.indexOf(dialog->selectedNameFilter()); i >= 0)
            Request.FilterIndex = static_cast<int>(i) + 1;
    }
    delete dialog.data();
    return confirmed;
}

bool TWidgetFileDialogs::SelectFolder(TFolderDialogRequest& Request)
{
    bool confirmed = false;
    // The lambda writes to a local variable by reference, so it must have finished by the time the
    // result is returned.
    OnGuiThread([&] {
        auto* dialog = NewForm<TdlgSelectFolder>();
        dialog->SetFolder(Request.Folder);
        dialog->SetQuestion(Request.Question);
        dialog->setWindowTitle(Request.Caption);
        dialog->SetRoot(Request.Root);
        dialog->SetAllowCreate(Request.AllowCreate);
        ExecInFrontOfActiveWindow(dialog, [&] {
            // Accepting with no folder chosen counts as cancelling.
            confirmed = dialog->result() == QDialog::Accepted && !dialog->Folder().isEmpty();
            if (confirmed)
                Request.Folder = dialog->Folder();
        });
    });
    return confirmed;
}

bool TWidgetFileDialogs::SelectColor(TColorDialogRequest& Request)
{
    bool confirmed = false;
    OnGuiThread([&] {
        const TColor start = ColorFromSysColor(Request.Color);
        auto* dialog = new QColorDialog(QColor(GetRValue(start), GetGValue(start), GetBValue(start)));
        if (!Request.Title.isEmpty())
            dialog->setWindowTitle(Request.Title);
        ExecInFrontOfActiveWindow(dialog, [&] {
            const QColor chosen = dialog->selectedColor();
            confirmed = dialog->result() == QDialog::Accepted && chosen.isValid();
            // Only red, green and blue are carried over; an alpha value is dropped.
            if (confirmed)
                Request.Color = RGB(chosen.red(), chosen.green(), chosen.blue());
        });
    });
    return confirmed;
}

bool TWidgetFileDialogs::SelectFont(TFontDialogRequest& Request)
{
    // The font supplies the starting choice and receives the result, so without one no dialog is
    // shown.
    if (!Request.Font)
        return false;
    bool confirmed = false;
    OnGuiThread([&] {
        auto* dialog = new QFontDialog(Request.Font->ToQFont());
        if (!Request.Title.isEmpty())
            dialog->setWindowTitle(Request.Title);
        ExecInFrontOfActiveWindow(dialog, [&] {
            confirmed = dialog->result() == QDialog::Accepted;
            if (!confirmed)
                return;
            const QFont chosen = dialog->selectedFont();
            TFont& font = *Request.Font;
            font.Name = chosen.family();
            // A font sized in pixels reports a point size of -1; the previous size is then kept.
            if (chosen.pointSize() > 0)
                font.SetSize(chosen.pointSize());
            // The loop below only adds styles, so a bold that the user switched off would survive
            // without this reset.
            font.Style = {};
            const std::pair<bool, TFontStyle> styles[] = {{chosen.bold(), fsBold}, {chosen.italic(), fsItalic},
                                                          {chosen.underline(), fsUnderline}, {chosen.strikeOut(), fsStrikeOut}};
            for (const auto& [on, style] : styles)
                if (on) font.Style.Include(style);
        });
    });
    return confirmed;
}

void UseWidgetFileDialogs()
{
    // The static object outlives this call, so the installed pointer stays valid, and repeated
    // calls install the same object with its remembered folder.
    static TWidgetFileDialogs dialogs;
    SetFileDialogs(&dialogs);
}

}  // namespace brs
