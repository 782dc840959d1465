// VST 2.4 plug-in ABI, core part: the effect object that a plug-in hands to
// its host, the callback through which the plug-in talks back, and the
// opcodes of the original (1.0) dispatcher.
//
// Written for Selvora from the published binary interface. The header
// includes nothing and declares no namespace, so that it can be included
// inside a namespace of the includer's choice (JUCE includes it inside
// `namespace Vst2`). All structures use natural alignment; on 64-bit
// targets pointers and VstIntPtr are 8 bytes wide.

#ifndef SELVORA_VST2_AEFFECT_H
#define SELVORA_VST2_AEFFECT_H

#if defined(_WIN32) && ! defined(__GNUC__)
 #define VSTCALLBACK __cdecl
#else
 #define VSTCALLBACK
#endif

// Four-character code in host byte order, most significant character first.
#define CCONST(a, b, c, d) \
    ((((int) (a)) << 24) | (((int) (b)) << 16) | (((int) (c)) << 8) | ((int) (d)))

// Interface version reported by effGetVstVersion and audioMasterVersion.
#define kVstVersion 2400

typedef int VstInt32;
typedef short VstInt16;
#if defined(_WIN64) || defined(__LP64__) || defined(__x86_64__) || defined(__aarch64__)
typedef long long VstIntPtr;
#else
typedef int VstIntPtr;
#endif

struct AEffect;

typedef VstIntPtr (VSTCALLBACK *audioMasterCallback) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                      VstIntPtr value, void* ptr, float opt);
typedef VstIntPtr (VSTCALLBACK *AEffectDispatcherProc) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                        VstIntPtr value, void* ptr, float opt);
typedef void (VSTCALLBACK *AEffectProcessProc) (AEffect* effect, float** inputs, float** outputs,
                                                VstInt32 sampleFrames);
typedef void (VSTCALLBACK *AEffectProcessDoubleProc) (AEffect* effect, double** inputs, double** outputs,
                                                      VstInt32 sampleFrames);
typedef void (VSTCALLBACK *AEffectSetParameterProc) (AEffect* effect, VstInt32 index, float parameter);
typedef float (VSTCALLBACK *AEffectGetParameterProc) (AEffect* effect, VstInt32 index);

// Value of AEffect::magic.
#define kEffectMagic CCONST ('V', 's', 't', 'P')

// The effect object. Byte offsets on 64-bit targets are given on the right.
struct AEffect
{
    VstInt32 magic;                                   //   0  kEffectMagic
    AEffectDispatcherProc dispatcher;                 //   8
    AEffectProcessProc process;                       //  16  accumulating process, unused since 2.4
    AEffectSetParameterProc setParameter;             //  24
    AEffectGetParameterProc getParameter;             //  32
    VstInt32 numPrograms;                             //  40
    VstInt32 numParams;                               //  44
    VstInt32 numInputs;                               //  48
    VstInt32 numOutputs;                              //  52
    VstInt32 flags;                                   //  56  VstAEffectFlags
    VstIntPtr resvd1;                                 //  64  reserved for the host, zero
    VstIntPtr resvd2;                                 //  72  reserved for the host, zero
    VstInt32 initialDelay;                            //  80  latency in samples
    VstInt32 realQualities;                           //  84  unused
    VstInt32 offQualities;                            //  88  unused
    float ioRatio;                                    //  92  unused
    void* object;                                     //  96  the plug-in's own object
    void* user;                                       // 104  free for the host
    VstInt32 uniqueID;                                // 112  registered four-character id
    VstInt32 version;                                 // 116  plug-in version
    AEffectProcessProc processReplacing;              // 120
    AEffectProcessDoubleProc processDoubleReplacing;  // 128
    char future[56];                                  // 136  zero; the structure ends at 192
};

enum VstAEffectFlags
{
    effFlagsHasEditor          = 1 << 0,
    effFlagsHasClip            = 1 << 1,
    effFlagsHasVu              = 1 << 2,
    effFlagsCanMono            = 1 << 3,
    effFlagsCanReplacing       = 1 << 4,
    effFlagsProgramChunks      = 1 << 5,
    effFlagsIsSynth            = 1 << 8,
    effFlagsNoSoundInStop      = 1 << 9,
    effFlagsExtIsAsync         = 1 << 10,
    effFlagsExtHasBuffer       = 1 << 11,
    effFlagsCanDoubleReplacing = 1 << 12
};

// Host-to-plug-in dispatcher opcodes, first generation.
enum AEffectOpcodes
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,           // value: program number
    effGetProgram = 3,           // returns the current program
    effSetProgramName = 4,       // ptr: name, at most kVstMaxProgNameLen
    effGetProgramName = 5,       // ptr: buffer of kVstMaxProgNameLen + 1
    effGetParamLabel = 6,        // index: parameter, ptr: unit text
    effGetParamDisplay = 7,      // index: parameter, ptr: value text
    effGetParamName = 8,         // index: parameter, ptr: name text
    effGetVu = 9,
    effSetSampleRate = 10,       // opt: sample rate
    effSetBlockSize = 11,        // value: largest block size
    effMainsChanged = 12,        // value: 0 suspend, 1 resume
    effEditGetRect = 13,         // ptr: ERect**
    effEditOpen = 14,            // ptr: native parent window
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    effGetChunk = 23,            // index: 0 bank, 1 program; ptr: void**; returns the size
    effSetChunk = 24,            // index: 0 bank, 1 program; value: size; ptr: data

    effNumOpcodes = 25
};

// Plug-in-to-host callback opcodes, first generation.
enum AudioMasterOpcodes
{
    audioMasterAutomate = 0,     // index: parameter, opt: value
    audioMasterVersion = 1,      // returns the host's VST version
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4
};

enum VstStringConstants
{
    kVstMaxProgNameLen   = 24,
    kVstMaxParamStrLen   = 8,
    kVstMaxVendorStrLen  = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32
};

#endif
