#include "traffic/SerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "platform/ProgramName.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/StoreOwner.h"

namespace Velkor {

namespace {

constexpr int32_t kLowestPort = 1;
constexpr int32_t kHighestPortNumber = 65535;
constexpr int32_t kHighestOpenablePort = 1024;
constexpr size_t kLargestRead = 8191;
// After a hang-up or line error the reader waits this long before it looks again, so a device that stays in that
// state does not keep the thread spinning.
constexpr int kErrorPauseMilliseconds = 100;

struct BaudRate {
    int32_t rate;
    speed_t speed;
};

constexpr BaudRate kBaudRates[] = {
    {50, B50},           {75, B75},         {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000},
};

std::mutex& MapMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<std::string(int32_t)>& DeviceMap()
{
    static std::function<std::string(int32_t)> map;
    return map;
}

bool DeviceExists(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0;
}

// Tick milliseconds of the last sentence the serial framer handed on since the port was last opened; 0 for none.
// Written by the reader thread, read by the UI.
std::atomic<uint64_t>& LastSentenceTick()
{
    static std::atomic<uint64_t> tick{0};
    return tick;
}

std::mutex& CallsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The end report and the device calls tests may replace. Written while the port is closed, read by the reader thread
// through copies taken under the mutex.
std::function<void(const std::string&)>& EndReport()
{
    static std::function<void(const std::string&)> report;
    return report;
}

SerialDeviceCalls& DeviceCalls()
{
    static SerialDeviceCalls calls;
    return calls;
}

SerialDeviceCalls CurrentDeviceCalls()
{
    std::lock_guard lock(CallsMutex());
    return DeviceCalls();
}

int OpenDevice(const SerialDeviceCalls& calls, const char* path, int flags)
{
    if (calls.open) {
        return calls.open(path, flags);
    }
    return ::open(path, flags);
}

// The bytes queued on the device: 0 with the count, or -1 with errno set.
int QueuedBytes(const SerialDeviceCalls& calls, int fd, int& queued)
{
    if (calls.queued) {
        return calls.queued(fd, queued);
    }
    return ::ioctl(fd, FIONREAD, &queued);
}

ssize_t ReadDevice(const SerialDeviceCalls& calls, int fd, void* bytes, size_t size)
{
    if (calls.read) {
        return calls.read(fd, bytes, size);
    }
    return ::read(fd, bytes, size);
}

int ApplySettings(const SerialDeviceCalls& calls, int fd, const termios& settings)
{
    if (calls.setattr) {
        return calls.setattr(fd, TCSANOW, settings);
    }
    return ::tcsetattr(fd, TCSANOW, &settings);
}

// A failure that says the device has gone (hung up, pulled out, or its descriptor no longer valid), not one that
// passes.
bool DeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

std::string ErrorText(int error)
{
    return std::generic_category().message(error);
}

// The sink (DispatchSentence as the opening's writer when empty) behind a stamp of the sentence's arrival.
SentenceFramer::Sink Stamped(SentenceFramer::Sink sink, StoreOwner writer)
{
    return [sink = std::move(sink), writer](std::string_view sentence) {
        LastSentenceTick().store(std::max<uint64_t>(CurrentClock().TickMilliseconds(), 1));
        if (sink) {
            sink(sentence);
        } else {
            DispatchSentence(sentence, writer);
        }
    };
}

// The sink the openings take (empty: DispatchSentence) and the last opening's receive buffer, under one mutex. Each
// buffer is its opening's reader's alone while the port is open.
std::mutex& OpeningMutex()
{
    static std::mutex mutex;
    return mutex;
}
SentenceFramer::Sink& InstalledSink()
{
    static SentenceFramer::Sink sink;
    return sink;
}
std::shared_ptr<SentenceFramer>& LastOpening()
{
    static std::shared_ptr<SentenceFramer> opening;
    return opening;
}

// A failure of OpenSerialPort as it is told apart from the one said before.
struct SaidFailure {
    bool configure = false;  // the settings of an opened device, not the open
    int32_t port = 0;
    std::string device;
    int error = 0;
    int32_t baudRate = 0;  // for the settings only
    SerialConfigureStep step = SerialConfigureStep::RawMode;

