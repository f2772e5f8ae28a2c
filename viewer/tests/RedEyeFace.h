// A generated 640 x 480 face with two red eyes, for the red-eye tool's, dialog's and viewer's tests: a skin
// oval on a blue-grey ground, each eye a white sclera, a dark iris and a red pupil (200, 30, 35) of radius
// 12, drawn without antialiasing so that every pupil pixel has exactly the pupil's colour.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

namespace brs::testing {

// A drawn picture as the image library's graphic.
inline std::unique_ptr<TDibGraphic> GraphicOfImage(const QImage& Picture)
{
    TBitmap bitmap;
    bitmap.AssignImage(Picture);
    auto graphic = std::make_unique<TDibGraphic>();
    graphic->AssignFromBitmapHandle(bitmap);
    return graphic;
}

struct TRedEyeFace {
    static constexpr int Width = 640, Height = 480, PupilRadius = 12;
    static constexpr QPoint LeftEye{230, 200}, RightEye{410, 200};
    static constexpr TRgb Pupil{35, 30, 200};  // blue, green, red

    // The picture.
    static std::unique_ptr<TDibGraphic> Make()
    {
        QImage picture(Width, Height, QImage::Format_RGB888);
        picture.fill(QColor(90, 110, 140));
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(225, 180, 150));
        painter.drawEllipse(QPoint(320, 240), 200, 230);
        for (QPoint eye : {LeftEye, RightEye}) {
            painter.setBrush(QColor(245, 245, 240));
            painter.drawEllipse(eye, 44, 26);
            painter.setBrush(QColor(70, 50, 35));
            painter.drawEllipse(eye, 22, 22);
            painter.setBrush(QColor(200, 30, 35));
            painter.drawEllipse(eye, PupilRadius, PupilRadius);
        }
        painter.end();
        return GraphicOfImage(picture);
    }

    // The pixels of the pupil around Eye (those of the pupil's colour near it).
    static std::vector<QPoint> PupilPixels(const TDibGraphic& Face, QPoint Eye)
    {
        std::vector<QPoint> pixels;
        for (int y = Eye.y() - PupilRadius - 1; y <= Eye.y() + PupilRadius + 1; ++y)
            for (int x = Eye.x() - PupilRadius - 1; x <= Eye.x() + PupilRadius + 1; ++x)
                if (Face.GetRGB(x, y) == Pupil)
                    pixels.push_back({x, y});
        return pixels;
    }
};

}  // namespace brs::testing
