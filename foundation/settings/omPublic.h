// The settings store: every user setting is a named value in a section below the program's key, read with
// a default and written typed. The key is the company key and the application key; the values live in the
// INI file $XDG_CONFIG_HOME/<company>/<application>.ini, one group per section, each value with its
// registry type (DWORD, BINARY of 8 bytes, SZ) so that it reads back typed. All routines take PublicLock().
#pragma once

#include "FormatSettings.h"
#include "foundation/base/SysUtils.h"
#include "foundation/base/Variant.h"

#include <QChar>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace brs {

// The store refused a value: a write that could not be saved.
class ERegistryException : public Exception { using Exception::Exception; };

// Reads a value: a text (SZ, EXPAND_SZ, unexpanded) as a string, a DWORD as a 32-bit integer, an 8-byte
// BINARY as a date-time holding the double; a value of any other stored type as Empty. The default comes
// back when the value, its section or the file does not exist, or the value's data is damaged.
// An empty section means the application key itself.
Variant ReadFromRegistry(const QString& Section, const QString& Name, const Variant& Default);
// Writes a value typed by its variant type: 16/32-bit integers and Booleans (1/0) as DWORD; single, double,
// currency and date-time as an 8-byte BINARY double; anything else as its text (Null and Empty as "").
// A folder or file that cannot be opened skips the write silently; a file that cannot be saved raises
// ERegistryException("Failed to set data for '<name>'").
void WriteToRegistry(const QString& Section, const QString& Name, const Variant& Value);
// Writes values of one section as WriteToRegistry does, without waiting for the disk: they read back at once,
// and a thread of the store's own writes them into the file (under its lock, the file whole at every moment
// and flushed, as WriteToRegistry saves it), in one save with the values given meanwhile. A write that fails
// is logged, not raised. Values that are stored already start no write. Every other write or delete of the
// store, and a restart, first waits for these to be in the file; so does the store's end.
void WriteToRegistryInBackground(const QString& Section, const QList<QPair<QString, Variant>>& Values);
// Returns once every value written in the background is in its file (or its write has failed).
void WaitForRegistryWrites();
// A stored number: unset when the value is missing or cannot be read as a number (a damaged value).
std::optional<int> ReadStoredNumber(const QString& Section, const QString& Name);
// Deletes the value when it exists; nothing otherwise.
void DeleteFromRegistry(const QString& Section, const QString& Name);

// The two key names. SetApplicationCode sets both the application code and the application key.
void SetApplicationCode(const QString& Code);
QString GetApplicationCode();
// A name that is empty after trimming blanks becomes "Corvit".
void SetCompany(const QString& Name);
QString GetCompany();

// The file that holds the values of the current company and application key.
QString GetSettingsFileName();

// The program's own date format settings (FormatSettings.h) start from the system locale and take the
// overrides "RVNDateSeparator" and "RVNShortDateFormat" of the start key Corvit\QPW when the store starts.

// The store's start: key names back to the start state ("RVNApplication" code, company "Corvit",
// application key "QPW"), the cached file dropped, the two date overrides read again. The first call of
// any routine above runs it once; the program then sets its own company and application key.
void RestartSettingsStore();

}  // namespace brs
