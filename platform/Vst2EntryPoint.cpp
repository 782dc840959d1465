// The exported VST 2 entry point of the plug-in library.
//
// JUCE's VST 2 client builds the effect; its own entry point is renamed to
// selvoraJuceVstEntry for this target (see cmake/SelvoraPlugin.cmake). This
// entry point calls it and completes what a host reads from the effect:
//  - the "no sound in stop" flag: the instrument has no tail, so silence
//    follows once the host stops sending notes (JUCE sets this flag only for
//    effects, never for synths);
//  - the vendor version in the decimal encoding major*100 + minor*10 + patch
//    (124 for 1.2.4), where JUCE would report the hex version code.

#undef VSTPluginMain

#include "pluginterfaces/vst2.x/aeffect.h"
#include "pluginterfaces/vst2.x/aeffectx.h"

#include <atomic>

#if defined(_WIN32)
 #define SELVORA_VST_EXPORT extern "C" __declspec (dllexport)
#else
 #define SELVORA_VST_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

extern "C" AEffect* selvoraJuceVstEntry (audioMasterCallback hostCallback);

namespace
{
std::atomic<AEffectDispatcherProc> juceDispatcher { nullptr };

VstIntPtr VSTCALLBACK dispatch (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                VstIntPtr value, void* ptr, float opt)
{
    if (opcode == effGetVendorVersion)
        return SELVORA_VST2_VENDOR_VERSION;

    return juceDispatcher.load() (effect, opcode, index, value, ptr, opt);
}
} // namespace

SELVORA_VST_EXPORT AEffect* VSTPluginMain (audioMasterCallback hostCallback)
{
    AEffect* effect = selvoraJuceVstEntry (hostCallback);

    if (effect != nullptr)
    {
        juceDispatcher.store (effect->dispatcher);
        effect->dispatcher = dispatch;
        effect->flags |= effFlagsNoSoundInStop;
    }

    return effect;
}
