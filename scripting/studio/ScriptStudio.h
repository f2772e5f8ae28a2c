// The Script Studio as the program installs it: TScriptItem::Edit opens the item in the studio (caption
// "Script Studio - " + the item's name, loaded, modal) and saves the design back into the item however the
// studio was closed. The user's own studio script is one item kept in UserDataDir()/Scripts/Studio.vskscript.
#pragma once

#include <QString>

namespace brs::script {

class TScriptItem;

// Opens the item in a new studio window and returns once it is closed, the design saved into the item. An
// item whose form cannot be read is reported in a message and left as it is.
void EditInScriptStudio(TScriptItem& Item);
// Fills SetScriptStudio with EditInScriptStudio.
void InstallScriptStudio();

// The user's studio script file.
QString UserStudioScriptFile();
// Reads the item kept in the file (a missing file leaves the item as it is). Raises the reader's error for a
// file that cannot be read as an item, or whose designed form cannot be read; the item is then left as it is.
void LoadStudioScript(const QString& FileName, TScriptItem& Item);
// Writes the item through a temporary file renamed over the file (the folder is made when missing).
void SaveStudioScript(const QString& FileName, TScriptItem& Item);
// Edits the user's studio script: the file's item, or a new one from the template named "Script"; a file
// that cannot be read is named in a message and renamed to "<file>.bad" (or the first free "<file>.bad<n>"),
// never overwritten. The item is written back after the studio closes.
void EditUserStudioScript();

}  // namespace brs::script
