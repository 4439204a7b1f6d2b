// The serial position source: a small class family over a termios device and the one process-wide port object
// that OpenSerialPort opens.
//
//   COMBase    the device (its descriptor, port number and device path) with its configuration
//   COMAsyn    opening without blocking and reads that return at once with what is queued
//   COMThread  a reader thread that waits for input and calls the receive callback
//
// The settings keep the port as a number ("ComPort"); SerialDevicePath turns it into a device path. Tests point the
// mapping at a pseudo-terminal (SetSerialDeviceMap).
//
// Threads: OpenSerialPort and Close run on the UI thread; reading, framing and dispatching run on the reader thread
// only. The device handle is guarded by the port's own mutex, and the reader thread keeps its own reference to it,
// so a reader that has not ended when Close gives up waiting can never read from a reused descriptor.
//
// Each opening has its own receive buffer and its own writer (the position input's generation in force when it
// opened, traffic/StoreOwner.h), held by its reader through the receive callback it started with. A reader left
// running past Close's bound shares nothing with the next opening: it reads no more once the port has let go of its
// device, and what it had read already it frames in its own buffer and hands on as its own opening's generation,
// which a position input switched since refuses.
//
// A device that goes away (a USB adapter pulled out, the far side of a pseudo-terminal closed) closes the port from
// the reader thread: a hang-up, a read or queue query that fails (EIO and the like) or a read that finds the end of
// the file marks the port closed, lets go of the device and ends the reader, and one line on standard error names
// the device and why. The port stays closed until OpenSerialPort runs again (the serial settings applied again).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "traffic/SentenceFraming.h"

