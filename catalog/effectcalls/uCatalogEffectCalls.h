// The catalogue's side of the effect processor's catalogue table: the seven calls the effect commands and the
// batch run make on the opaque catalogue of a processor, answered by TCatalog. The program installs them at
// start; the effect processor itself knows nothing of the catalogue.
#pragma once

namespace brs {

// Fills EffectCatalogCalls() with TCatalog's operations. FindOrAddImageItem makes the item when the caller
// passes none (the caller frees it); the version calls register a version without a place-holder role.
void InstallCatalogEffectCalls();

}  // namespace brs
