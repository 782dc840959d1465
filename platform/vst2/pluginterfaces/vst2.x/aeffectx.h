// VST 2.4 plug-in ABI, extended part: the dispatcher and host-callback
// opcodes added in versions 2.0 to 2.4, events, time information, pin and
// speaker descriptions and the plug-in categories.
//
// Written for Selvora from the published binary interface. Like aeffect.h,
// which must be included first, it includes nothing and declares no
// namespace. Byte offsets on 64-bit targets are given on the right.

#ifndef SELVORA_VST2_AEFFECTX_H
#define SELVORA_VST2_AEFFECTX_H

enum VstStringConstantsX
{
    kVstMaxNameLen       = 64,
    kVstMaxLabelLen      = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen   = 100
};

//==============================================================================
// Events, delivered with effProcessEvents (host to plug-in) and
// audioMasterProcessEvents (plug-in to host).

enum VstEventTypes
{
    kVstMidiType      = 1,
    kVstAudioType     = 2,
    kVstVideoType     = 3,
    kVstParameterType = 4,
    kVstTriggerType   = 5,
    kVstSysExType     = 6
};

// Generic event header; every event starts with these four fields.
struct VstEvent
{
    VstInt32 type;          //  0  VstEventTypes
    VstInt32 byteSize;      //  4  size of the concrete event structure
    VstInt32 deltaFrames;   //  8  sample offset inside the current block
    VstInt32 flags;         // 12
    char data[16];          // 16  type-specific; 32 bytes in all
};

// A list of events. The array is declared with two entries but holds
// numEvents pointers; senders allocate the structure accordingly.
struct VstEvents
{
    VstInt32 numEvents;     //  0
    VstIntPtr reserved;     //  8  zero
    VstEvent* events[2];    // 16
};

enum VstMidiEventFlags
{
    kVstMidiEventIsRealtime = 1 << 0
};

// One short MIDI message, 32 bytes.
struct VstMidiEvent
{
    VstInt32 type;          //  0  kVstMidiType
    VstInt32 byteSize;      //  4  sizeof (VstMidiEvent)
    VstInt32 deltaFrames;   //  8
    VstInt32 flags;         // 12  VstMidiEventFlags
    VstInt32 noteLength;    // 16  in samples, 0 when unknown
    VstInt32 noteOffset;    // 20  in samples from the note's start
    char midiData[4];       // 24  status and up to two data bytes, the fourth is zero
    char detune;            // 28  cents, -64..63
    char noteOffVelocity;   // 29
    char reserved1;         // 30
    char reserved2;         // 31
};

// One system exclusive message; the dump is owned by the sender.
struct VstMidiSysexEvent
{
    VstInt32 type;          //  0  kVstSysExType
    VstInt32 byteSize;      //  4  sizeof (VstMidiSysexEvent)
    VstInt32 deltaFrames;   //  8
    VstInt32 flags;         // 12  zero
    VstInt32 dumpBytes;     // 16  length of sysexDump
    VstIntPtr resvd1;       // 24  zero
    char* sysexDump;        // 32
    VstIntPtr resvd2;       // 40  zero
};

//==============================================================================
// Time information, returned by audioMasterGetTime.

enum VstTimeInfoFlags
{
    kVstTransportChanged     = 1,
    kVstTransportPlaying     = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording   = 1 << 3,
    kVstAutomationWriting    = 1 << 6,
    kVstAutomationReading    = 1 << 7,
    kVstNanosValid           = 1 << 8,
    kVstPpqPosValid          = 1 << 9,
    kVstTempoValid           = 1 << 10,
    kVstBarsValid            = 1 << 11,
    kVstCyclePosValid        = 1 << 12,
    kVstTimeSigValid         = 1 << 13,
    kVstSmpteValid           = 1 << 14,
    kVstClockValid           = 1 << 15
};

enum VstSmpteFrameRate
{
    kVstSmpte24fps    = 0,
    kVstSmpte25fps    = 1,
    kVstSmpte2997fps  = 2,
    kVstSmpte30fps    = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps   = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps   = 10,
    kVstSmpte249fps   = 11,
    kVstSmpte599fps   = 12,
    kVstSmpte60fps    = 13
};

