// Applying the settings record: every value reaches its consumer in the fixed apply order, the manual dimensions and
// draught only when Manual is on, the AIS service and the position input by their switches, and the single-value
// appliers of the settings pages.
#include "app/SettingsApply.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

// Writes every call as one line of text.
class RecordingConsumers : public SettingsConsumers {
public:
    // The numbers go through a stream in its default format, with six significant digits and
    // trailing zeros dropped. That is why the expected texts read 0.153352 for the pitch and 3e+07
    // for a chart scale of 30000000, and why a bool shows as 1 or 0.
    void SetPixelPitch(float mm) override { Log() << "SetPixelPitch " << mm; }
    void SetChartCentre(double x, double y) override { Log() << "SetChartCentre " << x << " " << y; }
    void SetChartScale(double n) override { Log() << "SetChartScale " << n; }
    void SetSymbolScale(float s) override { Log() << "SetSymbolScale " << s; }
    void SetFontScale(float s) override { Log() << "SetFontScale " << s; }
    // Streamed as it is, a uint8_t would be written as a character, so category 2 would put a
    // control character in the line. The cast makes it the digit 2; the other uint8_t arguments
    // are cast for the same reason.
    void SetDisplayCategory(uint8_t c) override { Log() << "SetDisplayCategory " << int(c); }
    void SetDepthContours(bool two, float safetyDepth, float shallow, float safety, float deep) override
    {
        Log() << "SetDepthContours " << two << " " << safetyDepth << " " << shallow << " " << safety << " " << deep;
    }
    void SetSymbolStyles(bool simplified, bool symbolized) override
    {
        Log() << "SetSymbolStyles " << simplified << " " << symbolized;
    }
    void SetImportantTextShown(bool shown) override { Log() << "SetImportantTextShown " << shown; }
    void SetOtherTextShown(bool shown) override { Log() << "SetOtherTextShown " << shown; }
    void SetLightDescriptions(bool shown) override { Log() << "SetLightDescriptions " << shown; }
    // The argument is the opposite of the record's ShowBorder: its default, true, arrives here as
    // 0.
    void SetShowBorder(bool hide) override { Log() << "SetShowBorder " << hide; }
    void SetDownMode(int32_t mode) override { Log() << "SetDownMode " << mode; }
    void Redraw() override { Log() << "Redraw"; }
    void SetAlarmSettings(bool dev, bool col, float xtd, float dcpa, int32_t tcpa) override
    {
        Log() << "SetAlarmSettings " << dev << " " << col << " " << xtd << " " << dcpa << " " << tcpa;
    }
    void SetOwnShipDimensions(int32_t l, int32_t w, int32_t left, int32_t trail) override
    {
        Log() << "SetOwnShipDimensions " << l << " " << w << " " << left << " " << trail;
    }
    void SetOwnDraught(uint16_t mm) override { Log() << "SetOwnDraught " << mm; }
    void SetManualDimensions(bool manual) override { Log() << "SetManualDimensions " << manual; }
    void SetOwnShipDisplay(const ShipDisplayValues& v) override { Log() << "SetOwnShipDisplay " << Text(v); }
    void SetBeamLine(bool shown) override { Log() << "SetBeamLine " << shown; }
    void SetVectorMarks(uint8_t marks) override { Log() << "SetVectorMarks " << int(marks); }
    void SetRangeMarker(bool shown, int32_t radius) override { Log() << "SetRangeMarker " << shown << " " << radius; }
    void SetPredictedOutlines(bool shown, int32_t step, int32_t count) override
    {
        Log() << "SetPredictedOutlines " << shown << " " << step << " " << count;
    }
    void SetOwnDockMode(bool on) override { Log() << "SetOwnDockMode " << on; }
    void SetOwnSoundingAlert(bool on, float depth, float range) override
    {
        Log() << "SetOwnSoundingAlert " << on << " " << depth << " " << range;
    }
    void SetCurvedVector(bool on) override { Log() << "SetCurvedVector " << on; }
    void SetOtherShipDisplay(const ShipDisplayValues& v) override { Log() << "SetOtherShipDisplay " << Text(v); }
    void SetTargetDropTime(int32_t s) override { Log() << "SetTargetDropTime " << s; }
    void SetLabelChoice(uint8_t c) override { Log() << "SetLabelChoice " << int(c); }
    void SetAisDockMode(bool on) override { Log() << "SetAisDockMode " << on; }
    void SetAisSoundingAlert(bool on, float depth, float range) override
    {
        Log() << "SetAisSoundingAlert " << on << " " << depth << " " << range;
    }
    void ClearOwnShipReferencePoint() override { Log() << "ClearOwnShipReferencePoint"; }
    void SetRotSource(uint8_t source) override { Log() << "SetRotSource " << int(source); }
    void SetMeetingRadius(double nauticalMiles) override { Log() << "SetMeetingRadius " << nauticalMiles; }
    void SetNoticesHidden(bool hidden) override { Log() << "SetNoticesHidden " << hidden; }
    void SetActiveRoute() override { Log() << "SetActiveRoute"; }
    // This is a question to the consumer rather than an effect, so it leaves no line in the log.
    // Host and port are filled in even when the answer is false, which lets a test prove that the
    // return value alone keeps the client from being registered.
    bool AisServiceEndpoint(std::string& host, int32_t& port) override
    {
        host = aisHost;
        port = aisPort;
        return hasAisEndpoint;
    }
    void RegisterAisClient(const std::string& host, int32_t port) override
    {
        Log() << "RegisterAisClient " << host << " " << port;
    }
    void SetAisClientStopped(bool stopped) override { Log() << "SetAisClientStopped " << stopped; }
    void RemoveAisClient() override { Log() << "RemoveAisClient"; }
    void RegisterNmeaClient(const std::string& host, int32_t port) override
    {
        Log() << "RegisterNmeaClient " << host << " " << port;
    }
    void SetNmeaClientStopped(bool stopped) override { Log() << "SetNmeaClientStopped " << stopped; }
    void RemoveNmeaClient() override { Log() << "RemoveNmeaClient"; }
    void OpenSerialPort(int32_t port, int32_t baud) override { Log() << "OpenSerialPort " << port << " " << baud; }
    void CloseSerialPort() override { Log() << "CloseSerialPort"; }
    void StartHistoryRecorder() override { Log() << "StartHistoryRecorder"; }

