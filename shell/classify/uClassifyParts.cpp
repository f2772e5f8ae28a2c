#include "uClassifyParts.h"

#include <utility>

namespace brs {

namespace {

TClassifyViewerFactory& StoredViewerFactory()
{
    static TClassifyViewerFactory factory;
    return factory;
}

TClassifyHistogramFactory& StoredHistogramFactory()
{
    static TClassifyHistogramFactory factory;
    return factory;
}

}  // namespace

void SetClassifyViewerFactory(TClassifyViewerFactory Factory) { StoredViewerFactory() = std::move(Factory); }
const TClassifyViewerFactory& ClassifyViewerFactory() { return StoredViewerFactory(); }
void SetClassifyHistogramFactory(TClassifyHistogramFactory Factory) { StoredHistogramFactory() = std::move(Factory); }
const TClassifyHistogramFactory& ClassifyHistogramFactory() { return StoredHistogramFactory(); }

}  // namespace brs
