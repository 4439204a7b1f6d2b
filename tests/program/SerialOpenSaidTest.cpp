// The program's wiring says a serial device that cannot be opened: after InstallServices, the serial position source
// opened through the program's settings consumer on a device that is not there puts the line on standard error and
// the toast in the toast queue (the start's toasts wait there until the main window shows them).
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

}  // namespace
}  // namespace Velkor
