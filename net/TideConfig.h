// The tide service: one task (type 199) that gets today's tide for the stations and hands the raw JSON text to the
// tide listener (the tide block of the side panel). A day's good answer is cached in the settings store under
// "TodayTide" (the local day, "%Y%m%d") and "TodayTideData" (the answer), so during one calendar day the service is
// asked at most once with success.
//
// The address is the online endpoints' tide service address (OnlineEndpoints::TideServiceUrl, net/OnlineEndpoints.h):
// empty as the program ships; the program takes it from the environment variable HELMWARD_TIDE_URL at its start
// (ApplyTideServiceUrlFromEnvironment), and tests set it with OnlineEndpoints::SetTideServiceUrl. While it is empty
// nothing is sent and the listener receives an empty text. The request is a GET of the address's path with
// "?date=", the local date and hour ("%Y%m%d%H") and "&wholeday=1", with the header "Host"; TLS exactly when the
// scheme is the five lower-case letters "https" (then port 443 unless the address names one, else 80); a query or
// fragment in the address is dropped. An address that does not parse, or names no host, is treated like an empty
// one.
//
// Run, on a task worker:
// 1. the local day; with the settings store closed nothing happens;
// 2. "TodayTide" equal to the day and "TodayTideData" not empty: the listener gets the cached text, nothing is sent;
// 3. no usable address: the listener gets an empty text;
// 4. otherwise the request (at most kTideAnswerLimit bytes, deadline kSmallAnswerDeadlineSeconds); a complete answer
//    goes to OnTideResponse. A failed, timed-out, too large or cancelled request stores nothing and calls no
//    listener.
// OnTideResponse caches the answer only when its status is 200, its body is a JSON array and the local day is still
// the one Run started on (an error page is never cached for the day); the listener then gets the body in every case.
//
// Cancel sets the request's abort flag, so closing the program while the service stalls is bounded (the task
// manager's shutdown cancels every task).
//
// Thread safety: the listener slot is set and cleared on the UI thread and called on the task's worker; both happen
// under one lock, so once SetTideDataListener returns the previous listener has returned and is not called again. A
// listener must hand the text over to its own thread before touching UI state; it may set the slot itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/AsyncTask.h"
#include "net/RawHttp.h"

namespace Velkor {
class KeyValueTable;
class TaskManager;
}  // namespace Velkor

namespace PPU {

inline constexpr int32_t kTideTaskType = 199;
inline constexpr const char* kTodayTideKey = "TodayTide";
inline constexpr const char* kTodayTideDataKey = "TodayTideData";
// The largest tide answer taken: a day of curves for the stations.
inline constexpr uint64_t kTideAnswerLimit = uint64_t{4} << 20;

using TideListener = std::function<void(std::string text)>;

// Replaces the listener (an empty function clears it).
void SetTideDataListener(TideListener listener);
// Calls the listener with a copy of the text; false when none is set.
bool CallTideDataListener(const std::string& text);

// The parts of a tide service address that the request uses.
struct TideAddress {
    bool valid = false;  // the address parsed and names a host
    bool tls = false;
    std::string host;
    uint16_t port = 0;
    std::string path;  // without query and fragment; may be empty
};
TideAddress SplitTideServiceUrl(std::string_view url);

// The environment variable an installation (or a scripted run) sets to name the tide service: an absolute address
// whose scheme is "http" or "https" (lower case) and which names a host, e.g. "https://tide.example.org/api/tide" or
// "http://127.0.0.1:8081/tide".
inline constexpr const char* kTideServiceVariable = "HELMWARD_TIDE_URL";

// Whether the text is such an address. A capitalised scheme, which the request would take as plain HTTP, is refused
// here so that an installation meaning TLS is told at the start.
bool IsUsableTideServiceUrl(std::string_view url);

// Sets the online endpoints' tide service address from kTideServiceVariable when it is set and not empty. Returns
// false, with a line for standard error in the message, when the variable is set but is no usable address; the
// address is then left as it was (empty as the program starts, so no tide is asked for).
bool ApplyTideServiceUrlFromEnvironment(std::string* message);

// The request target: the path, "?date=", the hour text and "&wholeday=1".
std::string TideRequestTarget(const std::string& path, const std::string& hour);
// The calendar seconds in local time, formatted with "%Y%m%d" or "%Y%m%d%H"; empty when the conversion fails.
std::string LocalDayText(int64_t seconds);
std::string LocalHourText(int64_t seconds);

class TideConfig : public Velkor::AsyncTask {
public:
    TideConfig();
    ~TideConfig() override;

    int32_t TypeId() const override { return kTideTaskType; }
    void Cancel() override;
    bool IsCancelled() const override;
    void Run() override;

    // The completion of the request, on the task's worker (see the file comment).
    void OnTideResponse(const std::string& body, const std::string& day, Velkor::HttpCli& client);

    // The request's client: tests point it at their own connection pool and TLS context.
    Velkor::RawHttp& Http() { return http_; }

    // The store of the day's cache; null for the process-wide settings store.
    Velkor::KeyValueTable* store = nullptr;

private:
    Velkor::KeyValueTable& Store() const;

    Velkor::RawHttp http_;
};

// Submits a new tide task to the manager unless one is waiting or running; true when one was submitted.
bool StartTideFetch(Velkor::TaskManager& manager);

}  // namespace PPU
