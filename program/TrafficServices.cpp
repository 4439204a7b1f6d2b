#include "program/TrafficServices.h"

#include <mutex>

#include "app/AppCore.h"
#include "app/SettingsApply.h"
#include "net/AISClient.h"
#include "net/NetManager.h"
#include "net/OnlineEndpoints.h"
#include "net/PositionSources.h"
#include "net/WIFIClient.h"
#include "traffic/EngineChartViewLink.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/HistoryRecorder.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/MeetingRoutes.h"
#include "traffic/OwnShipState.h"
#include "traffic/SerialPort.h"
#include "traffic/SerialReports.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "traffic/TrafficMonitor.h"
#include "traffic/TrafficSettingsApply.h"

namespace Velkor {

namespace {

uint32_t NonNegative(int32_t value)
{
    return value < 0 ? 0u : static_cast<uint32_t>(value);
}

uint8_t Switch(bool on)
{
    return on ? uint8_t{1} : uint8_t{0};
}

// The traffic's share of the settings (the rate-of-turn source, the meeting radius and the curved vector come from
// TrafficSettingsApply).
class TrafficSettings : public TrafficSettingsApply {
public:
    void SetAlarmSettings(bool deviation, bool collision, float maxXtd, float dcpa, int32_t tcpa) override
    {
        Velkor::SetAlarmSettings(deviation, collision, maxXtd, dcpa, tcpa);
    }
    void SetManualDimensions(bool manual) override { OwnShipState::Instance().manualDimensions.store(Switch(manual)); }
    void SetOwnShipDimensions(int32_t length, int32_t width, int32_t left, int32_t trail) override
    {
        // The dimensions are taken only while the manual flag is on; it is set before them here.
        OwnShipState::Instance().manualDimensions.store(1);
        Velkor::SetOwnShipDimensions(NonNegative(length), NonNegative(width), NonNegative(left), NonNegative(trail));
    }
    void SetOwnDraught(uint16_t millimetres) override
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(own.Mutex());
        own.ownDraught = millimetres;
    }
    void SetOwnShipDisplay(const ShipDisplayValues& values) override
    {
        ShipDisplaySettings& display = ShipDisplaySettings::Instance();
        display.ownHeadingLine.store(Switch(values.headLine));
        display.ownVectorLine.store(Switch(values.vectorLine));
        display.ownVectorPeriod.store(values.vectorSeconds);
        display.ownPastTrack.store(Switch(values.pastTrack));
        display.ownTrackTime.store(values.pastTrackSeconds);
    }
    void SetBeamLine(bool shown) override { ShipDisplaySettings::Instance().ownBeamLine.store(Switch(shown)); }
    void SetVectorMarks(uint8_t marks) override { ShipDisplaySettings::Instance().ownVectorMarks.store(marks); }
    void SetRangeMarker(bool shown, int32_t radius) override
    {
        ShipDisplaySettings& display = ShipDisplaySettings::Instance();
        display.showRangeRing.store(Switch(shown));
        display.rangeRingRadius.store(radius);
    }
    void SetPredictedOutlines(bool shown, int32_t step, int32_t count) override
    {
        ShipDisplaySettings& display = ShipDisplaySettings::Instance();
        display.showPrediction.store(Switch(shown));
        display.predictionTime.store(step);
        display.predictionCount.store(count);
    }
    void SetOwnDockMode(bool on) override { Velkor::SetOwnDockMode(on); }
    void SetOwnSoundingAlert(bool on, float depth, float range) override
    {
        Velkor::SetOwnSoundingAlert(on, depth, range);
    }
    void SetOtherShipDisplay(const ShipDisplayValues& values) override
    {
        ShipDisplaySettings& display = ShipDisplaySettings::Instance();
        display.targetHeadingLine.store(Switch(values.headLine));
        display.targetVectorLine.store(Switch(values.vectorLine));
        display.targetVectorPeriod.store(values.vectorSeconds);
        display.targetPastTrack.store(Switch(values.pastTrack));
        display.targetTrackTime.store(values.pastTrackSeconds);
    }
    void SetTargetDropTime(int32_t seconds) override
    {
        ShipDisplaySettings::Instance().targetDeleteTime.store(seconds);
    }
    void SetLabelChoice(uint8_t choice) override { ShipDisplaySettings::Instance().labelType.store(choice); }
    void SetAisDockMode(bool on) override { Velkor::SetAisDockMode(on); }
    void SetAisSoundingAlert(bool on, float depth, float range) override
    {
        Velkor::SetAisSoundingAlert(on, depth, range);
    }
    void ClearOwnShipReferencePoint() override { ClearMeasurePoint(); }
    void StartHistoryRecorder() override { AppCore::StartHistoryRecorder(); }

