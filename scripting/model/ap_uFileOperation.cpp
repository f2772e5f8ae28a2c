// The script library "uFileOperation": the foundation's file operations (copy, move, rename and delete of
// files and folders through the desktop's trash, and the three desktop notices, which do nothing here).
// Each routine calls the foundation's routine of the same name; questions go through the dialog service.
#include "scripting/ScriptBinding.h"
#include "scripting/ap_Libraries.h"

#include "foundation/system/uFileOperation.h"

namespace brs::script {

namespace {

// The script's folder delete always goes to the trash, without a question.
bool DeleteFolderToTrash(QString folder) { return kvDeleteFolder(folder, true); }

void InitUFileOperation(TatLibrary& lib)
{
    const auto r = [&lib](const char* name, auto fn) { BindRoutine(lib, QString::fromLatin1(name), fn); };
    r("kvCopyFile", &kvCopyFile);
    r("kvDeleteFile", &kvDeleteFile);
    r("kvRenameFile", &kvRenameFile);
    r("kvRenameFolder", &kvRenameFolder);
    r("kvMoveFile", &kvMoveFile);
    r("kvCopyFolder", &kvCopyFolder);
    r("kvMoveFolder", &kvMoveFolder);
    r("kvDeleteFolder", &DeleteFolderToTrash);
    r("kvAddtoDocMenu", &kvAddtoDocMenu);
    r("kvNotifyCreateFile", &kvNotifyCreateFile);
    r("kvNotifyUpdateFile", &kvNotifyUpdateFile);
}

TatRegisteredLibrary UFileOperationLibrary("uFileOperation", InitUFileOperation);

}  // namespace

void LinkUFileOperationLibrary() {}

}  // namespace brs::script
