// Which windowing driver a start takes: one that shows nothing on any screen ("offscreen", "dummy") only where the
// video-driver hint names it, as the in-process tests do; without a display and without such a name the start fails,
// so that the program never runs unseen.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/VideoSystem.h"

namespace Velkor {
namespace {

TEST(VideoDriverTest, ADriverThatShowsNothingIsTakenOnlyWhenTheHintNamesIt)
{
    struct Case {
        const char* driver;
        const char* hint;
        bool refused;
    };
    const Case cases[] = {
        // The drivers of real screens, named or not.
        {"x11", nullptr, false},
        {"wayland", "", false},
        {"x11", "x11", false},
        {"kmsdrm", "wayland,x11", false},
        // The windowing system's fallbacks without a display.
        {"offscreen", nullptr, true},
        {"offscreen", "", true},
        {"dummy", nullptr, true},
        {"offscreen", "x11", true},
        {"dummy", "x11,wayland", true},
        {"offscreen", "offscreen2", true},
        {"dummy", "dumm", true},
        // Named, in any case and anywhere in the list.
        {"offscreen", "offscreen", false},
        {"dummy", "dummy", false},
        {"dummy", "DUMMY", false},
        {"offscreen", "x11,offscreen", false},
        {"offscreen", "x11,,offscreen,", false},
        {"OFFSCREEN", "offscreen", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " / " + (c.hint != nullptr ? c.hint : "(none)"));
        EXPECT_EQ(VideoDriverRefused(c.driver, c.hint), c.refused);
    }
}

// Exit codes of the child that starts the windowing system without a display.
enum NoDisplayStep : int {
    Refused = 0,
    StartedUnseen = 10,
    NoReason = 11,
    StillStarted = 12,
    NamedNotTaken = 13,
    NamedNotOffscreen = 14,
};

// With nothing naming a display or a driver, the start fails and says why; naming the offscreen driver in the process
// (as the tests name "dummy") takes it.
TEST(VideoDriverTest, WithoutADisplayTheStartFailsUnlessADriverThatShowsNothingWasNamed)
{
    EXPECT_EXIT(
        {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("SDL_VIDEODRIVER");
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            std::string error;
            if (StartVideo(&error)) {
                ::_exit(StartedUnseen);
            }
            if (error.empty()) {
                ::_exit(NoReason);
            }
            std::fprintf(stderr, "refused: %s\n", error.c_str());
            if (VideoStarted() || SDL_WasInit(SDL_INIT_VIDEO) != 0) {
                ::_exit(StillStarted);
            }
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
            if (!StartVideo(&error)) {
                ::_exit(NamedNotTaken);
            }
            const char* driver = SDL_GetCurrentVideoDriver();
            if (driver == nullptr || std::string(driver) != "offscreen") {
                ::_exit(NamedNotOffscreen);
            }
            StopVideo();
            ::_exit(Refused);
        },
        ::testing::ExitedWithCode(Refused), "");
}

}  // namespace
}  // namespace Velkor
