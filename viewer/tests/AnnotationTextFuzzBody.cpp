// No GoogleTest here: the fuzz target links this file alone.
#include "AnnotationTextFuzzBody.h"

#include "foundation/base/SysUtils.h"
#include "foundation/base/Win1252.h"
#include "viewer/annotations/EnAnEdit.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace brs::sample {

int ExerciseAnnotationText(QByteArrayView Input)
{
    QWidget surface;
    surface.resize(64, 48);
    TAnnotationsEditor editor;
    editor.SetDisplaySurface(&surface);
    editor.SetImageRect({0, 0, 64, 48});
    try {
        editor.LoadFromText(Win1252ToString(Input));
    } catch (const Exception&) {
        // A damaged text keeps the marks read before the damage.
    }
    const QString first = editor.SaveToText();
    editor.LoadFromText(first);
    const QString second = editor.SaveToText();
    if (first != second) {
        std::fprintf(stderr, "written again differently:\n%s\n%s\n", qPrintable(first), qPrintable(second));
        std::abort();
    }
    // The same text read for a layer (its marks kept as their place in the text) gives the same marks, and
    // its kept picture shows what drawing each mark shows.
    TAnnotationsEditor layer;
    layer.SetDisplaySurface(&surface);
    layer.SetImageRect({0, 0, 64, 48});
    layer.SetDrawnAsLayer(true);
    try {
        layer.LoadFromText(Win1252ToString(Input));
    } catch (const Exception&) {
    }
    if (layer.SaveToText() != first) {
        std::fprintf(stderr, "read for a layer differently:\n%s\n%s\n", qPrintable(first), qPrintable(layer.SaveToText()));
        std::abort();
    }
    QImage drawn(64, 48, QImage::Format_RGB32), kept(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            drawn.setPixel(x, y, 0xFF000000u | uint32_t(x * 0x0401 + y * 0x050000));
    kept = drawn.copy();
    {
        QPainter painter(&drawn);
        layer.DrawLayer(painter, drawn.rect());
    }
    {
        QPainter painter(&kept);
        layer.PaintLayer(painter, kept.rect(), kept.rect());
    }
    if (layer.LayerPainted() && drawn != kept) {
        std::fprintf(stderr, "the kept layer differs from the marks drawn\n");
        std::abort();
    }
    QImage canvas(64, 48, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    editor.DrawMarks(painter);
    return editor.MarkCount();
}

}  // namespace brs::sample