struct VstTimeInfo
{
    double samplePos;             //  0  always valid
    double sampleRate;            //  8  always valid
    double nanoSeconds;           // 16  kVstNanosValid
    double ppqPos;                // 24  kVstPpqPosValid, in quarter notes
    double tempo;                 // 32  kVstTempoValid, beats per minute
    double barStartPos;           // 40  kVstBarsValid, in quarter notes
    double cycleStartPos;         // 48  kVstCyclePosValid
    double cycleEndPos;           // 56  kVstCyclePosValid
    VstInt32 timeSigNumerator;    // 64  kVstTimeSigValid
    VstInt32 timeSigDenominator;  // 68  kVstTimeSigValid
    VstInt32 smpteOffset;         // 72  kVstSmpteValid, in 1/80 frames
    VstInt32 smpteFrameRate;      // 76  VstSmpteFrameRate
    VstInt32 samplesToNextClock;  // 80  kVstClockValid
    VstInt32 flags;               // 84  VstTimeInfoFlags; 88 bytes in all
};

//==============================================================================
// Plug-in-to-host callback opcodes added after 1.0. The numbering goes on
// from audioMasterPinConnected, with 5 left unused.

enum AudioMasterOpcodesX
{
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,                       // value: VstTimeInfoFlags wanted; returns VstTimeInfo*
    audioMasterProcessEvents = 8,                 // ptr: VstEvents*
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,                    // numInputs, numOutputs or initialDelay changed
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,                   // index: width, value: height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,       // returns VstProcessLevels
    audioMasterGetAutomationState = 24,           // returns VstAutomationStates
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,              // ptr: buffer of kVstMaxVendorStrLen
    audioMasterGetProductString = 33,             // ptr: buffer of kVstMaxProductStrLen
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,                        // ptr: capability text; returns 1, 0 or -1
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,                // names, programs or parameter texts changed
    audioMasterBeginEdit = 43,                    // index: parameter
    audioMasterEndEdit = 44,                      // index: parameter
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    audioMasterGetInputSpeakerArrangement = 49
};

// Host-to-plug-in dispatcher opcodes added after 1.0; they go on from
// effNumOpcodes.
enum AEffectXOpcodes
{
    effProcessEvents = 25,               // ptr: VstEvents*
    effCanBeAutomated = 26,              // index: parameter
    effString2Parameter = 27,            // index: parameter, ptr: text
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,       // index: program, ptr: buffer
    effCopyProgram = 30,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,          // index: input, ptr: VstPinProperties*
    effGetOutputProperties = 34,         // index: output, ptr: VstPinProperties*
    effGetPlugCategory = 35,             // returns VstPlugCategory
    effGetCurrentPosition = 36,
    effGetDestinationBuffer = 37,
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,       // value: input VstSpeakerArrangement*, ptr: output one
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,                   // value: 1 bypass on, 0 off
    effGetEffectName = 45,               // ptr: buffer of kVstMaxEffectNameLen
    effGetErrorText = 46,
    effGetVendorString = 47,             // ptr: buffer of kVstMaxVendorStrLen
    effGetProductString = 48,            // ptr: buffer of kVstMaxProductStrLen
    effGetVendorVersion = 49,            // returns the plug-in's version number
    effVendorSpecific = 50,
    effCanDo = 51,                       // ptr: capability text; returns 1, 0 or -1
    effGetTailSize = 52,                 // returns the tail in samples; 1 means none
    effIdle = 53,
    effGetIcon = 54,
    effSetViewPosition = 55,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,               // returns kVstVersion
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,       // value: VstSpeakerArrangement** in, ptr: ** out
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,         // value: VstProcessPrecision
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79
};

enum VstProcessPrecision
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1
};

enum VstProcessLevels
{
    kVstProcessLevelUnknown  = 0,
    kVstProcessLevelUser     = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline  = 4
};

enum VstAutomationStates
{
    kVstAutomationUnsupported = 0,
    kVstAutomationOff         = 1,
    kVstAutomationRead        = 2,
    kVstAutomationWrite       = 3,
    kVstAutomationReadWrite   = 4
};

enum VstHostLanguage
{
    kVstLangEnglish  = 1,
    kVstLangGerman   = 2,
    kVstLangFrench   = 3,
    kVstLangItalian  = 4,
    kVstLangSpanish  = 5,
    kVstLangJapanese = 6
};

//==============================================================================
// Plug-in categories, returned by effGetPlugCategory.