namespace Velkor {

// What OpenSerialPort did.
enum class SerialOpenResult : uint8_t {
    Opened = 0,
    NoPort = 1,               // the number is outside 1..1024: nothing opened
    UnsupportedBaudRate = 2,  // the stored rate is not one termios can set: nothing opened
    OpenFailed = 3,           // the device could not be opened, or the reader thread not started
    ConfigureFailed = 4,      // opened and read, but the raw mode or the line settings could not all be applied
};

// Why the serial device could not be opened, from the system's error (errno) of the open.
enum class SerialOpenFault : uint8_t {
    None = 0,
    NoPermission = 1,  // EACCES, EPERM: the user may not read and write the device
    NoDevice = 2,      // ENOENT, ENXIO, ENODEV: no such device, or nothing answers behind its name
    Busy = 3,          // EBUSY: another program holds it exclusively
    Other = 4,         // any other error
};
SerialOpenFault SerialOpenFaultOf(int error);

// How the user running the program stands to the device's group.
enum class SerialGroupMembership : uint8_t {
    NotMember = 0,  // neither this login nor the group database has him in it
    Listed = 1,     // the group database lists him, but this login began before: a new login takes the group
    Held = 2,       // this login has the group
};

// A failed open of the serial device, with what the pilot needs to mend it.
struct SerialOpenFailure {
    int32_t port = 0;
    std::string device;
    int error = 0;  // errno of the open
    SerialOpenFault fault = SerialOpenFault::None;
    // For a permission refusal, what the device's stat and the user and group databases say (left empty otherwise,
    // and the group empty when the device cannot be looked at): the device's own group (its name, or its number when
    // it has none), its permission bits, the login name of the user running the program (his number when he has
    // none) and how he stands to that group.
    std::string group;
    uint32_t mode = 0;
    std::string user;
    SerialGroupMembership membership = SerialGroupMembership::NotMember;
};

// The failure of an open of the device for the port with the system's error, and what it needs looked up.
SerialOpenFailure DescribeSerialOpenFailure(int32_t port, const std::string& device, int error);

// Which of the settings of an opened device could not be applied.
enum class SerialConfigureStep : uint8_t {
    RawMode = 0,       // raw mode, reads that return at once, the receiver on, the queues emptied (COMBase::Configure)
    LineSettings = 1,  // the rate asked with 8 data bits, no parity and one stop bit
};

// An opened device whose settings could not all be applied: it stays open and is read at the settings the device
// had, which give garbage or nothing where they differ from the receiver's.
struct SerialConfigureFailure {
    int32_t port = 0;
    std::string device;
    int32_t baudRate = 0;  // the rate asked
    SerialConfigureStep step = SerialConfigureStep::RawMode;
    int error = 0;  // errno of the first call that failed
};

// A device descriptor, closed when the last user lets go of it.
class SerialHandle {
public:
    explicit SerialHandle(int fd) : fd_(fd) {}
    ~SerialHandle();
    SerialHandle(const SerialHandle&) = delete;
    SerialHandle& operator=(const SerialHandle&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

class COMBase {
public:
    COMBase() = default;
    virtual ~COMBase();
    COMBase(const COMBase&) = delete;
    COMBase& operator=(const COMBase&) = delete;

    virtual bool Open() = 0;
    // Raw mode (no echo, no line editing, no character translation), reads that return at once, the receiver on,
    // modem lines ignored, both queues emptied. False when the port is closed or a call fails (ConfigureError).
    virtual bool Configure();
    // The system's error (errno) of the first call that failed in the last Configure (EBADF where the port was
    // closed); 0 after one that succeeded.
    int ConfigureError() const { return configureError_.load(); }
    virtual void Close();

    bool IsOpen() const;
    // The device, shared with whoever reads it; null while closed.
    std::shared_ptr<SerialHandle> Handle() const;

    int32_t PortNumber() const { return portNumber_.load(); }
    std::string PortName() const;
    // Called before Open.
    void SetPort(int32_t number, std::string deviceName);

protected:
    void SetHandle(std::shared_ptr<SerialHandle> handle);
    // Marks the port closed when it still holds this device; true when it did.
    bool ReleaseHandle(const std::shared_ptr<SerialHandle>& device);

private:
    mutable std::mutex mutex_;  // guards the handle and the name
    std::shared_ptr<SerialHandle> handle_;
    std::string portName_;
    std::atomic<int32_t> portNumber_{0};
    std::atomic<int> configureError_{0};
};

class COMAsyn : public COMBase {
public:
    // Closes the port first when it is open, then opens the device for reading and writing, exclusively, without
    // making it the controlling terminal. True when the device is open; false with the system's error kept
    // (OpenError).
    bool Open() override;
    // The system's error (errno) of the last Open that failed; 0 after one that opened.
    int OpenError() const { return openError_.load(); }

protected:
    void SetOpenError(int error) { openError_.store(error); }

private:
    std::atomic<int> openError_{0};
};

class COMThread : public COMAsyn {
public:
    // Called on the reader thread with the port number and the reader's own device.
    using ReceiveCallback = std::function<void(int32_t port, const std::shared_ptr<SerialHandle>& device)>;

    COMThread() = default;
    ~COMThread() override;

    // Opens the device and starts the reader thread; false, with the port closed, when either fails.
    bool Open() override;
    // Opens the device as Open does, without the reader thread: the caller sets the device up (Configure, the line
    // settings) and then calls StartReader, so that nothing reads while the settings change and the queues are
    // emptied (a read meeting the emptied queue would take it for the device's end).
    bool OpenWithoutReader();
    // Starts the reader thread on the open device (nothing when one runs); false, with the port closed and the
    // system's error kept (OpenError), when the port is closed or the thread cannot start.
    bool StartReader();
    // Stops the reader thread (waiting at most the stop wait, 5 s unless changed; a thread that has not ended by then
    // is left to end on its own) and closes the port. Also collects the reader of a device that went away by itself.
    // Nothing when closed without a reader.
    void Close() override;
    // How long Close waits for the reader thread. Set while the port is closed (tests shorten it).
    void SetStopWait(std::chrono::milliseconds wait) { stopWait_ = wait; }
    // The device went away (the reason says how: a hang-up, the end of the file, a system error): the port is
    // marked closed when it still holds that device, and the end is reported. The reader thread then ends. Reader
    // thread.
    void DeviceEnded(const std::shared_ptr<SerialHandle>& device, const std::string& reason);

    // Set while the port is closed. Each reader takes the callback in force when Open starts it and keeps it, so a
    // reader left running past Close's bound never calls the callback of a later opening.
    void SetReceiveCallback(ReceiveCallback callback) { callback_ = std::move(callback); }
    // OnReceive runs when more bytes than this are queued.
    uint32_t receiveThreshold = 0;

    struct ReaderRun;

private:
    void ReaderLoop(std::shared_ptr<ReaderRun> run);

    ReceiveCallback callback_;
    std::chrono::milliseconds stopWait_{5000};
    std::shared_ptr<ReaderRun> run_;
    std::thread thread_;
};

// The program's serial port object, created on first use.
COMThread& SerialPort();

// The device path of a port number: "/dev/ttyUSB<n-1>" when that device exists, else "/dev/ttyACM<n-1>" when that
// one exists (the USB modem-class port of most GNSS receivers), else "/dev/ttyS<n-1>"; or what an installed mapping
// says.
std::string SerialDevicePath(int32_t port);
// The default mapping with the existence test given.
std::string DefaultSerialDevicePath(int32_t port, const std::function<bool(const std::string& path)>& exists);
// Installs a mapping from port numbers to device paths (tests point it at a pseudo-terminal); empty restores the
// default.
void SetSerialDeviceMap(std::function<std::string(int32_t port)> map);

// The termios speed of a baud rate; false for a rate termios cannot set (the Windows-only 14400, 28800, 56000,
// 128000 and 256000 among them).
bool BaudRateSpeed(int32_t baudRate, uint32_t& speed);

// Opens the serial position source: closes the port, and makes a new opening: an empty receive buffer whose
// sentences go out as the position input's generation in force (traffic/StoreOwner.h), and the receive callback
// that reads into it; for a port of 1 to 1024 and a rate termios can set, opens and configures the device, sets the
// rate with 8 data bits, no parity and one stop bit, and starts the reader thread with that callback. A port outside
// 1..65535 does nothing at all. When only the settings fail the port stays open with the device's own settings and
// keeps reading. A device that cannot be opened (SetSerialOpenReport), or one opened whose settings could not be
// applied (SetSerialConfigureReport), is reported when its failure is new.
//
// The receive callback (reader thread): while the port still holds the reader's device, reads what is queued (at
// most 8191 bytes), appends it to its opening's receive buffer and runs the framing loop. A device that reports an
// error has its input queue emptied and nothing is read.
SerialOpenResult OpenSerialPort(int32_t port, int32_t baudRate);

// Where OpenSerialPort says that its device could not be opened (SerialOpenFailure), and where it says that the
// settings of the device it opened could not be applied (SerialConfigureFailure): only the first failure, and again
// when it changes (the kind of failure, the port, the device, the rate asked, the setting or the system's error); a
// failure like the one said last says nothing more, until an open that applies every setting lets a later failure
// be said again. Called on the thread of OpenSerialPort. Unset, nothing is said (the program installs the reports of
// traffic/SerialReports.h); an empty function unsets it. A report set anew has said nothing yet.
void SetSerialOpenReport(std::function<void(const SerialOpenFailure& failure)> report);
void SetSerialConfigureReport(std::function<void(const SerialConfigureFailure& failure)> report);

// Bytes held in the last opening's receive buffer (0 before the first); read it only while the port is closed.
size_t SerialReceiveBufferSize();

// Where the serial source's sentences go (DispatchSentence as the opening's generation unless set): tests record
// them. Taken by the openings made from then on; called while the port is closed; an empty sink restores
// DispatchSentence.
void SetSerialSentenceSink(SentenceFramer::Sink sink);

// Where the serial source says that its device went away: one line naming the device and the reason, for example
// "Helmward - Corvane: serial device /dev/ttyUSB0 (port 1) hung up (end of file); the port stays closed until the
// serial settings open it again" (platform/ProgramName.h). Standard error unless set; tests record it. Called on the reader thread. Set while the
// port is closed; empty restores standard error.
void SetSerialEndReport(std::function<void(const std::string& line)> report);

// How the serial source opens its device, asks it for the bytes queued, reads them and applies its settings: open(2),
// ioctl(FIONREAD), read(2) and tcsetattr(3) unless set. Each answers as the system call does (-1 with errno set on
// failure). Tests script a device whose open is refused, whose queries or reads fail or find the end of the file, or
// whose settings cannot be applied. Set while the port is closed; an empty member restores the system call.
struct SerialDeviceCalls {
    std::function<int(const char* path, int flags)> open;
    std::function<int(int fd, int& queued)> queued;
    std::function<ssize_t(int fd, void* bytes, size_t size)> read;
    std::function<int(int fd, int when, const termios& settings)> setattr;
};
void SetSerialDeviceCalls(SerialDeviceCalls calls);

// The serial source counts as silent once its last sentence is older than this: the same limit after which the
// network position source gives up its connection (net/WIFIClient.h, 180 s).
constexpr uint64_t kSerialSilentMilliseconds = 180000;
// Tick milliseconds (base/Clock.h) at which the serial framer last handed a sentence on since OpenSerialPort last
// ran; 0 for none. Any thread.
uint64_t SerialLastSentenceTick();
// The serial source is open and its last sentence came at most kSerialSilentMilliseconds ago. Any thread.
bool SerialSourceDelivering();

}  // namespace Velkor
