/*
 * Holds one factory for each kind of part; both are empty until set, and a new one affects parts
 * created afterwards.
 */
#include "uClassifyParts.h"

#include <utility>

namespace brs {

namespace {

// A static inside a function is built at first use, so a factory can be installed even during
// static initialisation.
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

TClassifyViewerFactory SetClassifyViewerFactory(TClassifyViewerFactory Factory)
{
    // Returns the factory it replaces, so a caller can put it back later.
    return std::exchange(StoredViewerFactory(), std::move(Factory));
}
const TClassifyViewerFactory& ClassifyViewerFactory() { return StoredViewerFactory(); }
TClassifyHistogramFactory SetClassifyHistogramFactory(TClassifyHistogramFactory Factory)
{
    return std::exchange(StoredHistogramFactory(), std::move(Factory));
}
const TClassifyHistogramFactory& ClassifyHistogramFactory() { return StoredHistogramFactory(); }

}  // namespace brs
