/*
 * Defines the category object behind lcShell, so log filters address it as "brs.shell".
 */
#include "uShellLog.h"

Q_LOGGING_CATEGORY(lcShell, "brs.shell")
