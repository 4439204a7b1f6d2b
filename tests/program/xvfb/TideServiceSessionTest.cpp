// The tide block filled the program's own way, in the real program on the X server that xvfb-run started for this
// test: nothing is cached for the day, and the program runs with HELMWARD_TIDE_URL naming the test's tide service on
// a loopback port, over TLS with a certificate of the test's own CA (the program trusts the CA through OpenSSL's
// SSL_CERT_FILE, as an installation would add a CA to the system store). The start-up tide task asks the service
// for the day's tide; the service holds its answer until the test has seen the block without a tide
// (helmward-xvfb-tide-service-waiting.png), then answers with two stations, and the block shows the first station's
// name and tide (helmward-xvfb-tide-service.png); the answer is kept for the day. Screenshots in the build folder.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/app/xvfb/TideDay.h"
#include "tests/app/xvfb/XvfbSession.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/TlsTestSupport.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::HttpTestServerOptions;

// Holds the service's answers until the test lets them go, or for 20 s at most (the program's request gives up after
// 30 s without a byte): a bound on a failure, which the gate tells.
class AnswerGate {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!opened_.wait_for(lock, 20s, [this] { return open_; })) {
            letGoUnopened_ = true;
        }
    }
    // Whether an answer went before the test let it go.
    bool LetGoUnopened()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return letGoUnopened_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    bool letGoUnopened_ = false;
};

class TideServiceSessionTest : public XvfbRunTest {
protected:
    ~TideServiceSessionTest() override { gate_->Open(); }

    std::vector<std::string> Environment() const override
    {
        std::vector<std::string> environment;
        for (const std::string& entry : XvfbRunTest::Environment()) {
            if (entry.rfind("HELMWARD_TIDE_URL=", 0) != 0 && entry.rfind("SSL_CERT_FILE=", 0) != 0) {
                environment.push_back(entry);
            }
        }
        environment.push_back("HELMWARD_TIDE_URL=https://127.0.0.1:" + std::to_string(service_.Port()) + "/tide");
        environment.push_back("SSL_CERT_FILE=" + (work_ / "test-ca.pem").string());
        return environment;
    }

    std::vector<uint32_t> Band(const std::vector<uint32_t>& screen, int top, int bottom) const
    {
        return ScreenBand(screen, screenWidth_, kInfoLeft, top, bottom);
    }

    static std::shared_ptr<TestSupport::TlsServerContext> ServerTls(const TestSupport::TestCertificateAuthority& ca)
    {
        return ca.Valid() ? TestSupport::TlsServerContext::Create(ca.Issue()) : nullptr;
    }
    static HttpTestServerOptions Tls(std::shared_ptr<TestSupport::TlsServerContext> tls)
    {
        HttpTestServerOptions options;
        options.tls = std::move(tls);
        return options;
    }

    // The day's tide of the two stations; the sessions' day is the UTC day.
    const int64_t now_ = static_cast<int64_t>(std::time(nullptr));
    const std::string tide_ = TwoStationTide(now_ - now_ % 86400);
    // Held in a shared pointer that the server's handler keeps, so it outlives the server's threads.
    const std::shared_ptr<AnswerGate> gate_ = std::make_shared<AnswerGate>();
    TestSupport::TestCertificateAuthority authority_;
    const std::shared_ptr<TestSupport::TlsServerContext> serverTls_ = ServerTls(authority_);
    HttpTestServer service_{[gate = gate_, tide = tide_](const HttpTestRequest& request) {
                                if (request.target.rfind("/tide?", 0) != 0) {
                                    HttpTestResponse none;
                                    none.status = 404;
                                    return none;
                                }
                                gate->Wait();
                                return HttpTestResponse::Ok(tide, {{"Content-Type", "application/json"}});
                            },
                            Tls(serverTls_)};
};

