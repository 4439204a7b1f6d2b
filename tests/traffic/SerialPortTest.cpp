// The serial position source over a pseudo-terminal: the test writes to the master what a device would send and the
// source reads the slave on its reader thread.
#include "traffic/SerialPort.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/AisWriter.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/traffic/SentenceRecorder.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/StoreOwner.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;

const std::string kRmc = TestSupport::NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kGga = TestSupport::NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(terminal.IsOpen());
        SetSerialDeviceMap([this](int32_t port) {
            ports.push_back(port);
            return terminal.SlavePath();
        });
        SetSerialSentenceSink(recorder.Sink());
        SetSerialEndReport([sink = ends.Sink()](const std::string& line) { sink(line); });
    }
    void TearDown() override
    {
        SerialPort().Close();
        SetSerialSentenceSink({});
        SetSerialEndReport({});
        SetSerialDeviceCalls({});
        SetSerialDeviceMap({});
    }

    TestSupport::PseudoTerminal terminal;
    TestSupport::SentenceRecorder recorder;
    // The lines the port reports when its device goes away.
    TestSupport::SentenceRecorder ends;
    std::vector<int32_t> ports;
};

TEST_F(SerialPortTest, OpensTheMappedDeviceRawWithTheRate)
{
    ASSERT_EQ(OpenSerialPort(3, 4800), SerialOpenResult::Opened);
    EXPECT_EQ(ports, std::vector<int32_t>{3});
    COMThread& port = SerialPort();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 3);
    EXPECT_EQ(port.PortName(), terminal.SlavePath());
    termios settings = {};
    ASSERT_EQ(tcgetattr(port.Handle()->Fd(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B4800));
    EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B4800));
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
}

TEST_F(SerialPortTest, TwoSentencesInOneReadAreDispatchedInOrder)
{
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    ASSERT_TRUE(terminal.Write(kRmc + "\r\n" + kGga + "\r\n"));
    ASSERT_TRUE(recorder.WaitFor(2));
    EXPECT_EQ(recorder.Sentences(), (std::vector<std::string>{kRmc, kGga}));
}

TEST_F(SerialPortTest, ASentenceSplitOverTwoReadsIsDispatchedAfterTheSecond)
{
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    ASSERT_TRUE(terminal.Write(kRmc.substr(0, 25)));
    EXPECT_FALSE(recorder.WaitFor(1, 100ms));
    ASSERT_TRUE(terminal.Write(kRmc.substr(25) + "\r\n"));
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Sentences(), std::vector<std::string>{kRmc});
}

TEST_F(SerialPortTest, NoiseThenAnRmcInPieces)
{
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    ASSERT_TRUE(terminal.Write(std::string(200, '#') + kRmc.substr(0, 12)));
    EXPECT_FALSE(recorder.WaitFor(1, 100ms));
    ASSERT_TRUE(terminal.Write(kRmc.substr(12) + "\r\n" + kGga + "\r\n"));
    ASSERT_TRUE(recorder.WaitFor(2));
    EXPECT_EQ(recorder.Sentences(), (std::vector<std::string>{kRmc, kGga}));
}

TEST_F(SerialPortTest, SentencesReachTheOwnShipThroughTheDispatch)
{
    TestSupport::ResetTrafficState();
    SetSerialSentenceSink({});
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    ASSERT_TRUE(terminal.Write(kRmc + "\r\n"));
    OwnShipState& own = OwnShipState::Instance();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int32_t latitude = kNoPosition;
    while (latitude == kNoPosition && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        std::lock_guard lock(own.Mutex());
        latitude = own.ownShip.latitude;
    }
    EXPECT_EQ(latitude, 48117300);
    EXPECT_EQ(own.sourceMode.load(), SourceMode::OwnGps);
    SerialPort().Close();
    TestSupport::ResetTrafficState();
}

TEST_F(SerialPortTest, PortNumbersOutsideTheRangeOpenNothing)
{
    // A partial sentence waits in the receive buffer.
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    ASSERT_TRUE(terminal.Write(kRmc.substr(0, 30)));
    std::this_thread::sleep_for(100ms);
    SerialPort().Close();
    ASSERT_EQ(SerialReceiveBufferSize(), 30u);

    // 0 does nothing at all; 2000 empties the buffer but opens nothing.
    EXPECT_EQ(OpenSerialPort(0, 4800), SerialOpenResult::NoPort);
    EXPECT_EQ(SerialReceiveBufferSize(), 30u);
    EXPECT_EQ(OpenSerialPort(2000, 4800), SerialOpenResult::NoPort);
    EXPECT_EQ(SerialReceiveBufferSize(), 0u);
    EXPECT_FALSE(SerialPort().IsOpen());
    EXPECT_EQ(ports, std::vector<int32_t>{3});
}

