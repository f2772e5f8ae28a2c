// TfraMacroParamEditor edits one item of a parameter design in full: which param of a template model it is
// (the option tree), its value (through a macro-param editor handler), the post functions that process the
// value and an optional condition; an opener's custom editor shows on a second page.
#pragma once

#include "metadata/uMacroParser.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brs::editors {

using macros::TMacroParam;
using macros::TMacroParamFunction;
using macros::TMacroParamModel;
class TMacroParamEditorHandler;
class TMacroParamEditorFrame;

class TfraMacroParamEditor : public QWidget {
    Q_OBJECT

public:
    explicit TfraMacroParamEditor(QWidget* Parent = nullptr);
    ~TfraMacroParamEditor() override;

    TMacroParam* Param() const { return FParam.get(); }
    TMacroParamModel* Model() const { return FModel; }
    void SetModel(TMacroParamModel* Value) { FModel = Value; }
    TMacroParamEditorHandler* Handler() const { return FHandler.get(); }
    TMacroParamEditorFrame* CustomEditor() const { return FCustomEditor; }

    // Fills the option tree and the function list from the model (or hides what needs one) and shows Param.
    void Initialize();
    // Shows Param: caption, the value editors, the post functions and the condition.
    void RefreshParam();
    // Gives the previous custom editor back its parent, visibility and place; shows the new one (nil: none).
    void SetCustomEditor(TMacroParamEditorFrame* Editor);

    // The option tree: drops it down below the param field, or hides it when it shows.
    void DropOptions();
    // Takes the param of the node (a leaf) as the item's param.
    void PickOption(QTreeWidgetItem* Node);
    // Appends a copy of the function chosen in the combo box with the parameters typed.
    void AddFunction();
    // Asks, then frees the selected function.
    void DeleteFunction();
    // Moves the function of a row to the index of the function of another.
    void MoveFunction(QTreeWidgetItem* Source, QTreeWidgetItem* Target);
    void EditCondition();
    static TMacroParamFunction* FunctionOf(const QTreeWidgetItem* Row);
    static TMacroParam* OptionOf(const QTreeWidgetItem* Node);

    // The beep of a condition button that has nothing to edit.
    std::function<void()> Beep;

    QTabWidget* pcMain;
    QWidget* tsGeneric;
    QWidget* tsMore;
    QWidget* pnlParam;
    QLineEdit* edtParam;
    QToolButton* btnOptions;
    QWidget* pnlEditor;
    QWidget* pnlFunctions;
    QComboBox* cbFunctions;
    QLineEdit* edtParameters;
    QToolButton* btnAddFunction;
    QTreeWidget* lvFunctions;
    QWidget* pnlCondition;
    QCheckBox* cbConditional;
    QComboBox* cbConditionType;
    QLineEdit* edtCondition;
    QToolButton* btnCondition;
    QTreeWidget* tvOptions;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void MakePanels();
    void MakeFunctionsPanel(QWidget* Page);
    void MakeConditionPanel(QWidget* Page);
    void FillOptions();
    void FillFunctions();
    void RefreshFunctions(TMacroParamFunction* Select);
    void RefreshCondition();
    void LayOutEditors();
    void ShowTabs(bool Show);
    bool OptionsKey(int Key);

    std::unique_ptr<TMacroParam> FParam;
    std::unique_ptr<TMacroParamEditorHandler> FHandler;
    TMacroParamModel* FModel = nullptr;
    QStandardItemModel* FFunctionItems;
    TMacroParamEditorFrame* FCustomEditor = nullptr;
    QPointer<QWidget> FCustomParent;
    bool FCustomVisible = false;
    QRect FCustomGeometry;
};

}  // namespace brs::editors
