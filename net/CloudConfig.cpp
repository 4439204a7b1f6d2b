/*
 * Fetches, checks, applies and caches a JSON document that names servers. CheckForUpdate submits a
 * task that makes the request on a worker and judges the answer there; its OnComplete then hands
 * an accepted body to AcceptDocument, which applies it, stores it and fires the listeners.
 * LoadCached feeds the stored record through the same Update, so a cached and a fetched document
 * pass the same checks. The validators kept by Update travel into the next task, which is what
 * makes its request conditional.
 */
#include "net/CloudConfig.h"

#include <algorithm>
#include <limits>

#include "base/ByteCursor.h"
#include "base/Clock.h"
#include "base/Codecs.h"
#include "base/JsonFields.h"
#include "net/NetCli.h"
#include "net/NetManager.h"

namespace Velkor {

namespace {

// The largest configuration body taken in; the document is a few hundred bytes, and a larger answer is dropped.
constexpr size_t kBodyLimit = size_t{1} << 20;

// The validators and the document text are appended with the width of their length fields; a longer text keeps
// its first bytes, so the record stays readable.
void AppendCounted16(std::vector<uint8_t>& out, std::string_view text)
{
    AppendText(out, text);
}

void AppendCounted32(std::vector<uint8_t>& out, std::string_view text)
{
    // The count written and the bytes copied come from the same clamped value; if they differed, a
    // reader would find the record truncated.
    const size_t count = std::min<size_t>(text.size(), std::numeric_limits<uint32_t>::max());
    AppendU32(out, static_cast<uint32_t>(count));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count));
}

// The first value of a response header, names matched exactly.
bool FindHeader(const HttpResponseHeaders& headers, const std::string& name, std::string& value)
{
    const auto found = headers.find(name);
    if (found == headers.end()) {
        return false;
    }
    value = found->second;
    return true;
}

}  // namespace

bool ParseServerEntry(ServerEntry& entry, const nlohmann::json& value)
{
    if (!value.is_object()) {
        return false;
    }
    JsonGetString(value, "host", entry.host);
    if (entry.host.empty()) {
        return false;
    }
    JsonGetInteger(value, "port", entry.port);
    // The port is tested after narrowing to 16 bits, so 65536 becomes 0 and is refused just like a
    // missing port.
    return entry.port != 0;
}

void WriteCloudConfigRecord(const CloudConfigRecord& record, std::vector<uint8_t>& out)
{
    out.clear();
    AppendCounted16(out, record.eTag);
    AppendCounted16(out, record.lastModified);
    AppendCounted32(out, record.document);
}

