/*
 * Carries a file, folder, colour or font dialog from the caller to whichever service is installed,
 * and the choice back. TOpenDialog::Execute copies its settings into a request, the service edits
 * that request, and the component takes over the result only after confirmation. The scripted
 * service answers the same requests from queues, where an empty queue and a queued cancel both
 * read as cancelled.
 */
#include "omPublic_filedlg.h"

#include <QFileInfo>
#include <atomic>

namespace brs {

BRS_PUBLISHED(TOpenDialog,
    prop("DefaultExt", &Self::DefaultExt),
    prop("FileName", &Self::FileName),
    prop("Filter", &Self::Filter),
    prop("FilterIndex", &Self::FilterIndex).Default(1),
    prop("InitialDir", &Self::InitialDir),
    prop("Options", &Self::Options),
    prop("Title", &Self::Title))

BRS_PUBLISHED(TSaveDialog)

namespace {

// Without a service installed every dialog is cancelled.
class TNoFileDialogs : public IFileDialogs {
public:
    bool Execute(TFileDialogRequest&) override { return false; }
};

// Atomic so that the pointer can be swapped and read from different threads; this does not extend
// the life of the service, which must outlast its installation.
std::atomic<IFileDialogs*> Installed{nullptr};

}  // namespace

QStringList QtNameFilters(const QString& Filter)
{
    QStringList filters;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    // Parts are taken in pairs, so a last description without a mask part is never reached.
    // "Pictures|*.bmp;*.jpg" has two parts and gives "Pictures (*.bmp *.jpg)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' ')).trimmed();
        if (masks.isEmpty())
            continue;
        const QString bracketed = QStringLiteral("(") + masks + QStringLiteral(")");
        // The trim matters when the description is empty: it removes the joining space and leaves
        // only the bracketed masks.
        filters.push_back(description.endsWith(bracketed) ? description
                                                          : (description + QLatin1Char(' ') + bracketed).trimmed());
    }
    return filters;
}

QString WithDefaultExt(const QString& FileName, const QString& DefaultExt)
{
    QString ext = DefaultExt;
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    // Any existing suffix wins, even a different one: with "txt", "notes" becomes "notes.txt" but
    // "notes.doc" stays as it is.
    if (ext.isEmpty() || FileName.isEmpty() || !QFileInfo(FileName).suffix().isEmpty())
        return FileName;
    return FileName + QLatin1Char('.') + ext;
}

IFileDialogs& FileDialogs()
{
    static TNoFileDialogs none;
    IFileDialogs* d = Installed.load();
    return d ? *d : none;
}

// Hands back the service that was installed before, which TFileDialogsScope needs to restore it.
IFileDialogs* SetFileDialogs(IFileDialogs* Dialogs) { return Installed.exchange(Dialogs); }

// File and folder dialogs draw from this one queue, so answers must be queued in the order in
// which the two kinds of dialog will open.
std::optional<TScriptedFileDialogs::TChoice> TScriptedFileDialogs::NextAnswer()
{
    if (FAnswers.empty())
        return std::nullopt;
    const std::optional<TChoice> answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

bool TScriptedFileDialogs::Execute(TFileDialogRequest& Request)
{
    // Recorded before the answer is applied, so the entry shows the request as the caller made it.
    Requests.push_back(Request);
    const std::optional<TChoice> answer = NextAnswer();
    if (!answer)
        return false;
    Request.FileName = answer->FileName;
    Request.Files = QStringList{answer->FileName};
    if (answer->FilterIndex > 0)
        Request.FilterIndex = answer->FilterIndex;
    return true;
}

bool TScriptedFileDialogs::SelectFolder(TFolderDialogRequest& Request)
{
    FolderRequests.push_back(Request);
    const std::optional<TChoice> answer = NextAnswer();
    if (!answer)
        return false;
    Request.Folder = answer->FileName;
    return true;
}

bool TScriptedFileDialogs::SelectColor(TColorDialogRequest& Request)
{
    ColorRequests.push_back(Request);
    if (FColorAnswers.empty())
        return false;
    // The entry is removed even when it is a cancel, so the next dialog gets the next answer.
    const std::optional<TColor> answer = FColorAnswers.front();
    FColorAnswers.pop_front();
    if (!answer)
        return false;
    Request.Color = *answer;
    return true;
}

bool TScriptedFileDialogs::SelectFont(TFontDialogRequest& Request)
{
    FontRequests << Request.Title;
    if (FFontAnswers.empty())
        return false;
    const std::optional<TFontChoice> answer = FFontAnswers.front();
    FFontAnswers.pop_front();
    // By now the answer has been used up, even if the request carries no font to write to.
    if (!answer || !Request.Font)
        return false;
    Request.Font->Name = answer->Name;
    Request.Font->SetSize(answer->Size);
    Request.Font->Style = answer->Style;
    return true;
}

bool TOpenDialog::Execute()
{
    TFileDialogRequest request;
    request.Kind = Kind();
    request.Title = Title;
    request.Filter = Filter;
    request.FilterIndex = FilterIndex;
    request.InitialDir = InitialDir;
    request.DefaultExt = DefaultExt;
    request.FileName = FileName;
    request.Options = Options;
    if (!Options.Contains(ofOldStyleDialog)) request.Preview = PreviewFunction();
    // A cancel, or a confirmation without a file name, leaves the dialog's own fields untouched,
    // since only the request was edited.
    if (!FileDialogs().Execute(request) || request.FileName.isEmpty())
        return false;
    FileName = WithDefaultExt(request.FileName, DefaultExt);
    Files = request.Files.isEmpty() ? QStringList{FileName} : request.Files;
    // Keeps the first entry equal to FileName after the extension was added: choosing "a" with
    // DefaultExt "txt" turns {"a"} into {"a.txt"}.
    if (!Files.isEmpty())
        Files.first() = FileName;
    FilterIndex = request.FilterIndex;
    return true;
}

}  // namespace brs
