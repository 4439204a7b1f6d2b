// The helmward program on the X server that xvfb-run started for this test: the first start asks for the screen
// size, and closing that question ends the program after storing 15; a text that is no number brings up the message
// box and leaves the question open; with a size stored the main window covers the whole screen with the chart; a
// second start ends at once and brings the first one's window to the top; a termination signal ends the program
// cleanly, and one while the question is open stores nothing, so that the next start asks again; a settings store
// another process holds locked is waited for, or named in the failure message; a working folder that is a link to
// nothing is named in the failure message, and a file at its place is moved aside; a start as root on a program folder of
// another user's shows why and whom to start the program as, ends with its own status once the message is closed, and
// makes, opens and changes nothing there. Screenshots of the screen go into the build folder.
//
// Each run works in a folder of its own beside the test: a link to the program (its working folder is made beside
// it) and a runtime folder for the single-instance lock.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Application.h"
#include "platform/XErrorLog.h"
#include "tests/app/xvfb/XvfbSession.h"
#include "tests/support/StoreLockHolder.h"

namespace Velkor {
namespace {

using namespace XvfbSession;

TEST_F(XvfbRunTest, TheFirstStartAsksForTheScreenSizeAndClosingTheQuestionStoresFifteenAndEnds)
{
    Program program(executable_, Environment());
    ASSERT_TRUE(program.Started());
    Window dialog = WaitForWindow(program, kScreenSizeTitle);
    ASSERT_NE(dialog, 0u) << "the program ended without asking";
    EXPECT_EQ(FindWindow(kMainTitle), 0u);
    const XWindowAttributes attributes = Attributes(dialog);
    EXPECT_EQ(attributes.width, 400);
    EXPECT_EQ(attributes.height, 150);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, dialog, root_, 0, 0, &x, &y, &child);
    // Painted: the dialog's background at its top left corner.
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(x + 2, y + 2) == 0x3B494B; }, std::chrono::seconds(20)));
    EXPECT_TRUE(Screenshot("helmward-xvfb-screen-size.png"));

    // The window shown is the one the program keeps: its renderer was made before it was shown.
    EXPECT_EQ(FindWindow(kScreenSizeTitle), dialog);
    RequestClose(dialog);
    EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(0));
    EXPECT_EQ(StoredValue("ScreenSize"), "15.000000");
}

// A termination signal while the question is open: nobody answered it, so nothing is stored, the program ends as a
// signal ends it (status 0), and the next start asks again.
TEST_F(XvfbRunTest, ASignalWhileTheQuestionIsOpenStoresNothingAndTheNextStartAsksAgain)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Program program(executable_, Environment());
        ASSERT_TRUE(program.Started());
        const Window dialog = WaitForWindow(program, kScreenSizeTitle);
        ASSERT_NE(dialog, 0u) << "the program ended without asking";
        program.Signal(signal);
        EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(0));
        EXPECT_EQ(StoredValue("ScreenSize"), "(none)");
    }
    Program again(executable_, Environment());
    ASSERT_TRUE(again.Started());
    const Window dialog = WaitForWindow(again, kScreenSizeTitle);
    EXPECT_NE(dialog, 0u) << "the next start did not ask";
    if (dialog != 0u) {
        RequestClose(dialog);
    }
    EXPECT_EQ(again.WaitForExit(kEndLimit), std::optional<int>(0));
    EXPECT_EQ(StoredValue("ScreenSize"), "15.000000");
}

