// A serial device that cannot be opened, or one opened whose settings could not be applied, told to the pilot with
// what mends it: a line on standard error (through app/FileReports.h, after the program's name) and a toast (through
// the toast queue of app/ShellState.h). The port decides when a failure is new (SetSerialOpenReport,
// SetSerialConfigureReport, traffic/SerialPort.h); these only word it.
//
//   a refusal (EACCES, EPERM)  the device's own group and the command that puts the user in it, then a new login; a
//                              user the group database lists already is told to log in again; where the group may
//                              not read and write the device either, that its access is the administrator's to give
//   no device (ENOENT, ENXIO, ENODEV)  the devices the port number opens (docs/formats.md)
//   busy (EBUSY)               another program holds it
//
// Any thread (the thread of OpenSerialPort).
#pragma once

#include <string>

#include "traffic/SerialPort.h"

namespace Velkor {

// The line on standard error, after the program's name: "serial device /dev/ttyUSB0 (port 1) cannot be opened:
// Permission denied; it belongs to group dialout, which user pilot is not in: ...".
std::string SerialOpenFailureLine(const SerialOpenFailure& failure);
// The toast: "串口设备 /dev/ttyUSB0（端口 1）没有读写权限（Permission denied）：...".
std::string SerialOpenFailureToast(const SerialOpenFailure& failure);
// Says the failure: the line on standard error and the toast.
void ReportSerialOpenFailure(const SerialOpenFailure& failure);

// The line on standard error, after the program's name: "serial device /dev/ttyUSB0 (port 1) is open, but its
// settings for 4800 baud could not be applied (setting raw mode failed: Invalid argument); it stays open and is read
// with the device's own settings in their place, ...".
std::string SerialConfigureFailureLine(const SerialConfigureFailure& failure);
// The toast: "串口设备 /dev/ttyUSB0（端口 1）已打开，但无法应用 4800 波特的设置（Invalid argument）：...".
std::string SerialConfigureFailureToast(const SerialConfigureFailure& failure);
// Says the failure: the line on standard error and the toast.
void ReportSerialConfigureFailure(const SerialConfigureFailure& failure);

}  // namespace Velkor
