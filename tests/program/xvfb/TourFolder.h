// What the scripted tour puts into its working folder before the first start: a day of the crossing recording in the
// history folder (yesterday, so that it is listed before the live day), an own route over the crossing made current,
// a plot mark, and the update manifest that the loopback web host serves. The day's recording also serves the
// playback session.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/xvfb/TideDay.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/writers/RouteListWriter.h"
#include "tests/support/writers/UserListWriter.h"
#include "tests/traffic/HistoryFixture.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/SentenceDispatch.h"

namespace Velkor::TourFolder {

// How many seconds of the recorded day each second of the recording takes, and where the day starts.
constexpr int64_t kDayStretch = 20;
constexpr int64_t kDayFirstSecond = 5;

// The crossing recording into the history folder: each fix of the own ship (the RMC sentences) sets the fake clock to
// the recording's second, stretched, after the day's midnight; the AIS sentences that follow share its second.
inline void RecordCrossingDay(const std::string& folder, int64_t midnight, const char* recording)
{
    TestSupport::SharedFakeClock clock;
    ScopedClock scoped(clock);
    clock.SetCalendarSeconds(midnight + kDayFirstSecond);
    SetHistoryFolder(folder);
    TestSupport::ResetTrafficState();
    OwnShipState::Instance().sourceMode.store(SourceMode::OwnGps);
    AppCore::StartHistoryRecorder();
    std::ifstream in(recording);
    ASSERT_TRUE(in.good());
    std::string line;
    int64_t first = -1;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("$GPRMC,", 0) == 0 && line.size() > 13) {
            ASSERT_TRUE(TestSupport::WaitRecorderIdle());
            const int64_t second = std::stoll(line.substr(7, 2)) * 3600 + std::stoll(line.substr(9, 2)) * 60 +
                                   std::stoll(line.substr(11, 2));
            if (first < 0) {
                first = second;
            }
            clock.SetCalendarSeconds(midnight + kDayFirstSecond + (second - first) * kDayStretch);
        }
        DispatchSentence(line);
    }
    ASSERT_TRUE(TestSupport::WaitRecorderIdle());
    HistoryRecorder::Instance().Stop();
    SetHistoryFolder("");
    TestSupport::ResetTrafficState();
}

// An own route north across the crossing, from south of the own ship's track to north of the target's.
inline bool WriteCrossingRoute(const std::string& path, const std::string& name)
{
    const auto points = TestSupport::RouteCentimetres({{30.995, 121.9995}, {31.02, 122.0}, {31.05, 122.003}});
    return Writers::WriteRouteList(path, {{1, name, Writers::PackRouteGeometry(points),
                                           Writers::RouteDocumentOfNames({"南口", "中点", "北口"})}});
}

// One point mark west of the crossing, so that the plot list shows its group.
inline bool WriteAnchorMark(const std::string& path)
{
    std::vector<Writers::WriterPoint> points;
    for (const auto& [x, y] : TestSupport::RouteCentimetres({{31.01, 121.99}})) {
        points.push_back(Writers::WriterPoint{x, y});
    }
    Writers::UserListRow row;
    row.name = std::string("默认符号");
    row.prim = int64_t{1};
    row.geometry = Writers::PackListGeometry(points);
    row.last = int64_t{1765500000};
    row.json = std::string(R"({"markName":"锚地","markType":0,"toDistance":500.0,"active":false,"centertX":0,)"
                           R"("centertY":0,"rad":0.0,"minScale":0})");
    return Writers::WriteUserList(path, {row});
}

}  // namespace Velkor::TourFolder