    // The last call is still in the stream when a test asks for the list, so it has to be flushed
    // first. The result is a copy, and asking again without new calls gives the same list.
    std::vector<std::string> Calls()
    {
        Flush();
        return calls;
    }

    // Tests change these three before applying a record, to play a service that has no endpoint or
    // gives an unusable port.
    bool hasAisEndpoint = true;
    std::string aisHost = "127.0.0.1";
    int32_t aisPort = 6801;

private:
    // Each duration follows its switch: head line, vector line, vector seconds, past track, past
    // track seconds. The own-ship defaults give "1 1 600 1 600", the other-ship defaults "1 1 360
    // 1 360".
    static std::string Text(const ShipDisplayValues& v)
    {
        std::ostringstream out;
        out << v.headLine << " " << v.vectorLine << " " << v.vectorSeconds << " " << v.pastTrack << " "
            << v.pastTrackSeconds;
        return out.str();
    }
    // The caller appends its text after this returns, so the line is not complete yet and cannot
    // be stored here. Each call therefore stores the line before it and hands out the emptied
    // stream: SetManualDimensions, for example, pushes the finished "SetOwnDraught 9000" and then
    // begins its own.
    std::ostringstream& Log()
    {
        Flush();
        pending_ = true;
        return line_;
    }
    // The flag tells a started line from none at all, so flushing before the first call or twice
    // in a row adds no empty entry.
    void Flush()
    {
        if (pending_) {
            calls.push_back(line_.str());
            line_.str("");
            pending_ = false;
        }
    }

    std::vector<std::string> calls;
    std::ostringstream line_;
    bool pending_ = false;
};

