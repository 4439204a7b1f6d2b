// The loss of the connection to an X server, with the program's X error handlers installed: on a watched connection
// the request that finds the loss returns, the loss is noted with the display's name and later requests return at
// once, so the program can end by its own path; on a connection that is not watched the process ends at once with
// status 1 and a message naming the display, instead of Xlib's exit() with the program's threads still running.
// Each test runs an X server of its own and ends it on purpose.
#include <signal.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/XErrorLog.h"
#include "tests/support/PrivateXServer.h"

// Xlib last: its macros (None, Bool, Status) would clash with names of the headers above.
#include <X11/Xlib.h>

namespace Velkor {
namespace {

using TestSupport::PrivateXServer;

class XDisplayLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.emplace("320x200x24");
        ASSERT_TRUE(server_->Started()) << "Xvfb did not start";
        display_ = XOpenDisplay(server_->Display().c_str());
        ASSERT_NE(display_, nullptr) << server_->Display();
        previousError_ = XSetErrorHandler(nullptr);
        previousIoError_ = XSetIOErrorHandler(nullptr);
        XSetErrorHandler(previousError_);
        XSetIOErrorHandler(previousIoError_);
        InstallXErrorLog();
    }
    void TearDown() override
    {
        // Closed as a watched connection: one whose server ended unnoticed finds the loss here and still closes.
        if (display_ != nullptr) {
            WatchXDisplay(display_);
            testing::internal::CaptureStderr();
            XCloseDisplay(display_);
            testing::internal::GetCapturedStderr();
        }
        server_.reset();
        UnwatchXDisplays();
        ForgetLostXDisplay();
        XSetErrorHandler(previousError_);
        XSetIOErrorHandler(previousIoError_);
    }

    // A round trip to the server: it reaches it while the connection holds.
    void RoundTrip() { XSync(display_, False); }

    std::optional<PrivateXServer> server_;
    Display* display_ = nullptr;
    XErrorHandler previousError_ = nullptr;
    XIOErrorHandler previousIoError_ = nullptr;
};

TEST_F(XDisplayLossTest, OnAWatchedConnectionTheLossIsNotedAndTheRequestsReturn)
{
    WatchXDisplay(display_);
    WatchXDisplay(display_);
    RoundTrip();
    ASSERT_FALSE(XDisplayLost());
    EXPECT_EQ(LostXDisplayName(), "");

    ASSERT_TRUE(server_->Stop(SIGTERM));
    testing::internal::CaptureStderr();
    RoundTrip();
    const std::string said = testing::internal::GetCapturedStderr();

    // The process is still here, the request returned, and the loss is known with the display's name.
    EXPECT_TRUE(XDisplayLost());
    EXPECT_EQ(LostXDisplayName(), server_->Display());
    EXPECT_NE(said.find("\"" + server_->Display() + "\" was lost"), std::string::npos) << said;
    // Later requests, and event queries of a loop, return at once without a second message.
    testing::internal::CaptureStderr();
    RoundTrip();
    EXPECT_EQ(XPending(display_), 0);
    XFlush(display_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(XDisplayLost());
}

TEST_F(XDisplayLossTest, OnAConnectionThatIsNotWatchedTheProcessEndsAtOnceWithStatusOne)
{
    ASSERT_TRUE(server_->Stop(SIGTERM));
    const std::string name = server_->Display();
    EXPECT_EXIT(
        {
            RoundTrip();
            // Not reached: the loss ends the process.
            ::_exit(0);
        },
        ::testing::ExitedWithCode(1), "cannot go on without the display \"" + name + "\"");
}

TEST_F(XDisplayLossTest, ForgettingTheLossAndTheWatchedConnectionsStartsAfresh)
{
    WatchXDisplay(display_);
    ASSERT_TRUE(server_->Stop(SIGTERM));
    testing::internal::CaptureStderr();
    RoundTrip();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(XDisplayLost());

    ForgetLostXDisplay();
    EXPECT_FALSE(XDisplayLost());
    EXPECT_EQ(LostXDisplayName(), "");
    // Watching null does nothing.
    WatchXDisplay(nullptr);
    UnwatchXDisplays();
    EXPECT_FALSE(XDisplayLost());
}

}  // namespace
}  // namespace Velkor
