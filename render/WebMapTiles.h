// Online map tiles: raster tiles of spherical Web Mercator addressed by zoom, column and row (at zoom z the world is
// 2^z x 2^z tiles of 256 pixels, 512 for double-resolution sources; column 0 at 180 degrees west, row 0 at the
// northern edge), drawn under the chart (the list of sources below) or over it (the list above).
//
// The process-wide WebMapTileCache holds the two source lists. A source keeps its fetched tiles in its own
// key-value store (base/KvCache.h) under "zoom/column/row" with their HTTP validators and expiry; the store must
// answer synchronously (no worker), since loads and stores read the callback's answer before they return.
//
// Fetching belongs to the network folder: the render thread hands missing and expired tiles to the installed
// WebMapFetchService (net/WebMapTask.h installs one over the task manager). A fetch runs PrepareWebMapRequest on a
// task worker and CompleteWebMapFetch on the UI thread. Without an installed service nothing is requested.
//
// Failing sources back off: after a failed request a source requests nothing new for 3 s, doubling with every
// further failure up to 5 minutes, and the engine tick's retry (TakeRequestFailed) waits for that too. Any
// answer from the server ends the back-off.
//
// Threads. DrawLayer and DrawWebMapTiles run on the render thread; PrepareWebMapRequest on a task worker;
// CompleteWebMapFetch, StoreWebMapTile and the tick's calls on the UI thread; RequestWebMapRedraw on any thread.
// Each source's lock guards its tile store, its pending requests and its back-off. The source lists are changed
// only inside a setting change (ApplySettingChange, chart/EngineServices.h), or before the render thread exists:
// the change pauses the render thread and clears the raster cache, whose chart tiles are drawn on transparent black
// only while a source lies below the chart.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/KvCache.h"
#include "base/ViewTransform.h"

namespace Velkor {

class Canvas;
class ChartView;
struct EngineHooks;

// --- Tiles and their stored records ----------------------------------------------------------------------------------

struct WebMapTileKey {
    uint8_t zoom = 0;
    uint32_t column = 0;
    uint32_t row = 0;

    auto operator<=>(const WebMapTileKey&) const = default;
    // "zoom/column/row", the key in the tile store.
    std::string Text() const;
};

// A stored tile: expiry and last-modified time in calendar seconds (-1 none), the ETag as the server sent it and the
// encoded image. The empty state is (-1, -1, "", "").
struct WebMapTileRecord {
    int64_t expires = -1;
    int64_t lastModified = -1;
    std::string etag;
    std::string image;
};

// The stored form, little-endian: expires (8), last modified (8), ETag length n (2), ETag (n), image (the rest).
// An ETag longer than 65535 bytes is cut to that length.
std::vector<uint8_t> SerializeWebMapTileRecord(const WebMapTileRecord& record);
// Reads a stored value; false (the record holding what could be read) when it is shorter than 18 + n bytes.
bool ParseWebMapTileRecord(const uint8_t* bytes, size_t size, WebMapTileRecord& record);

// --- HTTP dates and cache headers -------------------------------------------------------------------------------------

// Seconds since 1970-01-01 UTC of an HTTP date in the RFC 1123, RFC 850 or asctime form; -1 for anything else.
int64_t ParseHttpDate(std::string_view text);
// "%a, %d %b %Y %H:%M:%S GMT" in UTC with English names; empty when the time cannot be converted.
std::string FormatHttpDate(int64_t seconds);

using WebMapHeaderList = std::vector<std::pair<std::string, std::string>>;

// Expiry, last-modified time and ETag of an answer's headers (max-age wins over Expires; an expiry missing or not
// after now becomes now + 300).
void ReadTileCacheHeaders(WebMapTileRecord& record, const WebMapHeaderList& headers, int64_t now);
// The conditional request headers of a stored record: If-None-Match and If-Modified-Since.
void AddConditionalHeaders(const WebMapTileRecord& record, WebMapHeaderList& headers);

// --- Coordinates -------------------------------------------------------------------------------------------------------

struct GeoPoint {
    double latitude = 0.0;
    double longitude = 0.0;
};

// The published WGS-84 to GCJ-02 offset; the point is returned unchanged outside the box 73.66 < lon < 135.05,
// 3.86 < lat < 53.55 and inside any rectangle of the chart exclusion list (render/ChartExcludeList.h).
GeoPoint Wgs84ToGcj02(GeoPoint point);
// Ellipsoidal Mercator metres to spherical ones, clamped to the half world width.
DoublePoint EllipsoidToWebMercator(double x, double y);
// Spherical Mercator metres of WGS-84 to those of GCJ-02, clamped likewise.
DoublePoint WebMercatorToGcj02(double x, double y);

// The zoom a source draws with at a view scale (pixels per metre): the first zoom from the minimum whose tiles are
// not shown larger than their pixels, lowered while a tile would appear smaller than the minimum tile size; never
// above 23.
uint8_t ChooseWebMapZoom(uint8_t minZoom, uint8_t maxZoom, float minTileSizeMm, double scale, float pixelSizeMm);

// --- Sources -----------------------------------------------------------------------------------------------------------

// Who waits for tiles: kind 0 a chart view, kind 1 a WebMapTileWatcher; ordered by kind, then pointer.
struct WebMapRequester {
    int32_t kind = 0;
    const void* pointer = nullptr;
    auto operator<=>(const WebMapRequester&) const = default;
};

struct WebMapTileWatcher {
    std::atomic<bool> tileChanged{false};
};

class WebMapSource {
public:
    // The tile store starts as an in-memory store; the owner may give it a table before the source is listed.
    WebMapSource();
    WebMapSource(const WebMapSource&) = delete;
    WebMapSource& operator=(const WebMapSource&) = delete;

