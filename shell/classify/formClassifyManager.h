// TfrmClassifyManager, "Classify Manager": the modal window around the classify manager frame, with its
// placement stored. The opener sets the model and the catalogue, copies the images into the frame's
// collection and shows it modally; showing initialises the frame.
#pragma once

#include "foundation/gui/uCorvitForm.h"

namespace brs {

class TCatalog;
class TImageCollection;
class TImageModel;
class TfraClassifyManager;

class TfrmClassifyManager : public TCorvitForm {
    Q_OBJECT

public:
    explicit TfrmClassifyManager(QWidget* Owner = nullptr);
    ~TfrmClassifyManager() override;

    void SetModel(TImageModel* Model);
    void SetCatalog(TCatalog* Catalog);
    TImageCollection* GetCollection() const;

    TfraClassifyManager* fraClassifyManager1;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FInitialized = false;
};

}  // namespace brs
