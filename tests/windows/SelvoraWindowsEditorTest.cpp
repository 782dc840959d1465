// Selvora's editor inside a Windows host window (under Wine, on the X
// display that scripts/test-windows.sh provides with Xvfb).

#include "SelvoraVst2Fixture.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

namespace Quenwick::HostTest
{
namespace
{
using namespace Vst2;

/** Lets the plug-in's windows handle their messages and idle calls for a while. */
void runMessageLoop (Vst2Effect& effect, int rounds)
{
    // Each round empties the queue, gives the effect one idle call and sleeps 10 ms, so 20 rounds
    // leave the editor at least about 200 ms to create and paint its windows.
    for (int round = 0; round < rounds; ++round)
    {
        MSG message;
        // The null window handle takes messages for every window of this thread, including those
        // the plug-in created. PeekMessageW returns at once when the queue is empty, where
        // GetMessageW would block and the idle call would never come.
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        effect.dispatch (effEditIdle);
        Sleep (10);
    }
}

// Ties the window's life to the test's scope: a failed ASSERT returns early, and the destructor
// still destroys the window, along with any child left in it.
struct HostWindow
{
    // STATIC is a window class the system predefines, so the test has no class to register and no
    // window procedure to write.
    HWND handle = CreateWindowExW (0, L"STATIC", L"Selvora test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   0, 0, 1000, 700, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    ~HostWindow()
    {
        if (handle != nullptr)
            DestroyWindow (handle);
    }
};

TEST_F (SelvoraVst2, OpensAndClosesItsEditorInAHostWindow)
{
    HostWindow host;
    if (host.handle == nullptr)
        GTEST_SKIP() << "no window can be created here (Wine without an X display)";

    effect->start (44100.0, 512);
    ASSERT_NE (effect->dispatch (effEditOpen, 0, 0, host.handle), 0);
    runMessageLoop (*effect, 20);

    // The effect fills in a pointer to a rectangle rather than copying one out, hence the address
    // of a pointer. The ASSERT below has to stop the test on null, because the following lines
    // dereference it.
    ERect* rect = nullptr;
    effect->dispatch (effEditGetRect, 0, 0, &rect);
    ASSERT_NE (rect, nullptr);
    EXPECT_GT (rect->right - rect->left, 0);
    EXPECT_GT (rect->bottom - rect->top, 0);

    const HWND editor = GetWindow (host.handle, GW_CHILD);
    ASSERT_NE (editor, nullptr) << "the editor is a child of the host's window";
    RECT client {};
    GetClientRect (editor, &client);
    EXPECT_EQ (client.right - client.left, rect->right - rect->left);
    EXPECT_EQ (client.bottom - client.top, rect->bottom - rect->top);

    effect->dispatch (effEditClose);
    // The messages that follow the close are handled before the check that no child window
    // remains.
    runMessageLoop (*effect, 5);
    EXPECT_EQ (GetWindow (host.handle, GW_CHILD), nullptr) << "the editor's window is gone after effEditClose";
    effect->stop();
}

} // namespace
} // namespace Quenwick::HostTest
