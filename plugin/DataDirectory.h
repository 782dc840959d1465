#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace Quenwick
{

// The per-user folder that holds "default.svbank" and the editor settings:
// the user's application data folder + "Quenwick/Selvora".
class DataDirectory
{
public:
    // Shows the user that the folder could not be created. A process shows
    // it once, however many plug-in instances fail.
    class FailureNotice
    {
    public:
        using Presenter = std::function<void (const juce::String& title, const juce::String& message)>;

        explicit FailureNotice (Presenter presenterToUse);

        void showOnce();
        int getTimesShown() const noexcept { return timesShown.load(); }

        // The instance shared by every plug-in instance of the process; it
        // presents the message in a non-blocking JUCE alert window.
        static FailureNotice& processWide();

        static const char* const title;
        static const char* const message;

    private:
        Presenter presenter;
        std::atomic<bool> shown { false };
        std::atomic<int> timesShown { 0 };
    };

    // The standard location, on every platform through JUCE.
    static juce::File getStandardLocation();

    // Makes sure `location` is a directory: a plain file in the way is
    // deleted, a missing directory is created with its parents. Returns the
    // full path with a trailing separator, or an empty text (after showing
    // the notice) when no directory can be had.
    static juce::String prepare (const juce::File& location, FailureNotice& notice);
};

} // namespace Quenwick
