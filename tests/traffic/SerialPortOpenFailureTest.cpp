// A serial device the program cannot open is said to the pilot: once for each new failure (a failure like the one
// said last says nothing more, until the port opens), on standard error and in a toast, with the device, the
// system's reason and what mends it. The refusals of a device of group dialout to another user and of a device held
// exclusively by another process are real (a pseudo-terminal opened by a child process that becomes the user
// "nobody"); the other errors come from a scripted open. So is a device opened whose settings could not be applied
// (a scripted tcsetattr): it stays open.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/FileReports.h"
#include "app/ShellState.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/PseudoTerminal.h"
#include "traffic/SerialPort.h"
#include "traffic/SerialReports.h"

namespace Velkor {
namespace {

using SaidLines = std::vector<std::string>;

// The gid of the group "dialout"; false where the system has none.
bool DialoutGroupId(gid_t& gid)
{
    const group* entry = ::getgrnam("dialout");
    if (entry == nullptr) {
        return false;
    }
    gid = entry->gr_gid;
    return true;
}

// The pseudo-terminal's slave made a device of root's group dialout, mode 0660, as a serial adapter is on Debian.
bool MakeDialoutDevice(const std::string& path)
{
    gid_t dialout = 0;
    return DialoutGroupId(dialout) && ::chown(path.c_str(), 0, dialout) == 0 && ::chmod(path.c_str(), 0660) == 0;
}

// Records what the reports say (the lines on standard error, the toasts waiting in the queue before the main
// window exists), and leaves the port, its calls, its map and the reports as it found them.
class SerialPortOpenFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(terminal.IsOpen());
        ForgetQueuedShellToasts();
        SetFileReportWriter([this](std::string_view line) { lines.emplace_back(line); });
        SetSerialDeviceMap([this](int32_t) { return terminal.SlavePath(); });
    }
    void TearDown() override
    {
        SerialPort().Close();
        SetSerialOpenReport({});
        SetSerialConfigureReport({});
        SetSerialDeviceCalls({});
        SetSerialDeviceMap({});
        SetFileReportWriter({});
        ForgetQueuedShellToasts();
    }

    // The open of the device refused with the error; a real open for 0.
    static void ScriptOpen(const int& error)
    {
        SerialDeviceCalls calls;
        calls.open = [&error](const char* path, int flags) {
            if (error == 0) {
                return ::open(path, flags);
            }
            errno = error;
            return -1;
        };
        SetSerialDeviceCalls(calls);
    }

    TestSupport::PseudoTerminal terminal;
    SaidLines lines;
};

