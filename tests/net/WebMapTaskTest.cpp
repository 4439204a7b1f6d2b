// Web-map tiles fetched through tile tasks from a loopback tile server: a 200 answer is stored and drawn, an
// expired tile is revalidated and a 304 renews it, a blank-tile ETag stores an empty image, a bad path pattern sets
// the request-failed flag and backs the source off, two views needing one tile make one request, and a view that
// pans away cancels its request.
#include "net/WebMapTask.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "net/ConnectionPool.h"
#include "net/HostCache.h"
#include "net/TaskManager.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/OffscreenLayer.h"
#include "render/ViewRenderState.h"
#include "render/WebMapTiles.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TestClock.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::PollUntil;

constexpr WebMapTileKey kNorthEast{2, 2, 1};  // the tile the views show first
constexpr WebMapTileKey kSouthWest{2, 1, 2};  // the tile after the pan

// A tile of one opaque colour, PNG encoded.
std::string PngTile(const Color& colour)
{
    OffscreenLayer layer(256, 256);
    layer.Canvas().BeginDraw();
    layer.Canvas().Clear(colour);
    layer.Canvas().EndDraw();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(layer.Image().EncodePng(bytes));
    return std::string(bytes.begin(), bytes.end());
}

class WebMapTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallWebMapFetchService(&service);
        source->host = "127.0.0.1";
        source->pathPattern = "/tiles/%z/%x/%y.png";
        source->taskKey = 7;
        WebMapTileCache::Instance().below = {source};
        WebMapTileCache::Instance().TakeRequestFailed();
    }

    void TearDown() override
    {
        EXPECT_TRUE(manager.Shutdown());
        InstallWebMapFetchService(nullptr);
        WebMapTileCache::Instance().below.clear();
        WebMapTileCache::Instance().TakeRequestFailed();
        for (ChartView* view : {&a, &b}) {
            view->EnableViewRendering(false);
        }
        EXPECT_TRUE(cache.WaitForLookups(5s));
    }

    // A 100 x 100 view of a world 1024 pixels wide (zoom 2), centred on a world point, showing web maps.
    static void Show(ChartView& view, double x, double y)
    {
        view.transform.width = 100;
        view.transform.height = 100;
        view.transform.scale = SnapScaleToWorldWidth(1024.0 / kWorldWidth);
        view.transform.SetCenter(x, y);
        view.showWebMaps = true;
        view.EnableViewRendering(true);
        view.dirty.store(false);
        view.repaint.store(false);
    }

    // One draw of the layer below the chart, as a full render does it; the centre pixel (blue, green, red, alpha).
    uint32_t Draw(ChartView& view, bool fetch = true)
    {
        OffscreenLayer layer(100, 100);
        layer.Canvas().BeginDraw();
        layer.Canvas().Clear(Color(0, 0, 0, 0));
        WebMapTileCache::Instance().DrawLayer(layer.Canvas(), view, view.transform, fetch, true);
        layer.Canvas().EndDraw();
        ImagePixelLock lock;
        if (!lock.Lock(layer.Image())) {
            return 0;
        }
        const uint8_t* p = lock.PixelAt(50, 50);
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }

    bool Stored(const WebMapTileKey& tile, WebMapTileRecord& record) { return LoadWebMapTile(*source, tile, record); }

    void UsePort(const HttpTestServer& server) { source->port = server.Port(); }

    TestSupport::ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
    TaskManager manager;
    TaskManagerWebMapService service{manager, &pool};
    std::shared_ptr<WebMapSource> source = std::make_shared<WebMapSource>();
    ChartView a;
    ChartView b;
    const double quarter = kHalfWorldWidth / 4.0;  // the middle of a zoom-2 tile
    const std::string blue = PngTile(Color(0, 0, 255, 255));
};

constexpr uint32_t kOpaqueBlue = 0xFF0000FF;  // blue, green, red, alpha as one little-endian word