bool ReadCloudConfigRecord(const uint8_t* data, size_t size, CloudConfigRecord& record, CloudRecordError* error)
{
    record = {};
    // Clears the record a second time because a failure can come after the first texts were read,
    // and callers must not see half a record.
    auto fail = [&](CloudRecordError why) {
        record = {};
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    if (data == nullptr || size == 0) {
        return fail(CloudRecordError::Empty);
    }
    ByteCursor cursor(data, size);
    uint32_t documentLength = 0;
    const uint8_t* document = nullptr;
    // The read order must mirror WriteCloudConfigRecord. With ETag "abc", no Last-Modified and
    // document "{}", the record takes 2+3, 2+0 and 4+2 bytes, 13 in all; cut to 12, it fails at
    // ReadBytes.
    if (!cursor.ReadText(record.eTag) || !cursor.ReadText(record.lastModified) || !cursor.ReadU32(documentLength) ||
        !cursor.ReadBytes(documentLength, document)) {
        return fail(CloudRecordError::Truncated);
    }
    record.document.assign(reinterpret_cast<const char*>(document), documentLength);
    if (error != nullptr) {
        *error = CloudRecordError::None;
    }
    return true;
}

CloudConfig& CloudConfig::Instance()
{
    static CloudConfig* config =
        new CloudConfig(TaskManager::Instance(), KeyValueTable::Settings(), OnlineEndpoints::Instance());
    return *config;
}

CloudConfig::CloudConfig(TaskManager& tasks, KeyValueTable& store, OnlineEndpoints& endpoints)
    : tasks_(tasks), store_(store), endpoints_(endpoints)
{
}

void CloudConfig::CheckForUpdate()
{
    const int64_t now = CurrentClock().CalendarSeconds();
    // After a submission at second 1000, a call at 1029 returns here and one at 1030 goes on. The
    // initial 0 lets the first check through at once under a present-day calendar clock.
    if (now - lastSubmission_ < kCloudConfigInterval) {
        return;
    }
    // Returning here leaves lastSubmission_ unchanged, so the next call asks again instead of
    // waiting another interval.
    if (tasks_.HasTask(kCloudConfigTaskType, 0)) {
        return;
    }
    tasks_.Submit(new CloudConfigTask(*this));
    lastSubmission_ = CurrentClock().CalendarSeconds();
}

void CloudConfig::Reset()
{
    eTag_.clear();
    lastModified_.clear();
    document_ = nlohmann::json();
    lastSubmission_ = 0;
}

bool CloudConfig::LoadCached()
{
    if (!store_.IsOpen()) {
        return false;
    }
    std::vector<uint8_t> bytes;
    if (store_.GetBinary(kCloudConfigKey, bytes) <= 0) {
        return false;
    }
    CloudConfigRecord record;
    if (!ReadCloudConfigRecord(bytes.data(), bytes.size(), record)) {
        return false;
    }
    if (!Update(record.eTag, record.lastModified, record.document)) {
        return false;
    }
    // The cached AIS endpoint is set here, since no listener runs for a cached document.
    ServerEntry entry;
    if (ReadSection("lbs", entry, kServerSectionKey)) {
        endpoints_.SetAisServiceEndpoint({entry.host, entry.port});
    }
    return true;
}

bool CloudConfig::Update(const std::string& eTag, const std::string& lastModified, const std::string& body)
{
    // The validators go first so that a refused body cannot leave old ones behind. The arguments
    // must therefore not refer to this object's own eTag_ or lastModified_, which would be empty
    // by the time they are copied back.
    eTag_.clear();
    lastModified_.clear();
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        document_ = nlohmann::json::object();
        return false;
    }
    document_ = std::move(parsed);
    eTag_ = eTag;
    lastModified_ = lastModified;

    ServerEntry entry;
    if (ReadSection("cloud", entry, {})) {
        const Endpoint cloud{entry.host, entry.port};
        // The setter is called only for a real change, so a document that repeats the current host
        // and port leaves the endpoint alone.
        if (!(endpoints_.CloudEndpoint() == cloud)) {
            endpoints_.SetCloudEndpoint(cloud);
        }
    }
    return true;
}

bool CloudConfig::ReadSection(std::string_view name, ServerEntry& entry, std::string_view key) const
{
    entry = {};
    const nlohmann::json* member = JsonFindMember(document_, name);
    if (member == nullptr) {
        return false;
    }
    if (key.empty()) {
        return ParseServerEntry(entry, *member);
    }
    std::string text;
    std::vector<uint8_t> cipher;
    // The enciphered form is undone in layers, base64 first, then AES, then JSON. A failure in any
    // layer returns false with the entry still cleared.
    if (!JsonReadString(*member, text) || !Base64DecodeToBytes(text, cipher)) {
        return false;
    }
    const std::vector<uint8_t> keyBytes(key.begin(), key.end());
    std::vector<uint8_t> plain;
    if (Aes256EcbDecrypt(keyBytes, cipher, plain) == 0) {
        return false;
    }
    // Zero bytes after the object (block filler some writers leave) are not part of it.
    while (!plain.empty() && plain.back() == 0) {
        plain.pop_back();
    }
    // With exceptions turned off, malformed text gives a discarded value rather than a throw;
    // valid JSON that is not an object is refused by ParseServerEntry.
    const nlohmann::json section = nlohmann::json::parse(plain.begin(), plain.end(), nullptr, false);
    if (section.is_discarded()) {
        return false;
    }
    return ParseServerEntry(entry, section);
}

