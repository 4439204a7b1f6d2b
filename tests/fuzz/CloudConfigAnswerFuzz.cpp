// Feeds arbitrary bytes to the cloud configuration as the web host's answer: the document is applied, both server
// sections are read (the plain "cloud" one and the enciphered "lbs" one), and the cache record of the answer is
// written and read back. Checks that only a JSON object is kept, that a section read names a host and a port, that
// an applied "cloud" section is the cloud endpoint, and that the record reads back as it was written.
//
// Input: one byte giving the length of the ETag that follows, the ETag, then the document's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/KeyValueTable.h"
#include "net/CloudConfig.h"
#include "net/OnlineEndpoints.h"
#include "net/TaskManager.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const size_t tagLength = data[0] <= size - 1 ? data[0] : size - 1;
    const std::string eTag(reinterpret_cast<const char*>(data + 1), tagLength);
    const std::string body(reinterpret_cast<const char*>(data + 1 + tagLength), size - 1 - tagLength);

    // A closed store: nothing is written anywhere.
    static Velkor::TaskManager tasks;
    static Velkor::KeyValueTable store;
    Velkor::OnlineEndpoints endpoints;
    const Velkor::Endpoint before = endpoints.CloudEndpoint();
    Velkor::CloudConfig config(tasks, store, endpoints);

    const bool accepted = config.Update(eTag, "Sat, 12 Dec 2026 08:00:00 GMT", body);
    Check(config.Document().is_object());
    Check(accepted == (config.ETag() == eTag && !config.LastModified().empty()));
    if (!accepted) {
        Check(config.Document().empty());
        Check(endpoints.CloudEndpoint() == before);
    }

    Velkor::ServerEntry cloud;
    if (config.ReadSection("cloud", cloud, {})) {
        Check(accepted);
        Check(!cloud.host.empty() && cloud.port != 0);
        Check(endpoints.CloudEndpoint() == (Velkor::Endpoint{cloud.host, cloud.port}));
    }
    Velkor::ServerEntry ais;
    if (config.ReadSection("lbs", ais, Velkor::kServerSectionKey)) {
        Check(accepted);
        Check(!ais.host.empty() && ais.port != 0);
    }

    std::vector<uint8_t> record;
    Velkor::WriteCloudConfigRecord({eTag, "", body}, record);
    Velkor::CloudConfigRecord read;
    Check(Velkor::ReadCloudConfigRecord(record.data(), record.size(), read));
    Check(read.eTag == eTag && read.lastModified.empty() && read.document == body);
    // The same bytes as a cached record: whatever reads is no longer than what was there.
    Velkor::CloudConfigRecord cached;
    if (Velkor::ReadCloudConfigRecord(data, size, cached)) {
        Check(cached.eTag.size() + cached.lastModified.size() + cached.document.size() <= size);
    }
    return 0;
}
