// The properties dialog of one mark ("Annotation Properties"): its bounds in image pixels, colour and
// visibility, and one page for the mark's kind (text and font, rectangle, line, picture).
#pragma once

#include "imaging/core/EnDiGrph.h"
#include "foundation/settings/Fonts.h"

#include <QDialog>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace brs {

class TGenericMark;

class TAnnotationsPropertyDialog : public QDialog {
public:
    explicit TAnnotationsPropertyDialog(QWidget* Parent = nullptr);
    ~TAnnotationsPropertyDialog() override;

    void LoadFromMark(const TGenericMark& M);
    // The fields into the mark. Raises EConvertError for a number field that holds no number; nothing is
    // stored then.
    void StoreToMark(TGenericMark& M);

    // "Arial, 12, Bold": the face, the size and each style present.
    static QString FontDescription(const TFont& Font);

    QLineEdit *EditTop, *EditLeft, *EditRight, *EditBottom;
    QFrame* ColorShape;
    QPushButton* ColorButton;
    QCheckBox* CheckBoxVisible;
    QPushButton *OkBtn, *CancelBtn;
    QTabWidget* PageControl;
    QWidget *TabSheetText, *TabSheetRectangle, *TabSheetLine, *TabSheetImage;
    QPlainTextEdit* MemoText;
    QLineEdit* EditFont;
    QPushButton* ButtonFont;
    QLineEdit* EditRectanglePen;
    QCheckBox *CheckBoxRectangleHightLight, *CheckBoxRectangleFilled;
    QLineEdit* EditLinePen;
    QButtonGroup* LineRG;
    QLabel* Image;
    QPushButton *ButtonLoad, *ButtonClear;
    QCheckBox* TransparentImageCB;

    TColor ShapeColor() const { return FColor; }
    // The font the font dialog holds.
    const TFont& DialogFont() const { return FFont; }
    // The picture the Image control shows (empty: none).
    const TDibGraphic& Picture() const { return *FPicture; }
    void LoadPicture(const QString& FileName);

    void ButtonFontClick();
    void ColorButtonClick();
    void ButtonLoadClick();
    void ButtonClearClick();

    // OK: the number fields are checked first; one that holds no number is reported and the dialog stays.
    void accept() override;

private:
    // The values of the number fields, in the order left, top, right, bottom, pen.
    struct TNumbers {
        int Left, Top, Right, Bottom, Pen;
    };
    TNumbers Numbers() const;
    void SetShapeColor(TColor Color);
    void ShowFont();
    void ShowPicture();

    TColor FColor = clBlack;
    TFont FFont;
    std::unique_ptr<TDibGraphic> FPicture;
    QWidget* FPage = nullptr;  // the page of the loaded mark's kind
};

}  // namespace brs
