// Three settings pages built from the settings record each time they are pushed:
//   page 3, the own ship: its dimensions and draught used while manual mode is on, the heading and beam lines, the
//           docking mode, the depth alarm, the predicted positions and the curved vector line;
//   page 4, the other ships: heading lines, name labels, the time after which a silent target is lost, their
//           docking mode and depth alarm;
//   page 5, safety: the cross-track and collision alarms and their limits.
// Every change writes the record field, then the key to the settings store while it is open, then hands the value
// on through the application core's settings consumers (AppCore::Consumers), the same path the start-up apply
// takes. Changes the chart shows request a redraw of the main chart view while it is enabled; the alarm, lost-target,
// docking and depth-alarm values do not.
//
// The own ship's dimension rows hold decimetres (the draught tenths of a centimetre) and are edited in metres
// (centimetres); an entry is taken only when the own ship keeps it (at least 0 and below 1022 m, 126 m, 63 m,
// 511 m and 2550 cm), otherwise the editor stays open with the range as placeholder. The dimensions and the draught
// reach the own ship only while manual mode is on, and at the moment it is switched on; while it is off the five
// rows are locked. The page's manual switch and, while manual mode is on, the five value texts follow the record at
// every draw, since the virtual boarding writes the same fields.
//
// MakeShipSafetyPages is the page maker's share for these three numbers (SettingsPanelServices.cpp chains it).
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/SelectionForm.h"

namespace Velkor {
class uiShelf;
}  // namespace Velkor

namespace UI {

// The rows' indices in the pages' models.
namespace OwnShipRow {
constexpr int kLength = 0;
constexpr int kBeam = 1;
constexpr int kPortDistance = 2;
constexpr int kSternDistance = 3;
constexpr int kDraught = 4;
constexpr int kManual = 5;
constexpr int kHeadLine = 6;
constexpr int kBeamLine = 7;
constexpr int kDockMode = 8;
constexpr int kSoundingAlert = 9;
constexpr int kSoundingDepth = 10;
constexpr int kSoundingRange = 11;
constexpr int kPrediction = 12;
constexpr int kPredictionTime = 13;
constexpr int kPredictionCount = 14;
constexpr int kCurvedVector = 15;
constexpr int kCount = 16;
}  // namespace OwnShipRow

namespace OtherShipsRow {
constexpr int kHeadLine = 0;
constexpr int kNames = 1;
constexpr int kLostTime = 2;
constexpr int kDockMode = 3;
constexpr int kSoundingAlert = 4;
constexpr int kSoundingDepth = 5;
constexpr int kSoundingRange = 6;
constexpr int kCount = 7;
}  // namespace OtherShipsRow

namespace SafetyRow {
constexpr int kDeviationAlarm = 0;
constexpr int kMaxDeviation = 1;
constexpr int kCollisionAlarm = 2;
constexpr int kDcpa = 3;
constexpr int kTcpa = 4;
constexpr int kCount = 5;
}  // namespace SafetyRow

// The bounds (exclusive) of the own ship's dimensions in decimetres and of its draught in tenths of a centimetre.
constexpr int32_t kLengthBound = 10220;
constexpr int32_t kBeamBound = 1260;
constexpr int32_t kPortDistanceBound = 630;
constexpr int32_t kSternDistanceBound = 5110;
constexpr int32_t kDraughtBound = 25500;
// The safety limits (inclusive): metres, metres, seconds.
constexpr double kLargestDeviation = 1852.0;
constexpr double kLargestDcpa = 18520.0;
constexpr int32_t kLargestTcpa = 3600;

// The choices: the depth alarm's range (metres), the prediction interval (seconds) and count, the lost-target time
// (seconds).
std::vector<PPU::SelectionItem> AlarmRangeItems();
std::vector<PPU::SelectionItem> PredictionTimeItems();
std::vector<PPU::SelectionItem> PredictionCountItems();
std::vector<PPU::SelectionItem> LostTimeItems();

// The value texts: tenths as whole units ("7m", "850cm"); a depth margin with one decimal ("-20.5cm"); TCPA seconds
// as whole minutes ("0min").
std::wstring TenthsText(int32_t tenths, std::wstring_view unit);
std::wstring DepthMarginText(float centimetres);
std::wstring TcpaText(int32_t seconds);
// A metres value rounded to whole metres the way the safety editors do (fixed notation without decimals, read back).
double WholeMetres(double metres);

Velkor::uiShelf* CreateOwnShipPage();
Velkor::uiShelf* CreateOtherShipsPage();
Velkor::uiShelf* CreateSafetyPage();
// One of the three pages for its number, null for any other number.
Velkor::uiShelf* MakeShipSafetyPages(int page);

}  // namespace UI
