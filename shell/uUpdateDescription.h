// The update description of a published version: a small INI text that the update server keeps for each
// version of the program, and the version texts it compares.
//
//   [update]
//   signature=<UpdateSignature>
//   version=1.4.0
//   page=https://example.org/download
//
// The update description of a published version (an INI text with "signature", "version" and "page" in
// "[update]"): ParseUpdateDescription, CompareVersions, UpdateDescriptionUrl.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace brs {

// The text every description published for this program carries under "signature".
inline constexpr const char* UpdateSignature = "Brisval-Update-1";
// The most bytes of a description that are read; a longer answer fails the check.
inline constexpr qint64 MaxUpdateDescriptionSize = 64 * 1024;

// A description that passed every check.
struct TUpdateDescription {
    QString Version;  // dotted numbers
    QUrl Page;        // an https address with a host
};

// Reads a description (UTF-8, lines ending in LF or CR LF; ";" and "#" start comment lines). Keys are
// counted in the section "[update]" only, names and the section in any case; a key given twice, a missing
// or wrong signature, a version that is no dotted number list or a page that is no https address gives
// none and the reason in Error (untranslated: the caller shows it through the translation helper). Needs
// Qt Core only, so that its fuzz target builds alone.
std::optional<TUpdateDescription> ParseUpdateDescription(const QByteArray& Bytes, QString* Error = nullptr);

// Whether the text is one to four dotted numbers of up to nine digits each ("1", "2.3.0", "2.3.0.17").
bool IsVersionText(const QString& Version);
// Compares two version texts number by number, a missing number counting as 0: negative, 0 or positive.
// Texts that are no version texts compare as equal.
int CompareVersions(const QString& A, const QString& B);

// Whether the address is an https address with a host.
bool IsHttpsAddress(const QUrl& Url);

// The address of the description of Version below Base: Base's path, then "/Update/UpdateInfo", the
// version with "." replaced by "_", and ".INF" ("1.3.0": ".../Update/UpdateInfo1_3_0.INF"). Empty when
// Base is no https address with a host.
QUrl UpdateDescriptionUrl(const QString& Base, const QString& Version);

}  // namespace brs
