/*
 * Checks the table that maps MIDI controllers to parameters: its entries and their order, its
 * limits, what listeners hear, and its behaviour across threads. Most tests share a fixture with a
 * manually run queue, the table and a recording listener. Changes made on the test thread show in
 * the table at once, while their notifications wait until heard() runs the queue, so state and
 * notifications are checked separately. The last table test uses real threads to look for
 * half-made changes.
 */
#include "midi/MidiControl.h"
#include "parlo/ManualCallQueue.h"
#include "tests/midi/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

using Quenwick::MidiControl;
using Quenwick::MidiMapping;
using Quenwick::test::changed;
using Quenwick::test::MidiNotification;
using Quenwick::test::RecordingMidiListener;
using Quenwick::test::rejected;
using Quenwick::test::removed;

using Notifications = std::vector<MidiNotification>;
using Entries = Quenwick::test::MappingEntries;
using Quenwick::test::entriesOf;

// The test thread plays the audio thread, on whose queue the table lives.
struct MidiControlTest : ::testing::Test
{
    MidiControlTest()
    {
        audio.synchronize();
        table.addListener (&listener, audio);
    }

    ~MidiControlTest() override
    {
        // The listener is declared after the table and so destroyed before it; without this call
        // the table would still be registered with a dead object.
        table.removeListener (&listener);
        audio.close();
    }

    /** Delivers the pending notifications and hands them over. */
    Notifications heard()
    {
        // Running the queue fills the recording, and clearing it makes each call return only what
        // came since the previous one. Tests also call it just to discard the notifications of
        // their setup.
        audio.synchronize();
        auto result = listener.notifications;
        listener.notifications.clear();
        return result;
    }

    // The order of these members matters: the table is built on the queue, so the queue must be
    // constructed first and destroyed last.
    parlo::ManualCallQueue audio { "Audio" };
    MidiControl table { audio };
    RecordingMidiListener listener;
};

TEST_F (MidiControlTest, EntriesKeepTheirOrderAndChangeInPlace)
{
    table.setMapping (1, 10, 0.0f, 1.0f);
    table.setMapping (1, 20, 0.5f, 0.0f);

    // Changes apply at once on the table's thread; listeners hear later.
    EXPECT_EQ (entriesOf (table.getMappings (1)), (Entries { { 10, 0.0f, 1.0f }, { 20, 0.5f, 0.0f } }));
    EXPECT_TRUE (listener.notifications.empty());

    // Parameter 10 already has an entry, so this replaces its range and leaves it ahead of 20.
    // Minimum may lie above maximum, as in the range 0.7 to 0.0 below.
    table.setMapping (1, 10, 0.2f, 0.3f);
    table.setMappingMinimum (1, 20, 0.7f);
    table.setMappingMaximum (1, 10, 0.9f);
    EXPECT_EQ (entriesOf (table.getMappings (1)), (Entries { { 10, 0.2f, 0.9f }, { 20, 0.7f, 0.0f } }));

    // Each notification carries both bounds as they were right after its own change. Parameter 10
    // is therefore reported with 0.3 and later with 0.9, not twice with the final value.
    EXPECT_EQ (heard(), (Notifications { changed (1, 10, 0.0f, 1.0f), changed (1, 20, 0.5f, 0.0f),
                                         changed (1, 10, 0.2f, 0.3f), changed (1, 20, 0.7f, 0.0f),
                                         changed (1, 10, 0.2f, 0.9f) }));
}

TEST_F (MidiControlTest, RemovingAndBoundsActOnlyOnExistingEntries)
{
    table.setMapping (64, 1, 0.0f, 1.0f);
    table.setMapping (64, 2, 0.0f, 1.0f);
    table.setMapping (64, 3, 0.0f, 1.0f);
    heard();

    // Only the first of these five calls finds an entry. The others must neither create one nor
    // notify: a repeated removal, an empty controller, a bound for the parameter just removed, and
    // another empty controller.
    table.removeMapping (64, 2);
    table.removeMapping (64, 2);
    table.removeMapping (65, 1);
    table.setMappingMinimum (64, 2, 0.5f);
    table.setMappingMaximum (63, 1, 0.5f);

    EXPECT_EQ (entriesOf (table.getMappings (64)), (Entries { { 1, 0.0f, 1.0f }, { 3, 0.0f, 1.0f } }));
    EXPECT_EQ (heard(), (Notifications { removed (64, 2) }));
}