TEST_F(TideServiceSessionTest, TheServiceNamedByTheEnvironmentFillsTheTideBlock)
{
    ASSERT_NE(serverTls_, nullptr) << "no test certificate";
    ASSERT_TRUE(authority_.WriteCertificateFile((work_ / "test-ca.pem").string()));
    const std::string day = UtcDayText(now_);
    ASSERT_FALSE(day.empty());
    StoreSettings({
        {"ScreenSize", "15"},
        {"Agreement", "1"},
        {"AisEnabled", "0"},
        {"PannelSetting", kTideFirstPanelLayout},
    });

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    XTestFakeMotionEvent(display_, DefaultScreen(display_), screenWidth_ / 2, screenHeight_ / 2, CurrentTime);
    XSync(display_, False);

    // The start-up tide task asks over TLS for the day: the path, "?date=", the hour (ten digits) and
    // "&wholeday=1", with the service's host.
    ASSERT_TRUE(service_.WaitForRequests(1, kReportLimit)) << "the program did not ask the tide service";
    const HttpTestRequest request = service_.Requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(std::regex_match(request.target, std::regex(R"(/tide\?date=)" + day + R"([0-9]{2}&wholeday=1)")))
        << request.target;
    EXPECT_EQ(request.Header("Host"), "127.0.0.1");

    // While the answer is held the block has no station to show: its strip and dial as they are without a tide, once
    // the main screen has been presented at the screen's size (two charts drawn) and the block stands still.
    EXPECT_TRUE(WaitForChartsAfter(program, 0, 2).has_value()) << "no chart drawn";
    const std::optional<std::vector<uint32_t>> settled =
        SettledArea(kInfoLeft, kInfoTop, screenWidth_ - kInfoLeft, kTideDialBottom - kInfoTop);
    EXPECT_TRUE(settled.has_value()) << "the tide block kept changing";
    const std::vector<uint32_t> waiting = settled.has_value() ? *settled : CaptureScreen();
    EXPECT_TRUE(WritePng(waiting, screenWidth_, screenHeight_, "helmward-xvfb-tide-service-waiting.png"));
    const std::vector<uint32_t> stripWaiting = Band(waiting, kTideStripTop + 2, kTideDialTop - 2);
    const std::vector<uint32_t> dialWaiting = Band(waiting, kTideDialTop, kTideDialBottom);
    ASSERT_FALSE(gate_->LetGoUnopened()) << "the held answer went before the block was seen without a tide";

    // The answer: the strip names the first station and the dial draws its tide, so both change and hold more than
    // their plain backgrounds.
    gate_->Open();
    std::vector<uint32_t> served;
    EXPECT_TRUE(WaitFor(
        [&] {
            served = CaptureScreen();
            const std::vector<uint32_t> strip = Band(served, kTideStripTop + 2, kTideDialTop - 2);
            const std::vector<uint32_t> dial = Band(served, kTideDialTop, kTideDialBottom);
            return strip != stripWaiting && dial != dialWaiting && DistinctColours(strip) > 4 &&
                   DistinctColours(dial) > 12;
        },
        kReportLimit))
        << "the tide block did not show the served tide";
    const std::optional<std::vector<uint32_t>> shown =
        SettledArea(kInfoLeft, kInfoTop, screenWidth_ - kInfoLeft, kTideDialBottom - kInfoTop);
    EXPECT_TRUE(shown.has_value()) << "the tide block kept changing";
    EXPECT_TRUE(
        WritePng(shown.has_value() ? *shown : served, screenWidth_, screenHeight_, "helmward-xvfb-tide-service.png"));

    // The answer is kept for the day, and nothing else was asked.
    EXPECT_TRUE(WaitFor([&] { return StoredValue("TodayTide") == day; }, kReportLimit)) << StoredValue("TodayTide");
    EXPECT_EQ(StoredValue("TodayTideData"), tide_);
    EXPECT_EQ(service_.RequestCount(), 1u);

    EndProgram(program);
}

}  // namespace
}  // namespace Velkor
