#pragma once

#include "PresetRecord.h"

#include <vector>

namespace Quenwick::PresetDesign
{

/** The 254 factory presets compiled into this program, read through SelvoraPresetProvider. */
std::vector<PresetRecord> readCompiledBank();

} // namespace Quenwick::PresetDesign
