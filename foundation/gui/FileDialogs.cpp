#include "FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <algorithm>

namespace brs {

bool TWidgetFileDialogs::Execute(TFileDialogRequest& Request)
{
    const bool saving = Request.Kind == TFileDialogRequest::fdSave;
    const bool folder = Request.Kind == TFileDialogRequest::fdFolder;
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), Request.Title, Request.InitialDir);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else if (saving)
        dialog->setFileMode(QFileDialog::AnyFile);
    else if (Request.Options.Contains(ofAllowMultiSelect))
        dialog->setFileMode(QFileDialog::ExistingFiles);
    else
        dialog->setFileMode(Request.Options.Contains(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !Request.Options.Contains(ofOverwritePrompt));
    const QStringList filters = folder ? QStringList() : QtNameFilters(Request.Filter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        dialog->selectNameFilter(filters.value(std::clamp<qsizetype>(Request.FilterIndex - 1, 0, filters.size() - 1)));
    }
    if (!Request.DefaultExt.isEmpty())
        dialog->setDefaultSuffix(Request.DefaultExt.startsWith(QLatin1Char('.')) ? Request.DefaultExt.mid(1)
                                                                                   : Request.DefaultExt);
    if (!Request.FileName.isEmpty())
        dialog->selectFile(Request.FileName);
    const bool confirmed = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
    if (confirmed) {
        Request.Files = dialog->selectedFiles();
        Request.FileName = Request.Files.first();
        if (const qsizetype i = filters.indexOf(dialog->selectedNameFilter()); i >= 0)
            Request.FilterIndex = static_cast<int>(i) + 1;
    }
    delete dialog.data();
    return confirmed;
}

void UseWidgetFileDialogs()
{
    static TWidgetFileDialogs dialogs;
    SetFileDialogs(&dialogs);
}

}  // namespace brs
