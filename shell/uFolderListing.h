// Folder listings taken once and kept up to date by the one who adds to or takes from the folders: the names
// in a folder (in lower case, for free names) and the side files of its images, so that a paste or import of
// many files reads each folder once rather than once per file. A file someone else makes meanwhile is not
// seen: the copies and moves below never replace, so it costs a failed call, never a file.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace brs {

class TFolderListing {
public:
    // Whether the folder was listed.
    bool Listed(const QString& Folder) const { return FNames.contains(Folder); }
    // The names in the folder, in lower case.
    QSet<QString>& NamesIn(const QString& Folder);
    // The side files (PhantomExtentions) of an image file, with their spelling on disk, the file left out.
    QStringList SideFilesOf(const QString& FileName);
    // Whether the folder holds Name, or a side file of Base (the name without its extension), in any case.
    bool Taken(const QString& Folder, const QString& Name, const QString& Base);
    // Copies or moves the image file with its side files to Target beside them (CopyFileNoReplace,
    // MoveFileNoReplace: nothing is replaced). True when the image went, else errno tells why; a side file
    // that cannot go is logged. The listings follow.
    bool Transfer(const QString& Source, const QString& Target, bool Move);

private:
    QHash<QString, QSet<QString>> FNames;
    QHash<QString, QHash<QString, QStringList>> FSides;  // folder -> lower-case base name -> side files
};

}  // namespace brs
