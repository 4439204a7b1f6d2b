// The storage client: the two requests of the cloud storage server, run synchronously on a task thread with the
// task's HTTP client, each ending in an integer result code.
//
// - StorageList, POST "/storage/1": the files of a space. The answer is u32 H, H bytes of JSON header (an object
//   with an integer "result"), then optionally u32 C and C entries (u16 name length, name, u64 hash, u32 info32,
//   u64 info64, u16 infoText length, infoText), all little-endian.
// - StorageDownload, POST "/storage/2": one file. The answer is a sequence of frames, each a u32 little-endian
//   length and that many bytes: the first frame is the JSON header, every later one a zlib stream whose inflated
//   bytes are the next piece of the file. Frames are decoded while they arrive and written to the local file at
//   once; the finished file is then mapped and its XXH64 (seed 0) compared with the listed hash.
//
// Both go to the cloud endpoint (net/OnlineEndpoints.h) with no headers of their own besides "Host".
//
// Request body: the request's JSON object, serialised compactly with its members in ascending byte order of their
// names, then encoded as base64 of the standard alphabet without padding (RFC 4648 section 4, no "=", no line
// breaks). The server decodes the base64 text and parses the JSON. The encoding keeps the body plain ASCII, which
// every proxy on the way passes unchanged.
//
// Result codes: 0 success (for a download: the file is complete and its hash matches); 3 bad arguments; 13 no
// usable answer; 14 local file error; 15 the downloaded file's hash differs from the listed one (the file is
// deleted); any other value is the "result" of the server's header, passed on (1: the space changed, list it
// again). A download that does not end with 0 leaves no local file behind, unless the delete itself fails. The local
// file is made anew (base/FileSystem.h MakeNewFile): a file or a link to one at its path goes first, a link that
// leads nowhere stays and the download fails with 14 before anything is written (it would write where the link
// leads); the file has the access of its folder.
//
// Names: a space name or file name is refused (3) when it is empty, begins with ".", is not well-formed UTF-8
// (overlong forms, surrogates and cut-short sequences included) or is longer than 256 characters; a refused name
// creates no local file. A file name also may not hold "/", "\" or a zero byte: every file of a space lies
// directly in the local data folder, and a listed name must not reach outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "net/RawHttp.h"
#include "net/SpaceFileList.h"

namespace Velkor {

inline constexpr int32_t kStorageOk = 0;
inline constexpr int32_t kStorageSpaceChanged = 1;
inline constexpr int32_t kStorageBadArguments = 3;
inline constexpr int32_t kStorageNoAnswer = 13;
inline constexpr int32_t kStorageLocalFileError = 14;
inline constexpr int32_t kStorageHashMismatch = 15;

inline constexpr const char* kStorageListPath = "/storage/1";
inline constexpr const char* kStorageDownloadPath = "/storage/2";

// Largest list answer and largest single frame accepted; a larger one is no usable answer (13).
inline constexpr size_t kStorageListLimit = size_t{64} << 20;
inline constexpr size_t kStorageFrameLimit = size_t{64} << 20;
// The most a downloaded file may hold unless its caller names less: the inflated frames of one answer together. An
// answer that would make the file larger is no usable answer (13), stopped at the frame that crosses the limit.
inline constexpr uint64_t kStorageFileLimit = uint64_t{512} << 20;

// The room a download leaves above the size a file's list entry announces: a sixteenth of it and 64 KiB more. The
// size is the server's own figure, which no hash covers; a file whose content is right (its hash matches) is not
// refused because that figure is a little short (rounded, or counted before the last write), while a body that runs
// on past it stops within a few percent of the file instead of at the limit of every file.
inline constexpr uint64_t kStorageAnnouncedSizeSlack = uint64_t{64} << 10;

// The most a download of the listed file may hold: the size its entry announces (info64, bytes) with the room
// above, never more than kStorageFileLimit; kStorageFileLimit when the entry announces no size (0).
uint64_t StorageFileLimitFor(const SpaceFile& entry);

// The name rules of the space name (fileName false) and of a file name (fileName true).
bool IsValidStorageName(std::string_view name, bool fileName);

// Readies the request body encoding (the base64 tables); called once by the chart engine's start. Encoding
// prepares it on first use as well.
void PrepareStorageRequestEncoding();
// The request body of the JSON object (see the file comment).
std::string EncodeStorageRequestBody(const nlohmann::json& object);
// The inverse, for servers standing in for the storage server: false for text that is not unpadded base64 of a
// JSON object.
bool DecodeStorageRequestBody(std::string_view body, nlohmann::json& object);

// Decodes a whole "/storage/1" answer: the entries are appended to entries (emptied first) and the header's
// "result" returned; 13 for an answer that does not decode (entries then empty) or a header without an integer
// "result" (entries may then hold what decoded).
int32_t DecodeStorageListAnswer(const uint8_t* data, size_t size, std::vector<SpaceFile>& entries);

// Cuts the "/storage/2" answer into frames as its bytes arrive. The first frame is kept as the header text; each
// later frame is inflated and its bytes handed to the sink (a frame that does not inflate hands on nothing). A
// frame longer than kStorageFrameLimit fails the reader, and so does a frame whose inflated bytes would take the
// total handed on past the reader's total limit (that frame hands on nothing); a failed reader takes nothing more.
// An incomplete frame waits for the next bytes.
class StorageFrameReader {
public:
    using Sink = std::function<void(const uint8_t* bytes, size_t length)>;

    explicit StorageFrameReader(Sink sink, uint64_t totalLimit = kStorageFileLimit)
        : sink_(std::move(sink)), totalLimit_(totalLimit)
    {
    }

    // False once the reader has failed.
    bool Feed(const uint8_t* bytes, size_t length);

    bool HasHeader() const { return hasHeader_; }
    const std::string& Header() const { return header_; }
    bool Failed() const { return failed_; }
    size_t Frames() const { return frames_; }
    // Bytes waiting for the rest of their frame.
    size_t Buffered() const { return buffer_.size(); }
    // Inflated bytes handed to the sink so far.
    uint64_t Total() const { return total_; }

private:
    Sink sink_;
    uint64_t totalLimit_;
    uint64_t total_ = 0;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> inflated_;
    std::string header_;
    bool hasHeader_ = false;
    bool failed_ = false;
    size_t frames_ = 0;
};

// The "result" of a JSON header text: an object whose "result" is an integer (signed or unsigned, cut to 32 bits).
bool ReadStorageHeaderResult(std::string_view header, int32_t& result);

// The list of the space's files (without status) into entries; see the file comment. Null entries give 3.
int32_t StorageList(RawHttp& client, const std::string& spaceName, std::vector<SpaceFile>* entries,
                    const std::string& deviceId);
// Downloads the file (its listed name and hash) into the local path, the file holding at most sizeLimit bytes; see
// the file comment.
int32_t StorageDownload(RawHttp& client, const std::string& spaceName, const std::string& fileName, uint64_t fileHash,
                        const std::string& localPath, const std::string& deviceId,
                        uint64_t sizeLimit = kStorageFileLimit);

}  // namespace Velkor
