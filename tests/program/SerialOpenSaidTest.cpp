// The program's wiring says a serial device that cannot be opened, and one opened whose settings could not be
// applied: after InstallServices, the serial position source opened through the program's settings consumer on a
// device that is not there, or on one whose tcsetattr fails, puts the line on standard error and the toast in the
// toast queue (the start's toasts wait there until the main window shows them).
#include <termios.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/FileReports.h"
#include "app/SettingsApply.h"
#include "app/ShellState.h"
#include "program/InstallServices.h"
#include "program/TrafficServices.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/TempDir.h"
#include "traffic/SerialPort.h"

namespace Velkor {
namespace {

TEST(SerialOpenSaidTest, ADeviceThatIsNotThereIsSaidOnStandardErrorAndInAToast)
{
    AppCoreHooks hooks;
    InstallServices(hooks);
    TestSupport::TempDir folder;
    const std::string device = folder.Join("ttyUSB4");
    SetSerialDeviceMap([&device](int32_t) { return device; });
    std::vector<std::string> lines;
    SetFileReportWriter([&lines](std::string_view line) { lines.emplace_back(line); });
    ForgetQueuedShellToasts();

    TrafficSettingsConsumer().OpenSerialPort(5, 4800);
    // Applied again with nothing changed: nothing more is said.
    TrafficSettingsConsumer().OpenSerialPort(5, 4800);

    EXPECT_FALSE(SerialPort().IsOpen());
    EXPECT_EQ(lines, std::vector<std::string>{"Helmward - Corvane: serial device " + device +
                                              " (port 5) cannot be opened: No such file or directory; there is no "
                                              "such device: port 5 opens /dev/ttyUSB4 when it exists, else "
                                              "/dev/ttyACM4 when it exists, else /dev/ttyS4; plug the receiver in, or "
                                              "set its port number, and save the serial settings again"});
    EXPECT_EQ(QueuedShellToasts(),
              std::vector<std::string>{"串口设备 " + device +
                                       "（端口 5）不存在（No such file or directory）：端口 5 对应 /dev/ttyUSB4、"
                                       "/dev/ttyACM4 或 /dev/ttyS4，请接好接收机或改正端口号"});

    SerialPort().Close();
    SetSerialOpenReport({});
    SetSerialDeviceMap({});
    SetFileReportWriter({});
    ForgetQueuedShellToasts();
}

TEST(SerialOpenSaidTest, ADeviceWhoseSettingsCannotBeAppliedIsSaidAndStaysOpen)
{
    AppCoreHooks hooks;
    InstallServices(hooks);
    TestSupport::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.IsOpen());
    const std::string device = terminal.SlavePath();
    SetSerialDeviceMap([&device](int32_t) { return device; });
    SerialDeviceCalls calls;
    calls.setattr = [](int, int, const termios&) {
        errno = EINVAL;
        return -1;
    };
    SetSerialDeviceCalls(calls);
    std::vector<std::string> lines;
    SetFileReportWriter([&lines](std::string_view line) { lines.emplace_back(line); });
    ForgetQueuedShellToasts();

    TrafficSettingsConsumer().OpenSerialPort(2, 9600);
    // Applied again with nothing changed: nothing more is said.
    TrafficSettingsConsumer().OpenSerialPort(2, 9600);

    EXPECT_TRUE(SerialPort().IsOpen());
    EXPECT_EQ(lines, std::vector<std::string>{"Helmward - Corvane: serial device " + device +
                                              " (port 2) is open, but its settings for 9600 baud could not be "
                                              "applied (setting raw mode failed: Invalid argument); it stays open and "
                                              "is read with the device's own settings in their place, which give "
                                              "garbage or nothing where they differ from the receiver's: check that "
                                              "port 2 is the receiver's serial device and that it takes 9600 baud, "
                                              "then save the serial settings again"});
    EXPECT_EQ(QueuedShellToasts(),
              std::vector<std::string>{"串口设备 " + device +
                                       "（端口 2）已打开，但无法应用 9600 波特的设置（Invalid argument）：将按设备原有"
                                       "设置读取，可能收到乱码或收不到数据；请检查端口号与波特率后在设置中重新确定"});

    SerialPort().Close();
    SetSerialOpenReport({});
    SetSerialConfigureReport({});
    SetSerialDeviceCalls({});
    SetSerialDeviceMap({});
    SetFileReportWriter({});
    ForgetQueuedShellToasts();
}

}  // namespace
}  // namespace Velkor
