// Version numbers of executables: this program's own version is the one the build compiles in; other files
// carry no version this platform can read.
#pragma once

#include <QString>
#include <cstdint>

namespace brs {

struct TFileVersion {
    uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
    bool operator==(const TFileVersion&) const = default;
};

// The version of the running program's executable for its own file; all four 0 for any other file.
TFileVersion GetFileVersion(const QString& FileName);
// "Major.Minor.Release", with ".Build" added when Build is not 0: 5.1.2.0 gives "5.1.2".
QString FileVersionText(const TFileVersion& Version);
// The running program's version text.
QString ProgramVersionText();
// The program's full title: its name, " - " and its subtitle ("Brisval - Image Batch Processor"), as the
// TIFF software tag and the IPTC originating program carry it.
QString ProgramTitle();

}  // namespace brs