TEST_F (MidiControlTest, AControllerDrivesAtMostFiveParameters)
{
    for (int parameter = 0; parameter < 5; ++parameter)
        table.setMapping (7, parameter, 0.0f, 1.0f);

    heard();
    table.setMapping (7, 5, 0.0f, 1.0f);
    table.setMapping (7, 4, 1.0f, 0.0f);   // a full list still takes range changes
    table.setMapping (8, 5, 0.0f, 1.0f);   // other controllers are not affected

    EXPECT_EQ (table.getMappings (7).size(), 5);
    EXPECT_EQ (table.getControllersForParameter (5), (std::vector<int> { 8 }));
    EXPECT_EQ (heard(), (Notifications { rejected (7, 5), changed (7, 4, 1.0f, 0.0f), changed (8, 5, 0.0f, 1.0f) }));

    // Removing an entry frees a place, and parameter 5 then joins at the end instead of taking the
    // gap. Parameter 4 keeps the reversed range set while the list was full.
    table.removeMapping (7, 0);
    table.setMapping (7, 5, 0.0f, 1.0f);
    EXPECT_EQ (entriesOf (table.getMappings (7)), (Entries { { 1, 0.0f, 1.0f }, { 2, 0.0f, 1.0f }, { 3, 0.0f, 1.0f },
                                                             { 4, 1.0f, 0.0f }, { 5, 0.0f, 1.0f } }));
}

TEST_F (MidiControlTest, ClearingEmptiesEveryController)
{
    // 0 and 130 are the lowest and highest controller numbers, so a clear that stopped short at
    // either end would be noticed.
    table.setMapping (0, 1, 0.0f, 1.0f);
    table.setMapping (130, 1, 0.0f, 1.0f);
    heard();

    table.clearMappings();

    EXPECT_TRUE (table.getMappings (0).isEmpty());
    EXPECT_TRUE (table.getMappings (130).isEmpty());
    // Clearing sends one notification for the whole table, not a removal for each entry.
    EXPECT_EQ (heard(), (Notifications { { MidiNotification::cleared } }));
}

TEST_F (MidiControlTest, ControllersOfAParameterAscend)
{
    // Added as 130, 1, 64 so that the ascending result cannot come from insertion order.
    // Controller 2 drives another parameter and must not appear.
    table.setMapping (130, 7, 0.0f, 1.0f);
    table.setMapping (1, 7, 0.0f, 1.0f);
    table.setMapping (64, 7, 0.5f, 1.0f);
    table.setMapping (2, 8, 0.0f, 1.0f);

    EXPECT_EQ (table.getControllersForParameter (7), (std::vector<int> { 1, 64, 130 }));
    EXPECT_EQ (table.getControllersForParameter (9), (std::vector<int> {}));
}

TEST_F (MidiControlTest, ControllerNumbersOutsideTheTableAreIgnored)
{
    // -1 and 131 lie just outside the range 0 to 130. Such calls are silent: not even a rejection
    // is sent, unlike for a full controller.
    for (const int controller : { -1, 131, 1000 })
    {
        table.setMapping (controller, 3, 0.0f, 1.0f);
        table.setMappingMinimum (controller, 3, 0.5f);
        table.setMappingMaximum (controller, 3, 0.5f);
        table.removeMapping (controller, 3);
        EXPECT_TRUE (table.getMappings (controller).isEmpty());
    }

    EXPECT_TRUE (table.getControllersForParameter (3).empty());
    EXPECT_TRUE (heard().empty());
}

TEST_F (MidiControlTest, ANewListenerHearsEveryEntryFirst)
{
    table.setMapping (130, 1, 0.0f, 1.0f);
    table.setMapping (2, 5, 0.1f, 0.2f);
    table.setMapping (2, 3, 0.3f, 0.4f);
    heard();
    // Controllers ascend in the replay, but entries within one keep their insertion order, so
    // parameter 5 comes before 3.
    const Notifications replay { changed (2, 5, 0.1f, 0.2f), changed (2, 3, 0.3f, 0.4f), changed (130, 1, 0.0f, 1.0f) };

    // On the table's own queue: before addListener returns.
    RecordingMidiListener direct;
    table.addListener (&direct, audio);
    EXPECT_EQ (direct.notifications, replay);

    // On another queue: only when that queue runs, ahead of later changes.
    parlo::ManualCallQueue gui ("Gui");
    RecordingMidiListener queued;
    table.addListener (&queued, gui);
    // Removed after the listener was added but before its queue runs. The listener still hears the
    // entry for 130 first and then its removal, so the replay shows the table as it was at
    // registration.
    table.removeMapping (130, 1);
    EXPECT_TRUE (queued.notifications.empty());

    gui.synchronize();
    auto expected = replay;
    expected.push_back (removed (130, 1));
    EXPECT_EQ (queued.notifications, expected);

    // Both listeners are locals that die before the fixture's table, so they have to be
    // unregistered here.
    table.removeListener (&direct);
    table.removeListener (&queued);
    gui.close();
}

