// TEnPsdGraphic: Photoshop files through the layered-image reader.
#include "EnPsdGr.h"

#include "GraphicEx.h"

namespace brs {

// Loading hands the stream to a temporary TPSDGraphic, whose result goes into this graphic; the
// stream test asks another temporary reader, and a save is refused with an exception.
BRS_PUBLISHED(TEnPsdGraphic, prop("QuickRead", &Self::QuickRead, &Self::SetQuickRead))

void TEnPsdGraphic::SingleLoadFromStream(QIODevice& Stream, int)
{
    TPSDGraphic reader;
    LoadThroughReader(reader, Stream, *this);
}

bool TEnPsdGraphic::IsValidStream(QIODevice& Stream) { return TPSDGraphic().CanLoadStream(Stream); }

void TEnPsdGraphic::SaveToStream(QIODevice&)
{
    throw EInvalidGraphic(QStringLiteral("Photoshop files cannot be written"));
}

}  // namespace brs