    bool operator==(const SaidFailure&) const = default;
};

// The reports of failed opens and settings and the failure said last, under one mutex.
struct FailureNotice {
    std::mutex mutex;
    std::function<void(const SerialOpenFailure&)> openReport;
    std::function<void(const SerialConfigureFailure&)> configureReport;
    std::optional<SaidFailure> said;
};

FailureNotice& TheFailureNotice()
{
    static FailureNotice notice;
    return notice;
}

// Whether the failure is to be said (it is not the one said last); it becomes the one said last.
bool TakeNewFailure(FailureNotice& notice, const SaidFailure& failure)
{
    if (notice.said == failure) {
        return false;
    }
    notice.said = failure;
    return true;
}

// Reports the failed open unless it is the one said last.
void SayOpenFailure(int32_t port, const std::string& device, int error)
{
    FailureNotice& notice = TheFailureNotice();
    std::function<void(const SerialOpenFailure&)> report;
    {
        std::lock_guard lock(notice.mutex);
        if (!TakeNewFailure(notice, SaidFailure{false, port, device, error, 0, SerialConfigureStep::RawMode})) {
            return;
        }
        report = notice.openReport;
    }
    if (report) {
        report(DescribeSerialOpenFailure(port, device, error));
    }
}

// Reports the settings that could not be applied unless that is the failure said last.
void SayConfigureFailure(const SerialConfigureFailure& failure)
{
    FailureNotice& notice = TheFailureNotice();
    std::function<void(const SerialConfigureFailure&)> report;
    {
        std::lock_guard lock(notice.mutex);
        if (!TakeNewFailure(notice, SaidFailure{true, failure.port, failure.device, failure.error, failure.baudRate,
                                                failure.step})) {
            return;
        }
        report = notice.configureReport;
    }
    if (report) {
        report(failure);
    }
}

// The device opened with every setting applied: a later failure is said again, whatever it is.
void ForgetSaidFailure()
{
    FailureNotice& notice = TheFailureNotice();
    std::lock_guard lock(notice.mutex);
    notice.said.reset();
}

// A lookup in the user or group database into a buffer that grows while the entry does not fit (at most 1 MiB).
template <typename Entry, typename Key, typename Lookup>
bool LookUpEntry(Lookup lookup, Key key, Entry& entry, std::vector<char>& buffer)
{
    constexpr size_t kLargestBuffer = size_t{1} << 20;
    buffer.resize(1024);
    while (true) {
        Entry* found = nullptr;
        const int error = lookup(key, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < kLargestBuffer) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        return error == 0 && found != nullptr;
    }
}

// Whether this process holds the group (as its effective group or one of its supplementary groups).
bool ProcessHoldsGroup(gid_t group)
{
    if (::getegid() == group) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// A new opening's receive buffer, its sentences written as the writer; it becomes the last opening.
std::shared_ptr<SentenceFramer> NewOpening(StoreOwner writer)
{
    std::lock_guard lock(OpeningMutex());
    auto opening = std::make_shared<SentenceFramer>(Stamped(InstalledSink(), writer));
    LastOpening() = opening;
    return opening;
}

// The receive callback of an opening: what the reader's device has queued, read into the opening's buffer and
// framed, while the port still holds that device. Reader thread.
void PollSerialDevice(SentenceFramer& framer, const std::shared_ptr<SerialHandle>& handle);

}  // namespace

// What the reader thread shares with the port object: the device, the wake-up descriptor and the end handshake.
struct COMThread::ReaderRun {
    std::shared_ptr<SerialHandle> device;
    // The receive callback of the opening that started the reader.
    ReceiveCallback callback;
    int wakeFd = -1;
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;

    ~ReaderRun()
    {
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }

    // Waits on the wake-up descriptor at most the given time; true when woken (the thread must end).
    bool WaitForWake(int milliseconds) const
    {
        pollfd entry = {wakeFd, POLLIN, 0};
        return ::poll(&entry, 1, milliseconds) > 0;
    }
};

SerialHandle::~SerialHandle()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

COMBase::~COMBase() = default;

bool COMBase::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

std::shared_ptr<SerialHandle> COMBase::Handle() const
{
    std::lock_guard lock(mutex_);
    return handle_;
}

std::string COMBase::PortName() const
{
    std::lock_guard lock(mutex_);
    return portName_;
}

void COMBase::SetPort(int32_t number, std::string deviceName)
{
    std::lock_guard lock(mutex_);
    portNumber_.store(number);
    portName_ = std::move(deviceName);
}

void COMBase::SetHandle(std::shared_ptr<SerialHandle> handle)
{
    std::lock_guard lock(mutex_);
    handle_ = std::move(handle);
}

bool COMBase::ReleaseHandle(const std::shared_ptr<SerialHandle>& device)
{
    std::lock_guard lock(mutex_);
    if (device == nullptr || handle_ != device) {
        return false;
    }
    handle_.reset();
    return true;
}

bool COMBase::Configure()
{
    const std::shared_ptr<SerialHandle> handle = Handle();
    if (handle == nullptr) {
        configureError_.store(EBADF);
        return false;
    }
    const int fd = handle->Fd();
    termios settings = {};
    if (::tcgetattr(fd, &settings) != 0) {
        configureError_.store(errno);
        return false;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    int error = 0;
    if (ApplySettings(CurrentDeviceCalls(), fd, settings) != 0) {
        error = errno;
    }
    if (::tcflush(fd, TCIOFLUSH) != 0 && error == 0) {
        error = errno;
    }
    configureError_.store(error);
    return error == 0;
}

void COMBase::Close()
{
    SetHandle(nullptr);
}

bool COMAsyn::Open()
{
    if (IsOpen()) {
        Close();
    }
    const std::string name = PortName();
    const int fd = OpenDevice(CurrentDeviceCalls(), name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetOpenError(errno);
        return false;
    }
    SetOpenError(0);
    // No sharing: further opens of the device are refused while it is ours.
    ::ioctl(fd, TIOCEXCL);
    SetHandle(std::make_shared<SerialHandle>(fd));
    return true;
}

COMThread::~COMThread()
{
    Close();
}

bool COMThread::Open()
{
    return OpenWithoutReader() && StartReader();
}

bool COMThread::OpenWithoutReader()
{
    // Also collects the reader of a device that went away by itself.
    Close();
    return COMAsyn::Open();
}

bool COMThread::StartReader()
{
    if (run_ != nullptr) {
        return true;
    }
    if (!IsOpen()) {
        SetOpenError(EBADF);
        return false;
    }
    auto run = std::make_shared<ReaderRun>();
    run->device = Handle();
    run->callback = callback_;
    run->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (run->wakeFd < 0) {
        SetOpenError(errno);
        COMBase::Close();
        return false;
    }
    try {
        thread_ = std::thread(&COMThread::ReaderLoop, this, run);
    } catch (const std::system_error& failure) {
        SetOpenError(failure.code().value());
        COMBase::Close();
        return false;
    }
    run_ = std::move(run);
    return true;
}

void COMThread::Close()
{
    if (!IsOpen() && run_ == nullptr) {
        return;
    }
    if (run_ != nullptr) {
        run_->running.store(false);
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(run_->wakeFd, &one, sizeof(one));
        bool finished = false;
        {
            std::unique_lock lock(run_->mutex);
            finished = run_->ended.wait_for(lock, stopWait_, [this] { return run_->finished; });
        }
        if (finished && thread_.joinable()) {
            thread_.join();
        } else if (thread_.joinable()) {
            // Left to end on its own; it holds its own references to the device and the wake-up descriptor.
            thread_.detach();
        }
        run_.reset();
    }
    COMBase::Close();
}

void COMThread::DeviceEnded(const std::shared_ptr<SerialHandle>& device, const std::string& reason)
{
    if (!ReleaseHandle(device)) {
        // Closed already, or another device opened since: nothing of this one to report.
        return;
    }
    const std::string line =
        ProgramLine("serial device " + PortName() + " (port " + std::to_string(PortNumber()) + ") hung up (" + reason +
                    "); the port stays closed until the serial settings open it again");
    std::function<void(const std::string&)> report;
    {
        std::lock_guard lock(CallsMutex());
        report = EndReport();
    }
    if (report) {
        report(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void COMThread::ReaderLoop(std::shared_ptr<ReaderRun> run)
{
    const int fd = run->device->Fd();
    const SerialDeviceCalls calls = CurrentDeviceCalls();
    // Why the device went away; empty while it is there.
    std::string gone;
    while (run->running.load()) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {run->wakeFd, POLLIN, 0}};
        const int ready = ::poll(entries, 2, -1);
        if (!run->running.load() || (ready > 0 && (entries[1].revents & POLLIN) != 0)) {
            break;
        }
        if (ready < 0) {
            if (errno != EINTR && run->WaitForWake(kErrorPauseMilliseconds)) {
                break;
            }
            continue;
        }
        const short events = entries[0].revents;
        int queued = 0;
        const bool counted = QueuedBytes(calls, fd, queued) == 0;
        const int countError = counted ? 0 : errno;
        if ((events & POLLIN) != 0 && counted && queued > 0 && static_cast<uint32_t>(queued) > receiveThreshold) {
            if (run->callback) {
                run->callback(PortNumber(), run->device);
            }
            if (Handle() != run->device) {
                // The read found the device gone and closed the port.
                break;
            }
            continue;
        }
        if ((events & POLLNVAL) != 0) {
            gone = "the descriptor is no longer valid";
        } else if ((events & POLLHUP) != 0) {
            // Hung up with nothing left to read: the far end closed, or the device was taken away.
            gone = "the line reports a hang-up";
        } else if (!counted && DeviceGone(countError)) {
            gone = ErrorText(countError);
        }
        if (!gone.empty()) {
            DeviceEnded(run->device, gone);
            break;
        }
        if ((events & (POLLERR | POLLIN)) != 0) {
            // A line error, or input the queue does not count: clear the input and look again a little later.
            ::tcflush(fd, TCIFLUSH);
            if (run->WaitForWake(kErrorPauseMilliseconds)) {
                break;
            }
        }
    }
    if (Handle() != run->device) {
        // The port let go of the device (it went away): so does the reader, so that the descriptor closes now and a
        // device that comes back can take its old name.
        run->device.reset();
    }
    std::lock_guard lock(run->mutex);
    run->finished = true;
    run->ended.notify_all();
}

COMThread& SerialPort()
{
    static COMThread port;
    return port;
}

std::string SerialDevicePath(int32_t port)
{
    {
        std::lock_guard lock(MapMutex());
        if (DeviceMap()) {
            return DeviceMap()(port);
        }
    }
    return DefaultSerialDevicePath(port, DeviceExists);
}

std::string DefaultSerialDevicePath(int32_t port, const std::function<bool(const std::string& path)>& exists)
{
    const std::string index = std::to_string(port - 1);
    // USB serial adapters first, then USB modem-class devices (most GNSS receivers), then the built-in ports.
    for (const char* prefix : {"/dev/ttyUSB", "/dev/ttyACM"}) {
        std::string path = prefix + index;
        if (exists(path)) {
            return path;
        }
    }
    return "/dev/ttyS" + index;
}

void SetSerialDeviceMap(std::function<std::string(int32_t port)> map)
{
    std::lock_guard lock(MapMutex());
    DeviceMap() = std::move(map);
}

bool BaudRateSpeed(int32_t baudRate, uint32_t& speed)
{
    for (const BaudRate& entry : kBaudRates) {
        if (entry.rate == baudRate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

SerialOpenResult OpenSerialPort(int32_t port, int32_t baudRate)
{
    if (port < kLowestPort || port > kHighestPortNumber) {
        return SerialOpenResult::NoPort;
    }
    COMThread& serial = SerialPort();
    serial.Close();
    LastSentenceTick().store(0);
    // The position input's generation in force: an own ship emptied for a later one refuses this opening's lines.
    std::shared_ptr<SentenceFramer> opening = NewOpening(LiveGenerationInForce(LiveInput::Position));
    serial.SetReceiveCallback([opening](int32_t, const std::shared_ptr<SerialHandle>& device) {
        PollSerialDevice(*opening, device);
    });
    if (port > kHighestOpenablePort) {
        return SerialOpenResult::NoPort;
    }
    uint32_t speed = 0;
    if (!BaudRateSpeed(baudRate, speed)) {
        return SerialOpenResult::UnsupportedBaudRate;
    }
    serial.SetPort(port, SerialDevicePath(port));
    // The reader starts once the device is set up: a read while Configure empties the queues would find the bytes it
    // had counted gone and take that for the device's end.
    if (!serial.OpenWithoutReader()) {
        SayOpenFailure(port, serial.PortName(), serial.OpenError());
        return SerialOpenResult::OpenFailed;
    }
    SerialConfigureFailure failure;
    failure.port = port;
    failure.device = serial.PortName();
    failure.baudRate = baudRate;
    if (!serial.Configure()) {
        failure.error = serial.ConfigureError();
    }
    // The first call of the line settings that fails gives the error, unless the raw mode failed before.
    const auto lineSettingFailed = [&failure] {
        if (failure.error == 0) {
            failure.step = SerialConfigureStep::LineSettings;
            failure.error = errno;
        }
    };
    const std::shared_ptr<SerialHandle> handle = serial.Handle();
    termios settings = {};
    if (handle == nullptr) {
        errno = EBADF;
        lineSettingFailed();
    } else if (::tcgetattr(handle->Fd(), &settings) != 0) {
        lineSettingFailed();
    } else {
        if (::cfsetispeed(&settings, static_cast<speed_t>(speed)) != 0 ||
            ::cfsetospeed(&settings, static_cast<speed_t>(speed)) != 0) {
            lineSettingFailed();
        }
        settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB)) | CS8;
        if (ApplySettings(CurrentDeviceCalls(), handle->Fd(), settings) != 0) {
            lineSettingFailed();
        }
    }
    if (!serial.StartReader()) {
        SayOpenFailure(port, serial.PortName(), serial.OpenError());
        return SerialOpenResult::OpenFailed;
    }
    if (failure.error != 0) {
        // The port stays open with the device's own settings and keeps reading.
        SayConfigureFailure(failure);
        return SerialOpenResult::ConfigureFailed;
    }
    ForgetSaidFailure();
    return SerialOpenResult::Opened;
}

namespace {

void PollSerialDevice(SentenceFramer& framer, const std::shared_ptr<SerialHandle>& handle)
{
    COMThread& serial = SerialPort();
    // A reader left running past Close's bound reads no more: the port has let go of its device.
    if (handle == nullptr || serial.Handle() != handle) {
        return;
    }
    const SerialDeviceCalls calls = CurrentDeviceCalls();
    const int fd = handle->Fd();
    int queued = 0;
    if (QueuedBytes(calls, fd, queued) != 0) {
        const int error = errno;
        if (DeviceGone(error)) {
            serial.DeviceEnded(handle, ErrorText(error));
            return;
        }
        ::tcflush(fd, TCIFLUSH);
        return;
    }
    if (queued <= 0) {
        return;
    }
    uint8_t bytes[kLargestRead];
    const size_t wanted = std::min(static_cast<size_t>(queued), kLargestRead);
    const ssize_t count = ReadDevice(calls, fd, bytes, wanted);
    if (count > 0) {
        framer.Append(bytes, static_cast<size_t>(count));
    } else if (count == 0) {
        // Bytes were queued, yet the read finds the end: the device is gone.
        serial.DeviceEnded(handle, "end of file");
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        serial.DeviceEnded(handle, ErrorText(errno));
    }
}

}  // namespace

SerialOpenFault SerialOpenFaultOf(int error)
{
    switch (error) {
    case 0: return SerialOpenFault::None;
    case EACCES:
    case EPERM: return SerialOpenFault::NoPermission;
    case ENOENT:
    case ENXIO:
    case ENODEV: return SerialOpenFault::NoDevice;
    case EBUSY: return SerialOpenFault::Busy;
    default: return SerialOpenFault::Other;
    }
}

SerialOpenFailure DescribeSerialOpenFailure(int32_t port, const std::string& device, int error)
{
    SerialOpenFailure failure;
    failure.port = port;
    failure.device = device;
    failure.error = error;
    failure.fault = SerialOpenFaultOf(error);
    if (failure.fault != SerialOpenFault::NoPermission) {
        return failure;
    }
    const uid_t uid = ::geteuid();
    struct passwd user = {};
    std::vector<char> userBuffer;
    const bool userKnown = LookUpEntry(::getpwuid_r, uid, user, userBuffer);
    failure.user = userKnown ? std::string(user.pw_name) : std::to_string(uid);
    struct stat info = {};
    if (::stat(device.c_str(), &info) != 0) {
        return failure;
    }
    failure.mode = static_cast<uint32_t>(info.st_mode & 07777);
    struct group entry = {};
    std::vector<char> groupBuffer;
    const bool groupKnown = LookUpEntry(::getgrgid_r, info.st_gid, entry, groupBuffer);
    failure.group = groupKnown ? std::string(entry.gr_name) : std::to_string(info.st_gid);
    if (ProcessHoldsGroup(info.st_gid)) {
        failure.membership = SerialGroupMembership::Held;
        return failure;
    }
    bool listed = userKnown && user.pw_gid == info.st_gid;
    for (char** member = groupKnown ? entry.gr_mem : nullptr; !listed && member != nullptr && *member != nullptr;
         ++member) {
        listed = failure.user == *member;
    }
    failure.membership = listed ? SerialGroupMembership::Listed : SerialGroupMembership::NotMember;
    return failure;
}

void SetSerialOpenReport(std::function<void(const SerialOpenFailure& failure)> report)
{
    FailureNotice& notice = TheFailureNotice();
    std::lock_guard lock(notice.mutex);
    notice.openReport = std::move(report);
    // Nothing said yet through this report.
    notice.said.reset();
}

void SetSerialConfigureReport(std::function<void(const SerialConfigureFailure& failure)> report)
{
    FailureNotice& notice = TheFailureNotice();
    std::lock_guard lock(notice.mutex);
    notice.configureReport = std::move(report);
    notice.said.reset();
}

size_t SerialReceiveBufferSize()
{
    std::lock_guard lock(OpeningMutex());
    return LastOpening() != nullptr ? LastOpening()->Size() : 0;
}

void SetSerialSentenceSink(SentenceFramer::Sink sink)
{
    std::lock_guard lock(OpeningMutex());
    InstalledSink() = std::move(sink);
}

void SetSerialEndReport(std::function<void(const std::string& line)> report)
{
    std::lock_guard lock(CallsMutex());
    EndReport() = std::move(report);
}

void SetSerialDeviceCalls(SerialDeviceCalls calls)
{
    std::lock_guard lock(CallsMutex());
    DeviceCalls() = std::move(calls);
}

uint64_t SerialLastSentenceTick()
{
    return LastSentenceTick().load();
}

bool SerialSourceDelivering()
{
    if (!SerialPort().IsOpen()) {
        return false;
    }
    const uint64_t last = SerialLastSentenceTick();
    const uint64_t now = CurrentClock().TickMilliseconds();
    return last != 0 && (now < last || now - last <= kSerialSilentMilliseconds);
}

}  // namespace Velkor