// The whole list is compared, so a missing, extra or moved call fails the test, as does a changed
// value. A new step in ApplySettings needs its line here at the right place.
TEST(SettingsApplyTest, TheRecordIsAppliedInTheFixedOrder)
{
    SettingsRecord record;
    // The pitch follows from this diagonal and the screen's pixels: 1920 x 1080 has a diagonal of
    // about 2202.91 pixels, and 13.3 inches are 337.82 mm, so a pixel is 337.82 / 2202.91 =
    // 0.153352 mm.
    record.ScreenSize = 13.3f;
    record.Manual = true;
    // The four dimensions are all different, so two of them swapped on the way to the consumer
    // would show in the logged line.
    record.Length = 1800;
    record.Width = 300;
    record.Left = 150;
    record.Trail = 200;
    record.Draught = 9000;
    // The consumer is told whether notices are hidden, so false here is expected as
    // "SetNoticesHidden 1".
    record.ShowNotice = false;
    record.PosDev = 1;
    record.WifiHost = "127.0.0.1";
    record.WifiPort = 2000;
    record.ROTSetting = 2;
    OutsideSettings outside;
    // The curved vector and the meeting radius come from the values outside the record, yet they
    // are applied in the same run, among the record's own.
    outside.CurveVector = true;
    outside.MeetingRad = 1.25;
    RecordingConsumers consumers;
    ApplySettings(record, outside, consumers, 1920, 1080);
    // ApplySettings also writes the computed pitch back into the record, in place of the default
    // 0.2, so the record has to be one it may change.
    EXPECT_NEAR(record.PixelPitch, 0.153352f, 1e-5);
    // Fields not set above arrive with their defaults. The safety contour, 8, reaches
    // SetDepthContours twice, as the safety depth and as the contour between 5 and 20. The
    // position source is opened after the AIS client, and the history recorder starts last.
    const std::vector<std::string> expected = {
        "SetPixelPitch 0.153352",
        "SetChartCentre 122 31",
        "SetChartScale 3e+07",
        "SetSymbolScale 0.6",
        "SetFontScale 0.7",
        "SetAlarmSettings 1 1 100 800 600",
        "SetOwnShipDimensions 1800 300 150 200",
        "SetOwnDraught 9000",
        "SetManualDimensions 1",
        "SetOwnShipDisplay 1 1 600 1 600",
        "Redraw",
        "SetBeamLine 1",
        "Redraw",
        "SetVectorMarks 1",
        "Redraw",
        "SetRangeMarker 0 10",
        "Redraw",
        "SetPredictedOutlines 0 30 3",
        "Redraw",
        "SetOwnDockMode 1",
        "SetOwnSoundingAlert 0 80 200",
        "SetCurvedVector 1",
        "SetOtherShipDisplay 1 1 360 1 360",
        "Redraw",
        "SetTargetDropTime 1200",
        "SetLabelChoice 1",
        "Redraw",
        "SetAisDockMode 1",
        "SetAisSoundingAlert 0 80 200",
        "SetDisplayCategory 2",
        "SetDepthContours 0 8 5 8 20",
        "SetSymbolStyles 1 1",
        "SetImportantTextShown 1",
        "SetOtherTextShown 1",
        "SetLightDescriptions 0",
        "SetNoticesHidden 1",
        "SetShowBorder 0",
        "SetActiveRoute",
        "ClearOwnShipReferencePoint",
        "SetDownMode 1",
        "SetRotSource 2",
        "SetMeetingRadius 1.25",
        "RegisterAisClient 127.0.0.1 6801",
        "RegisterNmeaClient 127.0.0.1 2000",
        "StartHistoryRecorder",
    };
    EXPECT_EQ(consumers.Calls(), expected);
}

// The calls of one run of ApplySettings that begin with one of the prefixes.
std::vector<std::string> CallsStartingWith(const SettingsRecord& input, RecordingConsumers& consumers,
                                           std::initializer_list<const char*> prefixes)
{
    // ApplySettings changes the record it is given, so it works on a copy and the caller's stays
    // as it was.
    SettingsRecord record = input;
    ApplySettings(record, OutsideSettings{}, consumers, 1920, 1080);
    std::vector<std::string> found;
    for (const std::string& call : consumers.Calls()) {
        for (const char* prefix : prefixes) {
            // Searching backwards from position 0 can only match at the start of the text, so this
            // is a plain prefix test.
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
                // Without the break, a call that fits two prefixes would be listed twice.
                break;
            }
        }
    }
    return found;
}

