// Applying the settings record to the parts that act on it. ApplySettings pushes the whole record, in its fixed
// order, to a SettingsConsumers: the application core's own consumer applies what the chart engine and the core
// keep and hands the rest on to the consumer of the later subsystems (AppCoreHooks::settings). The single-value
// appliers of the AIS service and the position input are used by the settings pages as well.
//
// Every method of a consumer does nothing unless the consumer overrides it.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/SettingsRecord.h"

namespace Velkor {

// The five display values of the own ship or of the other ships.
struct ShipDisplayValues {
    bool headLine = true;
    bool vectorLine = true;
    int32_t vectorSeconds = 0;
    bool pastTrack = true;
    int32_t pastTrackSeconds = 0;

    bool operator==(const ShipDisplayValues&) const = default;
};

class SettingsConsumers {
public:
    virtual ~SettingsConsumers() = default;

    // The chart engine and the chart view.
    virtual void SetPixelPitch(float /*millimetres*/) {}
    virtual void SetChartCentre(double /*longitude*/, double /*latitude*/) {}
    virtual void SetChartScale(double /*denominator*/) {}
    virtual void SetSymbolScale(float /*scale*/) {}
    virtual void SetFontScale(float /*scale*/) {}
    virtual void SetDisplayCategory(uint8_t /*category*/) {}
    virtual void SetDepthContours(bool /*twoShades*/, float /*safetyDepth*/, float /*shallow*/, float /*safety*/,
                                  float /*deep*/)
    {
    }
    virtual void SetSymbolStyles(bool /*simplified*/, bool /*symbolized*/) {}
    virtual void SetImportantTextShown(bool /*shown*/) {}
    virtual void SetOtherTextShown(bool /*shown*/) {}
    virtual void SetLightDescriptions(bool /*shown*/) {}
    // hide: the chart cell borders are hidden.
    virtual void SetShowBorder(bool /*hide*/) {}
    virtual void SetDownMode(int32_t /*mode*/) {}
    // A redraw of the main chart view, only while the render thread runs.
    virtual void Redraw() {}

    // The traffic: alarms, own-ship dimensions and draught, display values, docking modes, sounding alerts.
    virtual void SetAlarmSettings(bool /*deviation*/, bool /*collision*/, float /*maxXtd*/, float /*dcpa*/,
                                  int32_t /*tcpa*/)
    {
    }
    virtual void SetOwnShipDimensions(int32_t /*length*/, int32_t /*width*/, int32_t /*left*/, int32_t /*trail*/) {}
    virtual void SetOwnDraught(uint16_t /*millimetres*/) {}
    virtual void SetManualDimensions(bool /*manual*/) {}
    virtual void SetOwnShipDisplay(const ShipDisplayValues& /*values*/) {}
    virtual void SetBeamLine(bool /*shown*/) {}
    virtual void SetVectorMarks(uint8_t /*marks*/) {}
    virtual void SetRangeMarker(bool /*shown*/, int32_t /*radius*/) {}
    virtual void SetPredictedOutlines(bool /*shown*/, int32_t /*step*/, int32_t /*count*/) {}
    virtual void SetOwnDockMode(bool /*on*/) {}
    virtual void SetOwnSoundingAlert(bool /*on*/, float /*depth*/, float /*range*/) {}
    // The own ship's curved course vector ("CurveVector").
    virtual void SetCurvedVector(bool /*on*/) {}
    virtual void SetOtherShipDisplay(const ShipDisplayValues& /*values*/) {}
    virtual void SetTargetDropTime(int32_t /*seconds*/) {}
    virtual void SetLabelChoice(uint8_t /*choice*/) {}
    virtual void SetAisDockMode(bool /*on*/) {}
    virtual void SetAisSoundingAlert(bool /*on*/, float /*depth*/, float /*range*/) {}
    virtual void ClearOwnShipReferencePoint() {}
    // Where the own ship's rate of turn comes from ("ROTSetting": 1 the ROT sentence, 2 the predictor, any other
    // value the AIS messages).
    virtual void SetRotSource(uint8_t /*source*/) {}
    // The meeting analysis's radius, nautical miles ("MeetingRad").
    virtual void SetMeetingRadius(double /*nauticalMiles*/) {}
    // The values the load keeps outside the record.
    virtual void TakeOutsideSettings(const OutsideSettings& /*values*/) {}

    // The overlays: notices hidden; the active route restored from the record.
    virtual void SetNoticesHidden(bool /*hidden*/) {}
    virtual void SetActiveRoute() {}

    // The network clients and the serial port. The AIS service's endpoint from the cloud configuration: false when
    // there is none.
    virtual bool AisServiceEndpoint(std::string& /*host*/, int32_t& /*port*/) { return false; }
    virtual void RegisterAisClient(const std::string& /*host*/, int32_t /*port*/) {}
    virtual void SetAisClientStopped(bool /*stopped*/) {}
    virtual void RemoveAisClient() {}
    virtual void RegisterNmeaClient(const std::string& /*host*/, int32_t /*port*/) {}
    virtual void SetNmeaClientStopped(bool /*stopped*/) {}
    virtual void RemoveNmeaClient() {}
    virtual void OpenSerialPort(int32_t /*port*/, int32_t /*baudRate*/) {}
    virtual void CloseSerialPort() {}

    // History.
    virtual void StartHistoryRecorder() {}
};

// The largest draught (millimetres) the own ship takes; a larger one is applied as 0.
constexpr int32_t kLargestDraught = 25500;

// Pushes the whole record, and the values the load keeps outside it, to the consumers in the fixed apply order. The
// pixel pitch is computed first from the screen size in pixels and stored in the record. The curved vector goes with
// the own ship's display values; the rate-of-turn source and the meeting radius after the down mode, in the order
// the load reads their keys.
void ApplySettings(SettingsRecord& record, const OutsideSettings& outside, SettingsConsumers& consumers,
                   int screenWidth, int screenHeight);
// The AIS service: registered with its endpoint (skipped for port 0 or an empty host) and its stopped flag cleared
// while AisEnabled; removed otherwise.
void ApplyAisService(const SettingsRecord& record, SettingsConsumers& consumers);
// The position input by PosDev: 1 the network NMEA client (registered when the port is 1 .. 65535 and the host is
// not empty; its stopped flag cleared either way) with the serial port closed; 2 the network client removed and
// the serial port opened; anything else the network client removed and nothing opened.
void ApplyPositionInput(const SettingsRecord& record, SettingsConsumers& consumers);

}  // namespace Velkor
