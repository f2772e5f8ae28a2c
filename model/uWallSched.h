// The data model's main unit: image records, the process-wide values and file types, named script objects
// and the kinds of effects, captions and watermarks, each in a header of its own.
#pragma once

#include "uWallSched_Collections.h"
#include "uWallSched_Effects.h"
#include "uWallSched_EffectObjects.h"
#include "uWallSched_EffectProps.h"
#include "uWallSched_Frames.h"
#include "uWallSched_Files.h"
#include "uWallSched_Geometry.h"
#include "uWallSched_Options.h"
#include "uWallSched_ImageItem.h"
#include "uWallSched_ScriptObjects.h"
#include "uWallSched_Settings.h"
#include "uWallSched_Users.h"
#include "uSlideShow.h"
#include "uWallSched_Watermarks.h"
#include "uWallSched_IPTC.h"
#include "uWallSched_Model.h"
#include "uWallSched_Templates.h"
#include "uWallSched_TemplateFiles.h"
#include "uWallSched_Transfer.h"
