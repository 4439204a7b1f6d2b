// The cloud configuration: a small JSON document on the web host ("/cloudconfig.json") that names the cloud storage
// server (section "cloud", plain {"host", "port"}) and the AIS server (section "lbs", the same object enciphered with
// AES-256 and written as base64 text). The last accepted document is kept in the settings store under
// "VELKOR.CLOUDCONFIG", so its endpoints survive a restart.
//
// CheckForUpdate starts at most one CloudConfigTask every 30 seconds (calendar seconds of the injectable clock).
// The task asks with the validators of the accepted document ("If-None-Match", "If-Modified-Since"), so an
// unchanged document costs a 304 answer and changes nothing. Only a complete 200 answer whose length matches its
// Content-Length is taken; a document that is a JSON object is then applied (the "cloud" section re-targets the
// cloud endpoint), cached and announced to the listeners in the order they were added.
//
// The "lbs" section is read by ApplyServerEndpoints, the listener the application registers to re-target the AIS
// server client. LoadCached applies the cached document at start-up without calling the listeners, and sets the
// AIS service endpoint from its "lbs" section itself: otherwise a restart whose check is answered 304 would keep
// the AIS client on the built-in endpoint for the whole run. Registering the client is left to the settings apply
// (a disabled AIS feed stays unregistered).
//
// The section "lds" may be present in the document too; nothing reads it.
//
// Thread safety: everything runs on the UI thread except the task's Run, which uses only what was copied into the
// task when it was made (the web host and the validators).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/KeyValueTable.h"
#include "net/AsyncTask.h"
#include "net/CallbackList.h"
#include "net/OnlineEndpoints.h"
#include "net/TaskManager.h"

namespace Velkor {

class NetCli;
class NetManager;
class ConnectionPool;

inline constexpr int32_t kCloudConfigTaskType = 6;
inline constexpr const char* kCloudConfigKey = "VELKOR.CLOUDCONFIG";
inline constexpr const char* kCloudConfigPath = "/cloudconfig.json";
// The key text of the enciphered server sections.
inline constexpr const char* kServerSectionKey = "584vqm";
// Least number of seconds between two submissions of the configuration task.
inline constexpr int64_t kCloudConfigInterval = 30;

// Host and port of one server section.
struct ServerEntry {
    std::string host;
    uint16_t port = 0;
};

// Reads {"host": string, "port": integer} into the entry: a host that is not a string and a port that is not a JSON
// integer (a floating-point number does not count) are ignored; the port keeps its low 16 bits. True when the value
// is an object and the entry ends with a host and a port other than 0.
bool ParseServerEntry(ServerEntry& entry, const nlohmann::json& value);

// The cache record: u16 length and bytes of the ETag, u16 length and bytes of the Last-Modified value, u32 length
// and bytes of the document text, all little-endian. A text longer than its length field can count is cut to the
// first bytes it can count.
struct CloudConfigRecord {
    std::string eTag;
    std::string lastModified;
    std::string document;
};
enum class CloudRecordError : uint8_t { None = 0, Empty = 1, Truncated = 2 };
void WriteCloudConfigRecord(const CloudConfigRecord& record, std::vector<uint8_t>& out);
// False for no bytes (Empty) or a record that holds fewer bytes than a length says (Truncated); the record is
// then empty.
bool ReadCloudConfigRecord(const uint8_t* data, size_t size, CloudConfigRecord& record,
                           CloudRecordError* error = nullptr);

class CloudConfig {
public:
    // The process-wide configuration over the process-wide task manager, settings store and endpoints; never
    // destroyed.
    static CloudConfig& Instance();

    CloudConfig(TaskManager& tasks, KeyValueTable& store, OnlineEndpoints& endpoints);
    CloudConfig(const CloudConfig&) = delete;
    CloudConfig& operator=(const CloudConfig&) = delete;

    // Submits a configuration task unless one was submitted less than 30 seconds ago or one waits or runs.
    void CheckForUpdate();
    // Applies the cached record (see the file comment); false when there is none, it is truncated, or its document
    // is not a JSON object. No listener is called.
    bool LoadCached();
    // Parses the body; when it is a JSON object, keeps it with the validators, re-targets the cloud endpoint from a
    // usable "cloud" section and returns true. Otherwise the document becomes an empty object, the validators are
    // cleared (the next request is unconditional) and the result is false.
    bool Update(const std::string& eTag, const std::string& lastModified, const std::string& body);
    // Reads the section into the entry (cleared first). With an empty key the section is the object itself; with
    // a key it is base64 text of an AES-256 enciphered object, deciphered with the key text's bytes. False for a
    // missing section or one that does not decode, decipher, parse or name a host and a port.
    bool ReadSection(std::string_view name, ServerEntry& entry, std::string_view key) const;

    int64_t AddListener(std::function<void()> listener) { return listeners_.Add(std::move(listener)); }
    bool RemoveListener(int64_t id) { return listeners_.Remove(id); }

    // A task's answer arrived (200, complete): Update, then cache the record and call the listeners. Nothing is
    // cached and no listener called when Update refuses the body.
    void AcceptDocument(const std::string& eTag, const std::string& lastModified, const std::string& body);
    // Forgets the applied document, its validators and when the last check was submitted, as at the start of the
    // process: the next check is unconditional and starts at once. The listeners stay. For tests that start the
    // application core more than once in one process.
    void Reset();

    const std::string& ETag() const { return eTag_; }
    const std::string& LastModified() const { return lastModified_; }
    // Null until a document was applied; an empty object after a refused one.
    const nlohmann::json& Document() const { return document_; }
    TaskManager& Tasks() { return tasks_; }
    OnlineEndpoints& Endpoints() { return endpoints_; }

    // The connection pool of the configuration tasks; null for the process-wide pool.
    ConnectionPool* pool = nullptr;

private:
    TaskManager& tasks_;
    KeyValueTable& store_;
    OnlineEndpoints& endpoints_;
    CallbackList<> listeners_;
    std::string eTag_;
    std::string lastModified_;
    nlohmann::json document_;
    int64_t lastSubmission_ = 0;
};

// Fetches the configuration document on a task thread. Cancelling sets its HTTP client's abort flag.
class CloudConfigTask : public AsyncTask {
public:
    // Copies the web host and the configuration's validators.
    explicit CloudConfigTask(CloudConfig& config);
    ~CloudConfigTask() override;

    int32_t TypeId() const override { return kCloudConfigTaskType; }
    uint32_t MaxConcurrent() const override { return 0; }
    void Cancel() override;
    bool IsCancelled() const override;
    void Run() override;
    void OnComplete() override;

    bool Changed() const { return changed_; }

private:
    CloudConfig& config_;
    std::unique_ptr<RawHttp> http_;
    Endpoint webHost_;
    std::string requestETag_;
    std::string requestLastModified_;
    bool changed_ = false;
    std::string eTag_;
    std::string lastModified_;
    std::string body_;
};

// The listener that re-targets the AIS server client: when the configuration's "lbs" section reads, the client
// (when not null) leaves the manager, the AIS service endpoint takes the section's host and port, and the client
// is registered with them. Otherwise nothing changes.
void ApplyServerEndpoints(NetCli* aisClient, CloudConfig& config, NetManager& manager);

}  // namespace Velkor
