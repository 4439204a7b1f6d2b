/*
 * Lists the files of a space and downloads one of them over HTTP, turning each answer into a
 * result code. Both requests check their arguments, fill the caller's client through
 * PrepareRequest, hang lambdas over their own locals on it, and clear those lambdas once Perform
 * returns. A list answer is collected whole and then decoded, while a download passes through
 * StorageFrameReader piece by piece into the local file. That file counts as good only after it
 * has been closed, mapped and hashed; the failing paths after its creation delete it.
 */
#include "net/StorageClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "base/ByteCursor.h"
#include "base/Codecs.h"
#include "base/DeviceIdentity.h"
#include "base/FileSystem.h"
#include "base/JsonFields.h"
#include "base/Text.h"
#include "base/WorkingFolderLinks.h"
#include "net/MappedFile.h"
#include "net/OnlineEndpoints.h"

namespace Velkor {

namespace {

constexpr int kNameCharacterLimit = 256;
// Every listed entry takes at least this many bytes: two lengths, hash, info32 and info64.
constexpr size_t kListEntryMinimum = 2 + 8 + 4 + 8 + 2;

// Assembles the value byte by byte, so neither the alignment of the pointer nor the byte order of
// the machine matters: 10 02 00 00 (hex) gives 0x210, 528. The caller must have checked that four
// bytes are there.
uint32_t LittleU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Points the client at the cloud endpoint with the encoded JSON body.
void PrepareRequest(RawHttp& client, const char* path, const nlohmann::json& object)
{
    const Endpoint cloud = OnlineEndpoints::Instance().CloudEndpoint();
    client.method = HttpMethod::Post;
    client.tls = 0;
    client.host = cloud.host;
    client.port = cloud.port;
    client.path = path;
    client.requestHeaders = {{"Host", cloud.host}};
    client.body = EncodeStorageRequestBody(object);
}

void RemoveFile(const std::string& path)
{
    ::unlink(ToNativePath(path).c_str());
}

}  // namespace

uint64_t StorageFileLimitFor(const SpaceFile& entry)
{
    const uint64_t announced = entry.info64;
    // Sizes at or above the cap leave here, which also keeps the sum below from wrapping on a huge
    // figure.
    if (announced == 0 || announced >= kStorageFileLimit) {
        return kStorageFileLimit;
    }
    // 1 MiB announced gives 1,048,576 + 65,536 + 65,536 = 1,179,648 bytes. 500 MiB would come to a
    // little over 531 MiB and is cut to the cap of 512 MiB.
    return std::min(announced + announced / 16 + kStorageAnnouncedSizeSlack, kStorageFileLimit);
}

bool IsValidStorageName(std::string_view name, bool fileName)
{
    // Only well-formed UTF-8 survives the JSON of the request body; an overlong form could also spell "/" or "."
    // to anything that decodes it leniently.
    if (name.empty() || name.front() == '.' || !IsWellFormedUtf8(name) || Utf8CharCount(name) > kNameCharacterLimit) {
        return false;
    }
    // The length 3 is spelled out because the set holds a zero byte, at which a plain literal
    // would end. Space names skip this test and may hold a slash.
    if (fileName && name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        return false;
    }
    return true;
}

void PrepareStorageRequestEncoding()
{
    (void)Base64StandardTables();
}

// An object too large for the encoder's int length gives an empty body. dump() throws on strings
// that are not valid UTF-8, so names must pass IsValidStorageName before they get here.
std::string EncodeStorageRequestBody(const nlohmann::json& object)
{
    // nlohmann's objects keep their members ordered by name, byte for byte; dump() writes them without spaces.
    const std::string text = object.dump();
    std::string body;
    if (text.size() <= static_cast<size_t>(INT_MAX / 2)) {
        Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), body);
    }
    return body;
}

bool DecodeStorageRequestBody(std::string_view body, nlohmann::json& object)
{
    // Reset first, so a false return leaves null and not the caller's earlier value.
    object = nlohmann::json();
    std::vector<uint8_t> text;
    if (!Base64DecodeToBytes(body, text)) {
        return false;
    }
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return false;
    }
    object = std::move(parsed);
    return true;
}

bool ReadStorageHeaderResult(std::string_view header, int32_t& result)
{
    const nlohmann::json parsed = nlohmann::json::parse(header, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return false;
    }
    return JsonGetInteger(parsed, "result", result);
}

