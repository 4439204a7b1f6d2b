// The connection block (panel 0 of the information shelf, kind 0, 16.5 layout units): a status row with where the
// position comes from (history playback, the network source, a serial device or none), whether that source is
// connected and how old the own fix is; under it "ACC:" with the own position's accuracy and the number of GPS
// satellites in use.
//
// Reads on every paint, each with its own lock: the own-ship status and satellite count (traffic/
// TrafficInterface.h), the own record's accuracy flag under the own-ship mutex, the network NMEA client's state and
// whether the serial source delivers (InfoBlock.h sources), the settings record's "PosDev" and whether a history
// playback runs. Nothing is cached between paints but the status row's blink phase and the blink timestamp all rows
// share.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "panels/main/InfoBlock.h"

namespace UI {

class TextView;

// Resource ids of the block's icons.
constexpr int32_t kIconDeviceConnected = 168;
constexpr int32_t kIconSatellites = 169;
constexpr int32_t kIconNotConnectedDim = 170;
constexpr int32_t kIconNotConnectedBright = 206;

// The name of the position source: "历史回放" during playback, else by "PosDev" 0 "无", 1 "WIFI", 2 "串口设备",
// any other "---".
std::wstring PositionSourceName(bool playback, int32_t posDev);
// Connected: the network NMEA client's state is 2, or the position comes from the serial device ("PosDev" 2) and
// that source delivers (its port is open and its last sentence is recent, traffic/SerialPort.h).
bool PositionSourceConnected(int32_t nmeaClientState, int32_t posDev, bool serialDelivering);
// The fix age as the status row shows it: FormatDuration of the seconds, "---" without a valid fix (-1).
std::wstring FixAgeText(int32_t seconds);
// The accuracy text: for the source nibble 1 "High(<10m)" with the accuracy flag 1, else "Low(>10m)"; "---" for
// any other nibble.
std::wstring AccuracyText(int32_t sourceNibble, uint8_t accuracyFlag);
// The least room between the status row's texts (the source name and the fix age), layout units.
constexpr float kNameAgeGap = 1.5f;
// The most times the status row measures its name and age again at a smaller size to fit them.
constexpr int kTextFitSteps = 6;

// The status row (kind 0, 8 layout units).
class BKShipStatus : public InfoBlock {
public:
    BKShipStatus();

    // Steps 1 and 2 of every paint: the source name and the connected flag from the readings.
    void Update();
    // Draws the row (after Update): icon, "连接：", the source name and the fix age. Both are always whole: the
    // name after "连接：", the age right-aligned, a gap of kNameAgeGap between them; where the row's room after
    // "连接：" is too narrow for the two at the row's size, both are drawn at the one smaller size that fits (the
    // longest ages, "1min10s" and over, on a narrow shelf).
    void Paint(Velkor::Canvas* canvas);

    // The source name in the system code page.
    std::string sourceName;
    bool connected = false;
    bool blinkPhase = true;
    // The icon the last paint chose (0 before the first paint).
    int32_t iconShown = 0;

    // Tick count of the last blink change of any row; starts at 0.
    static uint32_t blinkTimestamp;
};

class BkConnect : public InfoBlock {
public:
    // Builds the status shelf (view 10) with its row, "ACC:" (view 11) and the accuracy text (view 12).
    BkConnect();

    BKShipStatus* StatusRow() { return status_; }
    TextView* AccuracyLabel() { return label_; }
    TextView* AccuracyView() { return accuracy_; }

private:
    BKShipStatus* status_ = nullptr;
    TextView* label_ = nullptr;
    TextView* accuracy_ = nullptr;
};

}  // namespace UI
