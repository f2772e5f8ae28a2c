// SelectFolder: where the chooser opens and what is remembered; the chooser itself comes from the file-dialog
// service.
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "omPublic_filedlg.h"

#include <QDir>
#include <QFileInfo>

namespace brs {

namespace {

const QString LastFolder = QStringLiteral("SelectFolderDir");

bool IsFolder(const QString& Path) { return !Path.isEmpty() && QFileInfo(Path).isDir(); }

// The folder last chosen; when it is gone, the pictures folder, else the home folder.
QString RememberedFolder()
{
    const QString stored = ReadFromRegistry(QString(), LastFolder, WindowsMyPicturesDir()).ToString();
    for (const QString& folder : {stored, WindowsMyPicturesDir()})
        if (IsFolder(folder))
            return folder;
    return QDir::homePath();
}

}  // namespace

bool SelectFolder(const QString& Caption, const QString& Question, const QString& Root, bool AllowCreate,
                  QString& Folder)
{
    if (!IsFolder(Folder))
        Folder = RememberedFolder();
    TFolderDialogRequest request{Caption, Question, IsFolder(Root) ? Root : QString::fromLatin1(RootDesktop),
                                 AllowCreate, Folder};
    if (!FileDialogs().SelectFolder(request) || request.Folder.isEmpty())
        return false;
    Folder = request.Folder;
    WriteToRegistry(QString(), LastFolder, Folder);
    return true;
}

}  // namespace brs
