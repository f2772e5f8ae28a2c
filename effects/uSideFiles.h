// Side files a rename or a copy of an image would replace at its target: an image and its side files are one
// name, so a side file another image keeps under the target's name counts as the name taken.
#pragma once

#include <QString>

namespace brs {

// The first existing side file of Target (in any spelling) that is not one of Source's own; empty when there is
// none. The rename step and the batch's copy road ask before replacing it.
QString TakenSideFile(const QString& Source, const QString& Target);

}  // namespace brs