TEST_F(WebMapTaskTest, AnOkAnswerIsStoredWithItsValidatorsAndDrawn)
{
    HttpTestServer server([&](const HttpTestRequest&) {
        return HttpTestResponse::Ok(blue, {{"ETag", "\"t1\""},
                                           {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"},
                                           {"Cache-Control", "public, max-age=600"}});
    });
    UsePort(server);
    Show(a, quarter, quarter);
    EXPECT_EQ(Draw(a), 0u);  // nothing stored yet
    WebMapTileRecord record;
    ASSERT_TRUE(PollUntil(manager, [&] { return Stored(kNorthEast, record) && manager.IsIdle(); }));
    const int64_t now = CurrentClock().CalendarSeconds();
    EXPECT_NEAR(static_cast<double>(record.expires), static_cast<double>(now + 600), 5.0);
    EXPECT_EQ(record.lastModified, 784111777);
    EXPECT_EQ(record.etag, "\"t1\"");
    EXPECT_EQ(record.image, blue);
    ASSERT_EQ(server.RequestCount(), 1u);
    const HttpTestRequest request = server.Requests()[0];
    EXPECT_EQ(request.target, "/tiles/2/2/1.png");
    EXPECT_EQ(request.Header("Host"), "127.0.0.1");
    EXPECT_FALSE(request.HasHeader("If-None-Match"));
    // The arrival asked the view to render again with its layers redrawn.
    EXPECT_TRUE(a.dirty.load());
    EXPECT_FALSE(a.RenderState()->layersCurrent.load());
    EXPECT_FALSE(WebMapTileCache::Instance().RequestFailed());

    // Drawn from the store, without another request.
    EXPECT_EQ(Draw(a), kOpaqueBlue);
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(WebMapTaskTest, AnExpiredTileIsDrawnAndRevalidatedAndA304RenewsIt)
{
    HttpTestServer server([&](const HttpTestRequest& request) {
        if (request.HasHeader("If-None-Match")) {
            HttpTestResponse answer = HttpTestResponse::Status(304);
            answer.headers = {{"ETag", "\"v1\""}, {"Cache-Control", "max-age=900"}};
            return answer;
        }
        return HttpTestResponse::Status(500);
    });
    UsePort(server);
    const int64_t now = CurrentClock().CalendarSeconds();
    ASSERT_TRUE(StoreWebMapTile(*source, kNorthEast, WebMapTileRecord{now - 10, 784111777, "\"v1\"", blue}, false));
    Show(a, quarter, quarter);
    EXPECT_EQ(Draw(a), kOpaqueBlue);  // drawn while it is revalidated
    ASSERT_TRUE(server.WaitForRequests(1));
    const HttpTestRequest request = server.Requests()[0];
    EXPECT_EQ(request.Header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(request.Header("If-Modified-Since"), "Sun, 06 Nov 1994 08:49:37 GMT");
    WebMapTileRecord record;
    ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    ASSERT_TRUE(Stored(kNorthEast, record));
    EXPECT_NEAR(static_cast<double>(record.expires), static_cast<double>(now + 900), 5.0);
    EXPECT_EQ(record.etag, "\"v1\"");
    EXPECT_EQ(record.lastModified, -1);  // the 304 carried none
    EXPECT_EQ(record.image, blue);
    // Fresh again: drawn without a request.
    EXPECT_EQ(Draw(a), kOpaqueBlue);
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(WebMapTaskTest, ABlankTileETagStoresAnEmptyImageThatIsNotAskedForAgain)
{
    source->blankEtags = {"\"empty\""};
    HttpTestServer server([&](const HttpTestRequest&) { return HttpTestResponse::Ok(blue, {{"ETag", "\"empty\""}}); });
    UsePort(server);
    Show(a, quarter, quarter);
    Draw(a);
    WebMapTileRecord record;
    ASSERT_TRUE(PollUntil(manager, [&] { return Stored(kNorthEast, record) && manager.IsIdle(); }));
    EXPECT_EQ(record.etag, "\"empty\"");
    EXPECT_TRUE(record.image.empty());
    EXPECT_FALSE(a.dirty.load());  // nothing new to show
    EXPECT_EQ(Draw(a), 0u);
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(WebMapTaskTest, ABadPathPatternSetsRequestFailedAndTheSourceBacksOff)
{
    TestSupport::SharedFakeClock clock;
    ScopedClock scoped(clock);
    HttpTestServer server([&](const HttpTestRequest&) { return HttpTestResponse::Ok(blue); });
    UsePort(server);
    source->pathPattern = "/tiles/%z/%x/%q.png";
    Show(a, quarter, quarter);
    Draw(a);
    ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    EXPECT_TRUE(WebMapTileCache::Instance().RequestFailed());
    EXPECT_EQ(server.RequestCount(), 0u);

    // Backing off: no new request, and the engine tick's retry waits.
    Draw(a);
    EXPECT_TRUE(manager.IsIdle());
    EXPECT_FALSE(WebMapTileCache::Instance().TakeRequestFailed());
    EXPECT_TRUE(WebMapTileCache::Instance().RequestFailed());
    clock.AdvanceSeconds(4);
    EXPECT_TRUE(WebMapTileCache::Instance().TakeRequestFailed());
    EXPECT_FALSE(WebMapTileCache::Instance().RequestFailed());

    // The retry fails again: the next wait is twice as long.
    Draw(a);
    ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsIdle(); }));
    EXPECT_TRUE(WebMapTileCache::Instance().RequestFailed());
    clock.AdvanceSeconds(4);
    EXPECT_FALSE(WebMapTileCache::Instance().TakeRequestFailed());
    clock.AdvanceSeconds(3);
    EXPECT_TRUE(WebMapTileCache::Instance().TakeRequestFailed());
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(WebMapTaskTest, TwoViewsNeedingOneTileMakeOneRequest)
{
    HttpTestServer server([&](const HttpTestRequest&) {
        HttpTestResponse answer = HttpTestResponse::Ok(blue, {{"Cache-Control", "max-age=600"}});
        answer.delay = 200ms;
        return answer;
    });
    UsePort(server);
    Show(a, quarter, quarter);
    Show(b, quarter + 1000.0, quarter - 1000.0);
    Draw(a);
    Draw(b);
    WebMapTileRecord record;
    ASSERT_TRUE(PollUntil(manager, [&] { return Stored(kNorthEast, record) && manager.IsIdle(); }));
    EXPECT_EQ(server.RequestCount(), 1u);
    // Both views waited for it: both render again.
    EXPECT_TRUE(a.dirty.load());
    EXPECT_TRUE(b.dirty.load());
    EXPECT_EQ(Draw(b), kOpaqueBlue);
}

TEST_F(WebMapTaskTest, AViewThatPansAwayCancelsTheRequestNoOtherViewNeeds)
{
    HttpTestServer server([&](const HttpTestRequest& request) {
        HttpTestResponse answer = HttpTestResponse::Ok(blue, {{"Cache-Control", "max-age=600"}});
        if (request.target == "/tiles/2/2/1.png") {
            answer.delay = 3000ms;
        }
        return answer;
    });
    UsePort(server);
    Show(a, quarter, quarter);
    Draw(a);
    ASSERT_TRUE(server.WaitForRequests(1));
    const auto start = std::chrono::steady_clock::now();
    a.transform.SetCenter(-quarter, -quarter);
    Draw(a);
    WebMapTileRecord record;
    ASSERT_TRUE(PollUntil(manager, [&] { return Stored(kSouthWest, record) && manager.IsIdle(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);  // the slow tile was not waited for
    EXPECT_FALSE(Stored(kNorthEast, record));
    EXPECT_FALSE(WebMapTileCache::Instance().RequestFailed());  // a cancel is no failure
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Requests()[1].target, "/tiles/2/1/2.png");
}

}  // namespace
}  // namespace Velkor
