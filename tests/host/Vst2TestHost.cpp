/*
 * Loads a VST 2 plug-in library, asks its entry point for an effect and drives that effect as a
 * host would. Calls into the plug-in go through Vst2Effect, and its questions come back through
 * hostCallback, which answers from the process-wide timeline and stores automation messages until
 * takeHostEdits collects them. A test opens the library, creates the effect, starts it, then
 * alternates sendMidi and process. The effect has to be closed before its library is unloaded,
 * since closing still runs code inside that library.
 */
#include "Vst2TestHost.h"

#if defined(_WIN32)
 #define WIN32_LEAN_AND_MEAN
 #define NOMINMAX
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>

namespace Quenwick::HostTest
{
namespace
{
using namespace Vst2;

// The callback hands out a pointer to this one structure, so each new time request overwrites what
// an earlier pointer shows.
VstTimeInfo timeInfo {};

void copyText (void* destination, const char* text, size_t capacity)
{
    // strncpy adds no terminator when the text fills the space it is given, hence the explicit one
    // in the last byte. Shorter text is padded with zeros, so the destination must really have
    // capacity bytes.
    std::strncpy (static_cast<char*> (destination), text, capacity - 1);
    static_cast<char*> (destination)[capacity - 1] = '\0';
}

const VstTimeInfo* currentTimeInfo()
{
    const auto& timeline = hostTimeline();
    // Samples to seconds to quarter notes: position 110250 at 44100 Hz is 2.5 s, which at tempo
    // 120 is 5 quarter notes.
    const auto quarterNotes = timeline.samplePosition / timeline.sampleRate * timeline.tempo / 60.0;

    timeInfo = {};
    timeInfo.samplePos = timeline.samplePosition;
    timeInfo.sampleRate = timeline.sampleRate;
    timeInfo.ppqPos = quarterNotes;
    timeInfo.tempo = timeline.tempo;
    // The cast drops the fraction to find the last 4/4 bar line: 5 quarter notes give 5 / 4 =
    // 1.25, so bar 1, which starts at quarter note 4.
    timeInfo.barStartPos = 4.0 * (double) (long long) (quarterNotes / 4.0);
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    return &timeInfo;
}

// Guards hostEdits, so that an edit reported on another thread cannot collide with a test
// collecting the list.
std::mutex hostEditLock;
std::vector<HostEdit> hostEdits;

VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float)
{
    switch (opcode)
    {
        case audioMasterVersion:            return kVstVersion;
        case audioMasterGetTime:            return (VstIntPtr) currentTimeInfo();
        case audioMasterGetSampleRate:      return (VstIntPtr) hostTimeline().sampleRate;
        case audioMasterGetBlockSize:       return hostTimeline().blockSize;
        case audioMasterGetAutomationState: return kVstAutomationOff;
        case audioMasterGetLanguage:        return kVstLangEnglish;
        case audioMasterGetVendorVersion:   return 1;
        case audioMasterGetVendorString:    copyText (ptr, "Quenwick", kVstMaxVendorStrLen); return 1;
        case audioMasterGetProductString:   copyText (ptr, "Selvora Test Host", kVstMaxProductStrLen); return 1;

        case audioMasterCanDo:
        {
            const auto* capability = static_cast<const char*> (ptr);
            for (const auto* supported : { "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo" })
                if (std::strcmp (capability, supported) == 0)
                    return 1;
            return 0;
        }

        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        {
            // Only the opcode and the parameter index are kept; the value that comes with an
            // automation message is dropped.
            const std::lock_guard<std::mutex> lock (hostEditLock);
            hostEdits.push_back ({ (int) opcode, (int) index });
            return 1;
        }

        case audioMasterUpdateDisplay:
        case audioMasterIOChanged:
            return 1;

        default:
            return 0;
    }
}
} // namespace

std::vector<HostEdit> takeHostEdits()
{
    const std::lock_guard<std::mutex> lock (hostEditLock);
    // Returning the list and emptying it under one lock means no edit is lost or returned twice
    // between two calls.
    return std::exchange (hostEdits, {});
}

HostTimeline& hostTimeline()
{
    static HostTimeline timeline;
    return timeline;
}

//==============================================================================
#if defined(_WIN32)
Vst2Library::Vst2Library (const std::string& path)
{
    handle = LoadLibraryA (path.c_str());
    if (handle == nullptr)
        loadError = "LoadLibrary failed with error " + std::to_string (GetLastError()) + " for " + path;
}

Vst2Library::~Vst2Library()
{
    if (handle != nullptr)
        FreeLibrary (static_cast<HMODULE> (handle));
}

static void* findSymbol (void* library, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
}
#else
Vst2Library::Vst2Library (const std::string& path)
{
    // RTLD_NOW resolves the library's function symbols here, so a missing one shows up as a load
    // error and not as a crash in a later call. RTLD_LOCAL keeps its symbols from satisfying those
    // of libraries loaded later.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        loadError = dlerror();
}

Vst2Library::~Vst2Library()
{
    if (handle != nullptr)
        dlclose (handle);
}

static void* findSymbol (void* library, const char* name)
{
    return dlsym (library, name);
}
#endif

