// Fixtures of the cloud services: an enciphered server section made with our own AES-256 and base64, the answers
// of the cloud storage server ("/storage/1" list answers and "/storage/2" frame streams), and a stand-in storage
// server on the loopback HTTP test server that decodes the request bodies and serves a space's files.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/SpaceFileList.h"
#include "tests/support/net/HttpTestServer.h"

namespace Velkor::TestSupport {

// The section as the server writes it: base64 (no padding) of [the 32 - k bytes completing the k-byte key text]
// [one byte counting the padding] [the plaintext padded with zero bytes to whole 16-byte blocks, AES-256-ECB].
// The completing bytes are taken from completion (repeated as needed).
std::string EncipherServerSection(std::string_view keyText, std::string_view plaintext,
                                  std::string_view completion = "helmward-test-key-completion");

// A zlib stream of the bytes (level 6).
std::string ZlibCompress(std::string_view bytes);
// One frame: u32 little-endian length, then the payload.
std::string StorageFrame(std::string_view payload);
// A "/storage/2" answer: the header frame, then one zlib frame per piece.
std::string StorageDownloadAnswer(std::string_view header, const std::vector<std::string>& pieces);
// A "/storage/1" answer: u32 H, the header, then (unless withoutEntries) u32 C and the entries.
std::string StorageListAnswer(std::string_view header, const std::vector<SpaceFile>& entries,
                              bool withoutEntries = false);
// XXH64 (seed 0) of the bytes.
uint64_t ContentHash(std::string_view bytes);
// Bytes that zlib cannot shrink (the same for the same seed): a download answer of them cut after n bytes is cut
// inside the file's frame.
std::string IncompressibleBytes(size_t count, uint32_t seed = 1);

// A storage server for one space: "/storage/1" lists the files (each with its size in info64 when added by Put),
// "/storage/2" sends a file in frames of at most pieceSize content bytes. The answers' header "result" is
// listResult / downloadResult when set. Every decoded request body is recorded.
class FakeStorageServer {
public:
    struct File {
        std::string content;
        uint64_t hash = 0;  // the listed hash; ContentHash(content) unless set otherwise
        uint32_t info32 = 0;
        uint64_t info64 = 0;
        std::string infoText;
    };

    explicit FakeStorageServer(std::string spaceName);

    uint16_t Port() const { return server_.Port(); }
    HttpTestServer& Http() { return server_; }

    // Adds or replaces a file (its hash computed from the content, its size announced as info64).
    void Put(const std::string& name, std::string content, uint32_t info32 = 0);
    void PutFile(const std::string& name, File file);
    void Erase(const std::string& name);

    void SetListResult(int32_t result);
    void SetDownloadResult(int32_t result);
    // Content bytes per frame (0: the whole file in one frame) and the write piece of the HTTP answer (0: whole).
    void SetFraming(size_t pieceSize, size_t writePiece);
    // A stall before every download answer is written.
    void SetDownloadDelay(std::chrono::milliseconds delay);
    // Drops the data frame at this index (0 the first) from every download answer; -1 drops none.
    void SetDroppedFrame(int index);
    // Cuts every download answer short: its Content-Length announces the whole body, but only the first `kept`
    // bytes of it are written before the connection closes. None: whole answers.
    void SetDownloadCut(std::optional<size_t> kept);

    std::vector<nlohmann::json> Bodies() const;
    std::vector<std::string> Paths() const;
    size_t Downloads(const std::string& name) const;

private:
    HttpTestResponse Answer(const HttpTestRequest& request);

    mutable std::mutex mutex_;
    std::string spaceName_;
    std::vector<std::pair<std::string, File>> files_;  // in list order
    int32_t listResult_ = 0;
    int32_t downloadResult_ = 0;
    size_t pieceSize_ = 0;
    size_t writePiece_ = 0;
    int droppedFrame_ = -1;
    std::optional<size_t> downloadCut_;
    std::chrono::milliseconds downloadDelay_{0};
    std::vector<nlohmann::json> bodies_;
    std::vector<std::string> paths_;
    std::map<std::string, size_t> downloads_;
    HttpTestServer server_;
};

}  // namespace Velkor::TestSupport
