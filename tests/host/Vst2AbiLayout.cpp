// Binary layout of the VST 2 ABI header on 64-bit targets with natural
// alignment, as every 64-bit host and plug-in lays it out. A mismatch here
// means hosts read the wrong fields, whatever compiles. Compile-time checks
// only; the file is built into the host tests.

#include "Vst2Abi.h"

#include <cstddef>

namespace
{
using namespace Vst2;

static_assert (sizeof (void*) == 8, "the layout below is the 64-bit one");
static_assert (sizeof (VstInt32) == 4 && sizeof (VstInt16) == 2 && sizeof (VstIntPtr) == 8);

// The value's bytes 56 73 74 50 spell the four characters from the highest byte down, so
// little-endian memory holds them as 50 74 73 56. Comparing the whole integer avoids depending on
// that order.
static_assert (kEffectMagic == 0x56737450, "'VstP'");
static_assert (kVstVersion == 2400);

static_assert (offsetof (AEffect, magic) == 0);
// magic takes 4 bytes, and the pointer after it must start on a multiple of 8, so bytes 4 to 7 are
// padding. The same happens after flags: it ends at 60 and resvd1 starts at 64.
static_assert (offsetof (AEffect, dispatcher) == 8);
static_assert (offsetof (AEffect, process) == 16);
static_assert (offsetof (AEffect, setParameter) == 24);
static_assert (offsetof (AEffect, getParameter) == 32);
static_assert (offsetof (AEffect, numPrograms) == 40);
static_assert (offsetof (AEffect, numParams) == 44);
static_assert (offsetof (AEffect, numInputs) == 48);
static_assert (offsetof (AEffect, numOutputs) == 52);
static_assert (offsetof (AEffect, flags) == 56);
static_assert (offsetof (AEffect, resvd1) == 64);
static_assert (offsetof (AEffect, resvd2) == 72);
static_assert (offsetof (AEffect, initialDelay) == 80);
static_assert (offsetof (AEffect, realQualities) == 84);
static_assert (offsetof (AEffect, offQualities) == 88);
static_assert (offsetof (AEffect, ioRatio) == 92);
static_assert (offsetof (AEffect, object) == 96);
static_assert (offsetof (AEffect, user) == 104);
static_assert (offsetof (AEffect, uniqueID) == 112);
static_assert (offsetof (AEffect, version) == 116);
static_assert (offsetof (AEffect, processReplacing) == 120);
static_assert (offsetof (AEffect, processDoubleReplacing) == 128);
static_assert (offsetof (AEffect, future) == 136);
// The reserved tail counts towards the size: it starts at 136 and fills 56 bytes, giving 192. A
// shorter tail would leave every offset above correct and still change the size of the structure.
static_assert (sizeof (AEffect) == 192);

// VstMidiEvent must match the generic VstEvent in size, because Vst2Effect::sendMidi passes MIDI
// events through VstEvent pointers. A sysex event is larger, 48 bytes against 32, so a list of
// mixed events can only be walked through its pointers.
static_assert (sizeof (VstEvent) == 32);
static_assert (offsetof (VstEvents, reserved) == 8);
static_assert (offsetof (VstEvents, events) == 16);
static_assert (sizeof (VstMidiEvent) == 32);
static_assert (offsetof (VstMidiEvent, deltaFrames) == 8);
static_assert (offsetof (VstMidiEvent, noteLength) == 16);
static_assert (offsetof (VstMidiEvent, midiData) == 24);
static_assert (offsetof (VstMidiEvent, detune) == 28);
static_assert (offsetof (VstMidiEvent, noteOffVelocity) == 29);
static_assert (offsetof (VstMidiSysexEvent, dumpBytes) == 16);
static_assert (offsetof (VstMidiSysexEvent, resvd1) == 24);
static_assert (offsetof (VstMidiSysexEvent, sysexDump) == 32);
static_assert (sizeof (VstMidiSysexEvent) == 48);

// The 8-byte fields come first and the 4-byte fields from 64 on, so nothing needs padding: flags
// at 84 plus 4 bytes ends exactly at 88.
static_assert (offsetof (VstTimeInfo, sampleRate) == 8);
static_assert (offsetof (VstTimeInfo, ppqPos) == 24);
static_assert (offsetof (VstTimeInfo, tempo) == 32);
static_assert (offsetof (VstTimeInfo, barStartPos) == 40);
static_assert (offsetof (VstTimeInfo, timeSigNumerator) == 64);
static_assert (offsetof (VstTimeInfo, smpteFrameRate) == 76);
static_assert (offsetof (VstTimeInfo, flags) == 84);
static_assert (sizeof (VstTimeInfo) == 88);

// Four 16-bit fields without padding; left at 2 and right at 6 fix their places among the other
// two.
static_assert (sizeof (ERect) == 8 && offsetof (ERect, left) == 2 && offsetof (ERect, right) == 6);
static_assert (offsetof (VstPinProperties, flags) == 64);
static_assert (offsetof (VstPinProperties, shortLabel) == 72);
static_assert (sizeof (VstPinProperties) == 128);
static_assert (offsetof (VstSpeakerProperties, name) == 16);
static_assert (offsetof (VstSpeakerProperties, type) == 80);
static_assert (sizeof (VstSpeakerProperties) == 112);
static_assert (offsetof (VstSpeakerArrangement, speakers) == 8);

// Each flag is a single bit, so an effect can combine them in its flags field.
static_assert (effFlagsHasEditor == 1 && effFlagsCanReplacing == 16 && effFlagsProgramChunks == 32
               && effFlagsIsSynth == 256 && effFlagsNoSoundInStop == 512 && effFlagsCanDoubleReplacing == 4096);

// Opcodes travel through the dispatcher as plain integers, so a wrong number would compile and
// simply ask for something else. Vst2Effect::start, for example, sends 10, 11, 12 and 71 in that
// order.
static_assert (effOpen == 0 && effClose == 1 && effGetParamLabel == 6 && effGetParamDisplay == 7
               && effGetParamName == 8 && effSetSampleRate == 10 && effSetBlockSize == 11
               && effMainsChanged == 12 && effEditGetRect == 13 && effEditIdle == 19
               && effGetChunk == 23 && effSetChunk == 24);
static_assert (effProcessEvents == 25 && effGetPlugCategory == 35 && effGetEffectName == 45
               && effGetVendorString == 47 && effGetProductString == 48 && effGetVendorVersion == 49
               && effCanDo == 51 && effGetTailSize == 52 && effGetVstVersion == 58
               && effStartProcess == 71 && effStopProcess == 72 && effSetProcessPrecision == 77);

// These run the other way, from the effect to the host callback. The test host records 0, 43 and
// 44 as edits.
static_assert (audioMasterAutomate == 0 && audioMasterVersion == 1 && audioMasterCurrentId == 2
               && audioMasterIdle == 3 && audioMasterWantMidi == 6 && audioMasterGetTime == 7
               && audioMasterProcessEvents == 8 && audioMasterIOChanged == 13 && audioMasterSizeWindow == 15
               && audioMasterGetSampleRate == 16 && audioMasterGetBlockSize == 17
               && audioMasterGetCurrentProcessLevel == 23 && audioMasterGetVendorString == 32
               && audioMasterGetProductString == 33 && audioMasterCanDo == 37
               && audioMasterUpdateDisplay == 42 && audioMasterBeginEdit == 43 && audioMasterEndEdit == 44);

// The test host sets all five bits together, which makes 2 + 512 + 1024 + 2048 + 8192 = 11778.
static_assert (kVstTransportPlaying == 2 && kVstPpqPosValid == 512 && kVstTempoValid == 1024
               && kVstBarsValid == 2048 && kVstTimeSigValid == 8192);
static_assert (kPlugCategSynth == 2 && kVstMidiType == 1 && kVstSysExType == 6);

} // namespace
