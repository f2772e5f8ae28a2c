// TfraFrameModel: the frame library browser. It shows a frame library (not owned) by category on a quick page
// (two drop-down lists) and in a tree, renders the selected design on an example picture, creates, deletes and
// re-categorises designs (the tree also by drag and drop) and embeds the frame designer for the selected
// design. Designs with an empty category show under DefaultCategory ("Custom Frames"), which is never stored
// in a design by this frame.
#pragma once

#include "model/uWallSched_Frames.h"

#include <QFrame>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace brs {
class TDibGraphic;
class TGraphic;
}

namespace brs::editors {

class TfraFrameDesigner;

// What the large preview shows: the framed picture, the window's client size and its colour.
struct TLargeExample {
    QImage Picture;
    QSize ClientSize;
    QColor Background;
};

class TfraFrameModel : public QFrame {
    Q_OBJECT

public:
    static constexpr int ExampleSide = 250;
    static constexpr int LargeSide = 800;

    explicit TfraFrameModel(QWidget* Parent = nullptr);
    ~TfraFrameModel() override;

    TFrameDesignModel* Model = nullptr;
    QString DefaultCategory;
    TDibGraphic* ExampleBitmap() const { return FExampleBitmap.get(); }
    TGraphic* SampleSource() const { return FSampleSource; }

    bool ShowExample() const { return FShowExample; }
    void SetShowExample(bool Value);
    void SetExampleImage(TGraphic* Graphic);
    void SetTexturesFolder(const QString& Folder);
    void SetMasksFolder(const QString& Folder);

    void RefreshTree();
    void FillCategories();
    void FillCategoryFrames();
    void FillCategoryNode(QTreeWidgetItem* Node, const QString& Category);
    // The design of the active page's selection (of Node on the Tree page when given); none without one.
    TFrameDesign* SelectedDesign(QTreeWidgetItem* Node = nullptr) const;
    QString SelectedCategory(QTreeWidgetItem* Node = nullptr) const;
    // Selects the design with that GUID on both pages; false when the library holds none.
    bool SelectDesign(const QString& GUID);
    void FitExampleBitmap();
    // The example picture in its place, scaled down to fit it whole.
    void ShowExampleImage();
    // The framed example of the selected design as the large preview shows it on a screen of ScreenSize.
    TLargeExample MakeLargeExample(QSize ScreenSize) const;
    void ShowLargeExample();
    void DesignChanged(TPersistent* Changed);
    // Renders the selected design on the example picture (actExample).
    void UpdateExample();
    const QImage& ExampleImage() const { return FExampleImage; }

    void NewFrame();
    void DeleteFrame();
    void ReplaceFrame();
    void Refresh();
    // The tree's drop rules and the drop itself, of the selected design onto Target.
    bool CanDropOn(QTreeWidgetItem* Target) const;
    void DropOn(QTreeWidgetItem* Target);

    // The tree's nodes: the design a node holds (none for a category node or the root).
    static TFrameDesign* NodeDesign(const QTreeWidgetItem* Node);
    QTreeWidgetItem* RootNode() const;

    QTabWidget* pcFrames;
    QWidget* tsCombo;
    QWidget* tsTree;
    QComboBox* cmbCategories;
    QComboBox* cmbCatFrames;
    QTreeWidget* tvModel;
    QWidget* pnlExample;
    QLabel* imgExample;
    QCheckBox* cbShowExample;
    TfraFrameDesigner* fraFrameDesigner1;

    QAction* actNewFrame;
    QAction* actReplaceFrame;
    QAction* actDeleteFrame;
    QAction* actRefresh;
    QAction* actExample;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool OnTreePage() const;
    void BuildControls();
    void BuildActions();
    void UpdateActions();
    void SelectionChanged(bool FromTree);
    // The category node of Node (itself, or its parent when it holds a design), refilled as the refresh fills it.
    void RefillCategoryNode(QTreeWidgetItem* Node, const QString& Category);
    QString StoredCategory(const QString& Category) const;

    std::unique_ptr<TDibGraphic> FExampleBitmap;
    TGraphic* FSampleSource = nullptr;
    QImage FExampleImage;
    bool FShowExample = true;
};

}  // namespace brs::editors