TEST_F(SerialPortTest, ARateTermiosCannotSetIsAClearFailure)
{
    for (int32_t rate : {14400, 28800, 56000, 128000, 256000, 0, -9600}) {
        EXPECT_EQ(OpenSerialPort(3, rate), SerialOpenResult::UnsupportedBaudRate) << rate;
        EXPECT_FALSE(SerialPort().IsOpen());
    }
    uint32_t speed = 0;
    EXPECT_TRUE(BaudRateSpeed(38400, speed));
    EXPECT_EQ(speed, static_cast<uint32_t>(B38400));
}

TEST_F(SerialPortTest, AMissingDeviceStaysClosed)
{
    SetSerialDeviceMap([](int32_t) { return std::string("/dev/nonexistent-serial-device"); });
    EXPECT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::OpenFailed);
    EXPECT_FALSE(SerialPort().IsOpen());
}

TEST_F(SerialPortTest, CloseStopsReadingAndAHangUpDoesNotHoldTheReader)
{
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    ASSERT_TRUE(terminal.Write(kRmc + "\r\n"));
    ASSERT_TRUE(recorder.WaitFor(1));
    terminal.CloseMaster();
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    SerialPort().Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(SerialPort().IsOpen());
    EXPECT_EQ(recorder.Sentences().size(), 1u);
}

// A device that goes away closes the port by itself: the far end hung up (a pseudo-terminal's master closed, as a
// USB adapter pulled out), a read that fails with EIO, a read that finds the end of the file, or a queue query that
// fails with EIO (how a hung-up adapter answers). The reader ends, the port reports closed, the line on standard
// error names the device, and the sentences read before the end were delivered.
TEST_F(SerialPortTest, AHangUpAFailingReadOrAnEndOfFileClosesThePort)
{
    enum class End { HangUp, ReadFails, ReadEnds, QueryFails };
    struct Case {
        const char* name;
        End end;
        std::string reason;
    };
    const Case cases[] = {
        {"hang-up", End::HangUp, "the line reports a hang-up"},
        {"read fails with EIO", End::ReadFails, std::strerror(EIO)},
        {"end of file", End::ReadEnds, "end of file"},
        {"queue query fails with EIO", End::QueryFails, std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PseudoTerminal device;
        ASSERT_TRUE(device.IsOpen());
        SetSerialDeviceMap([&device](int32_t) { return device.SlavePath(); });
        TestSupport::SentenceRecorder sentences;
        TestSupport::SentenceRecorder reports;
        SetSerialSentenceSink(sentences.Sink());
        SetSerialEndReport([sink = reports.Sink()](const std::string& line) { sink(line); });
        // The scripted calls answer as the device would once it has gone, after the first sentence was read.
        auto gone = std::make_shared<std::atomic<bool>>(false);
        SerialDeviceCalls calls;
        if (c.end == End::ReadFails || c.end == End::ReadEnds) {
            calls.read = [gone, fails = c.end == End::ReadFails](int fd, void* bytes, size_t size) -> ssize_t {
                if (!gone->load()) {
                    return ::read(fd, bytes, size);
                }
                if (fails) {
                    errno = EIO;
                    return -1;
                }
                return 0;
            };
        }
        if (c.end == End::QueryFails) {
            calls.queued = [gone](int fd, int& queued) {
                if (!gone->load()) {
                    return ::ioctl(fd, FIONREAD, &queued);
                }
                errno = EIO;
                return -1;
            };
        }
        SetSerialDeviceCalls(calls);

        ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
        ASSERT_TRUE(device.Write(kRmc + "\r\n"));
        ASSERT_TRUE(sentences.WaitFor(1));
        EXPECT_TRUE(SerialPort().IsOpen());
        EXPECT_TRUE(reports.Sentences().empty());

        gone->store(true);
        if (c.end == End::HangUp) {
            device.CloseMaster();
        } else {
            // Input queued, so that the reader asks the device.
            ASSERT_TRUE(device.Write("$"));
        }
        ASSERT_TRUE(reports.WaitFor(1, 10s));
        EXPECT_FALSE(SerialPort().IsOpen());
        EXPECT_FALSE(SerialSourceDelivering());
        EXPECT_EQ(
            reports.Sentences(),
            std::vector<std::string>{"Helmward - Corvane: serial device " + device.SlavePath() + " (port 3) hung up (" +
                                     c.reason + "); the port stays closed until the serial settings open it again"});
        EXPECT_EQ(sentences.Sentences(), std::vector<std::string>{kRmc});
        // Closing the port collects the ended reader; nothing more is reported.
        SerialPort().Close();
        EXPECT_EQ(reports.Sentences().size(), 1u);
        SetSerialDeviceCalls({});
    }
}

// After its device went away the port stays closed; the serial settings applied again open it anew (here on a new
// device), and it reads as before.
TEST_F(SerialPortTest, APortClosedByAHangUpOpensAgainFromTheSettings)
{
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    terminal.CloseMaster();
    ASSERT_TRUE(ends.WaitFor(1, 10s));
    EXPECT_FALSE(SerialPort().IsOpen());

    TestSupport::PseudoTerminal replugged;
    ASSERT_TRUE(replugged.IsOpen());
    SetSerialDeviceMap([&replugged](int32_t) { return replugged.SlavePath(); });
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    EXPECT_TRUE(SerialPort().IsOpen());
    ASSERT_TRUE(replugged.Write(kGga + "\r\n"));
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Sentences(), std::vector<std::string>{kGga});
    EXPECT_TRUE(SerialSourceDelivering());
    EXPECT_EQ(ends.Sentences().size(), 1u);
    // Opened by the port object alone too (not only through OpenSerialPort): the ended reader is collected first.
    replugged.CloseMaster();
    ASSERT_TRUE(ends.WaitFor(2, 10s));
    TestSupport::PseudoTerminal third;
    ASSERT_TRUE(third.IsOpen());
    SerialPort().SetPort(3, third.SlavePath());
    EXPECT_TRUE(SerialPort().Open());
    EXPECT_TRUE(SerialPort().IsOpen());
}

