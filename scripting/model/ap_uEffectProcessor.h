// The effect processor as scripts hold it: the processor is no persistent object of its own, so a script's
// processor lives in this holder, which scripts see as TEffectProcessor. The holder owns the processor (and
// with it the processor's undo folder); the model and catalogue a script gives it are held by handle and
// read as nil once their objects are gone, so the processor then works as without them.
#pragma once

#include "foundation/objects/Classes.h"

#include <memory>

namespace brs {
class TCatalog;
class TEffectProcessor;
class TImageModel;
}  // namespace brs

namespace brs::script {

class TScriptEffectProcessor : public TPersistent {
    BRS_CLASS(TScriptEffectProcessor, TPersistent)
public:
    TScriptEffectProcessor(TImageModel* Model, bool UseUndo);
    ~TScriptEffectProcessor() override;

    // The processor with its model and catalogue brought up to date (nil for those that are gone).
    TEffectProcessor& Processor();
    TImageModel* Model() const;
    void SetModel(TImageModel* Value);
    TCatalog* Catalog() const;
    void SetCatalog(TCatalog* Value);

private:
    std::unique_ptr<TEffectProcessor> FProcessor;
    TObjectHandle FModel;
    TObjectHandle FCatalog;
};

}  // namespace brs::script
