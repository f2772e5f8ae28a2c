// The DCX format class: multi-page PCX files. A 4-byte magic, a table of 1024 page offsets (the first 0
// ends it) and the pages, each a complete PCX file; this class writes its first page at 4100 and keeps
// the last entry 0, so a file holds at most 1023 pages.
#pragma once

#include "EnPcxGr.h"

namespace brs {

class TDcxGraphic : public TPcxGraphic {
    BRS_CLASS(TDcxGraphic, TPcxGraphic)
public:
    static constexpr uint32_t CMagic = 987654321;
    static constexpr int CTableEntries = 1024;
    static constexpr uint32_t CFirstPage = 4 + 4 * CTableEntries;

    // The pages of the DCX at the stream's position. EDcxError "The DCX file header is not valid" when its
    // magic or page table does not hold (offsets inside the stream and rising).
    int GetImageCount(QIODevice& Stream) override;
    // Reads page ImageToLoad (1-based): its bytes up to the next page (or the end of the stream) as PCX.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // A one-page DCX at the stream's position.
    void SaveToStream(QIODevice& Stream) override;
    // Adds the image as a further page of the DCX that the stream holds from its start (a one-page file
    // when the stream is empty). EDcxError "The DCX file header is full" when no table entry is free
    // before the first page; nothing is written when the table is full or not valid.
    void AppendToStream(QIODevice& Stream) override;
    // The magic at the stream's position (kept).
    bool IsValidStream(QIODevice& Stream) override;
};

}  // namespace brs
