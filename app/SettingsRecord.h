// The in-memory copy of the user's settings: one process-wide record holding the compiled-in defaults until the
// settings load fills it from the settings store. The shell uses the chart centre and scale it saves when the main
// window closes, the screen size and the pixel pitch derived from it, and the centre the chart view gets when it is
// created after the settings were applied.
//
// UI thread only.
#pragma once

namespace Velkor {

// The keys of the settings store, as stored.
namespace SettingsKey {
constexpr const char* ChartScale = "ChartScale";
constexpr const char* ChartCenterX = "ChartCenterX";
constexpr const char* ChartCenterY = "ChartCenterY";
constexpr const char* ScreenSize = "ScreenSize";
}  // namespace SettingsKey

struct SettingsRecord {
    // Display scale denominator of the main chart view (1:N).
    double ChartScale = 30000000.0;
    // The chart centre, degrees of longitude and latitude.
    double ChartCenterX = 122.0;
    double ChartCenterY = 31.0;
    // Screen diagonal in inches; 0 = not set.
    float ScreenSize = 0.0f;
    // One screen pixel in millimetres, derived from the screen size; never stored.
    float PixelPitch = 0.2f;
    // The centre handed to the chart view when it is created after the settings were applied.
    double PendingCenterX = 122.0;
    double PendingCenterY = 31.0;
};

// The record.
SettingsRecord& CurrentSettings();

// The pixel pitch (millimetres) of a screen of the diagonal (inches) and size (pixels): the pitch when it lies in
// 0.01 .. 0.8, else 0.2; 0.2 for a diagonal of 0 or less.
float ComputePixelPitch(float screenSizeInches, int screenWidth, int screenHeight);

}  // namespace Velkor