// Each error of the open, through the program's reports: the line on standard error and the toast name the device,
// the port, the system's reason and the mend. A refusal names the device's group and the command that puts the user
// in it; a missing device the devices the port number opens; a busy one the program that holds it.
TEST_F(SerialPortOpenFailureTest, EachErrorOfTheOpenIsSaidWithItsMend)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give the pseudo-terminal to group dialout";
    }
    const std::string device = terminal.SlavePath();
    ASSERT_TRUE(MakeDialoutDevice(device)) << "the system has no group dialout";
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    for (char** member = dialout->gr_mem; *member != nullptr; ++member) {
        if (std::string(*member) == "root") {
            GTEST_SKIP() << "root is listed in group dialout here";
        }
    }
    SetSerialOpenReport(&ReportSerialOpenFailure);
    const std::string head = "Helmward - Corvane: serial device " + device + " (port 3) cannot be opened: ";
    const std::string toastHead = "串口设备 " + device + "（端口 3）";
    const std::string joinLine = "; it belongs to group dialout, which user root is not in: run `sudo adduser root "
                                 "dialout`, then log in again (a new login takes the group) and start the program; it "
                                 "needs no root";
    const std::string joinToast = "：设备属于 dialout 组，请运行 sudo adduser root dialout，重新登录后再启动程序";
    const std::string noDeviceLine = "; there is no such device: port 3 opens /dev/ttyUSB2 when it exists, else "
                                     "/dev/ttyACM2 when it exists, else /dev/ttyS2; plug the receiver in, or set its "
                                     "port number, and save the serial settings again";
    const std::string noDeviceToast = "：端口 3 对应 /dev/ttyUSB2、/dev/ttyACM2 或 /dev/ttyS2，请接好接收机或改正端口号";
    struct Case {
        int error;
        SerialOpenFault fault;
        std::string line;
        std::string toast;
    };
    const Case cases[] = {
        {EACCES, SerialOpenFault::NoPermission, head + "Permission denied" + joinLine,
         toastHead + "没有读写权限（Permission denied）" + joinToast},
        {EPERM, SerialOpenFault::NoPermission, head + "Operation not permitted" + joinLine,
         toastHead + "没有读写权限（Operation not permitted）" + joinToast},
        {ENOENT, SerialOpenFault::NoDevice, head + "No such file or directory" + noDeviceLine,
         toastHead + "不存在（No such file or directory）" + noDeviceToast},
        {ENXIO, SerialOpenFault::NoDevice, head + "No such device or address" + noDeviceLine,
         toastHead + "不存在（No such device or address）" + noDeviceToast},
        {ENODEV, SerialOpenFault::NoDevice, head + "No such device" + noDeviceLine,
         toastHead + "不存在（No such device）" + noDeviceToast},
        {EBUSY, SerialOpenFault::Busy,
         head + "Device or resource busy; another program holds it (`fuser -v " + device +
             "` names it): end that program and save the serial settings again",
         toastHead + "正被其他程序占用（Device or resource busy）：请关闭该程序后在设置中重新确定"},
        {EIO, SerialOpenFault::Other,
         head + "Input/output error; the port stays closed until the serial settings are saved again",
         toastHead + "无法打开（Input/output error）"},
        {EMFILE, SerialOpenFault::Other,
         head + "Too many open files; the port stays closed until the serial settings are saved again",
         toastHead + "无法打开（Too many open files）"},
    };
    int error = 0;
    ScriptOpen(error);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        lines.clear();
        ForgetQueuedShellToasts();
        error = c.error;
        EXPECT_EQ(SerialOpenFaultOf(c.error), c.fault);
        EXPECT_EQ(OpenSerialPort(3, 4800), SerialOpenResult::OpenFailed);
        EXPECT_FALSE(SerialPort().IsOpen());
        EXPECT_EQ(SerialPort().OpenError(), c.error);
        EXPECT_EQ(lines, SaidLines{c.line});
        EXPECT_EQ(QueuedShellToasts(), SaidLines{c.toast});
    }
}

// The first failure is said, a failure like the one said last is not, a new reason, port or device is, and after the
// port opened the same failure is said again. The opening starts the reader thread.
TEST_F(SerialPortOpenFailureTest, AFailureIsSaidOnceUntilItChangesOrThePortOpens)
{
    TestSupport::PseudoTerminal other;
    ASSERT_TRUE(other.IsOpen());
    SetSerialDeviceMap([this, &other](int32_t port) { return port == 3 ? terminal.SlavePath() : other.SlavePath(); });
    std::vector<SerialOpenFailure> said;
    SetSerialOpenReport([&said](const SerialOpenFailure& failure) { said.push_back(failure); });
    struct Step {
        const char* what;
        int32_t port;
        int error;  // 0: the device opens
        size_t saidAfter;
    };
    const Step steps[] = {
        {"the first refusal", 3, EACCES, 1},
        {"the same refusal again (the settings saved again)", 3, EACCES, 1},
        {"and again (playback left)", 3, EACCES, 1},
        {"another reason", 3, EBUSY, 2},
        {"that reason again", 3, EBUSY, 2},
        {"the same reason on another port and device", 4, EBUSY, 3},
        {"back on the first port", 3, EBUSY, 4},
        {"the device opens", 3, 0, 4},
        {"the reason said before the opening", 3, EBUSY, 5},
        {"and again", 3, EBUSY, 5},
    };
    int error = 0;
    ScriptOpen(error);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        error = step.error;
        EXPECT_EQ(OpenSerialPort(step.port, 4800),
                  step.error == 0 ? SerialOpenResult::Opened : SerialOpenResult::OpenFailed);
        EXPECT_EQ(SerialPort().IsOpen(), step.error == 0);
        ASSERT_EQ(said.size(), step.saidAfter);
        if (step.error != 0) {
            const SerialOpenFailure& last = said.back();
            EXPECT_EQ(last.error, step.error);
            EXPECT_EQ(last.port, step.port);
            EXPECT_EQ(last.device, step.port == 3 ? terminal.SlavePath() : other.SlavePath());
        }
    }
    EXPECT_EQ(said[0].fault, SerialOpenFault::NoPermission);
    EXPECT_EQ(said[1].fault, SerialOpenFault::Busy);
}

