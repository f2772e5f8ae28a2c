// Driving the modal red-eye dialog from a test: a watch that acts on the dialog once it is up, and a click on a
// pixel of its picture.
#pragma once

#include "viewer/dialogs/dialogEffectRedEye.h"
#include "viewer/tests/ImageViewTestSupport.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace brs::testing {

// Runs Act once on the red-eye dialog as soon as it is the active modal window with its tool made. A dialog Act
// leaves open is rejected, and that fails the test when LeftOpenFails.
class TRedEyeDialogWatch {
public:
    TRedEyeDialogWatch(std::function<void(TdlgEffectRedEye*)> Act, bool LeftOpenFails)
    {
        FPoll.setInterval(10);
        QObject::connect(&FPoll, &QTimer::timeout, [this, Act = std::move(Act), LeftOpenFails] {
            auto* dialog = qobject_cast<TdlgEffectRedEye*>(QApplication::activeModalWidget());
            if (!dialog || FActed || !dialog->Tool()) return;
            FActed = true;
            QApplication::processEvents();  // the notice posted at the show
            Act(dialog);
            if (!dialog->isVisible()) return;
            if (LeftOpenFails) ADD_FAILURE() << "the dialog was left open";
            dialog->reject();
        });
        FPoll.start();
    }
    bool Acted() const { return FActed; }

private:
    QTimer FPoll;
    bool FActed = false;
};

// A left click on a picture pixel of the dialog's view.
inline void ClickRedEyePicture(TdlgEffectRedEye* Dialog, QPoint Pixel)
{
    TImageScrollBox* box = Dialog->fraEffectRedEye1->ImageScrollBox1;
    const double f = double(box->DisplayedSize().width()) / box->Graphic()->Width();
    const QPoint at(int(Pixel.x() * f), int(Pixel.y() * f));
    SendMouse(box->ImageControl(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(box->ImageControl(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

}  // namespace brs::testing
