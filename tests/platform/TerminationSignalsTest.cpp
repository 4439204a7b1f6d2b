// The termination signals as the program takes them: SIGINT, SIGTERM and SIGHUP are noted instead of ending the
// process, the UI thread's event wait gives a Quit event for them (every wait, so every message loop ends), a
// further signal is absorbed while the state is not yet saved and ends the process at once (status 128 + signal)
// after it is, or when it is the third, naming the kept history rows and ships' static data that end loses; removing
// the handlers puts back what the signals did before. The windowing system runs on SDL's dummy driver.
#include "platform/TerminationSignals.h"

#include <pthread.h>
#include <signal.h>

#include <string>
#include <thread>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/VideoSystem.h"

namespace Velkor {
namespace {

// What the test process did with a signal: the handler, as the signal's disposition.
void (*Disposition(int signal))(int)
{
    struct sigaction action = {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

class TerminationSignalsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        std::string error;
        ASSERT_TRUE(InstallTerminationHandlers());
        ASSERT_TRUE(StartVideo(&error)) << error;
        PlatformEvent event;
        while (WaitPlatformEvent(event, 0)) {
        }
    }
    void TearDown() override
    {
        StopVideo();
        RemoveTerminationHandlers();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    }
};

TEST_P(TerminationSignalsTest, ASignalIsNotedAndEveryWaitThenGivesAQuitEvent)
{
    const int signal = GetParam();
    ASSERT_EQ(TerminationSignal(), 0);
    PlatformEvent event;
    EXPECT_FALSE(WaitPlatformEvent(event, 0));

    ASSERT_EQ(::raise(signal), 0);
    // The process lives on with the signal noted.
    EXPECT_EQ(TerminationSignal(), signal);
    EXPECT_EQ(TerminationSignalCount(), 1);
    // Every wait, also one that would wait long, gives a Quit at once: the message loop under a closing message box
    // ends too.
    for (int wait = 0; wait < 3; ++wait) {
        SCOPED_TRACE(wait);
        event = PlatformEvent{};
        ASSERT_TRUE(WaitPlatformEvent(event, 60000));
        EXPECT_EQ(event.kind, PlatformEventKind::Quit);
    }
}

TEST_P(TerminationSignalsTest, ASecondSignalBeforeTheStateIsSavedIsAbsorbed)
{
    const int signal = GetParam();
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(TerminationSignal(), SIGTERM) << "the first signal is the one kept";
    EXPECT_EQ(TerminationSignalCount(), 2);
}

TEST_P(TerminationSignalsTest, ASecondSignalAfterTheStateIsSavedEndsTheProcessAtOnce)
{
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            ::raise(SIGINT);
            MarkStateSaved();
            ::raise(signal);
            // Not reached.
            ::_exit(0);
        },
        ::testing::ExitedWithCode(128 + signal), "ends at once");
}

TEST_P(TerminationSignalsTest, AThirdSignalEndsTheProcessAtOnceWhateverTheProgramDoes)
{
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            ::raise(SIGHUP);
            ::raise(SIGTERM);
            ::raise(signal);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(128 + signal), "ends at once");
}