TEST_F(XvfbRunTest, ASizeTypedIntoTheQuestionIsStoredAndTheMainWindowFollows)
{
    Program program(executable_, Environment());
    ASSERT_TRUE(program.Started());
    Window dialog = WaitForWindow(program, kScreenSizeTitle);
    ASSERT_NE(dialog, 0u);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, dialog, root_, 0, 0, &x, &y, &child);
    ASSERT_TRUE(WaitFor([&] { return ScreenPixel(x + 2, y + 2) == 0x3B494B; }, std::chrono::seconds(20)));
    // A tap on the field selects its text; typing replaces it; Enter answers OK. A text that is no number brings up
    // the message box over the question, which stays open once the box is closed.
    // The field's text once it shows what was typed (it differs from the selected text it replaced).
    const auto typeIntoField = [&](std::initializer_list<KeySym> keys) {
        const std::vector<uint32_t> selected = CaptureScreen();
        for (KeySym key : keys) {
            PressKey(key);
        }
        return WaitFor(
            [&] { return StronglyChanged(selected, CaptureScreen(), x + 125, y + 36, 200, 24) >= 8 * keys.size(); },
            kReportLimit);
    };
    ASSERT_TRUE(SelectFieldAt(x + 225, y + 48));
    EXPECT_TRUE(typeIntoField({XK_1, XK_period, XK_2, XK_period, XK_3})) << "the field does not show 1.2.3";
    PressKey(XK_Return);
    Window message = WaitForWindow(program, kMessageCaption, std::chrono::seconds(20));
    ASSERT_NE(message, 0u) << "no message box; main window " << FindWindow(kMainTitle) << ", question "
                           << FindWindow(kScreenSizeTitle);
    int messageX = 0;
    int messageY = 0;
    XTranslateCoordinates(display_, message, root_, 0, 0, &messageX, &messageY, &child);
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(messageX + 2, messageY + 2) == 0x3B494B; }, std::chrono::seconds(20)));
    EXPECT_TRUE(Screenshot("helmward-xvfb-message-box.png"));
    RequestClose(message);
    EXPECT_TRUE(WaitFor([&] { return FindWindow(kMessageCaption) == 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(FindWindow(kScreenSizeTitle), dialog);
    EXPECT_EQ(FindWindow(kMainTitle), 0u);
    ASSERT_TRUE(SelectFieldAt(x + 225, y + 48));
    EXPECT_TRUE(typeIntoField({XK_2, XK_1, XK_period, XK_5})) << "the field does not show 21.5";
    EXPECT_TRUE(Screenshot("helmward-xvfb-screen-size-typed.png"));
    PressKey(XK_Return);
    Window main = WaitForWindow(program, kMainTitle);
    EXPECT_NE(main, 0u);
    EXPECT_EQ(FindWindow(kScreenSizeTitle), 0u);
    EndProgram(program);
    EXPECT_EQ(StoredValue("ScreenSize"), "21.500000");
}

TEST_F(XvfbRunTest, TheMainWindowCoversTheScreenAndASecondStartRaisesItAndEnds)
{
    StoreScreenSize("15");
    Program first(executable_, Environment());
    ASSERT_TRUE(first.Started());
    Window main = WaitForWindow(first, kMainTitle);
    ASSERT_NE(main, 0u) << "the program ended without showing its window";
    // Full screen: the whole virtual screen, without a frame.
    EXPECT_TRUE(WaitFor(
        [&] {
            const XWindowAttributes attributes = Attributes(main);
            int x = -1;
            int y = -1;
            Window child = 0;
            XTranslateCoordinates(display_, main, root_, 0, 0, &x, &y, &child);
            return attributes.width == screenWidth_ && attributes.height == screenHeight_ && x == 0 && y == 0;
        },
        std::chrono::seconds(20)));
    // Painted: the chart's colour from the top to the bottom of the middle column (the bars and shelves sit at the
    // sides), and something painted over the corners, where the tool bar and the chart tools panel lie.
    uint32_t chart = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            chart = ScreenPixel(screenWidth_ / 2, screenHeight_ / 2);
            return chart != 0 && ScreenPixel(screenWidth_ / 2, 0) == chart &&
                   ScreenPixel(screenWidth_ / 2, screenHeight_ - 1) == chart && ScreenPixel(0, 0) != 0 &&
                   ScreenPixel(screenWidth_ - 1, screenHeight_ - 1) != 0;
        },
        std::chrono::seconds(30)));

    // Another window covers part of the screen; the second start must bring the first one's window back on top.
    XSetWindowAttributes cover{};
    cover.override_redirect = True;
    cover.background_pixel = 0xCC2020;
    const Window covering = XCreateWindow(display_, root_, 100, 100, 300, 200, 0, CopyFromParent, InputOutput,
                                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &cover);
    XMapRaised(display_, covering);
    XSync(display_, False);
    auto above = [this](Window upper, Window lower) {
        const std::vector<Window> order = StackingOrder();
        const auto upperAt = std::find(order.begin(), order.end(), upper);
        const auto lowerAt = std::find(order.begin(), order.end(), lower);
        return upperAt != order.end() && lowerAt != order.end() && upperAt > lowerAt;
    };
    ASSERT_TRUE(above(covering, main));
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(200, 200) == 0xCC2020; }, std::chrono::seconds(5)));

    const auto secondStart = Clock::now();
    Program second(executable_, Environment());
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitForExit(kEndLimit), std::optional<int>(0));
    // It ended at once: no core start, no window of its own.
    EXPECT_LT(Clock::now() - secondStart, kEndLimit);
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(WaitFor([&] { return above(main, covering); }, std::chrono::seconds(10)));
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(200, 200) == chart; }, std::chrono::seconds(10)));
    XDestroyWindow(display_, covering);
    XSync(display_, False);
    EXPECT_TRUE(Screenshot("helmward-xvfb-main.png"));

    // Keys and the wheel reach the chart: the right arrow twice moves the chart 200 pixels left, the wheel zooms in
    // by 10 % about the pointer in the middle; Esc (as Return) closes nothing. The program draws the chart of the
    // view they leave.
    const double pitchMm = 15.0 * 25.4 / std::hypot(screenWidth_, screenHeight_);
    const double metres = 200.0 * pitchMm / 1000.0 * 30000000.0;
    PressKey(XK_Right);
    PressKey(XK_Right);
    PressKey(XK_Escape);
    WheelUpAt(screenWidth_ / 2, screenHeight_ / 2);
    EXPECT_TRUE(WaitForChart(first,
                             [&](const ChartReport& report) {
                                 return std::fabs(report.scale / (30000000.0 / 1.1) - 1.0) < 1e-3 &&
                                        MetresBetween(122.0, report.latitude, report.longitude, report.latitude) >
                                            metres / 2.0;
                             })
                    .has_value())
        << "no chart of the moved and zoomed view";
    EXPECT_TRUE(first.Running());

    // A termination signal ends it cleanly; its lock's socket goes with it, and the chart's new centre and scale are
    // saved.
    EndProgram(first);
    struct stat info;
    EXPECT_NE(::stat((runtime_ + "/Helmward - Corvane.sock").c_str(), &info), 0);
    EXPECT_EQ(StoredValue("ScreenSize"), "15");
    // 200 pixels of a 15-inch screen's pitch at 1:30,000,000 along the parallel of 31° N, in degrees of longitude
    // (a sphere's degree is close enough for the half-degree tolerance).
    const double degree = 6378137.0 * std::cos(31.0 * M_PI / 180.0) * M_PI / 180.0;
    const double longitude = LeadingDecimal(StoredValue("ChartCenterX"));
    EXPECT_NEAR(longitude, 122.0 + metres / degree, 0.5);
    EXPECT_NEAR(LeadingDecimal(StoredValue("ChartScale")) / (30000000.0 / 1.1), 1.0, 1e-3);
}

