/*
 * Gets the day's tide text on a task worker, from the settings store or from the service, and
 * hands it to one process-wide listener. StartTideFetch submits the task; Run tries the cached day
 * first, then splits the configured address, sends the request and collects the body, which
 * OnTideResponse may store before passing it on. Both work with the local day as text, which
 * decides whether a stored answer still counts. The listener slot is touched only under its mutex,
 * and the abort flag inside the HTTP client is the task's whole cancel state.
 */
#include "net/TideConfig.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <utility>

#include <http_parser.h>
#include <nlohmann/json.hpp>

#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "net/OnlineEndpoints.h"
#include "net/TaskManager.h"

namespace PPU {

namespace {

constexpr uint16_t kHttpsPort = 443;
constexpr uint16_t kHttpPort = 80;

// The listener slot. Recursive, so that a listener may replace itself while it is being called.
std::recursive_mutex& ListenerMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Hands out a bare reference, so a caller must hold ListenerMutex for as long as it uses it.
TideListener& ListenerSlot()
{
    static TideListener listener;
    return listener;
}

std::string FormatLocal(int64_t seconds, const char* format)
{
    const auto time = static_cast<time_t>(seconds);
    struct tm local = {};
    // localtime_r fills the caller's own struct, so several threads can format at once without
    // sharing a buffer as localtime would.
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    char text[64];
    const size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

std::string_view Field(std::string_view url, const http_parser_url& parts, http_parser_url_fields field)
{
    // The parser's offset and length mean something only for a field whose bit is set. The result
    // is a view into url and must not outlive that text.
    if ((parts.field_set & (1u << field)) == 0) {
        return {};
    }
    return url.substr(parts.field_data[field].off, parts.field_data[field].len);
}

// Only an answer with status 200 whose body is a JSON array is kept for the day.
bool CacheableAnswer(const std::string& body, int32_t status)
{
    if (status != 200 || body.empty()) {
        return false;
    }
    // With exceptions off, malformed text comes back as a discarded value instead of throwing out
    // of the task. An empty array, "[]", passes and is cached.
    const nlohmann::json root = nlohmann::json::parse(body, nullptr, false);
    return !root.is_discarded() && root.is_array();
}

}  // namespace

void SetTideDataListener(TideListener listener)
{
    std::lock_guard<std::recursive_mutex> lock(ListenerMutex());
    ListenerSlot() = std::move(listener);
}

bool CallTideDataListener(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(ListenerMutex());
    // A copy, so the callable lives on while it runs even if it replaces the slot.
    const TideListener listener = ListenerSlot();
    if (!listener) {
        return false;
    }
    // Runs with the mutex still held, which is what makes SetTideDataListener on another thread
    // wait for a call in progress; a listener must therefore not block on a thread that is setting
    // the slot.
    listener(text);
    return true;
}

TideAddress SplitTideServiceUrl(std::string_view url)
{
    TideAddress address;
    http_parser_url parts;
    http_parser_url_init(&parts);
    if (url.empty() || http_parser_parse_url(url.data(), url.size(), 0, &parts) != 0) {
        return address;
    }
    address.host = std::string(Field(url, parts, UF_HOST));
    address.tls = Field(url, parts, UF_SCHEMA) == "https";
    // A port written as ":0" gets the scheme's default, just as a missing one does; ":8081" gives
    // 8081.
    const bool hasPort = (parts.field_set & (1u << UF_PORT)) != 0 && parts.port != 0;
    address.port = hasPort ? parts.port : (address.tls ? kHttpsPort : kHttpPort);
    address.path = std::string(Field(url, parts, UF_PATH));
    address.valid = !address.host.empty();
    return address;
}

bool IsUsableTideServiceUrl(std::string_view url)
{
    http_parser_url parts;
    http_parser_url_init(&parts);
    if (url.empty() || http_parser_parse_url(url.data(), url.size(), 0, &parts) != 0) {
        return false;
    }
    const std::string_view scheme = Field(url, parts, UF_SCHEMA);
    return (scheme == "http" || scheme == "https") && !Field(url, parts, UF_HOST).empty();
}

bool ApplyTideServiceUrlFromEnvironment(std::string* message)
{
    const char* value = std::getenv(kTideServiceVariable);
    // An unset and an empty variable both count as success and leave the endpoint as it is; the
    // message is written only on failure.
    if (value == nullptr || *value == '\0') {
        return true;
    }
    if (!IsUsableTideServiceUrl(value)) {
        *message = std::string(kTideServiceVariable) + " is not an http:// or https:// address naming a host (\"" +
                   value + "\"); no tide is asked for";
        return false;
    }
    Velkor::OnlineEndpoints::Instance().SetTideServiceUrl(value);
    return true;
}

std::string TideRequestTarget(const std::string& path, const std::string& hour)
{
    return path + "?date=" + hour + "&wholeday=1";
}

std::string LocalDayText(int64_t seconds)
{
    return FormatLocal(seconds, "%Y%m%d");
}

std::string LocalHourText(int64_t seconds)
{
    return FormatLocal(seconds, "%Y%m%d%H");
}

TideConfig::TideConfig()
{
    http_.timeout = Velkor::kInactivityTimeoutSeconds;
    http_.deadline = Velkor::kSmallAnswerDeadlineSeconds;
    http_.bodyLimit = kTideAnswerLimit;
}

TideConfig::~TideConfig() = default;

void TideConfig::Cancel()
{
    http_.abortFlag.store(1);
}

bool TideConfig::IsCancelled() const
{
    return http_.abortFlag.load() != 0;
}

Velkor::KeyValueTable& TideConfig::Store() const
{
    return store != nullptr ? *store : Velkor::KeyValueTable::Settings();
}

void TideConfig::Run()
{
    // Read once, so the day and the hour sent later describe the same instant even when midnight
    // passes in between.
    const int64_t now = Velkor::CurrentClock().CalendarSeconds();
    const std::string day = LocalDayText(now);
    Velkor::KeyValueTable& settings = Store();
    if (!settings.IsOpen()) {
        return;
    }
    bool found = false;
    const std::string cachedDay = settings.Get(kTodayTideKey, &found);
    if (found && cachedDay == day) {
        bool dataFound = false;
        const std::string cached = settings.Get(kTodayTideDataKey, &dataFound);
        // A matching day with missing or empty data falls through to a new request.
        if (dataFound && !cached.empty()) {
            CallTideDataListener(cached);
            return;
        }
    }
    const TideAddress address = SplitTideServiceUrl(Velkor::OnlineEndpoints::Instance().TideServiceUrl());
    if (!address.valid) {
        CallTideDataListener(std::string());
        return;
    }
    http_.method = Velkor::HttpMethod::Get;
    http_.tls = address.tls ? 1 : 0;
    http_.host = address.host;
    http_.port = address.port;
    http_.path = TideRequestTarget(address.path, LocalHourText(now));
    http_.requestHeaders = {{"Host", address.host}};
    std::string body;
    http_.OnBody = [&body](Velkor::HttpCli& client, const char* bytes, uint32_t length) {
        Velkor::AppendBodyPiece(body, bytes, length, client.bodyLimit);
    };
    http_.OnError = nullptr;
    http_.OnComplete = [this, &body, &day](Velkor::HttpCli& client) { OnTideResponse(body, day, client); };
    http_.Perform();
    // Both callbacks refer to locals of this call, while http_ lives as long as the task; clearing
    // them leaves no dangling references behind.
    http_.OnBody = nullptr;
    http_.OnComplete = nullptr;
}

void TideConfig::OnTideResponse(const std::string& body, const std::string& day, Velkor::HttpCli& client)
{
    if (CacheableAnswer(body, client.status)) {
        Velkor::KeyValueTable& settings = Store();
        // The clock is read again because the request may cross midnight: started on 20240305 and
        // answered on 20240306, the answer is passed on but not stored. The empty check below
        // matters because two failed conversions would compare equal.
        const std::string today = LocalDayText(Velkor::CurrentClock().CalendarSeconds());
        if (settings.IsOpen() && !day.empty() && today == day) {
            // The data before the day: a failed second write then leaves an old day that asks again, never
            // today's day over another day's data.
            if (settings.Set(kTodayTideDataKey, body)) {
                settings.Set(kTodayTideKey, day);
            }
        }
    }
    CallTideDataListener(body);
}

bool StartTideFetch(Velkor::TaskManager& manager)
{
    if (manager.HasTask(kTideTaskType, 0)) {
        return false;
    }
    manager.Submit(new TideConfig());
    return true;
}

}  // namespace PPU
