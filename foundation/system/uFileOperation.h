// Moving, copying, renaming and deleting files and folders the way the desktop's file manager does:
// questions (replace, create a folder, delete) go through the dialog service (omPublic_msgdlg.h) unless the
// flags answer them, deleted items can go to the desktop's trash, and a replaced file is swapped in only
// when its copy is complete, so a failed copy never truncates the file that was there. Nothing raises:
// a refused, cancelled or failed operation answers false and is logged.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace brs {

// Operations.
constexpr int FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4;

// Flags.
constexpr uint32_t FOF_SILENT = 0x0004;          // no progress window (there is none here)
constexpr uint32_t FOF_NOCONFIRMATION = 0x0010;  // every question answered with yes
constexpr uint32_t FOF_ALLOWUNDO = 0x0040;       // deleted items go to the trash
constexpr uint32_t FOF_FILESONLY = 0x0080;       // a wildcard source matches files only
constexpr uint32_t FOF_NOCONFIRMMKDIR = 0x0200;  // missing target folders are made without asking
constexpr uint32_t FOF_NOERRORUI = 0x0400;       // no error windows (there are none here)
constexpr uint32_t FOF_SILENTSET = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

// One operation on Source: a file or folder, or a pattern ("*", "?") in its last part. A source that exists
// as named is always that one item (a file may hold "*" or "?" in its name); only a source that does not
// exist is taken as a pattern. Copy and move put a source into Target when Target is an existing folder (or
// the source is a pattern), else at Target. A symbolic link named as the source stands for what it points
// to: its content is copied, and a move copies it and then removes the link. Inside a copied folder a link
// stays a link when it points into the copied tree, else what it points to is copied. A folder is never
// copied or moved into itself or below itself. A move to another file system copies everything first and
// removes the source only when the copy is complete. True when every item was done; false for a missing
// source, a "no" to a question, a refused item (see IsDeletionRefused) or a failure.
bool ShellFileOperation(const QString& Source, const QString& Target, int Operation, uint32_t Flags);

// Whether a delete of the item is refused whatever the flags: ".", ".." (as the name's last part), "/",
// the home folder and the folders that hold it, and mount points. A link is deleted as a link and never
// refused.
bool IsDeletionRefused(const QString& Item);

// A folder is never deleted, nor moved to another file system (which copies and then deletes), while a folder
// inside it lies on another file system (a mount point: deleting through it would delete that volume's files):
// the whole operation is refused, nothing touched. The device of each folder inside is compared with the top
// folder's, and the mount table is searched. TFolderDevice answers a folder's device (not following a link;
// nullopt when it cannot be read, which refuses too); SetFolderDevice replaces it (an empty function puts
// the default back) and returns the one it replaced, for tests.
using TFolderDevice = std::function<std::optional<uint64_t>(const QString& Folder)>;
TFolderDevice SetFolderDevice(TFolderDevice Device);

// The routines below take their source exactly as named: no pattern is expanded, except by kvCopyFolder and
// kvMoveFolder for a source that does not exist as named.
// Deletes a file or folder, to the trash when ToRecycleBin, asking first when Confirm.
bool kvDeleteFile(const QString& FileName, bool Confirm, bool ToRecycleBin);
// Renames: true at once when the names are equal (exactly: a.jpg to A.JPG renames), false when the old
// item does not exist or the new name is taken by another item.
bool kvRenameFile(const QString& OldName, const QString& NewName);
bool kvRenameFolder(const QString& OldName, const QString& NewName);
// Moves or copies a file; false at once for a move onto its own name. Silent answers every question with
// yes (an existing target is replaced, missing folders are made); otherwise they are asked.
bool kvMoveFile(const QString& Source, const QString& Target, bool Silent);
bool kvCopyFile(const QString& Source, const QString& Target, bool Silent);
// Copies or moves a file (not a folder; a link is followed) to a name that is not taken, without a question:
// nothing there is ever replaced (a name taken meanwhile fails the call). A copy keeps the file's permissions
// and times and appears under its name only when complete (written unnamed and linked in, or under a hidden
// temporary name renamed without replacing); a failed copy leaves nothing. A move renames within a file system;
// to another one it copies first and removes the source only when the copy is complete. False when the source
// is not a plain file, the name is taken or a step fails (logged); errno tells why.
bool CopyFileNoReplace(const QString& Source, const QString& Target);
bool MoveFileNoReplace(const QString& Source, const QString& Target);
// Copies or moves a folder with its content (a pattern source: the files it matches only).
bool kvCopyFolder(const QString& Source, const QString& Target);
bool kvMoveFolder(const QString& Source, const QString& Target);
// Deletes a folder with all its content without asking, to the trash when ToRecycleBin; refused (false,
// nothing touched) for the folders IsDeletionRefused names.
bool kvDeleteFolder(const QString& Folder, bool ToRecycleBin);

// The desktop keeps no shell notifications or recent-document menu for these: all three do nothing.
void kvAddtoDocMenu(const QString& FileName);
void kvNotifyCreateFile(const QString& FileName);
void kvNotifyUpdateFile(const QString& FileName);

}  // namespace brs