// A user who is not in the device's group is told to join it; one the group database lists already, whose login
// began before, to log in again; where the group may not read and write the device, or he has it already, or the
// device could not be looked at, the access is the administrator's to give.
TEST_F(SerialPortOpenFailureTest, TheMendFollowsHowTheUserStandsToTheGroup)
{
    struct Case {
        const char* what;
        std::string group;
        uint32_t mode;
        SerialGroupMembership membership;
        std::string lineEnd;
        std::string toastEnd;
    };
    const Case cases[] = {
        {"not in the group", "dialout", 0660, SerialGroupMembership::NotMember,
         "it belongs to group dialout, which user pilot is not in: run `sudo adduser pilot dialout`, then log in again "
         "(a new login takes the group) and start the program; it needs no root",
         "：设备属于 dialout 组，请运行 sudo adduser pilot dialout，重新登录后再启动程序"},
        {"listed, not in this login", "dialout", 0660, SerialGroupMembership::Listed,
         "user pilot was put in its group dialout after this login began: log in again (a new login takes the group) "
         "and start the program",
         "：用户 pilot 已加入 dialout 组，请重新登录后再启动程序"},
        {"in the group, refused all the same", "dialout", 0660, SerialGroupMembership::Held,
         "user pilot may not read and write it, nor through its group dialout (mode 0660): its access is for the "
         "system's administrator to give",
         "：dialout 组也无法读写（权限 0660），请系统管理员开放该设备"},
        {"the group may only read", "uucp", 0640, SerialGroupMembership::NotMember,
         "user pilot may not read and write it, nor through its group uucp (mode 0640): its access is for the "
         "system's administrator to give",
         "：uucp 组也无法读写（权限 0640），请系统管理员开放该设备"},
        {"the device could not be looked at", "", 0, SerialGroupMembership::NotMember,
         "user pilot may not read and write it: its access is for the system's administrator to give",
         "，请系统管理员开放该设备"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SerialOpenFailure failure;
        failure.port = 1;
        failure.device = "/dev/ttyUSB0";
        failure.error = EACCES;
        failure.fault = SerialOpenFault::NoPermission;
        failure.group = c.group;
        failure.mode = c.mode;
        failure.user = "pilot";
        failure.membership = c.membership;
        EXPECT_EQ(SerialOpenFailureLine(failure),
                  "serial device /dev/ttyUSB0 (port 1) cannot be opened: Permission denied; " + c.lineEnd);
        EXPECT_EQ(SerialOpenFailureToast(failure), "串口设备 /dev/ttyUSB0（端口 1）没有读写权限（Permission denied）" + c.toastEnd);
    }
}

// Real refusals, as the user "nobody" (no group of root's) meets them: a device of group dialout, mode 0660, is
// refused for want of permission and its group and the command are said; a device another process holds
// exclusively is refused as busy. The child process opens the port as the program does and hands on what is said.
TEST_F(SerialPortOpenFailureTest, AnotherUserIsRefusedTheDeviceOfGroupDialoutOrFindsItBusy)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << TestSupport::kNoAnotherUser;
    }
    const passwd* nobody = ::getpwuid(TestSupport::kAnotherUserId);
    ASSERT_NE(nobody, nullptr);
    const std::string user = nobody->pw_name;
    const std::string device = terminal.SlavePath();
    // Held open by this process with the exclusive mode, as a program that reads the device does.
    int holder = -1;
    struct CloseHolder {
        int& fd;
        ~CloseHolder()
        {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } closeHolder{holder};
    const auto dialoutDevice = [&device] { return MakeDialoutDevice(device); };
    const auto heldDevice = [&device, &holder] {
        holder = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        return holder >= 0 && ::ioctl(holder, TIOCEXCL) == 0 && ::chmod(device.c_str(), 0666) == 0;
    };
    struct Case {
        const char* what;
        std::function<bool()> prepare;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"a device of group dialout", dialoutDevice,
         "serial device " + device + " (port 3) cannot be opened: Permission denied; it belongs to group dialout, "
         "which user " + user + " is not in: run `sudo adduser " + user + " dialout`, then log in again (a new login "
         "takes the group) and start the program; it needs no root\n"
         "串口设备 " + device + "（端口 3）没有读写权限（Permission denied）：设备属于 dialout 组，请运行 sudo adduser " +
             user + " dialout，重新登录后再启动程序\n"},
        {"a device held exclusively", heldDevice,
         "serial device " + device + " (port 3) cannot be opened: Device or resource busy; another program holds it "
         "(`fuser -v " + device + "` names it): end that program and save the serial settings again\n"
         "串口设备 " + device + "（端口 3）正被其他程序占用（Device or resource busy）：请关闭该程序后在设置中重新确定\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.prepare()) << "the system has no group dialout, or the device could not be held";
        int pipe[2] = {-1, -1};
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        SetSerialOpenReport([&pipe](const SerialOpenFailure& failure) {
            const std::string said = SerialOpenFailureLine(failure) + "\n" + SerialOpenFailureToast(failure) + "\n";
            [[maybe_unused]] const ssize_t written = ::write(pipe[1], said.data(), said.size());
        });
        const int status = TestSupport::RunAsAnotherUser([] {
            return OpenSerialPort(3, 4800) == SerialOpenResult::OpenFailed ? 0 : 1;
        });
        ::close(pipe[1]);
        std::string said;
        char buffer[512];
        for (ssize_t got = 0; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
            said.append(buffer, static_cast<size_t>(got));
        }
        ::close(pipe[0]);
        SetSerialOpenReport({});
        if (status == TestSupport::kCannotBecomeAnotherUser) {
            GTEST_SKIP() << TestSupport::kNoAnotherUser;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(said, c.said);
    }
}

// A device whose raw mode or line settings cannot be applied stays open, and the failure is said, through the
// program's reports, with the device, the rate asked and the system's reason: once, until an open applies every
// setting; a failure that changes (another setting, reason or rate) is said again.
TEST_F(SerialPortOpenFailureTest, SettingsThatCannotBeAppliedAreSaidOnceAndThePortStaysOpen)
{
    const std::string device = terminal.SlavePath();
    SetSerialConfigureReport(&ReportSerialConfigureFailure);
    // The n-th tcsetattr of an open fails with the error (n = 1: the raw mode, 2: the rate and line settings); 0
    // for none.
    int failing = 0;
    int error = 0;
    int calls = 0;
    SerialDeviceCalls scripted;
    scripted.setattr = [&](int fd, int when, const termios& settings) {
        if (++calls == failing) {
            errno = error;
            return -1;
        }
        return ::tcsetattr(fd, when, &settings);
    };
    SetSerialDeviceCalls(scripted);
    const auto line = [&device](const std::string& rate, const std::string& failed) {
        return "Helmward - Corvane: serial device " + device + " (port 3) is open, but its settings for " + rate +
               " baud could not be applied (" + failed +
               "); it stays open and is read with the device's own settings in their place, which give garbage or "
               "nothing where they differ from the receiver's: check that port 3 is the receiver's serial device "
               "and that it takes " +
               rate + " baud, then save the serial settings again";
    };
    const auto toast = [&device](const std::string& rate, const std::string& reason) {
        return "串口设备 " + device + "（端口 3）已打开，但无法应用 " + rate + " 波特的设置（" + reason +
               "）：将按设备原有设置读取，可能收到乱码或收不到数据；请检查端口号与波特率后在设置中重新确定";
    };
    const std::string rawLine = line("4800", "setting raw mode failed: Invalid argument");
    const std::string rawToast = toast("4800", "Invalid argument");
    const std::string rateLine =
        line("4800", "setting the rate with 8 data bits, no parity and one stop bit failed: Input/output error");
    const std::string rateToast = toast("4800", "Input/output error");
    const std::string fastLine =
        line("38400", "setting the rate with 8 data bits, no parity and one stop bit failed: Input/output error");
    const std::string fastToast = toast("38400", "Input/output error");
    struct Step {
        const char* what;
        int failing;
        int error;
        int32_t rate;
        SaidLines lines;  // said by this step
        SaidLines toasts;
    };
    const Step steps[] = {
        {"the raw mode refused", 1, EINVAL, 4800, {rawLine}, {rawToast}},
        {"refused again (the settings saved again)", 1, EINVAL, 4800, {}, {}},
        {"the line settings refused", 2, EIO, 4800, {rateLine}, {rateToast}},
        {"refused again", 2, EIO, 4800, {}, {}},
        {"refused at another rate", 2, EIO, 38400, {fastLine}, {fastToast}},
        {"every setting applied", 0, 0, 4800, {}, {}},
        {"the raw mode refused as before the opening", 1, EINVAL, 4800, {rawLine}, {rawToast}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        lines.clear();
        ForgetQueuedShellToasts();
        failing = step.failing;
        error = step.error;
        calls = 0;
        EXPECT_EQ(OpenSerialPort(3, step.rate),
                  step.failing == 0 ? SerialOpenResult::Opened : SerialOpenResult::ConfigureFailed);
        EXPECT_EQ(calls, 2);
        // Open either way, with its reader running.
        EXPECT_TRUE(SerialPort().IsOpen());
        EXPECT_EQ(lines, step.lines);
        EXPECT_EQ(QueuedShellToasts(), step.toasts);
    }
}

// How the user running the program stands to a refusing device's group is read from the system: a device of a group
// this login has (its effective group) is one whose access only the administrator can give, not one he is told to
// join or log in again for; one of group dialout, where root is not listed in it, he is told to join.
TEST_F(SerialPortOpenFailureTest, TheRefusalReadsHowTheUserStandsToTheDevicesGroup)
{
    const std::string device = terminal.SlavePath();
    const passwd* self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    const std::string user = self->pw_name;
    const group* own = ::getgrgid(::getegid());
    ASSERT_NE(own, nullptr);
    const std::string ownGroup = own->gr_name;
    const std::string head = "serial device " + device + " (port 3) cannot be opened: Permission denied; ";
    struct Case {
        const char* what;
        std::function<bool()> prepare;  // false: the case cannot be played here
        SerialGroupMembership membership;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"a group this login has",
         [&device] {
             return ::chown(device.c_str(), static_cast<uid_t>(-1), ::getegid()) == 0 &&
                    ::chmod(device.c_str(), 0660) == 0;
         },
         SerialGroupMembership::Held,
         head + "user " + user + " may not read and write it, nor through its group " + ownGroup +
             " (mode 0660): its access is for the system's administrator to give"},
        {"group dialout, which root is not in",
         [&device] {
             const group* dialout = ::getgrnam("dialout");
             if (::geteuid() != 0 || dialout == nullptr) {
                 return false;
             }
             for (char** member = dialout->gr_mem; *member != nullptr; ++member) {
                 if (std::string(*member) == "root") {
                     return false;
                 }
             }
             return MakeDialoutDevice(device);
         },
         SerialGroupMembership::NotMember,
         head + "it belongs to group dialout, which user root is not in: run `sudo adduser root dialout`, then log "
                "in again (a new login takes the group) and start the program; it needs no root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.prepare()) {
            continue;
        }
        const SerialOpenFailure failure = DescribeSerialOpenFailure(3, device, EACCES);
        EXPECT_EQ(failure.membership, c.membership);
        EXPECT_EQ(SerialOpenFailureLine(failure), c.line);
    }
}

}  // namespace
}  // namespace Velkor
