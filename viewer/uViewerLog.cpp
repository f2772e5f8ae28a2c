/*
 * Defines the category "brs.viewer", the name by which Qt's logging rules select these messages.
 */
#include "uViewerLog.h"

Q_LOGGING_CATEGORY(lcViewer, "brs.viewer")