// The whole of a file; empty when it cannot be read.
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The names in the folder that were set aside as damaged.
std::vector<std::string> SetAsideNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".damaged-") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// Another process (a backup, an sqlite3 shell) holds the settings store in an exclusive transaction at the start: the
// program says on standard error that it waits, and starts with the pilot's settings once the lock goes; a lock that
// outlasts the wait stops the start with the failure message naming the store and the reason
// (helmward-xvfb-settings-locked.png), and the program ends with the status of a failed start once the message is
// closed. Nothing is moved aside either way.
TEST_F(XvfbRunTest, ASettingsStoreLockedAtTheStartIsWaitedForOrNamed)
{
    StoreScreenSize("17");
    const std::string errors = (work_ / "stderr.txt").string();
    const std::string waiting =
        "the settings store " + StorePath() + " is locked by another process; waiting up to 10 s for it";
    {
        // The other process ends once the program says it waits for it.
        TestSupport::StoreLockHolder holder(StorePath());
        ASSERT_TRUE(holder.Held());
        Program program(executable_, Environment(), ProgramPlace{errors});
        ASSERT_TRUE(program.Started());
        EXPECT_TRUE(WaitFor([&] { return FileText(errors).find(waiting) != std::string::npos || !program.Running(); },
                            kReportLimit))
            << FileText(errors);
        EXPECT_TRUE(holder.Release());
        EXPECT_TRUE(MainWindowShown(program)) << FileText(errors);
        EndProgram(program);
    }
    EXPECT_EQ(StoredValue("ScreenSize"), "17");
    EXPECT_EQ(SetAsideNames((work_ / "Velkor.Pilot").string()), std::vector<std::string>{});

    {
        TestSupport::StoreLockHolder holder(StorePath());
        ASSERT_TRUE(holder.Held());
        Program program(executable_, Environment(), ProgramPlace{errors});
        ASSERT_TRUE(program.Started());
        const Window message = WaitForWindow(program, kMessageCaption, kReportLimit);
        ASSERT_NE(message, 0u) << FileText(errors);
        EXPECT_EQ(FindWindow(kMainTitle), 0u);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, message, root_, 0, 0, &x, &y, &child);
        EXPECT_TRUE(WaitFor([&] { return ScreenPixel(x + 2, y + 2) == 0x3B494B; }, std::chrono::seconds(20)));
        EXPECT_EQ(Attributes(message).height, 240);  // the taller box of a message of several lines
        EXPECT_TRUE(Screenshot("helmward-xvfb-settings-locked.png"));
        const std::string said = FileText(errors);
        EXPECT_NE(said.find(waiting), std::string::npos) << said;
        // Named with the process that holds it and its user, as the system's list of file locks names them.
        std::string holderName;
        std::getline(std::ifstream("/proc/self/comm"), holderName);
        const passwd* holderUser = getpwuid(geteuid());
        EXPECT_NE(
            said.find("the settings store " + StorePath() + " is locked by another process; it is held by process " +
                      std::to_string(holder.Pid()) + " (" + holderName + ") of user " +
                      (holderUser == nullptr ? std::string("?") : std::string(holderUser->pw_name)) + " (uid " +
                      std::to_string(geteuid()) + "); the program cannot start"),
            std::string::npos)
            << said;
        RequestClose(message);
        // A failed start ends with its own status once the message is closed, never through Xlib's default error
        // handler.
        EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(kStartFailedExitCode)) << FileText(errors);
        EXPECT_EQ(FileText(errors).find("X Error of failed request"), std::string::npos) << FileText(errors);
        EXPECT_TRUE(holder.Release());
    }
    EXPECT_EQ(StoredValue("ScreenSize"), "17");
    EXPECT_EQ(SetAsideNames((work_ / "Velkor.Pilot").string()), std::vector<std::string>{});
}

