// TfraFraming: the editor of one frame layer (a TFramer copy it owns): shape, colour and fill (solid, texture,
// effect, gradient), sizes per side in pixels or percent, the custom mask, the drop shadow and the accent
// layer, with a 320 x 320 preview of the layer drawn on the sample picture. Every change writes the copy at
// once; the host hands the copy back on OK.
//
// The texture and mask lists keep the paths as found on disk (compared as the file system compares them),
// each list starting with "(last used)", the picture the layer already holds. A file of a folder that does not
// load as a picture is left out of the list (logged); its bytes are never taken.
#pragma once

#include "editors/ColorList.h"
#include "model/uWallSched_Frames.h"

#include <QFrame>
#include <QIcon>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

namespace brs {
class TDibGraphic;
}

namespace brs::editors {

class TfraWindDirection;

// One picture list: the paths after "(last used)" and the thumbnails of all entries ("(last used)" first).
struct TPictureList {
    QStringList Paths;
    QList<QIcon> Icons;
    // The entry of a path (1-based: 0 is "(last used)"), -1 when it is not listed.
    int IndexOf(const QString& Path) const;
};

class TfraFraming : public QFrame {
    Q_OBJECT

public:
    static constexpr int PreviewSize = 320;
    static constexpr int ThumbSize = 32;

    explicit TfraFraming(QWidget* Parent = nullptr);
    ~TfraFraming() override;

    TFramer* Framer() const { return FFramer.get(); }
    TDibGraphic* SampleBitmap() const { return FSample.get(); }

    void LoadTextures(const QString& Folder);
    void LoadMasks(const QString& Folder);
    // Adds a picture file (loaded from disk when Graphic is none); false when it is listed already or does not
    // load as a picture.
    bool AddTexture(const QString& Path, TDibGraphic* Graphic = nullptr);
    bool AddMask(const QString& Path, TDibGraphic* Graphic = nullptr);
    const TPictureList& Textures() const { return FTextures; }
    const TPictureList& Masks() const { return FMasks; }

    // Fills every control from the layer.
    void ShowFramer();
    void FillTextureList(const QString& Select = {});
    void FillMaskList(const QString& Select = {});
    // The layer drawn on the fitted sample, as the preview shows it.
    void UpdatePreview();
    const QImage& PreviewImage() const { return FPreview; }
    // Hides "Use accent frame" and "accent frame" (an accent layer has no accent of its own).
    void HideAccentControls();

    // The texture and mask picked from a file: the bytes stored, the picture listed and selected.
    void SelectTextureFile(const QString& FileName);
    void SelectMaskFile(const QString& FileName);

    // The buttons' dialogs (gradient, effect selector, accent layer); public for the tests' drivers.
    void EditGradient();
    void EditEffect();
    void EditAccent();

    TColorList* cmbFrameColor;
    QComboBox* cmbFrameStyle;
    QComboBox* cmbFillStyle;
    QComboBox* cmbTextureStyle;
    QComboBox* cmbFrameTextures;
    QPushButton* pbSelectTexture;
    QComboBox* cmbFrameMasks;
    QPushButton* pbSelectMask;
    QCheckBox* cbMaskInvert;
    QCheckBox* cbTransparent;
    QPushButton* pbEffect;
    QPushButton* pbGradient;
    QDoubleSpinBox* seFrameSize;
    QCheckBox* cbLeft;
    QCheckBox* cbTop;
    QCheckBox* cbRight;
    QCheckBox* cbBottom;
    QDoubleSpinBox* seLeft;
    QDoubleSpinBox* seTop;
    QDoubleSpinBox* seRight;
    QDoubleSpinBox* seBottom;
    QComboBox* cmbFrameUnit;
    QCheckBox* cbUseAccent;
    QPushButton* pbAccent;
    QCheckBox* cbDropShadow;
    QWidget* pnlShadow;
    TColorList* cmbShadowColor;
    TColorList* cmbShadowBackColor;
    QSpinBox* seShadowSize;
    QComboBox* cmbShadowUnit;
    TfraWindDirection* fraWindDirection1;
    QComboBox* cmbShadowPosition;
    QLabel* imgSample;

private:
    struct TSide {
        QCheckBox* Check;
        QDoubleSpinBox* Spin;
        double TFramer::*Value;
    };
    bool AddPicture(TPictureList& List, const QString& Path, TDibGraphic* Graphic);
    void FillPictureList(QComboBox* Box, const TPictureList& List, const QByteArray& Stored, const QString& Extension,
                         const QString& Select);
    void PictureChosen(bool Texture);
    void SelectPictureFile(bool Texture, const QString& FileName);
    void AskPictureFile(bool Texture);
    void ShowSizes();
    void ShowFillControls();
    void Changed();
    void BuildControls();
    void Connect();
    // Runs Store when the user (not ShowFramer) changed a control, then redraws the preview.
    void Edited(const std::function<void()>& Store);

    TOwnedPtr<TFramer> FFramer;
    std::unique_ptr<TDibGraphic> FSample;
    TPictureList FTextures;
    TPictureList FMasks;
    std::vector<TSide> FSides;
    QImage FPreview;
    bool FUpdating = true;
};

}  // namespace brs::editors
