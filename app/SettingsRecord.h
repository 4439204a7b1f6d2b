// The in-memory copy of the user's settings: one process-wide record holding the compiled-in defaults until the
// settings load fills it from the settings store, then changed field by field by whoever changes a setting (write
// the field, then the key to the store, then apply the one value).
//
// Every value in the store is text; the stored forms and how the load reads them:
//   switch   "1" or "0"; on only for the exact text "1" (a word, a blank or an empty text is off)
//   integer  decimal text; its leading integer (white space skipped, optional sign, digits); none gives 0
//   float    decimal text; its leading decimal number in single precision; none gives 0
//   double   the same in double precision
//   text     as stored, also when empty
// A key absent from the store leaves the field at its default; a key present but empty gives 0, off or "".
//
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/SearchHistory.h"

namespace Velkor {

class KeyValueTable;

// The keys of the settings store, as stored. The five own-ship and other-ship display keys are stored twice, with
// OwnPrefix or OtherPrefix joined in front of the base name ("Own.VECPER", "Other.VECPER").
namespace SettingsKey {
constexpr const char* ChartScale = "ChartScale";
constexpr const char* ChartCenterX = "ChartCenterX";
constexpr const char* ChartCenterY = "ChartCenterY";
constexpr const char* SymbolScale = "SymbolScale";
constexpr const char* FontScale = "FontScale";
constexpr const char* ScreenSize = "ScreenSize";
constexpr const char* CheckDeviation = "CheckDeviation";
constexpr const char* CheckCollision = "CheckCollision";
constexpr const char* MaxXTD = "MaxXTD";
constexpr const char* DCPA = "DCPA";
constexpr const char* TCPA = "TCPA";
constexpr const char* PosDev = "PosDev";
constexpr const char* WifiHost = "WifiHost";
constexpr const char* WifiPort = "WifiPort";
constexpr const char* ComPort = "ComPort";
constexpr const char* ComBaudRate = "ComBaudRate";
constexpr const char* AisEnabled = "AisEnabled";
constexpr const char* Length = "Length";
constexpr const char* Width = "Width";
constexpr const char* Left = "Left";
constexpr const char* Trail = "Trail";
constexpr const char* Draught = "Draught";
constexpr const char* Manual = "Manual";
constexpr const char* OwnPrefix = "Own.";
constexpr const char* OtherPrefix = "Other.";
constexpr const char* HeadLine = "HeadLine";
constexpr const char* VecLine = "VecLine";
constexpr const char* VECPER = "VECPER";
constexpr const char* PastTrack = "PastTrack";
constexpr const char* TrackRecordTime = "TrackRecordTime";
constexpr const char* BeamLine = "BeamLine";
constexpr const char* VECMRK = "VECMRK";
constexpr const char* ShowFRM = "ShowFRM";
constexpr const char* FRMRadius = "FRMRadius";
constexpr const char* OwnDockMode = "OwnDockMode";
constexpr const char* OwnSoundingAlert = "OwnSoundingAlert";
constexpr const char* OwnSoundingDepth = "OwnSoundingDepth";
constexpr const char* OwnSoundingRange = "OwnSoundingRange";
constexpr const char* ShowPreShip = "ShowPreShip";
constexpr const char* PreShipTime = "PreShipTime";
constexpr const char* PreShipCount = "PreShipCount";
constexpr const char* CurveVector = "CurveVector";
constexpr const char* DeleteTime = "DeleteTime";
constexpr const char* LabelType = "LabelType";
constexpr const char* AisDockMode = "AisDockMode";
constexpr const char* AisSoundingAlert = "AisSoundingAlert";
constexpr const char* AisSoundingDepth = "AisSoundingDepth";
constexpr const char* AisSoundingRange = "AisSoundingRange";
constexpr const char* TwoShades = "TwoShades";
constexpr const char* ShallowContour = "ShallowContour";
constexpr const char* SafetyContour = "SafetyContour";
constexpr const char* DeepContour = "DeepContour";
constexpr const char* Simplified = "Simplified";
constexpr const char* Symbolized = "Symbolized";
constexpr const char* ImportantText = "ImportantText";
constexpr const char* OtherText = "OtherText";
constexpr const char* LightDescs = "LightDescs";
constexpr const char* ShowNotice = "ShowNotice";
constexpr const char* ShowBorder = "ShowBorder";
constexpr const char* RouteName = "RouteName";
constexpr const char* RouteReverse = "RouteReverse";
constexpr const char* RouteLocation = "RouteLocation";
constexpr const char* DownMode = "DownMode";
constexpr const char* SearchHistory = "SearchHistory";
constexpr const char* ShowTrackline = "ShowTrackline";
constexpr const char* ROTSetting = "ROTSetting";
constexpr const char* MeetingPoint = "MeetingPoint";
constexpr const char* MeetingRad = "MeetingRad";
constexpr const char* TodayTide = "TodayTide";
constexpr const char* TodayTideData = "TodayTideData";
constexpr const char* CompositeStylesP = "CompositeStylesP";
constexpr const char* CompositeStylesL = "CompositeStylesL";
constexpr const char* CompositeStylesA = "CompositeStylesA";
}  // namespace SettingsKey

// The address of the network NMEA source on its local network, until the user sets another.
constexpr const char* kDefaultWifiHost = "192.168.1.1";

struct SettingsRecord {
    // Display scale denominator of the main chart view (1:N).
    double ChartScale = 30000000.0;
    // The chart centre, degrees of longitude and latitude.
    double ChartCenterX = 122.0;
    double ChartCenterY = 31.0;
    // Symbol and text scale factors of the chart portrayal.
    float SymbolScale = 0.6f;
    float FontScale = 0.7f;
    // Screen diagonal in inches; 0 = not set.
    float ScreenSize = 0.0f;
    // One screen pixel in millimetres, derived from the screen size; never stored.
    float PixelPitch = 0.2f;
    // Cross-track (deviation) and CPA/TCPA collision alarms.
    bool CheckDeviation = true;
    bool CheckCollision = true;
    float MaxXTD = 100.0f;  // metres
    float DCPA = 800.0f;    // metres
    int32_t TCPA = 600;     // seconds
    // Position input: 1 the network NMEA source, 2 the serial port, 0 none.
    int32_t PosDev = 1;
    std::string WifiHost = kDefaultWifiHost;
    int32_t WifiPort = 2000;  // used only when 1 .. 65535
    int32_t ComPort = 1;      // 1 = the first serial port
    int32_t ComBaudRate = 38400;
    // The AIS server feed.
    bool AisEnabled = true;
    // Own-ship dimensions (decimetres) and draught (millimetres), used when Manual is on.
    int32_t Length = 0;
    int32_t Width = 0;
    int32_t Left = 0;
    int32_t Trail = 0;
    int32_t Draught = 0;
    bool Manual = false;
    // Own ship: heading line, course vector and its length (seconds), past track and its length (seconds).
    bool OwnHeadLine = true;
    bool OwnVecLine = true;
    int32_t OwnVECPER = 600;
    bool OwnPastTrack = true;
    int32_t OwnTrackRecordTime = 600;
    bool BeamLine = true;
    // Time marks on the vectors: 0 none, 1 one-minute and six-minute marks, 2 six-minute marks only.
    int32_t VECMRK = 1;
    // The fixed range marker around the own ship.
    bool ShowFRM = false;
    int32_t FRMRadius = 10;
    bool OwnDockMode = true;
    bool OwnSoundingAlert = false;
    float OwnSoundingDepth = 80.0f;  // centimetres
    float OwnSoundingRange = 200.0f;
    // Predicted own-ship outlines: time step and count.
    bool ShowPreShip = false;
    int32_t PreShipTime = 30;
    int32_t PreShipCount = 3;
    // Other ships: as for the own ship.
    bool OtherHeadLine = true;
    bool OtherVecLine = true;
    int32_t OtherVECPER = 360;
    bool OtherPastTrack = true;
    int32_t OtherTrackRecordTime = 360;
    // A target not updated for this many seconds is dropped.
    int32_t DeleteTime = 1200;
    // 1 target names shown, 0 hidden.
    int32_t LabelType = 1;
    bool AisDockMode = true;
    bool AisSoundingAlert = false;
    float AisSoundingDepth = 80.0f;  // centimetres
    float AisSoundingRange = 200.0f;
    // Depth areas and contours (metres).
    bool TwoShades = false;
    float ShallowContour = 5.0f;
    float SafetyContour = 8.0f;
    float DeepContour = 20.0f;
    // Point symbols, area boundaries and chart texts.
    bool Simplified = true;
    bool Symbolized = true;
    bool ImportantText = true;
    bool OtherText = true;
    bool LightDescs = false;
    bool ShowNotice = true;
    bool ShowBorder = true;
    // The active route (empty when none) and whether it is followed in reverse.
    std::string RouteName;
    bool RouteReverse = false;
    // Chart download mode: 0 off, 1 the visible area, 2 all.
    int32_t DownMode = 1;
    // The ship search history, newest first.
    ::Velkor::SearchHistory SearchHistory;
    // Rate-of-turn source: 0 the AIS rate of turn, 1 the ROT sentence of an external device, 2 the predictor's.
    uint8_t ROTSetting = 0;
    // The active route is a local route (localRoute.lst) rather than a shared one (route.lst).
    bool RouteLocation = false;
    // Which past tracks the ship-display page shows: 0 own ship only, 1 other ships only, 2 all, 3 none.
    int32_t ShowTrackline = 2;
    // The centre and scale handed to the chart view when it is created after the settings were applied.
    double PendingCenterX = 122.0;
    double PendingCenterY = 31.0;
    double PendingScale = 30000000.0;
    // History playback (never stored): the mode is on; the recorded day names listed when it was entered,
    // ascending; the chosen day (empty when none); the time of that day at which playback starts, always 00:00.
    bool PlaybackActive = false;
    std::vector<std::string> PlaybackNames;
    std::string PlaybackFile;
    int32_t PlaybackStartHour = 0;
    int32_t PlaybackStartMinute = 0;
};

// The values the load keeps outside the record, for the parts that own them.
struct OutsideSettings {
    // The own ship's curved vector.
    bool CurveVector = false;
    // The meeting analysis: on at start, and its radius.
    bool MeetingPoint = false;
    double MeetingRad = 0.5;
    // The date of the cached tide data and the data.
    std::string TodayTide;
    std::string TodayTideData;
};

// The record.
SettingsRecord& CurrentSettings();

// Reads the stored forms (see the top of this file).
bool ReadStoredSwitch(std::string_view text);
int32_t ReadStoredInt(std::string_view text);
float ReadStoredFloat(std::string_view text);
double ReadStoredDouble(std::string_view text);

// Write one value in its stored form (a switch as "1" or "0", an integer as decimal text, a float and a double in
// fixed notation with six decimals, a text as it is), the writers' second step after the field. False when the
// store is not open or the write failed.
bool StoreSwitch(KeyValueTable& store, std::string_view key, bool value);
bool StoreInt(KeyValueTable& store, std::string_view key, int32_t value);
bool StoreFloat(KeyValueTable& store, std::string_view key, float value);
bool StoreDouble(KeyValueTable& store, std::string_view key, double value);
bool StoreText(KeyValueTable& store, std::string_view key, std::string_view value);

// Where the load reads the keys from: the settings store, or a fake in tests.
class SettingsSource {
public:
    virtual ~SettingsSource() = default;
    // The stored text, or nothing when the key is absent.
    virtual std::optional<std::string> Get(std::string_view key) = 0;
};

// The settings store as a source.
class StoreSettingsSource : public SettingsSource {
public:
    explicit StoreSettingsSource(KeyValueTable& store) : store_(store) {}
    std::optional<std::string> Get(std::string_view key) override;

private:
    KeyValueTable& store_;
};

// Reads every key into the record and the outside values, one at a time in the load's fixed order; absent keys keep
// what the record holds. "SearchHistory", when present, is loaded by SearchHistory::FromJson.
void ReadSettings(SettingsSource& source, SettingsRecord& record, OutsideSettings& outside);

// The pixel pitch (millimetres) of a screen of the diagonal (inches) and size (pixels): the pitch when it lies in
// 0.01 .. 0.8, else 0.2; 0.2 for a diagonal of 0 or less.
float ComputePixelPitch(float screenSizeInches, int screenWidth, int screenHeight);
// The screen diagonal in inches: the stored size when above 0, else what the size in pixels and the pitch give.
float ScreenSizeInches(float screenSizeInches, float pixelPitch, int screenWidth, int screenHeight);

}  // namespace Velkor