// A reader that Close leaves running (held past its bound with the lines it has read) hands them on as the opening
// it belongs to, never as the next: the position input switched meanwhile (a new generation, the own ship emptied for
// it) refuses them, while the next opening's reader, on another device, writes as the new generation.
TEST_F(SerialPortTest, AReaderCloseLeftRunningWritesAsItsOwnOpeningOnly)
{
    TestSupport::PseudoTerminal second;
    ASSERT_TRUE(second.IsOpen());
    SetSerialDeviceMap([this, &second](int32_t port) { return port == 3 ? terminal.SlavePath() : second.SlavePath(); });
    TestSupport::ResetTrafficState();
    SetSerialSentenceSink({});
    // The first read that brings bytes is held once it has them, until released.
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
        void Release()
        {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        ~Hold() { Release(); }
    };
    auto hold = std::make_shared<Hold>();
    auto reads = std::make_shared<std::atomic<int>>(0);
    SerialDeviceCalls calls;
    calls.read = [hold, reads](int fd, void* bytes, size_t size) {
        const ssize_t count = ::read(fd, bytes, size);
        if (count > 0 && reads->fetch_add(1) == 0) {
            std::unique_lock lock(hold->mutex);
            hold->held = true;
            hold->changed.notify_all();
            hold->changed.wait_for(lock, 10s, [&hold] { return hold->released; });
        }
        return count;
    };
    SetSerialDeviceCalls(calls);
    const auto ownLatitude = [] {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        return own.ownShip.latitude;
    };
    // Let go of at the end, whatever fails, and waited for: the held reader ends, letting go of the first device.
    struct LetGo {
        Hold& hold;
        TestSupport::PseudoTerminal& first;
        ~LetGo()
        {
            hold.Release();
            EXPECT_TRUE(first.WaitForSlaveClosed(10s));
            SerialPort().Close();
            SerialPort().SetStopWait(5s);
            TestSupport::ResetTrafficState();
        }
    } letGo{*hold, terminal};

    // The first opening's reader holds an RMC at 30 degrees north.
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    ASSERT_TRUE(terminal.Write(TestSupport::NmeaSentence("GPRMC,123519,A,3000.000,N,12100.000,E,010.0,090.0,230394,,") +
                               "\r\n"));
    {
        std::unique_lock lock(hold->mutex);
        ASSERT_TRUE(hold->changed.wait_for(lock, 10s, [&hold] { return hold->held; }));
    }
    // The position input switched: the own ship emptied for a new generation, and the port opened on the second
    // device, Close giving up on the held reader.
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ResetFor(NewLiveGeneration(LiveInput::Position));
    }
    SerialPort().SetStopWait(20ms);
    ASSERT_EQ(OpenSerialPort(4, 38400), SerialOpenResult::Opened);
    ASSERT_TRUE(second.Write(kRmc + "\r\n"));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ownLatitude() != 48117300 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(ownLatitude(), 48117300);

    // Let go, the held reader hands its RMC on as the first opening and ends: refused.
    hold->Release();
    ASSERT_TRUE(terminal.WaitForSlaveClosed(10s));
    EXPECT_EQ(ownLatitude(), 48117300);
}