// SetManualDimensions is sent in both states, while the dimensions and the draught go out only
// with Manual on. A draught outside the accepted range is replaced by 0, not limited to the
// nearest bound: 25500 passes unchanged, but 25501 and -5 both arrive as 0.
TEST(SettingsApplyTest, DimensionsAndDraughtAreAppliedOnlyWhenManual)
{
    struct Case {
        bool manual;
        int32_t draught;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, 9000, {"SetManualDimensions 0"}},
        {true, 25500, {"SetOwnShipDimensions 0 0 0 0", "SetOwnDraught 25500", "SetManualDimensions 1"}},
        {true, 25501, {"SetOwnShipDimensions 0 0 0 0", "SetOwnDraught 0", "SetManualDimensions 1"}},
        {true, -5, {"SetOwnShipDimensions 0 0 0 0", "SetOwnDraught 0", "SetManualDimensions 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draught);
        SettingsRecord record;
        record.Manual = c.manual;
        record.Draught = c.draught;
        RecordingConsumers consumers;
        // The first prefix is long enough to leave out SetOwnShipDisplay, which is sent whatever
        // Manual says.
        const std::vector<std::string> calls =
            CallsStartingWith(record, consumers, {"SetOwnShipDim", "SetOwnDraught", "SetManual"});
        EXPECT_EQ(calls, c.calls);
    }
}

// At the start a source is only opened. The prefixes would also catch the calls that remove a
// client or close the serial port, and no row expects one.
TEST(SettingsApplyTest, TheStartUpOpensTheSourcesTheRecordNames)
{
    struct Case {
        const char* name;
        bool aisEnabled;
        bool aisEndpoint;
        int32_t aisPort;
        int32_t posDev;
        const char* host;
        int32_t port;
        std::vector<std::string> calls;
    };
    // PosDev 1 stands for the network source, 2 for the serial port and 0 for neither. A network
    // source needs a host that is not empty and a port from 1 to 65535, so 0 and 65536 are both
    // refused; the AIS client is likewise not registered with port 0. Most rows switch the other
    // source off, so that an empty list has a single cause.
    const Case cases[] = {
        {"network source",
         true,
         true,
         6801,
         1,
         "127.0.0.1",
         2000,
         {"RegisterAisClient 127.0.0.1 6801", "RegisterNmeaClient 127.0.0.1 2000"}},
        {"no AIS service", false, true, 6801, 1, "127.0.0.1", 2000, {"RegisterNmeaClient 127.0.0.1 2000"}},
        {"no AIS endpoint", true, false, 6801, 0, "127.0.0.1", 2000, {}},
        {"AIS port 0", true, true, 0, 0, "127.0.0.1", 2000, {}},
        {"network port 0", false, true, 6801, 1, "127.0.0.1", 0, {}},
        {"network port too high", false, true, 6801, 1, "127.0.0.1", 65536, {}},
        {"network host empty", false, true, 6801, 1, "", 2000, {}},
        {"serial port", false, true, 6801, 2, "127.0.0.1", 2000, {"OpenSerialPort 3 4800"}},
        {"no input", false, true, 6801, 0, "127.0.0.1", 2000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecord record;
        record.AisEnabled = c.aisEnabled;
        record.PosDev = c.posDev;
        record.WifiHost = c.host;
        record.WifiPort = c.port;
        // Set in every row, though only the row with PosDev 2 may use them. They differ from the
        // defaults, 1 and 38400, so the expected "3 4800" must come from the record.
        record.ComPort = 3;
        record.ComBaudRate = 4800;
        RecordingConsumers consumers;
        consumers.hasAisEndpoint = c.aisEndpoint;
        consumers.aisPort = c.aisPort;
        const std::vector<std::string> calls =
            CallsStartingWith(record, consumers, {"Register", "OpenSerial", "Remove", "CloseSerial"});
        EXPECT_EQ(calls, c.calls);
    }
}

// Unlike the start-up, this applier also clears the client's stopped flag after registering it.
// Without an endpoint nothing is registered, but the flag is still cleared; with the service
// switched off the client is removed and the flag is left alone.
TEST(SettingsApplyTest, TheAisServiceApplierRegistersOrRemovesTheClient)
{
    // AisEnabled is on by default, which the first two runs rely on.
    SettingsRecord record;
    RecordingConsumers on;
    ApplyAisService(record, on);
    EXPECT_EQ(on.Calls(), (std::vector<std::string>{"RegisterAisClient 127.0.0.1 6801", "SetAisClientStopped 0"}));

    // A recorder keeps all its calls, so each run gets a new one.
    RecordingConsumers noEndpoint;
    noEndpoint.hasAisEndpoint = false;
    ApplyAisService(record, noEndpoint);
    EXPECT_EQ(noEndpoint.Calls(), (std::vector<std::string>{"SetAisClientStopped 0"}));

    record.AisEnabled = false;
    RecordingConsumers off;
    ApplyAisService(record, off);
    EXPECT_EQ(off.Calls(), (std::vector<std::string>{"RemoveAisClient"}));
}

// Going to the network source registers the client before the serial port is closed; going to the
// serial port removes the client before the port is opened. A value that names no source, such as
// 7, gives the same calls as 0.
TEST(SettingsApplyTest, ThePositionInputApplierSwitchesBetweenTheSources)
{
    struct Case {
        int32_t posDev;
        int32_t port;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, 2000, {"RegisterNmeaClient 127.0.0.1 2000", "SetNmeaClientStopped 0", "CloseSerialPort"}},
        // An unusable port: not registered, but the stopped flag is cleared and the serial port closed.
        {1, 0, {"SetNmeaClientStopped 0", "CloseSerialPort"}},
        {2, 2000, {"RemoveNmeaClient", "OpenSerialPort 1 38400"}},
        {0, 2000, {"RemoveNmeaClient"}},
        {7, 2000, {"RemoveNmeaClient"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posDev);
        // The serial port and baud rate are not set here, so the row with PosDev 2 expects the
        // record's defaults, 1 and 38400.
        SettingsRecord record;
        record.PosDev = c.posDev;
        record.WifiHost = "127.0.0.1";
        record.WifiPort = c.port;
        RecordingConsumers consumers;
        ApplyPositionInput(record, consumers);
        EXPECT_EQ(consumers.Calls(), c.calls);
    }
}

}  // namespace
}  // namespace Velkor