// The working folder "Velkor.Pilot" a link to a folder that is not there (a data disk not mounted): the start fails,
// its message and standard error naming the folder, its path and the system's reason (helmward-xvfb-working-folder-
// link.png); nothing is made in the link's place. A plain file at that place is never deleted: it is moved aside
// under a name of its own, named on standard error, and the program starts in a new working folder (asking for the
// screen size again).
TEST_F(XvfbRunTest, AWorkingFolderThatIsALinkToNothingFailsTheStartAndAFileThereIsMovedAside)
{
    const std::string working = (work_ / "Velkor.Pilot").string();
    const std::string errors = (work_ / "stderr.txt").string();
    ASSERT_EQ(::symlink("/nonexistent/disk/Velkor.Pilot", working.c_str()), 0);
    {
        Program program(executable_, Environment(), ProgramPlace{errors});
        ASSERT_TRUE(program.Started());
        const Window message = WaitForWindow(program, kMessageCaption, kReportLimit);
        ASSERT_NE(message, 0u) << FileText(errors);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, message, root_, 0, 0, &x, &y, &child);
        EXPECT_TRUE(WaitFor([&] { return ScreenPixel(x + 2, y + 2) == 0x3B494B; }, std::chrono::seconds(20)));
        EXPECT_TRUE(Screenshot("helmward-xvfb-working-folder-link.png"));
        EXPECT_EQ(FileText(errors), "Helmward - Corvane: the working folder " + working +
                                        " is a link to \"/nonexistent/disk/Velkor.Pilot\", which cannot be reached: "
                                        "No such file or directory; the program cannot start\n");
        RequestClose(message);
        EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(kStartFailedExitCode));
    }
    struct stat info {};
    ASSERT_EQ(::lstat(working.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    ASSERT_EQ(::unlink(working.c_str()), 0);
    {
        std::ofstream file(working, std::ios::binary);
        file << "x";
    }
    Program program(executable_, Environment(), ProgramPlace{errors});
    ASSERT_TRUE(program.Started());
    const Window question = WaitForWindow(program, kScreenSizeTitle);
    ASSERT_NE(question, 0u) << FileText(errors);
    const std::string said = FileText(errors);
    const std::string prefix = "Helmward - Corvane: the working folder " + working + " was a file; it was moved to ";
    ASSERT_EQ(said.rfind(prefix, 0), 0u) << said;
    const std::string movedTo = said.substr(prefix.size(), said.find(' ', prefix.size()) - prefix.size());
    EXPECT_EQ(movedTo.rfind(working + ".file-", 0), 0u) << movedTo;
    EXPECT_EQ(FileText(movedTo), "x");
    EXPECT_TRUE(std::filesystem::is_directory(working));
    RequestClose(question);
    EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(0));
}