Vst2::AEffect* Vst2Library::createEffect() const
{
    using EntryPoint = Vst2::AEffect* (VSTCALLBACK*) (Vst2::audioMasterCallback);

    if (handle == nullptr)
        return nullptr;

    const auto entry = reinterpret_cast<EntryPoint> (findSymbol (handle, "VSTPluginMain"));
    // The plug-in may call hostCallback from inside this call, before any Vst2Effect exists.
    return entry != nullptr ? entry (hostCallback) : nullptr;
}

//==============================================================================
Vst2Effect::Vst2Effect (Vst2::AEffect* effectToOpen) : effect (effectToOpen)
{
    dispatch (effOpen);
}

Vst2Effect::~Vst2Effect()
{
    close();
}

Vst2::VstIntPtr Vst2Effect::dispatch (int opcode, int index, Vst2::VstIntPtr value, void* ptr, float opt)
{
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

std::string Vst2Effect::text (int opcode, int index)
{
    // Larger than any limit of the ABI, so that an overlong answer shows up
    // as a long string instead of a corrupted stack.
    std::array<char, 512> buffer {};
    dispatch (opcode, index, 0, buffer.data());
    buffer.back() = '\0';
    return buffer.data();
}

Vst2::VstIntPtr Vst2Effect::canDo (const char* capability)
{
    return dispatch (effCanDo, 0, 0, const_cast<char*> (capability));
}

void Vst2Effect::start (double sampleRate, int blockSize)
{
    // The timeline is set before the dispatches, because the plug-in can query rate and block size
    // through the callback while it handles them. It is shared, so starting one effect rewinds the
    // position for all.
    hostTimeline().sampleRate = sampleRate;
    hostTimeline().blockSize = blockSize;
    hostTimeline().samplePosition = 0.0;

    dispatch (effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch (effSetBlockSize, 0, blockSize);
    dispatch (effMainsChanged, 0, 1);
    dispatch (effStartProcess);
}

void Vst2Effect::stop()
{
    dispatch (effStopProcess);
    dispatch (effMainsChanged, 0, 0);
}

void Vst2Effect::sendMidi (const std::vector<MidiAt>& events)
{
    if (events.empty())
        return;

    // The events start zeroed, so fields not set below, such as noteLength and detune, are 0.
    std::vector<VstMidiEvent> midi (events.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        midi[i].type = kVstMidiType;
        midi[i].byteSize = sizeof (VstMidiEvent);
        midi[i].deltaFrames = events[i].deltaFrames;
        midi[i].midiData[0] = (char) events[i].status;
        midi[i].midiData[1] = (char) events[i].data1;
        midi[i].midiData[2] = (char) events[i].data2;
    }

    // The list is a fixed header followed by numEvents pointers.
    const auto bytes = std::max (sizeof (VstEvents), offsetof (VstEvents, events) + midi.size() * sizeof (VstEvent*));
    // Rounds up to whole units, which also align the list for its pointers. Three events need 16 +
    // 3 * 8 = 40 bytes; with a 32-byte unit that is (40 + 31) / 32 = 2 units.
    std::vector<std::max_align_t> storage ((bytes + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t));
    auto* list = reinterpret_cast<VstEvents*> (storage.data());
    list->numEvents = (VstInt32) midi.size();
    auto* pointers = reinterpret_cast<VstEvent**> (reinterpret_cast<char*> (list) + offsetof (VstEvents, events));
    for (size_t i = 0; i < midi.size(); ++i)
        pointers[i] = reinterpret_cast<VstEvent*> (&midi[i]);

    dispatch (effProcessEvents, 0, 0, list);
}

void Vst2Effect::process (std::vector<std::vector<float>>& outputs, int numSamples)
{
    if ((int) silentInput.size() < numSamples)
        silentInput.assign ((size_t) numSamples, 0.0f);
    // The effect gets writable pointers to this buffer, so it is silenced again for each block.
    // All input channels share it.
    std::fill (silentInput.begin(), silentInput.end(), 0.0f);

    std::vector<float*> inputPointers ((size_t) std::max (effect->numInputs, 1), silentInput.data());
    std::vector<float*> outputPointers;
    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    effect->processReplacing (effect, inputPointers.data(), outputPointers.data(), numSamples);
    // Advanced only after the call, so that time requests during processing see the position of
    // the block's first sample.
    hostTimeline().samplePosition += numSamples;
}

std::vector<char> Vst2Effect::getChunk (bool program)
{
    void* data = nullptr;
    const auto size = dispatch (effGetChunk, program ? 1 : 0, 0, &data);
    if (data == nullptr || size <= 0)
        return {};
    // The data stays in the plug-in's own memory, so it is copied out before another call can
    // change it.
    const auto* bytes = static_cast<const char*> (data);
    return std::vector<char> (bytes, bytes + size);
}

void Vst2Effect::setChunk (const std::vector<char>& chunk, bool program)
{
    auto copy = chunk;
    dispatch (effSetChunk, program ? 1 : 0, (Vst2::VstIntPtr) copy.size(), copy.data());
}

void Vst2Effect::close()
{
    // The flag keeps the destructor from sending effClose a second time after an explicit close().
    if (open)
        dispatch (effClose);
    open = false;
}

} // namespace Quenwick::HostTest
