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
    QImage canvas(64, 48, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    editor.DrawMarks(painter);
    return editor.MarkCount();
}

}  // namespace brs::sample