int32_t DecodeStorageListAnswer(const uint8_t* data, size_t size, std::vector<SpaceFile>& entries)
{
    entries.clear();
    std::string header;
    // Starting at the end means there is no entry section. An answer too short for its header
    // length keeps this offset and an empty header, which then fails to parse and gives 13.
    size_t offset = size;
    if (data != nullptr && size >= 4) {
        const uint32_t headerLength = LittleU32(data);
        // Subtracting from size, known to be at least 4, cannot wrap; adding 4 to a length near
        // the 32-bit maximum could.
        if (size - 4 >= headerLength) {
            header.assign(reinterpret_cast<const char*>(data + 4), headerLength);
            offset = 4 + static_cast<size_t>(headerLength);
        }
    }
    if (offset < size) {
        ByteCursor cursor(data, size, offset);
        uint32_t count = 0;
        if (!cursor.ReadU32(count)) {
            return kStorageNoAnswer;
        }
        // Bounds the count by the bytes present before reserve allocates for it: with 100 bytes
        // left, 100 / 24 allows 4 entries, and a count of 5 is refused.
        if (count > cursor.Remaining() / kListEntryMinimum) {
            return kStorageNoAnswer;
        }
        entries.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            SpaceFile entry;
            if (!cursor.ReadText(entry.name) || !cursor.ReadU64(entry.hash) || !cursor.ReadU32(entry.info32) ||
                !cursor.ReadU64(entry.info64) || !cursor.ReadText(entry.infoText)) {
                entries.clear();
                return kStorageNoAnswer;
            }
            entries.push_back(std::move(entry));
        }
    }
    // The entries are decoded before the header is judged, so a non-zero result can come with a
    // filled list.
    const nlohmann::json parsed = nlohmann::json::parse(header, nullptr, false);
    if (parsed.is_discarded()) {
        entries.clear();
        return kStorageNoAnswer;
    }
    int32_t result = kStorageNoAnswer;
    if (parsed.is_object()) {
        JsonGetInteger(parsed, "result", result);
    }
    return result;
}

