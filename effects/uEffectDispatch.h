// One step of a batch design turned into one call of the effect processor: the dispatch table of pairs
// (kind, call), one per kind at its ordinal and checked at compile time, run on the given processor or on a
// temporary one without model and undo, under the hourglass. InstallEffectOperations installs
// ApplyEffectObject as the data model's TEffectObject::Apply.
#pragma once

#include "uEffectProcessor.h"

#include "model/uWallSched_EffectObjects.h"

namespace brs {

// Dispatches the step on Processor (or a temporary processor when none is given). The cursor is restored
// and a temporary processor freed also when the operation raises; its exception passes on. Kinds without
// an operation here (efNone, efRedEye, the EXIF commands the batch run handles, efDynamicRange) change
// nothing; an efCrop step with an empty CropRect changes nothing either. The file commands take their
// settings objects: efIPTC its Properties (skip empty off, no output lines), efImportXMP the FileName of its
// SaveSettings, efLoad that FileName (else SourceFileName) with EffectBoolValue as the quick load.
void ApplyEffectObject(TEffectObject& Effect, TImageItem& Item, TEffectProcessor* Processor);

// The (width part, height part) of a crop-to-ratio kind's landscape rectangle; (0, 0) for other kinds.
std::pair<int, int> CropRatioParts(TEffect Effect);

}  // namespace brs
