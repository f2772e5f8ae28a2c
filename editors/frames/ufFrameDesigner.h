// TfraFrameDesigner: the editor of one frame design the host hands it (not owned): its name, processing style
// and method, its layers (listed with 32 x 32 icons of each layer, edited in the "Frame..." dialog), its
// captions and watermarks (their list dialogs, previewed on the design's own rendering) and the export and
// import of one design as a frame file. Every edit acts on the design at once and is reported through
// OnChange with the layer or the design it changed; the process style and method boxes report nothing.
#pragma once

#include "model/uWallSched_Frames.h"

#include <QFrame>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace brs {
class TDibGraphic;
}

namespace brs::editors {

class TfraFrameDesigner : public QFrame {
    Q_OBJECT

public:
    static constexpr int IconSize = 32;
    // The reference size of new captions and watermarks.
    static constexpr int RelativityWidth = 480;
    static constexpr int RelativityHeight = 320;

    explicit TfraFrameDesigner(QWidget* Parent = nullptr);
    // Writes the column widths ("Framer", "col0" and "col1").
    ~TfraFrameDesigner() override;

    TFrameDesign* Design = nullptr;
    QString TexturesFolder;
    QString MasksFolder;
    TDibGraphic* SampleBitmap = nullptr;
    std::function<void(TPersistent* Changed)> OnChange;

    void ShowDesign();
    void ShowLayer(QTreeWidgetItem* Item, TFramer* Layer);
    TFramer* SelectedLayer() const;
    // The icon of a layer: the layer drawn on a 32 x 32 silver square (cross-hatched when transparent) with an
    // 8-pixel shadow; a null image when drawing fails.
    static QImage LayerIcon(TFramer* Layer);

    // The commands (the actions run them).
    void AddLayer();
    void EditLayer();
    void DeleteLayer();
    void MoveLayer(int By);
    void RenameLayer(TFramer* Layer, const QString& Name);
    void RenameDesign();
    void EditCaptions();
    void EditWatermarks();
    void ExportDesign(const QString& FileName);
    void ImportDesign(const QString& FileName);
    // The sample the caption or watermark dialog previews on: the design without its captions (or watermarks)
    // rendered on the sample bitmap or the built-in sample.
    void RenderListSample(bool Captions, TDibGraphic& Target) const;

    QLabel* pnlFrameName;
    QPushButton* btnRenameFrame;
    QTreeWidget* lvFramers;
    QToolBar* tbDesigner;
    QComboBox* cmbFramingStyle;
    QComboBox* cmbFramingMethod;
    QWidget* pnlBottom;
    QPushButton* btnExample;

    QAction* actAddNewFramer;
    QAction* actEditFramer;
    QAction* actDeleteFramer;
    QAction* actMoveUp;
    QAction* actMoveDown;
    QAction* actRename;
    QAction* actRenameFrame;
    QAction* actCaptions;
    QAction* actWatermarks;
    QAction* actExportFrame;
    QAction* actImportFrame;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildActions();
    void BuildControls();
    void UpdateActions();
    void Notify(TPersistent* Changed);
    void SelectRow(int Row);
    bool FShowing = false;
};

}  // namespace brs::editors