TEST_P(TerminationSignalsTest, AnEndAtOnceNamesTheKeptHistoryRowsItLoses)
{
    // The history recorder keeps rows for a day file another program holds, and the static data of ships with them:
    // the end at once loses them, and its line says how many rows, then how many ships (the handler writes the
    // counts' digits itself). Without kept static data the line is the rows' alone; without anything kept it says
    // that none is lost.
    const int signal = GetParam();
    const struct {
        int64_t kept;
        int64_t ships;
        const char* said;
    } cases[] = {
        {0, 0, "it ends at once; no kept history rows are lost\\."},
        {1, 0, "it ends at once; the 1 history row kept and not yet written into its day file is lost\\."},
        {36, 0, "it ends at once; the 36 history rows kept and not yet written into their day file are lost\\."},
        {120040, 0,
         "it ends at once; the 120040 history rows kept and not yet written into their day file are lost\\."},
        {36, 3,
         "it ends at once; the 36 history rows kept and not yet written into their day file are lost, and so is the "
         "static data of 3 ships kept with them\\."},
        {1, 1,
         "it ends at once; the 1 history row kept and not yet written into its day file is lost, and so is the static "
         "data of 1 ship kept with them\\."},
        {120040, 4097,
         "it ends at once; the 120040 history rows kept and not yet written into their day file are lost, and so is "
         "the static data of 4097 ships kept with them\\."},
        {0, 2, "it ends at once; the static data of 2 ships kept and not yet written into their day file is lost\\."},
        {0, 1, "it ends at once; the static data of 1 ship kept and not yet written into its day file is lost\\."},
    };
    ASSERT_EQ(KeptRowsNotWritten(), 0);
    ASSERT_EQ(KeptStaticDataNotWritten(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kept) + " rows, " + std::to_string(c.ships) + " ships");
        AddKeptRowsNotWritten(c.kept);
        AddKeptStaticDataNotWritten(c.ships);
        EXPECT_EXIT(
            {
                ::raise(SIGTERM);
                MarkStateSaved();
                ::raise(signal);
                ::_exit(0);
            },
            ::testing::ExitedWithCode(128 + signal),
            std::string("A further termination signal while the program ends: ") + c.said);
        AddKeptRowsNotWritten(-c.kept);
        AddKeptStaticDataNotWritten(-c.ships);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signalInfo) {
                             switch (signalInfo.param) {
                             case SIGINT: return std::string("Interrupt");
                             case SIGTERM: return std::string("Terminate");
                             default: return std::string("HangUp");
                             }
                         });

TEST(TerminationHandlersTest, RemovingTheHandlersPutsBackWhatTheSignalsDidBefore)
{
    void (*const before[])(int) = {Disposition(SIGINT), Disposition(SIGTERM), Disposition(SIGHUP)};
    ASSERT_TRUE(InstallTerminationHandlers());
    EXPECT_TRUE(TerminationHandlersInstalled());
    EXPECT_TRUE(InstallTerminationHandlers()) << "idempotent";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_NE(Disposition(signal), SIG_DFL) << signal;
    }
    ASSERT_EQ(::raise(SIGHUP), 0);
    MarkStateSaved();

    RemoveTerminationHandlers();
    EXPECT_FALSE(TerminationHandlersInstalled());
    EXPECT_EQ(Disposition(SIGINT), before[0]);
    EXPECT_EQ(Disposition(SIGTERM), before[1]);
    EXPECT_EQ(Disposition(SIGHUP), before[2]);
    // Everything noted is forgotten: the next installation starts afresh, and one signal does not end the process.
    EXPECT_EQ(TerminationSignal(), 0);
    EXPECT_EQ(TerminationSignalCount(), 0);
    ASSERT_TRUE(InstallTerminationHandlers());
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(TerminationSignal(), SIGTERM);
    RemoveTerminationHandlers();
}

TEST(TerminationHandlersTest, WithTheHandlersInstalledTheWindowingSystemAddsNoneOfItsOwn)
{
    ASSERT_TRUE(InstallTerminationHandlers());
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    std::string error;
    ASSERT_TRUE(StartVideo(&error)) << error;
    // SDL was told to keep out, and a signal still reaches the program's handler.
    EXPECT_TRUE(SDL_GetHintBoolean(SDL_HINT_NO_SIGNAL_HANDLERS, SDL_FALSE));
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(TerminationSignal(), SIGINT);
    StopVideo();
    RemoveTerminationHandlers();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
}

// The signal reaches another thread of the process (as it may reach any of the program's threads): the UI thread's
// next wait gives the Quit.
TEST(TerminationSignalsThreadsTest, ASignalHandledOnAnotherThreadEndsTheUiThreadsWait)
{
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    ASSERT_TRUE(InstallTerminationHandlers());
    std::string error;
    ASSERT_TRUE(StartVideo(&error)) << error;
    PlatformEvent event;
    while (WaitPlatformEvent(event, 0)) {
    }
    std::thread other([] { ::pthread_kill(::pthread_self(), SIGHUP); });
    other.join();
    EXPECT_EQ(TerminationSignal(), SIGHUP);
    event = PlatformEvent{};
    ASSERT_TRUE(WaitPlatformEvent(event, 60000));
    EXPECT_EQ(event.kind, PlatformEventKind::Quit);
    StopVideo();
    RemoveTerminationHandlers();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
}

}  // namespace
}  // namespace Velkor
