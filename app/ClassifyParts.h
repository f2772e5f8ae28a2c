// The classify manager's image view and histogram chart: adapters over the viewer library's image viewer
// frame and the editors library's histogram frame, installed by main() into the shell's factories.
#pragma once

namespace brs::app {

void InstallClassifyParts();
bool ClassifyPartsInstalled();

}  // namespace brs::app