    int32_t taskKey = 0;
    bool resetLayerOnArrival = true;
    std::string host;
    std::vector<std::string> subdomains;
    uint16_t port = 80;
    bool tls = false;
    std::map<std::string, std::string> extraHeaders;
    // "%z", "%x" and "%y" stand for zoom, column and row, "%%" for one percent sign.
    std::string pathPattern;
    uint8_t minZoom = 0;
    uint8_t maxZoom = 18;
    uint8_t opacity = 255;
    std::set<std::string> blankEtags;
    bool gcj02 = false;
    bool doubleResolution = false;
    float minTileSizeMm = 0.0f;
    std::function<void(const WebMapRequester&, const WebMapTileKey&)> arrivalListener;

    // Guards everything below.
    std::mutex lock;
    KvMemoryMap storeMemory;
    KvCache store;
    std::map<WebMapRequester, std::set<WebMapTileKey>> pending;
    // Back-off: failures in a row and the monotonic time before which nothing new is requested.
    uint32_t failures = 0;
    uint64_t retryNotBefore = 0;

    // Under the lock: no new request may be made now.
    bool BackingOff() const;
};

using WebMapSourceList = std::vector<std::shared_ptr<WebMapSource>>;

// What the network folder does for the tiles: start a fetch, cancel one nobody needs, and tell whether any fetch of
// a source is waiting or running. Submit and Cancel are called with the source's lock held.
class WebMapFetchService {
public:
    virtual ~WebMapFetchService() = default;
    virtual void Submit(const std::shared_ptr<WebMapSource>& source, const WebMapTileKey& tile) = 0;
    virtual void Cancel(WebMapSource& source, const WebMapTileKey& tile) = 0;
    virtual bool HasPendingFetch(const WebMapSource& source) = 0;
};

// Installs the service (not owned); nullptr: none, nothing is requested. Only while no render thread runs.
void InstallWebMapFetchService(WebMapFetchService* service);
WebMapFetchService* InstalledWebMapFetchService();

class WebMapTileCache {
public:
    static WebMapTileCache& Instance();

    // Change only with the render thread paused.
    WebMapSourceList below;
    WebMapSourceList above;
    uint32_t maxConcurrentTasks = 8;

    // Draws every source of one list into the canvas for the view (render thread).
    void DrawLayer(Canvas& canvas, ChartView& view, const ViewTransform& transform, bool fetch, bool belowChart);
    // No fetch of a source below the chart is waiting or running.
    bool BelowComplete();
    bool HasSources() const { return !below.empty() || !above.empty(); }

    // The request-failed flag (UI thread).
    void SetRequestFailed() { requestFailed_.store(true); }
    bool RequestFailed() const { return requestFailed_.load(); }
    // The engine tick's retry: clears the flag and answers true when it was set and the back-off of a failing
    // source has ended (or no source is backing off); false otherwise, the flag kept.
    bool TakeRequestFailed();
    int64_t LastCheckTime() const { return lastCheckTime_.load(); }
    void StampCheckTime(int64_t now) { lastCheckTime_.store(now); }

private:
    WebMapTileCache();
    std::atomic<bool> requestFailed_{false};
    std::atomic<int64_t> lastCheckTime_{0};
};

// Points the engine tick's web-map hooks at the process-wide cache.
void AddWebMapHooks(EngineHooks& hooks);

// Draws the visible tiles of one source that its store holds and, with fetch, requests the missing, unusable and
// expired ones (render thread). The transform is the view's.
void DrawWebMapTiles(const std::shared_ptr<WebMapSource>& source, Canvas& canvas, const WebMapRequester& requester,
                     const ViewTransform& transform, bool fetch);

// Clears A's layers-current flag (A enabled) and marks B (when not null and enabled) for repaint and rendering; in
// threaded mode also wakes the render thread. Any thread.
void RequestWebMapRedraw(ChartView* a, ChartView* b);

bool StoreWebMapTile(WebMapSource& source, const WebMapTileKey& tile, const WebMapTileRecord& record, bool notify);
bool LoadWebMapTile(WebMapSource& source, const WebMapTileKey& tile, WebMapTileRecord& record);

// --- Fetching ---------------------------------------------------------------------------------------------------------

struct WebMapRequest {
    std::string host;
    uint16_t port = 80;
    bool tls = false;
    std::string path;
    WebMapHeaderList headers;
};

// The path of a tile from a pattern; false for a percent sign before any character other than z, x, y or %, or at
// the end.
bool BuildWebMapPath(std::string_view pattern, const WebMapTileKey& tile, std::string& path);
// The request for a tile (task worker): host with a sub-domain, port, TLS, path, the extra headers, the stored
// record's validators and Host. False when the host or pattern is empty or the pattern is bad: no request is made.
bool PrepareWebMapRequest(WebMapSource& source, const WebMapTileKey& tile, WebMapRequest& request);

// What a fetch brought: answered is false when there was no complete answer (no request, failure, time-out).
struct WebMapFetchResult {
    bool answered = false;
    int32_t status = -1;
    WebMapHeaderList headers;
    std::string body;
};

// Stores the answer (UI thread): 200 with a body stores a new record, 304 renews the stored one, no answer sets the
// request-failed flag and backs the source off; the tile then leaves every pending set.
void CompleteWebMapFetch(WebMapSource& source, const WebMapTileKey& tile, const WebMapFetchResult& result);

}  // namespace Velkor
