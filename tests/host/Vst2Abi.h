#pragma once

// Our VST 2 ABI headers, inside a namespace the way JUCE includes them; this
// also proves that they include nothing themselves.
namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffect.h"
#include "pluginterfaces/vst2.x/aeffectx.h"
}
