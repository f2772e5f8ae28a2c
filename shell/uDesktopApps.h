// The desktop's application registrations, read through GIO: the default and the recommended applications
// of a MIME type, and starting a desktop entry with one file, GIO applying the entry's field codes, its
// Terminal and its Path. GIO reads the XDG folders once, at its first use in the process.
//
// Private: the desktop's application registrations through GIO (default and recommended applications of a MIME
// type, starting a desktop entry with a file)
#pragma once

#ifndef BRS_INSIDE_SHELL
#error "a header private to the shell library: include shell/OpenWith.h instead"
#endif

#include <QString>
#include <optional>
#include <vector>

namespace brs {

// One application's desktop entry.
struct TDesktopApp {
    QString Id;           // the desktop-file ID ("viewer.desktop")
    QString Name;         // its name as shown
    QString Executable;   // the program its Exec line starts
    QString CommandLine;  // its Exec line, field codes included
};

// The application the desktop opens the type with; none for an empty type or when none is set or found.
std::optional<TDesktopApp> DefaultDesktopApp(const QString& MimeType);
// The applications registered for the type, in GIO's order; none for an empty type.
std::vector<TDesktopApp> RecommendedDesktopApps(const QString& MimeType);
// Starts a desktop entry, named by its desktop-file ID or by the path of its file, with the file as its one
// document. False, with the reason in Error, when the entry cannot be read or its program could not start.
bool LaunchDesktopEntry(const QString& Entry, const QString& FileName, QString& Error);

}  // namespace brs
