// A fixed amount of voice rendering with no timing loop, for instruction
// counts under valgrind --tool=callgrind (scripts/profile-voice.sh):
//
//     synth_voice_profile [worst|init] [held|idle] [seconds]
//
// Renders `seconds` (default 2) of a held note at 44.1 kHz in 512-sample
// blocks, after 1.5 s of warm-up; with "idle", after the note's release
// has finished. Only the measured part runs with instrumentation on when
// callgrind is started with --instr-atstart=no.

#include "VoiceScenarios.h"

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_START_INSTRUMENTATION
 #define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    const bool worst = argc < 2 || std::strcmp (argv[1], "init") != 0;
    const bool idle = argc >= 3 && std::strcmp (argv[2], "idle") == 0;
    const double seconds = argc >= 4 ? std::atof (argv[3]) : 2.0;
    constexpr int blockSize = 512;

    VoiceBench::VoicePlayer player (44100.0, worst ? VoiceBench::worstCaseSettings() : VoiceBench::initSettings());
    player.synth.noteOn (1, 57, 0.8f);
    player.skip (1.5, blockSize);
    if (idle)
    {
        player.synth.noteOff (1, 57, true);
        player.skip (4.0, blockSize);
    }

    CALLGRIND_START_INSTRUMENTATION;
    player.skip (seconds, blockSize);
    CALLGRIND_STOP_INSTRUMENTATION;

    std::printf ("rendered %d stereo samples (%s, %s)\n", player.samples (seconds),
                 worst ? "worst case" : "init", idle ? "idle after release" : "held note");
    return 0;
}
