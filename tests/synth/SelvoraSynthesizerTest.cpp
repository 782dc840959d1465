// The instrument's specialisation: its sound answers every note and channel,
// and getVoice hands out the installed voice as a SelvoraVoice.

#include "synth/SelvoraSynthesizer.h"
#include "synth/SelvoraVoice.h"

#include <gtest/gtest.h>

namespace Quenwick
{
namespace
{

TEST (SelvoraSynthesizer, GetVoiceReturnsTheFirstVoiceOrNull)
{
    SelvoraSynthesizer synth;
    EXPECT_EQ (synth.getVoice(), nullptr);

    auto* first = new SelvoraVoice();
    synth.addVoice (first);
    synth.addVoice (new SelvoraVoice());

    EXPECT_EQ (synth.getVoice(), first);
}

TEST (SelvoraSynthesizer, SoundAppliesToEveryNoteAndChannel)
{
    SelvoraSound sound;

    for (int note : { 0, 60, 127 })
        EXPECT_TRUE (sound.appliesToNote (note));

    for (int channel : { 1, 10, 16 })
        EXPECT_TRUE (sound.appliesToChannel (channel));
}

TEST (SelvoraSynthesizer, NoteReachesTheSelvoraVoice)
{
    SelvoraSynthesizer synth;
    synth.addVoice (new SelvoraVoice());
    synth.addSound (new SelvoraSound());

    synth.noteOn (1, 60, 1.0f);
    ASSERT_NE (synth.getVoice(), nullptr);
    EXPECT_EQ (synth.getVoice()->getCurrentlyPlayingNote(), 60);

    synth.allNotesOff (0, false);
    EXPECT_EQ (synth.getVoice()->getCurrentlyPlayingNote(), -1);
}

} // namespace
} // namespace Quenwick