// A reader that Close leaves running reads nothing more from its device once the port has let go of it. It hands on
// a GGA, then finds an RMC queued and is held there; Close gives up waiting for it and the port closes. Let go, it
// makes no read and ends: only the GGA was handed on.
TEST_F(SerialPortTest, AReaderCloseLeftRunningReadsNoMoreFromItsDevice)
{
    // The first query that finds bytes queued once armed is held there until released.
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
        bool Held()
        {
            std::lock_guard lock(mutex);
            return held;
        }
        void Release()
        {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
    };
    auto hold = std::make_shared<Hold>();
    auto armed = std::make_shared<std::atomic<bool>>(false);
    auto readsSinceHeld = std::make_shared<std::atomic<int>>(0);
    SerialDeviceCalls calls;
    calls.queued = [hold, armed](int fd, int& queued) {
        const int result = ::ioctl(fd, FIONREAD, &queued);
        if (result == 0 && queued > 0 && armed->exchange(false)) {
            std::unique_lock lock(hold->mutex);
            hold->held = true;
            hold->changed.notify_all();
            hold->changed.wait_for(lock, 10s, [&hold] { return hold->released; });
        }
        return result;
    };
    calls.read = [hold, readsSinceHeld](int fd, void* bytes, size_t size) {
        if (hold->Held()) {
            readsSinceHeld->fetch_add(1);
        }
        return ::read(fd, bytes, size);
    };
    SetSerialDeviceCalls(calls);
    // Let go of at the end, whatever fails, and waited for: the held reader ends, letting go of the device.
    struct LetGo {
        Hold& hold;
        TestSupport::PseudoTerminal& device;
        ~LetGo()
        {
            hold.Release();
            EXPECT_TRUE(device.WaitForSlaveClosed(10s));
            SerialPort().Close();
            SerialPort().SetStopWait(5s);
        }
    } letGo{*hold, terminal};

    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    ASSERT_TRUE(terminal.Write(kGga + "\r\n"));
    ASSERT_TRUE(recorder.WaitFor(1));
    armed->store(true);
    ASSERT_TRUE(terminal.Write(kRmc + "\r\n"));
    {
        std::unique_lock lock(hold->mutex);
        ASSERT_TRUE(hold->changed.wait_for(lock, 10s, [&hold] { return hold->held; }));
    }
    SerialPort().SetStopWait(20ms);
    SerialPort().Close();
    EXPECT_FALSE(SerialPort().IsOpen());

    hold->Release();
    ASSERT_TRUE(terminal.WaitForSlaveClosed(10s));
    EXPECT_EQ(readsSinceHeld->load(), 0);
    EXPECT_EQ(recorder.Sentences(), std::vector<std::string>{kGga});
}

// A device already talking when the port opens (a receiver sends all the time): nothing reads it while its settings
// change and its queues are emptied. A reader that counted the queued bytes before the queues were emptied would read
// nothing and take that for the device's end, closing the port as it opened.
TEST_F(SerialPortTest, NothingReadsADeviceWhileItsSettingsChange)
{
    struct Watch {
        std::mutex mutex;
        std::condition_variable changed;
        bool settingUp = false;
        bool readDuringSetUp = false;
    };
    auto watch = std::make_shared<Watch>();
    SerialDeviceCalls calls;
    calls.queued = [watch](int fd, int& queued) {
        const int result = ::ioctl(fd, FIONREAD, &queued);
        std::lock_guard lock(watch->mutex);
        if (watch->settingUp) {
            watch->readDuringSetUp = true;
            watch->changed.notify_all();
        }
        return result;
    };
    // The raw mode's settings wait a moment for a reader that started too early to count the queued bytes.
    auto calledOnce = std::make_shared<std::atomic<bool>>(false);
    calls.setattr = [watch, calledOnce](int fd, int when, const termios& settings) {
        if (!calledOnce->exchange(true)) {
            std::unique_lock lock(watch->mutex);
            watch->settingUp = true;
            watch->changed.wait_for(lock, 500ms, [&watch] { return watch->readDuringSetUp; });
        }
        const int result = ::tcsetattr(fd, when, &settings);
        std::lock_guard lock(watch->mutex);
        watch->settingUp = false;
        return result;
    };
    SetSerialDeviceCalls(calls);
    ASSERT_TRUE(terminal.Write(kRmc + "\r\n"));

    ASSERT_EQ(OpenSerialPort(3, 4800), SerialOpenResult::Opened);
    {
        std::lock_guard lock(watch->mutex);
        EXPECT_FALSE(watch->readDuringSetUp);
    }
    // What came before the opening was emptied with the queues; what comes after is read.
    ASSERT_TRUE(terminal.Write(kGga + "\r\n"));
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Sentences(), std::vector<std::string>{kGga});
    EXPECT_TRUE(SerialPort().IsOpen());
    EXPECT_TRUE(ends.Sentences().empty());
}

