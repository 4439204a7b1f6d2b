/*
 * Turns the settings record into calls on a SettingsConsumers, either as one full pass or for one
 * group of settings. ApplySettings refreshes PixelPitch first, sends the values in a fixed
 * sequence with redraws between display groups, and opens connections near the end.
 * ApplyAisService and ApplyPositionInput handle one changed connection setting and, unlike the
 * full pass, also take down what an earlier choice left running.
 */
#include "app/SettingsApply.h"

namespace Velkor {

namespace {

constexpr int32_t kLargestPort = 65535;

// The comparison is made in 32 bits, before anything could narrow the port: 70000 is refused here,
// where a 16-bit value would have wrapped to 4464.
bool UsableEndpoint(const std::string& host, int32_t port)
{
    return port >= 1 && port <= kLargestPort && !host.empty();
}

// Registers the AIS server client with the service's endpoint when there is a usable one.
void RegisterAisService(SettingsConsumers& consumers)
{
    std::string host;
    int32_t port = 0;
    // The base class version returns false and leaves host and port untouched, so a consumer that
    // does not override it gets no registration.
    if (consumers.AisServiceEndpoint(host, port) && port != 0 && !host.empty()) {
        consumers.RegisterAisClient(host, port);
    }
}

}  // namespace

void ApplySettings(SettingsRecord& record, const OutsideSettings& outside, SettingsConsumers& consumers,
                   int screenWidth, int screenHeight)
{
    // A read-only reference to the same object, not a copy, so r.PixelPitch already shows the
    // value written through record on the next line.
    const SettingsRecord& r = record;
    record.PixelPitch = ComputePixelPitch(r.ScreenSize, screenWidth, screenHeight);
    consumers.SetPixelPitch(r.PixelPitch);
    consumers.SetChartCentre(r.ChartCenterX, r.ChartCenterY);
    consumers.SetChartScale(r.ChartScale);
    consumers.SetSymbolScale(r.SymbolScale);
    consumers.SetFontScale(r.FontScale);
    consumers.SetAlarmSettings(r.CheckDeviation, r.CheckCollision, r.MaxXTD, r.DCPA, r.TCPA);
    if (r.Manual) {
        consumers.SetOwnShipDimensions(r.Length, r.Width, r.Left, r.Trail);
        // Tested before the cast, because narrowing to 16 bits would turn -1 into 65535 and 70000
        // into 4464. Both go out as 0, while 25500 still passes.
        const bool fits = r.Draught >= 0 && r.Draught <= kLargestDraught;
        consumers.SetOwnDraught(fits ? static_cast<uint16_t>(r.Draught) : uint16_t{0});
    }
    consumers.SetManualDimensions(r.Manual);
    consumers.SetOwnShipDisplay(
        ShipDisplayValues{r.OwnHeadLine, r.OwnVecLine, r.OwnVECPER, r.OwnPastTrack, r.OwnTrackRecordTime});
    consumers.Redraw();
    consumers.SetBeamLine(r.BeamLine);
    consumers.Redraw();
    consumers.SetVectorMarks(static_cast<uint8_t>(r.VECMRK));
    consumers.Redraw();
    consumers.SetRangeMarker(r.ShowFRM, r.FRMRadius);
    consumers.Redraw();
    consumers.SetPredictedOutlines(r.ShowPreShip, r.PreShipTime, r.PreShipCount);
    consumers.Redraw();
    consumers.SetOwnDockMode(r.OwnDockMode);
    consumers.SetOwnSoundingAlert(r.OwnSoundingAlert, r.OwnSoundingDepth, r.OwnSoundingRange);
    consumers.SetCurvedVector(outside.CurveVector);
    consumers.SetOtherShipDisplay(
        ShipDisplayValues{r.OtherHeadLine, r.OtherVecLine, r.OtherVECPER, r.OtherPastTrack, r.OtherTrackRecordTime});
    consumers.Redraw();
    consumers.SetTargetDropTime(r.DeleteTime);
    consumers.SetLabelChoice(static_cast<uint8_t>(r.LabelType));
    consumers.Redraw();
    consumers.SetAisDockMode(r.AisDockMode);
    consumers.SetAisSoundingAlert(r.AisSoundingAlert, r.AisSoundingDepth, r.AisSoundingRange);
    consumers.SetDisplayCategory(2);
    // SafetyContour goes in twice, as the safety depth and as the safety contour: with the
    // defaults the numbers sent are 8, 5, 8 and 20.
    consumers.SetDepthContours(r.TwoShades, r.SafetyContour, r.ShallowContour, r.SafetyContour, r.DeepContour);
    consumers.SetSymbolStyles(r.Simplified, r.Symbolized);
    consumers.SetImportantTextShown(r.ImportantText);
    consumers.SetOtherTextShown(r.OtherText);
    consumers.SetLightDescriptions(r.LightDescs);
    consumers.SetNoticesHidden(!r.ShowNotice);
    // The parameter means hide, despite the method's name, hence the negation.
    consumers.SetShowBorder(!r.ShowBorder);
    consumers.SetActiveRoute();
    consumers.ClearOwnShipReferencePoint();
    consumers.SetDownMode(r.DownMode);
    consumers.SetRotSource(r.ROTSetting);
    consumers.SetMeetingRadius(outside.MeetingRad);
    if (r.AisEnabled) {
        RegisterAisService(consumers);
    }
    if (r.PosDev == 1) {
        if (UsableEndpoint(r.WifiHost, r.WifiPort)) {
            consumers.RegisterNmeaClient(r.WifiHost, r.WifiPort);
        }
    } else if (r.PosDev == 2) {
        consumers.OpenSerialPort(r.ComPort, r.ComBaudRate);
    }
    consumers.StartHistoryRecorder();
}

void ApplyAisService(const SettingsRecord& record, SettingsConsumers& consumers)
{
    if (!record.AisEnabled) {
        consumers.RemoveAisClient();
        return;
    }
    RegisterAisService(consumers);
    // Cleared even when no endpoint was found and nothing was registered.
    consumers.SetAisClientStopped(false);
}

void ApplyPositionInput(const SettingsRecord& record, SettingsConsumers& consumers)
{
    if (record.PosDev == 1) {
        if (UsableEndpoint(record.WifiHost, record.WifiPort)) {
            consumers.RegisterNmeaClient(record.WifiHost, record.WifiPort);
        }
        consumers.SetNmeaClientStopped(false);
        consumers.CloseSerialPort();
        // Leaving here keeps the client just registered from being removed below.
        return;
    }
    consumers.RemoveNmeaClient();
    if (record.PosDev == 2) {
        consumers.OpenSerialPort(record.ComPort, record.ComBaudRate);
    }
}

}  // namespace Velkor