    // The position sources and the AIS server feed.
    bool AisServiceEndpoint(std::string& host, int32_t& port) override
    {
        const Endpoint endpoint = OnlineEndpoints::Instance().AisServiceEndpoint();
        host = endpoint.host;
        port = endpoint.port;
        return true;
    }
    void RegisterAisClient(const std::string& host, int32_t port) override
    {
        if (port > 0 && port <= 65535) {
            AISClient& client = PositionServiceClient();
            StartLiveSource(NetManager::Instance(), client, client.LiveWriter(), host, static_cast<uint16_t>(port));
        }
    }
    void SetAisClientStopped(bool stopped) override
    {
        NetManager::Instance().SetStopped(&PositionServiceClient(), stopped);
    }
    void RemoveAisClient() override { NetManager::Instance().Remove(&PositionServiceClient()); }
    void RegisterNmeaClient(const std::string& host, int32_t port) override
    {
        if (port > 0 && port <= 65535) {
            WIFIClient& client = NetworkNmeaClient();
            StartLiveSource(NetManager::Instance(), client, client.LiveWriter(), host, static_cast<uint16_t>(port));
        }
    }
    void SetNmeaClientStopped(bool stopped) override
    {
        WIFIClient& client = NetworkNmeaClient();
        if (!stopped && !client.LiveWriter().StartedInForce()) {
            // Let go again with the endpoint it had (the settings gave none it can use) after a new generation of the
            // position input: it connects anew in the generation in force, as a registered one does, or every line
            // of it would be dropped as one of an older generation.
            client.LiveWriter().Start();
            NetManager::Instance().Reconnect(&client);
        }
        NetManager::Instance().SetStopped(&client, stopped);
    }
    void RemoveNmeaClient() override { NetManager::Instance().Remove(&NetworkNmeaClient()); }
    void OpenSerialPort(int32_t port, int32_t baudRate) override { Velkor::OpenSerialPort(port, baudRate); }
    void CloseSerialPort() override { SerialPort().Close(); }
};

EngineChartViewLink& ViewLink()
{
    static EngineChartViewLink link;
    return link;
}

}  // namespace

SettingsConsumers& TrafficSettingsConsumer()
{
    static TrafficSettings settings;
    return settings;
}

void LinkTrafficToEngine()
{
    SetChartViewLink(&ViewLink());
}

void AddTrafficServices(TrafficHooks& traffic)
{
    // A serial device that cannot be opened, or one opened whose settings could not be applied, is said to the pilot,
    // on standard error and in a toast.
    SetSerialOpenReport(&ReportSerialOpenFailure);
    SetSerialConfigureReport(&ReportSerialConfigureFailure);
    traffic.startMonitorThread = [] { StartMonitorThread(); };
    traffic.stopMonitorThread = [] { StopMonitorThread(); };
    traffic.clearTargetTable = [] { TargetTable::Instance().Clear(); };
    traffic.startMeetingThread = [] { StartMeetingThread(); };
    traffic.stopMeetingThread = [] { StopMeetingThread(); };
    // Every selection of the active route (the settings applied, the shared routes reloaded) works out its meetings
    // with the other routes anew.
    traffic.checkRouteMeetings = [] { return CheckRouteMeetings(); };
    traffic.stopPlayback = [] { StopPlayback(); };
    traffic.stopHistoryRecorder = [] { StopHistoryRecorder(); };
    traffic.announceHistoryRecorderStop = [] { AnnounceHistoryRecorderStop(); };
    traffic.buildProcessObjects = [] {
        TargetTable::Instance();
        OwnShipState::Instance();
        ShipDisplaySettings::Instance();
        SerialPort();
        TrafficSettingsConsumer();
        ViewLink();
    };
}

}  // namespace Velkor