// Every entry at and below the folder with its inode, mode, owner and times, one a line in name order; links listed,
// never followed. The change time of a file with other names (the program, a hard link of the built one) is left out:
// other tests' links change it.
std::vector<std::string> EntriesBelow(const std::string& folder)
{
    std::vector<std::string> out;
    std::vector<std::string> paths = {folder};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            continue;
        }
        out.push_back(path + " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_mode) + " " +
                      std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " " +
                      std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                      (S_ISREG(info.st_mode) && info.st_nlink > 1
                           ? std::string()
                           : " " + std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec)));
    }
    return out;
}

TEST_F(XvfbRunTest, AStartAsRootOnAnotherUsersProgramFolderShowsWhyAndTouchesNothing)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a start as root is refused, and only root can give a folder to another user";
    }
    // The pilot's program folder, with the working folder his start made.
    const std::string folder = (work_ / "pilot").string();
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string program = folder + "/helmward";
    ASSERT_EQ(::link(executable_.c_str(), program.c_str()), 0);
    ASSERT_EQ(::mkdir((folder + "/Velkor.Pilot").c_str(), 0700), 0);
    {
        std::ofstream store(folder + "/Velkor.Pilot/.velkor.cfg", std::ios::binary);
        store << "the pilot's";
    }
    for (const std::string& path : {folder, folder + "/Velkor.Pilot", folder + "/Velkor.Pilot/.velkor.cfg"}) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    const std::vector<std::string> before = EntriesBelow(folder);
    const std::string errors = (work_ / "stderr.txt").string();
    Program started(program, Environment(), ProgramPlace{errors});
    ASSERT_TRUE(started.Started());
    const Window message = WaitForWindow(started, kMessageCaption, kReportLimit);
    ASSERT_NE(message, 0u) << FileText(errors);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, message, root_, 0, 0, &x, &y, &child);
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(x + 2, y + 2) == 0x3B494B; }, std::chrono::seconds(20)));
    EXPECT_TRUE(Screenshot("helmward-xvfb-root-refused.png"));
    EXPECT_EQ(FileText(errors), "Helmward - Corvane: a start as root does not run on the program folder " + folder +
                                    ", as " + folder +
                                    " is user nobody's (uid 65534): what another account can change there could turn "
                                    "what root writes; start the program as that user; to read a serial device no "
                                    "root is needed, membership of the device's group gives it (dialout on Debian); "
                                    "the program cannot start\n");
    RequestClose(message);
    EXPECT_EQ(started.WaitForExit(kEndLimit), std::optional<int>(kRootRefusedExitCode));
    EXPECT_EQ(EntriesBelow(folder), before);
}

TEST_F(XvfbRunTest, AnXProtocolErrorIsLoggedAndTheProgramGoesOn)
{
    // The program's handler: a request naming a window that does not exist fails without ending the process.
    InstallXErrorLog();
    const unsigned before = LoggedXErrors();
    XRaiseWindow(display_, static_cast<Window>(0x7FFFFFF0));
    XSync(display_, False);
    EXPECT_EQ(LoggedXErrors(), before + 1);
    XSetErrorHandler(&IgnoreXErrors);
}

}  // namespace
}  // namespace Velkor
