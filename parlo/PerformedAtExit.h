#pragma once

namespace parlo
{

/** Base of objects that need a call when the process exits (or when the
    library holding this code is unloaded while they still exist). Objects
    register on construction and unregister on destruction; at exit,
    performAtExit() runs for every object still registered, newest first. */
class PerformedAtExit
{
public:
    PerformedAtExit (const PerformedAtExit&) = delete;
    PerformedAtExit& operator= (const PerformedAtExit&) = delete;

    /** Runs performAtExit() of every registered object once. Called by the
        library's exit hook; exposed for that hook only. */
    static void performAllAtExit();

protected:
    PerformedAtExit();
    virtual ~PerformedAtExit();

    virtual void performAtExit() = 0;

private:
    PerformedAtExit* previous = nullptr;
    PerformedAtExit* next = nullptr;
    bool performed = false;
};

} // namespace parlo
