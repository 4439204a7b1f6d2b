// The program's test reports (app/TestReports.h) as the scripted sessions read them: the file that the runs of the
// program append to (named by HELMWARD_TEST_REPORTS in the sessions' environment), read whole at every look, and the
// lines of one run (those under its "started <process id>" line). No test framework inside.
#pragma once

#include <sys/types.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/MercatorProjection.h"

namespace Velkor {
namespace XvfbSession {

// A "chart" report: the finished chart image the main window presented, the view it was drawn for and its size in
// pixels; `line` is the report's place among its run's lines.
struct ChartReport {
    uint64_t image = 0;
    double longitude = 0.0;
    double latitude = 0.0;
    double scale = 0.0;
    int rotation = 0;
    int width = 0;
    int height = 0;
    size_t line = 0;
};

// The report when the line is a "chart" report.
inline std::optional<ChartReport> ParseChartReport(const std::string& line)
{
    ChartReport report;
    unsigned long long image = 0;
    if (std::sscanf(line.c_str(), "chart %llu centre %lf %lf scale %lf rotation %d size %dx%d", &image,
                    &report.longitude, &report.latitude, &report.scale, &report.rotation, &report.width,
                    &report.height) != 7) {
        return std::nullopt;
    }
    report.image = image;
    return report;
}

// Ground metres between two positions near each other (degrees): their distance in the chart's Mercator metres
// (WGS-84, as the sessions' charts are projected) shrunk by the projection's scale at their mean
// latitude; precise to far better than a pixel over the few kilometres a session's screen shows.
inline double MetresBetween(double longitude0, double latitude0, double longitude1, double latitude1)
{
    const MercatorProjection& projection = DefaultProjection();
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    projection.Forward(longitude0, latitude0, x0, y0);
    projection.Forward(longitude1, latitude1, x1, y1);
    return std::hypot(x1 - x0, y1 - y0) * projection.ParallelRadius((latitude0 + latitude1) / 2.0) / projection.a;
}

// Where the position (degrees) lies on a screen that shows the reported view, north up, at `pixelMm` millimetres a
// pixel: its offset from the view's centre, the screen's middle, in pixels (x to the right, y down). The screen
// metres of the scale hold on the ground at the view's centre.
inline void ScreenOffset(const ChartReport& view, double longitude, double latitude, double pixelMm, double& dx,
                         double& dy)
{
    const MercatorProjection& projection = DefaultProjection();
    double cx = 0.0;
    double cy = 0.0;
    double x = 0.0;
    double y = 0.0;
    projection.Forward(view.longitude, view.latitude, cx, cy);
    projection.Forward(longitude, latitude, x, y);
    // Chart metres a pixel: the ground metres a pixel stretched by the projection's scale at the centre.
    const double chartMetres = pixelMm * view.scale / 1000.0 * projection.a / projection.ParallelRadius(view.latitude);
    dx = (x - cx) / chartMetres;
    dy = -(y - cy) / chartMetres;
}

// Whether the reported view has the centre within `metres` and the scale within a thousandth.
inline bool ShowsView(const ChartReport& report, double longitude, double latitude, double scale, double metres)
{
    return MetresBetween(report.longitude, report.latitude, longitude, latitude) <= metres &&
           std::fabs(report.scale / scale - 1.0) < 1e-3;
}

// Whether two reports show the same view (centre within a tenth of a metre, scale within a millionth, same turn).
inline bool SameView(const ChartReport& a, const ChartReport& b)
{
    return MetresBetween(a.longitude, a.latitude, b.longitude, b.latitude) < 0.1 &&
           std::fabs(a.scale / b.scale - 1.0) < 1e-6 && a.rotation == b.rotation;
}

class ProgramReports {
public:
    explicit ProgramReports(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    // Every whole line of the file (a line still being written has no end yet: it is read at the next look).
    std::vector<std::string> AllLines() const
    {
        std::ifstream in(path_, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // The lines of the run of the program with the process id (after its "started" line, up to the next run's).
    std::vector<std::string> RunLines(pid_t pid) const
    {
        const std::string head = "started " + std::to_string(pid);
        std::vector<std::string> run;
        bool inside = false;
        for (std::string& line : AllLines()) {
            if (line.rfind("started ", 0) == 0) {
                inside = line == head;
                continue;
            }
            if (inside) {
                run.push_back(std::move(line));
            }
        }
        return run;
    }

    // The run's "chart" reports in their order.
    std::vector<ChartReport> Charts(pid_t pid) const
    {
        std::vector<ChartReport> charts;
        const std::vector<std::string> lines = RunLines(pid);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (std::optional<ChartReport> chart = ParseChartReport(lines[i])) {
                chart->line = i;
                charts.push_back(*chart);
            }
        }
        return charts;
    }

    // The run's last "chart" report: the chart the screen shows (until a newer image is presented).
    std::optional<ChartReport> LastChart(pid_t pid) const
    {
        const std::vector<ChartReport> charts = Charts(pid);
        if (charts.empty()) {
            return std::nullopt;
        }
        return charts.back();
    }

    // The place of the run's first line equal to `text` at or after `from`; nothing when there is none.
    std::optional<size_t> Find(pid_t pid, const std::string& text, size_t from = 0) const
    {
        const std::vector<std::string> lines = RunLines(pid);
        for (size_t i = from; i < lines.size(); ++i) {
            if (lines[i] == text) {
                return i;
            }
        }
        return std::nullopt;
    }

    // The last lines of the file, for a failure's message.
    std::string Tail(size_t count = 12) const
    {
        const std::vector<std::string> lines = AllLines();
        std::string text;
        for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
            text += "  " + lines[i] + "\n";
        }
        return text.empty() ? "  (no reports)\n" : text;
    }

private:
    std::string path_;
};

}  // namespace XvfbSession
}  // namespace Velkor