void CloudConfig::AcceptDocument(const std::string& eTag, const std::string& lastModified, const std::string& body)
{
    // Update comes first so that a refused body never replaces the cached record, and the
    // listeners fire last so that they read the new document. A closed store skips only the
    // caching.
    if (!Update(eTag, lastModified, body)) {
        return;
    }
    std::vector<uint8_t> record;
    WriteCloudConfigRecord({eTag, lastModified, body}, record);
    if (store_.IsOpen()) {
        store_.SetBinary(kCloudConfigKey, record.data(), record.size());
    }
    listeners_.Fire();
}

CloudConfigTask::CloudConfigTask(CloudConfig& config)
    : config_(config),
      http_(std::make_unique<RawHttp>()),
      webHost_(config.Endpoints().WebHost()),
      requestETag_(config.ETag()),
      requestLastModified_(config.LastModified())
{
    http_->timeout = kInactivityTimeoutSeconds;
    http_->deadline = kSmallAnswerDeadlineSeconds;
    http_->bodyLimit = kBodyLimit;
    http_->pool = config.pool;
}

CloudConfigTask::~CloudConfigTask() = default;

void CloudConfigTask::Cancel()
{
    http_->abortFlag.store(1);
}

bool CloudConfigTask::IsCancelled() const
{
    return http_->abortFlag.load() != 0;
}

void CloudConfigTask::Run()
{
    changed_ = false;
    eTag_.clear();
    lastModified_.clear();
    body_.clear();

    RawHttp& http = *http_;
    http.method = HttpMethod::Get;
    http.tls = 0;
    http.host = webHost_.host;
    http.port = webHost_.port;
    http.path = kCloudConfigPath;
    http.requestHeaders = {{"Host", webHost_.host}};
    // Without validators, as before any document was accepted, the request carries neither
    // conditional header and asks for the full document.
    if (!requestETag_.empty()) {
        http.requestHeaders.emplace_back("If-None-Match", requestETag_);
    }
    if (!requestLastModified_.empty()) {
        http.requestHeaders.emplace_back("If-Modified-Since", requestLastModified_);
    }
    HttpResponseHeaders headers;
    http.responseHeaders = &headers;
    http.OnBody = [this](HttpCli& client, const char* bytes, uint32_t length) {
        AppendBodyPiece(body_, bytes, length, client.bodyLimit);
    };
    http.OnComplete = [this, &headers](HttpCli& client) {
        // A 304, an answer with a negative contentLength or a short body leaves changed_ false,
        // and OnComplete then does nothing. With a contentLength of 300, for example, 280
        // collected bytes are refused.
        if (client.status != 200 || client.contentLength < 0 ||
            static_cast<uint32_t>(client.contentLength) != static_cast<uint32_t>(body_.size())) {
            return;
        }
        changed_ = true;
        // A header that is absent leaves its text empty, as cleared at the start of Run, so the
        // next request omits the matching condition.
        FindHeader(headers, "ETag", eTag_);
        FindHeader(headers, "Last-Modified", lastModified_);
    };
    http.Perform();
    // The client outlives this call, but headers is a local that both responseHeaders and the
    // OnComplete callback refer to; they must be dropped before Run returns.
    http.responseHeaders = nullptr;
    http.OnBody = {};
    http.OnComplete = {};
}

void CloudConfigTask::OnComplete()
{
    if (changed_) {
        config_.AcceptDocument(eTag_, lastModified_, body_);
    }
}

void ApplyServerEndpoints(NetCli* aisClient, CloudConfig& config, NetManager& manager)
{
    ServerEntry entry;
    // Reading comes before the removal, so a section that cannot be read leaves the client
    // registered as it was.
    if (!config.ReadSection("lbs", entry, kServerSectionKey)) {
        return;
    }
    if (aisClient != nullptr) {
        manager.Remove(aisClient);
    }
    config.Endpoints().SetAisServiceEndpoint({entry.host, entry.port});
    // A successful ReadSection already guarantees a host and a non-zero port, so a null client is
    // what skips the registration; the endpoint is updated even then.
    if (aisClient != nullptr && entry.port != 0 && !entry.host.empty()) {
        manager.SetEndpoint(aisClient, entry.host, entry.port);
    }
}

}  // namespace Velkor
