/*
 * Turns a failed open or a failed configuration of the serial device into two texts: an English
 * line with the full remedy and a shorter Chinese toast. Each Report function builds both from the
 * same failure record and hands the line to ReportFileLine, then the toast to ShowShellToast. For
 * a refused permission, both texts take their advice from one shared decision, so they cannot
 * recommend different remedies. The text builders keep no state and look nothing up: group, mode,
 * user and membership must already be filled in.
 */
#include "traffic/SerialReports.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "app/FileReports.h"
#include "app/ShellState.h"

namespace Velkor {

namespace {

// The group may read and write the device.
constexpr uint32_t kGroupReadWrite = 060;

// Takes an errno value, which the generic category maps to its POSIX message; on Linux, EACCES
// typically reads "Permission denied".
std::string SystemReason(int error)
{
    return std::generic_category().message(error);
}

// "0660".
std::string ModeText(uint32_t mode)
{
    // The mask in the next call leaves at most four octal digits, so these eight bytes hold them
    // and the terminator. It also drops the file type bits: a character device's 020660 prints as
    // 0660.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

// How the user stands to a refusal's group.
enum class Mend {
    JoinGroup,  // not in the device's group, which may read and write it: adduser, then a new login
    LogInAgain, // listed in the group, not in it for this login
    Administer, // the group does not help (it may not read and write, he has it already, or it is not known)
};

// Membership counts only once the group is known and has both bits. Mode 0660 masked with 060
// gives 060, so the membership decides; mode 0640 gives 040, so joining the group would not be
// enough and the answer is Administer.
Mend MendOf(const SerialOpenFailure& failure)
{
    if (failure.group.empty() || (failure.mode & kGroupReadWrite) != kGroupReadWrite) {
        return Mend::Administer;
    }
    switch (failure.membership) {
    case SerialGroupMembership::NotMember: return Mend::JoinGroup;
    case SerialGroupMembership::Listed: return Mend::LogInAgain;
    // A user who already has the group and was still refused gains nothing from adduser or a new
    // login, so this case leaves the switch for the Administer answer below.
    case SerialGroupMembership::Held: break;
    }
    return Mend::Administer;
}

// The devices port n opens, by the order of SerialDevicePath: "/dev/ttyUSB0 when it exists, else ...".
std::string PortDevicesLine(int32_t port)
{
    // Port numbers start at 1 and device numbers at 0, so port 1 names ttyUSB0, ttyACM0 and ttyS0.
    const std::string index = std::to_string(port - 1);
    return "port " + std::to_string(port) + " opens /dev/ttyUSB" + index + " when it exists, else /dev/ttyACM" + index +
           " when it exists, else /dev/ttyS" + index;
}

std::string PortDevicesWords(int32_t port)
{
    const std::string index = std::to_string(port - 1);
    return "端口 " + std::to_string(port) + " 对应 /dev/ttyUSB" + index + "、/dev/ttyACM" + index + " 或 /dev/ttyS" +
           index;
}

}  // namespace

// The opening words hold for every fault; the switch then appends the remedy. Neither switch has a
// default label, so a compiler's switch warnings can point at an enumerator added later without
// its text.
std::string SerialOpenFailureLine(const SerialOpenFailure& failure)
{
    std::string line = "serial device " + failure.device + " (port " + std::to_string(failure.port) +
                       ") cannot be opened: " + SystemReason(failure.error);
    switch (failure.fault) {
    case SerialOpenFault::NoPermission:
        switch (MendOf(failure)) {
        case Mend::JoinGroup:
            line += "; it belongs to group " + failure.group + ", which user " + failure.user + " is not in: run `sudo adduser " +
                    failure.user + " " + failure.group +
                    "`, then log in again (a new login takes the group) and start the program; it needs no root";
            break;
        case Mend::LogInAgain:
            line += "; user " + failure.user + " was put in its group " + failure.group +
                    " after this login began: log in again (a new login takes the group) and start the program";
            break;
        case Mend::Administer:
            line += "; user " + failure.user + " may not read and write it";
            // An empty group means the device could not be looked at, so its mode says nothing and
            // both are left out.
            if (!failure.group.empty()) {
                line += ", nor through its group " + failure.group + " (mode " + ModeText(failure.mode) + ")";
            }
            line += ": its access is for the system's administrator to give";
            break;
        }
        // The breaks above leave only the inner switch; without this one a permission refusal
        // would run on into the missing device text.
        break;
    case SerialOpenFault::NoDevice:
        line += "; there is no such device: " + PortDevicesLine(failure.port) +
                "; plug the receiver in, or set its port number, and save the serial settings again";
        break;
    case SerialOpenFault::Busy:
        line += "; another program holds it (`fuser -v " + failure.device +
                "` names it): end that program and save the serial settings again";
        break;
    // None shares the general ending, so a record without a classified fault still gives a
    // complete sentence.
    case SerialOpenFault::None:
    case SerialOpenFault::Other:
        line += "; the port stays closed until the serial settings are saved again";
        break;
    }
    return line;
}

std::string SerialOpenFailureToast(const SerialOpenFailure& failure)
{
    std::string text = "串口设备 " + failure.device + "（端口 " + std::to_string(failure.port) + "）";
    // Built before the switch because each case puts it after its own words for the fault, ahead
    // of any advice.
    const std::string reason = "（" + SystemReason(failure.error) + "）";
    switch (failure.fault) {
    case SerialOpenFault::NoPermission:
        text += "没有读写权限" + reason;
        switch (MendOf(failure)) {
        case Mend::JoinGroup:
            text += "：设备属于 " + failure.group + " 组，请运行 sudo adduser " + failure.user + " " + failure.group +
                    "，重新登录后再启动程序";
            break;
        case Mend::LogInAgain:
            text += "：用户 " + failure.user + " 已加入 " + failure.group + " 组，请重新登录后再启动程序";
            break;
        case Mend::Administer:
            if (!failure.group.empty()) {
                text += "：" + failure.group + " 组也无法读写（权限 " + ModeText(failure.mode) + "）";
            }
            text += "，请系统管理员开放该设备";
            break;
        }
        break;
    case SerialOpenFault::NoDevice:
        text += "不存在" + reason + "：" + PortDevicesWords(failure.port) + "，请接好接收机或改正端口号";
        break;
    case SerialOpenFault::Busy:
        text += "正被其他程序占用" + reason + "：请关闭该程序后在设置中重新确定";
        break;
    case SerialOpenFault::None:
    case SerialOpenFault::Other:
        text += "无法打开" + reason;
        break;
    }
    return text;
}

// As a report installed with SetSerialOpenReport, this runs on the thread of OpenSerialPort and
// only for a failure that is new, so it does no filtering of repeats itself.
void ReportSerialOpenFailure(const SerialOpenFailure& failure)
{
    ReportFileLine(SerialOpenFailureLine(failure));
    ShowShellToast(SerialOpenFailureToast(failure));
}

std::string SerialConfigureFailureLine(const SerialConfigureFailure& failure)
{
    const std::string port = std::to_string(failure.port);
    const std::string rate = std::to_string(failure.baudRate) + " baud";
    // Any step other than RawMode reads as the line settings, so a new step needs its own wording
    // here.
    const char* step = failure.step == SerialConfigureStep::RawMode
                           ? "setting raw mode"
                           : "setting the rate with 8 data bits, no parity and one stop bit";
    return "serial device " + failure.device + " (port " + port + ") is open, but its settings for " + rate +
           " could not be applied (" + step + " failed: " + SystemReason(failure.error) +
           "); it stays open and is read with the device's own settings in their place, which give garbage or "
           "nothing where they differ from the receiver's: check that port " +
           port + " is the receiver's serial device and that it takes " + rate +
           ", then save the serial settings again";
}

// Leaves out which step failed; only the line tells that.
std::string SerialConfigureFailureToast(const SerialConfigureFailure& failure)
{
    return "串口设备 " + failure.device + "（端口 " + std::to_string(failure.port) + "）已打开，但无法应用 " +
           std::to_string(failure.baudRate) + " 波特的设置（" + SystemReason(failure.error) +
           "）：将按设备原有设置读取，可能收到乱码或收不到数据；请检查端口号与波特率后在设置中重新确定";
}

void ReportSerialConfigureFailure(const SerialConfigureFailure& failure)
{
    ReportFileLine(SerialConfigureFailureLine(failure));
    ShowShellToast(SerialConfigureFailureToast(failure));
}

}  // namespace Velkor
