// The connection block over the real serial position source: the source reads a pseudo-terminal on its reader thread
// while the block paints on the test's thread. The serial source shows connected only while its port is open and
// its last sentence is recent, blinking not connected before the first sentence, once it has fallen silent and once
// the port is closed. Run under ThreadSanitizer too (label "threaded").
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
        CurrentSettings().PosDev = 2;
    }
    void TearDown() override
    {
        SerialPort().Close();
        SetSerialSentenceSink({});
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

}  // namespace
}  // namespace Velkor