enum VstPlugCategory
{
    kPlugCategUnknown        = 0,
    kPlugCategEffect         = 1,
    kPlugCategSynth          = 2,
    kPlugCategAnalysis       = 3,
    kPlugCategMastering      = 4,
    kPlugCategSpacializer    = 5,
    kPlugCategRoomFx         = 6,
    kPlugSurroundFx          = 7,
    kPlugCategRestoration    = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell          = 10,
    kPlugCategGenerator      = 11,
    kPlugCategMaxCount       = 12
};

//==============================================================================
// Editor rectangle, returned through effEditGetRect.

struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

//==============================================================================
// Input and output pins.

enum VstPinPropertiesFlags
{
    kVstPinIsActive   = 1 << 0,
    kVstPinIsStereo   = 1 << 1,   // this pin is the first of a stereo pair
    kVstPinUseSpeaker = 1 << 2    // arrangementType is valid
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];             //  0
    VstInt32 flags;                          // 64  VstPinPropertiesFlags
    VstInt32 arrangementType;                // 68  VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];   // 72
    char future[48];                         // 80; 128 bytes in all
};

//==============================================================================
// Speakers and speaker arrangements.

enum VstSpeakerType
{
    kSpeakerUndefined = 0x7fffffff,
    kSpeakerM    = 0,
    kSpeakerL    = 1,
    kSpeakerR    = 2,
    kSpeakerC    = 3,
    kSpeakerLfe  = 4,
    kSpeakerLs   = 5,
    kSpeakerRs   = 6,
    kSpeakerLc   = 7,
    kSpeakerRc   = 8,
    kSpeakerS    = 9,
    kSpeakerCs   = kSpeakerS,
    kSpeakerSl   = 10,
    kSpeakerSr   = 11,
    kSpeakerTm   = 12,
    kSpeakerTfl  = 13,
    kSpeakerTfc  = 14,
    kSpeakerTfr  = 15,
    kSpeakerTrl  = 16,
    kSpeakerTrc  = 17,
    kSpeakerTrr  = 18,
    kSpeakerLfe2 = 19
};

enum VstSpeakerArrangementType
{
    kSpeakerArrUserDefined    = -2,
    kSpeakerArrEmpty          = -1,
    kSpeakerArrMono           = 0,
    kSpeakerArrStereo         = 1,
    kSpeakerArrStereoSurround = 2,
    kSpeakerArrStereoCenter   = 3,
    kSpeakerArrStereoSide     = 4,
    kSpeakerArrStereoCLfe     = 5,
    kSpeakerArr30Cine         = 6,
    kSpeakerArr30Music        = 7,
    kSpeakerArr31Cine         = 8,
    kSpeakerArr31Music        = 9,
    kSpeakerArr40Cine         = 10,
    kSpeakerArr40Music        = 11,
    kSpeakerArr41Cine         = 12,
    kSpeakerArr41Music        = 13,
    kSpeakerArr50             = 14,
    kSpeakerArr51             = 15,
    kSpeakerArr60Cine         = 16,
    kSpeakerArr60Music        = 17,
    kSpeakerArr61Cine         = 18,
    kSpeakerArr61Music        = 19,
    kSpeakerArr70Cine         = 20,
    kSpeakerArr70Music        = 21,
    kSpeakerArr71Cine         = 22,
    kSpeakerArr71Music        = 23,
    kSpeakerArr80Cine         = 24,
    kSpeakerArr80Music        = 25,
    kSpeakerArr81Cine         = 26,
    kSpeakerArr81Music        = 27,
    kSpeakerArr102            = 28,
    kNumSpeakerArr            = 29
};

struct VstSpeakerProperties
{
    float azimuth;               //  0  radians, -pi..pi
    float elevation;             //  4  radians, -pi/2..pi/2
    float radius;                //  8  metres
    float reserved;              // 12  zero
    char name[kVstMaxNameLen];   // 16
    VstInt32 type;               // 80  VstSpeakerType
    char future[28];             // 84; 112 bytes in all
};

// Declared with eight speakers; senders allocate room for numChannels.
struct VstSpeakerArrangement
{
    VstInt32 type;                       // 0  VstSpeakerArrangementType
    VstInt32 numChannels;                // 4
    VstSpeakerProperties speakers[8];    // 8
};

#endif