TEST_F(SerialPortTest, ReopeningReplacesTheReader)
{
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    ASSERT_EQ(OpenSerialPort(3, 9600), SerialOpenResult::Opened);
    ASSERT_TRUE(terminal.Write(kGga + "\r\n"));
    ASSERT_TRUE(recorder.WaitFor(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(recorder.Sentences(), std::vector<std::string>{kGga});
}

// The source delivers while the port is open and its last sentence is at most 180 s old; a port that opened but
// stays silent, one that fell silent and a closed one do not.
TEST_F(SerialPortTest, DeliveringNeedsAnOpenPortAndARecentSentence)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    clock.AdvanceMilliseconds(10000);
    EXPECT_FALSE(SerialSourceDelivering());
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    EXPECT_EQ(SerialLastSentenceTick(), 0u);
    EXPECT_FALSE(SerialSourceDelivering());
    // Bytes that make no sentence do not count.
    ASSERT_TRUE(terminal.Write(std::string(20, '#')));
    EXPECT_FALSE(recorder.WaitFor(1, 100ms));
    EXPECT_FALSE(SerialSourceDelivering());

    ASSERT_TRUE(terminal.Write(kRmc + "\r\n"));
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(SerialLastSentenceTick(), 10000u);
    EXPECT_TRUE(SerialSourceDelivering());
    clock.AdvanceMilliseconds(kSerialSilentMilliseconds);
    EXPECT_TRUE(SerialSourceDelivering());
    clock.AdvanceMilliseconds(1);
    EXPECT_FALSE(SerialSourceDelivering());

    // A new sentence: delivering again, until the port closes.
    ASSERT_TRUE(terminal.Write(kGga + "\r\n"));
    ASSERT_TRUE(recorder.WaitFor(2));
    EXPECT_TRUE(SerialSourceDelivering());
    SerialPort().Close();
    EXPECT_FALSE(SerialSourceDelivering());
    // Opening again forgets the sentences of before.
    ASSERT_EQ(OpenSerialPort(3, 38400), SerialOpenResult::Opened);
    EXPECT_EQ(SerialLastSentenceTick(), 0u);
    EXPECT_FALSE(SerialSourceDelivering());
}

TEST(SerialDevicePathTest, PortNumbersMapToDevices)
{
    // Port n is device n - 1: a USB serial adapter first, then a USB modem-class port, then the built-in port.
    const struct {
        int32_t port;
        std::vector<std::string> present;
        const char* path;
    } cases[] = {
        {3, {}, "/dev/ttyS2"},
        {3, {"/dev/ttyUSB2"}, "/dev/ttyUSB2"},
        {12, {"/dev/ttyUSB2"}, "/dev/ttyS11"},
        {1, {"/dev/ttyACM0"}, "/dev/ttyACM0"},
        {1, {"/dev/ttyACM0", "/dev/ttyUSB0"}, "/dev/ttyUSB0"},
        {2, {"/dev/ttyACM0", "/dev/ttyUSB0"}, "/dev/ttyS1"},
        {2, {"/dev/ttyACM1", "/dev/ttyS1"}, "/dev/ttyACM1"},
    };
    for (const auto& c : cases) {
        const auto exists = [&c](const std::string& path) {
            return std::find(c.present.begin(), c.present.end(), path) != c.present.end();
        };
        EXPECT_EQ(DefaultSerialDevicePath(c.port, exists), c.path) << c.port << " " << c.present.size();
    }
}

}  // namespace
}  // namespace Velkor
