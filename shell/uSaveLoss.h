// What a picture file holds beyond what the program keeps of a picture (one page or frame of at most 8 bits
// a sample), read from the file's own structure without loading it: the pages of a TIFF file, the frames of
// a GIF file, the 16-bit samples of a PNG or TIFF file. An edit saved over such a file would lose them.
#pragma once

#include <QString>

namespace brs {

struct TFileContent {
    int Pages = 1;         // pages (TIFF) or frames (GIF)
    int BitsPerSample = 8;  // of the first page (PNG, TIFF)
};

// The content of the file as far as it is known; a file that cannot be read, or of another format, counts as
// one page of 8 bits.
TFileContent ReadFileContent(const QString& FileName);

// What saving one 8-bit picture over the file would lose, as a text for the user ("3 pages", "12 frames",
// "16-bit samples", joined with "and"); empty when nothing.
QString LostBySavingOver(const QString& FileName);

}  // namespace brs
