// TdlgBatchProcessor, "Batch Processor Script Builder": the batch design frame in a modal dialog with a
// Close button, for a batch over images the caller puts into its collection.
//
// TdlgBatchProcessor, "Batch Processor Script Builder": the batch frame in a modal dialog with "&Close" (the
// unsaved-batch question first)
#pragma once

#include "foundation/gui/uCorvitForm.h"

class QPushButton;

namespace brs {

class TCatalog;
class TImageCollection;
class TImageModel;
class TfraBatchProcessor;

class TdlgBatchProcessor : public TCorvitForm {
    Q_OBJECT
public:
    explicit TdlgBatchProcessor(QWidget* Owner = nullptr);
    ~TdlgBatchProcessor() override;

    TImageCollection* GetCollection() const;
    void Initialize();
    void SetModel(TImageModel* Model);
    void SetCatalog(TCatalog* Catalog);

    TfraBatchProcessor* fraBatchProcessor1;
    QPushButton* btnClose;

protected:
    void showEvent(QShowEvent* Event) override;
    // Close, Escape and the window's close box all ask about an unsaved batch first.
    void done(int Result) override;
};

}  // namespace brs
