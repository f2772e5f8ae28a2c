// What the application set-up collects from the image library for the rest of the program: the graphic
// file extensions the picture registry knows, and the program's picture for resource files.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <QLoggingCategory>
#include <QStringList>

namespace brs {

// The log of the application set-up library ("brs.foundation.setup").
Q_DECLARE_LOGGING_CATEGORY(lcSetup)

// The known graphic extensions, upper case with their dot (".JPG", ".PNG" ...), collected from the picture
// registry (with the image library's own formats) on first use.
QStringList KnownGraphicExtensions();
// Collects them again, after formats were registered or removed.
void CollectGraphicExtensions();
// Whether the upper-cased extension of a name is a known graphic extension ("*.jpg" and "a.Jpg" are).
bool IsKnownGraphicExtension(const QString& FileName);

// The program's picture for resource files ("RESOURCEFILE"), loaded once from the program's resources.
const TDibGraphic& ResourceFileBitmap();

}  // namespace brs
