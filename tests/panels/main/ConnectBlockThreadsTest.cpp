// The connection block over the real serial position source: the source reads a pseudo-terminal on its reader thread
// while the block paints on the test's thread. The serial source shows connected only while its port is open and
// its last sentence is recent, blinking not connected before the first sentence, once it has fallen silent, once
// the port is closed and once the device hangs up. Run under ThreadSanitizer too (label "threaded").
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SettingsRecord.h"
#include "panels/main/BkConnect.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/support/AisWriter.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/traffic/SentenceRecorder.h"
#include "traffic/SerialPort.h"

namespace Velkor {
namespace {

class ConnectBlockThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(terminal.IsOpen());
        SetSerialDeviceMap([this](int32_t) { return terminal.SlavePath(); });
        SetSerialSentenceSink(recorder.Sink());
        SetSerialEndReport([sink = ends.Sink()](const std::string& line) { sink(line); });
        CurrentSettings().PosDev = 2;
    }
    void TearDown() override
    {
        SerialPort().Close();
        SetSerialSentenceSink({});
        SetSerialEndReport({});
        SetSerialDeviceMap({});
    }
    // The status row's icon after a paint.
    int32_t IconAfterPaint()
    {
        bench.Paint();
        return row->iconShown;
    }

    TestSupport::BlockBench bench;
    TestSupport::PseudoTerminal terminal;
    TestSupport::SentenceRecorder recorder;
    // What the serial source says when its device goes away.
    TestSupport::SentenceRecorder ends;
    UI::BKShipStatus* row = bench.Add(new UI::BkConnect)->StatusRow();
};

TEST_F(ConnectBlockThreads, TheSerialSourceIsConnectedWhileItsOpenPortDeliversSentences)
{
    const std::string rmc =
        TestSupport::NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") + "\r\n";
    // Closed: not connected.
    EXPECT_NE(IconAfterPaint(), UI::kIconDeviceConnected);
    EXPECT_FALSE(row->connected);

    // Open but silent: still not connected.
    ASSERT_EQ(OpenSerialPort(3, 4800), SerialOpenResult::Opened);
    EXPECT_NE(IconAfterPaint(), UI::kIconDeviceConnected);
    EXPECT_FALSE(row->connected);

    // A sentence: connected at the next paint, and still after 180 s without another.
    ASSERT_TRUE(terminal.Write(rmc));
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(IconAfterPaint(), UI::kIconDeviceConnected);
    bench.clock.AdvanceMilliseconds(kSerialSilentMilliseconds);
    EXPECT_EQ(IconAfterPaint(), UI::kIconDeviceConnected);

    // Silent for longer: the not-connected icon, blinking.
    bench.clock.AdvanceMilliseconds(1);
    const int32_t silent = IconAfterPaint();
    EXPECT_FALSE(row->connected);
    bench.clock.AdvanceMilliseconds(1001);
    const int32_t next = IconAfterPaint();
    const std::vector<int32_t> blinking{silent, next};
    EXPECT_TRUE((blinking == std::vector<int32_t>{UI::kIconNotConnectedBright, UI::kIconNotConnectedDim}) ||
                (blinking == std::vector<int32_t>{UI::kIconNotConnectedDim, UI::kIconNotConnectedBright}))
        << silent << " " << next;

    // Talking again, then the port closed.
    ASSERT_TRUE(terminal.Write(rmc));
    ASSERT_TRUE(recorder.WaitFor(2));
    EXPECT_EQ(IconAfterPaint(), UI::kIconDeviceConnected);
    SerialPort().Close();
    EXPECT_NE(IconAfterPaint(), UI::kIconDeviceConnected);
    EXPECT_FALSE(row->connected);
}

// The serial device hangs up (the pseudo-terminal's master closed, as a USB adapter pulled out) while the row shows
// it connected: the source closes its port as soon as its reader sees the hang-up, and the next paint shows not
// connected, long before the silence limit (the test clock does not move). Applying the serial settings again opens
// the new device, and the row shows connected once it delivers.
TEST_F(ConnectBlockThreads, AHungUpSerialDeviceShowsNotConnectedAtTheNextPaint)
{
    const std::string rmc =
        TestSupport::NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") + "\r\n";
    ASSERT_EQ(OpenSerialPort(3, 4800), SerialOpenResult::Opened);
    ASSERT_TRUE(terminal.Write(rmc));
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(IconAfterPaint(), UI::kIconDeviceConnected);

    terminal.CloseMaster();
    // The reader's report comes after it marked the port closed.
    ASSERT_TRUE(ends.WaitFor(1, std::chrono::seconds(10)));
    EXPECT_NE(IconAfterPaint(), UI::kIconDeviceConnected);
    EXPECT_FALSE(row->connected);
    ASSERT_EQ(ends.Sentences().size(), 1u);
    EXPECT_NE(ends.Sentences()[0].find(terminal.SlavePath()), std::string::npos) << ends.Sentences()[0];

    // The settings applied again, with a device there.
    TestSupport::PseudoTerminal replugged;
    ASSERT_TRUE(replugged.IsOpen());
    SetSerialDeviceMap([&replugged](int32_t) { return replugged.SlavePath(); });
    ASSERT_EQ(OpenSerialPort(3, 4800), SerialOpenResult::Opened);
    EXPECT_NE(IconAfterPaint(), UI::kIconDeviceConnected);
    ASSERT_TRUE(replugged.Write(rmc));
    ASSERT_TRUE(recorder.WaitFor(2));
    EXPECT_EQ(IconAfterPaint(), UI::kIconDeviceConnected);
    SerialPort().Close();
}

}  // namespace
}  // namespace Velkor