bool StorageFrameReader::Feed(const uint8_t* bytes, size_t length)
{
    if (failed_) {
        return false;
    }
    if (bytes == nullptr || length == 0) {
        return true;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + length);
    size_t offset = 0;
    while (buffer_.size() - offset >= 4) {
        const uint32_t frameLength = LittleU32(buffer_.data() + offset);
        if (frameLength > kStorageFrameLimit) {
            failed_ = true;
            buffer_.clear();
            return false;
        }
        // Seven buffered bytes that announce a 5-byte frame hold only 3 bytes of its payload, so
        // the frame stays, length included, for the next call.
        if (buffer_.size() - offset - 4 < frameLength) {
            break;
        }
        const uint8_t* payload = buffer_.data() + offset + 4;
        offset += 4 + static_cast<size_t>(frameLength);
        ++frames_;
        if (!hasHeader_) {
            hasHeader_ = true;
            header_.assign(reinterpret_cast<const char*>(payload), frameLength);
            continue;
        }
        const int produced = InflateToVector(payload, static_cast<int>(frameLength), inflated_);
        // A frame that yields nothing is passed over without failing the reader; in a download, a
        // piece lost this way shows up as a hash mismatch.
        if (produced <= 0) {
            continue;
        }
        // total_ never exceeds totalLimit_, so the difference cannot wrap. With a limit of 100 and
        // 90 bytes handed on, 10 more pass and 11 fail.
        if (static_cast<uint64_t>(produced) > totalLimit_ - total_) {
            // Past the most the file may hold: nothing of this frame is handed on, and nothing after it.
            failed_ = true;
            buffer_.clear();
            return false;
        }
        total_ += static_cast<uint64_t>(produced);
        if (sink_) {
            sink_(inflated_.data(), static_cast<size_t>(produced));
        }
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

int32_t StorageList(RawHttp& client, const std::string& spaceName, std::vector<SpaceFile>* entries,
                    const std::string& deviceId)
{
    if (entries == nullptr) {
        return kStorageBadArguments;
    }
    entries->clear();
    if (!IsValidStorageName(spaceName, false) || !IsDeviceIdText(deviceId)) {
        return kStorageBadArguments;
    }
    PrepareRequest(client, kStorageListPath, nlohmann::json{{"hwid", deviceId}, {"spaceName", spaceName}});

    int32_t result = kStorageNoAnswer;
    std::vector<uint8_t> buffer;
    client.bodyLimit = kStorageListLimit;
    client.OnBody = [&buffer](HttpCli&, const char* bytes, uint32_t length) {
        if (bytes != nullptr && length > 0) {
            buffer.insert(buffer.end(), bytes, bytes + length);
        }
    };
    client.OnComplete = [&](HttpCli& http) {
        // The announced length must equal the bytes collected, which rejects a body cut short;
        // result then keeps 13.
        if (http.status != 200 || http.contentLength < 0 ||
            static_cast<uint32_t>(http.contentLength) != static_cast<uint32_t>(buffer.size())) {
            return;
        }
        result = DecodeStorageListAnswer(buffer.data(), buffer.size(), *entries);
    };
    client.Perform();
    // The lambdas refer to locals of this call, and the client outlives it, so they must not stay
    // behind.
    client.OnBody = {};
    client.OnComplete = {};
    return result;
}

int32_t StorageDownload(RawHttp& client, const std::string& spaceName, const std::string& fileName, uint64_t fileHash,
                        const std::string& localPath, const std::string& deviceId, uint64_t sizeLimit)
{
    if (!IsValidStorageName(spaceName, false) || !IsValidStorageName(fileName, true) || !IsDeviceIdText(deviceId)) {
        return kStorageBadArguments;
    }
    if (localPath.empty()) {
        return kStorageLocalFileError;
    }
    // The request is made before the local file is touched, so a request that cannot be made leaves nothing.
    PrepareRequest(
        client, kStorageDownloadPath,
        nlohmann::json{
            {"fileHash", fileHash}, {"fromNum", 0u}, {"hwid", deviceId}, {"name", fileName}, {"spaceName", spaceName}});
    const std::string native = ToNativePath(localPath);
    // Nothing is removed or made through a folder below the working folder that is a symbolic link.
    if (InLinkedFolder(native)) {
        return kStorageLocalFileError;
    }
    if (FileExists(localPath) && ::unlink(native.c_str()) != 0) {
        return kStorageLocalFileError;
    }
    // The file is made anew, with its folder's access, never written through a link (one that leads nowhere stays,
    // and the download fails).
    const int descriptor = MakeNewFile(native, O_WRONLY);
    if (descriptor < 0) {
        return kStorageLocalFileError;
    }
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(descriptor, "wb"));
    if (!file) {
        ::close(descriptor);
        RemoveFile(localPath);
        return kStorageLocalFileError;
    }

    // The frames' own bytes: the inflated limit with room for frames that do not compress, and the header.
    client.bodyLimit = sizeLimit + sizeLimit / 8 + (uint64_t{1} << 20);
    // Stays 13 unless OnComplete runs and finds a usable header.
    int32_t result = kStorageNoAnswer;
    bool writeFailed = false;
    StorageFrameReader reader(
        [&](const uint8_t* bytes, size_t length) {
            // After one short write the rest is dropped, since later pieces would land at the
            // wrong place. The flag also makes OnBody raise the abort flag.
            if (!writeFailed && std::fwrite(bytes, 1, length, file.get()) != length) {
                writeFailed = true;
            }
        },
        sizeLimit);
    client.OnBody = [&](HttpCli& http, const char* bytes, uint32_t length) {
        if (!reader.Feed(reinterpret_cast<const uint8_t*>(bytes), length) || writeFailed) {
            http.abortFlag.store(1);
        }
    };
    client.OnComplete = [&](HttpCli& http) {
        // An answer that ran past the limit may still end in the same read: its file is cut, no usable answer.
        int32_t value = 0;
        if (http.status == 200 && !reader.Failed() && reader.HasHeader() &&
            ReadStorageHeaderResult(reader.Header(), value)) {
            result = value;
        }
    };
    client.Perform();
    client.OnBody = {};
    client.OnComplete = {};
    // fclose writes out what stdio still buffers, so a full disk may show only here. release()
    // keeps the deleter from closing the stream a second time.
    const bool closed = std::fclose(file.release()) == 0;
    if (result == kStorageOk && (writeFailed || !closed)) {
        result = kStorageLocalFileError;
    }
    if (result != kStorageOk) {
        RemoveFile(localPath);
        return result;
    }

    MappedFile mapped;
    if (!mapped.Open(localPath) || !mapped.Map()) {
        mapped.Close();
        RemoveFile(localPath);
        return kStorageLocalFileError;
    }
    // Hashes the finished file and not the stream, so a skipped frame or a transfer cut after a
    // good header is caught here as well.
    const uint64_t hash = XXH64(mapped.view, static_cast<size_t>(mapped.length), 0);
    mapped.Close();
    if (hash != fileHash) {
        RemoveFile(localPath);
        return kStorageHashMismatch;
    }
    return kStorageOk;
}

}  // namespace Velkor