TEST_F (MidiControlTest, ChangesFromAnotherThreadWaitForTheTablesThread)
{
    table.setMapping (10, 1, 0.0f, 1.0f);

    std::thread editor ([this]
    {
        table.setMapping (10, 2, 0.0f, 1.0f);
        table.setMappingMaximum (10, 1, 0.5f);
        table.removeMapping (10, 1);
        table.clearMappings();
        table.setMapping (11, 3, 0.0f, 1.0f);
    });
    // With the editor finished, the unchanged table below proves that its changes are waiting, not
    // merely that it was slow.
    editor.join();

    EXPECT_EQ (entriesOf (table.getMappings (10)), (Entries { { 1, 0.0f, 1.0f } }));
    EXPECT_TRUE (table.getMappings (11).isEmpty());

    audio.synchronize();
    // The five changes apply in the order they were made: the clear empties controller 10, and the
    // mapping on 11 survives because it came after the clear.
    EXPECT_TRUE (table.getMappings (10).isEmpty());
    EXPECT_EQ (entriesOf (table.getMappings (11)), (Entries { { 3, 0.0f, 1.0f } }));
}

// The audio thread rewrites the table while another thread queries it:
// every answer it gets shows the table between two whole changes (entries
// are written with minimum == maximum; parameter 1 moves between two
// controllers, removed from one before it is added to the other).
TEST (MidiControl, QueriesFromAnotherThreadSeeWholeChanges)
{
    parlo::ManualCallQueue audio ("Audio");
    MidiControl table (audio);
    std::atomic<bool> running { true };
    std::atomic<int> torn { 0 };

    std::thread reader ([&]
    {
        while (running.load())
        {
            for (const auto& entry : table.getMappings (3))
                if (entry.minimum != entry.maximum)
                    torn.fetch_add (1);

            // Finding parameter 1 on no controller is allowed, since the writer removes it before
            // adding it again. Finding it on two would mean the query mixed two states.
            if (table.getControllersForParameter (1).size() > 1)
                torn.fetch_add (1);
        }
    });

    std::thread audioThread ([&]
    {
        audio.synchronize();

        for (int round = 0; round < 20000; ++round)
        {
            const auto value = static_cast<float> (round % 100) / 100.0f;
            // Parameters 2..5 come and go on controller 3; parameter 1 moves
            // between controllers 3 and 4 and is never on both at once.
            table.setMapping (3, 2 + round % 4, value, value);
            // Removes the parameter added two rounds earlier: round 2 adds 4 and removes 2 + 4 % 4
            // = 2. Controller 3 thus holds at most three of these plus parameter 1, which is below
            // the limit of five, so no mapping is rejected.
            table.removeMapping (3, 2 + (round + 2) % 4);
            table.removeMapping (round % 2 == 0 ? 4 : 3, 1);
            table.setMapping (round % 2 == 0 ? 3 : 4, 1, value, value);

            if (round % 1000 == 0)
                table.clearMappings();
        }

        running.store (false);
    });

    // The writer is joined first because its last step clears running, which is what lets the
    // reader leave its loop.
    audioThread.join();
    reader.join();
    EXPECT_EQ (torn.load(), 0);
    audio.close();
}

TEST (MidiControllerNames, FollowTheSourceOfEachNumber)
{
    // Covers both ends of the plain controllers, the three sources numbered after them, and the
    // numbers just outside, which get an empty name.
    const std::pair<int, const char*> names[] {
        { 0, "CC 0" }, { 1, "Mod wheel" }, { 7, "CC 7" }, { 127, "CC 127" },
        { 128, "Pitch bend" }, { 129, "Aftertouch" }, { 130, "Channel pressure" },
        { -1, "" }, { 131, "" },
    };

    for (const auto& [controller, name] : names)
        EXPECT_EQ (MidiControl::getControllerName (controller), name) << controller;
}

} // namespace
