#include "tests/support/net/CloudTestSupport.h"

#include <algorithm>
#include <memory>

#include <openssl/evp.h>
#include <xxhash.h>
#include <zlib.h>

#include "base/Codecs.h"
#include "net/StorageClient.h"

namespace Velkor::TestSupport {

namespace {

void PutU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void PutU32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void PutU64(std::string& out, uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// The length goes out as 16 bits, so a text must stay below 65536 bytes: a longer one would
// announce a cut length but still be appended whole.
void PutText(std::string& out, std::string_view text)
{
    PutU16(out, static_cast<uint16_t>(text.size()));
    out.append(text);
}

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

// Key text past 32 bytes is ignored. A 30-byte key takes two completing bytes, so the header is
// those two and the padding count, and the ciphertext starts at byte 3.
std::string EncipherServerSection(std::string_view keyText, std::string_view plaintext, std::string_view completion)
{
    const size_t keyBytes = std::min<size_t>(keyText.size(), 32);
    std::string key(keyText.substr(0, keyBytes));
    std::string header;
    for (size_t i = 0; key.size() < 32; ++i) {
        const char c = completion.empty() ? 'x' : completion[i % completion.size()];
        key.push_back(c);
        header.push_back(c);
    }
    std::string padded(plaintext);
    // The outer remainder turns 16 into 0: 20 bytes of plaintext get 12 zero bytes, while 32 bytes
    // get none.
    const size_t padding = (16 - padded.size() % 16) % 16;
    padded.append(padding, '\0');
    header.push_back(static_cast<char>(padding));

    std::string cipher(padded.size(), '\0');
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> context(EVP_CIPHER_CTX_new());
    int written = 0;
    EVP_EncryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       nullptr);
    // The text is already whole blocks, so OpenSSL's own padding is off and the single update
    // writes all of the ciphertext, with no final call to make. ECB takes no initialization
    // vector, hence the null above.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &written,
                      reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size()));
    const std::string payload = header + cipher;
    std::string text;
    Base64EncodeToString(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int>(payload.size()), text);
    return text;
}

std::string ZlibCompress(std::string_view bytes)
{
    // compressBound gives the worst-case size, which the buffer must have before the call.
    // compress2 then sets size to the bytes really written, and the resize drops the rest.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), 6);
    out.resize(size);
    return out;
}

std::string StorageFrame(std::string_view payload)
{
    std::string out;
    PutU32(out, static_cast<uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

// The header frame is sent uncompressed. Every piece is a zlib stream of its own, and its frame's
// length counts the compressed bytes.
std::string StorageDownloadAnswer(std::string_view header, const std::vector<std::string>& pieces)
{
    std::string out = StorageFrame(header);
    for (const std::string& piece : pieces) {
        out += StorageFrame(ZlibCompress(piece));
    }
    return out;
}

// An empty list still carries its count of 0; withoutEntries leaves the count out too, so the
// answer ends right after the header.
std::string StorageListAnswer(std::string_view header, const std::vector<SpaceFile>& entries, bool withoutEntries)
{
    std::string out;
    PutU32(out, static_cast<uint32_t>(header.size()));
    out.append(header);
    if (withoutEntries) {
        return out;
    }
    PutU32(out, static_cast<uint32_t>(entries.size()));
    for (const SpaceFile& entry : entries) {
        PutText(out, entry.name);
        PutU64(out, entry.hash);
        PutU32(out, entry.info32);
        PutU64(out, entry.info64);
        PutText(out, entry.infoText);
    }
    return out;
}

uint64_t ContentHash(std::string_view bytes)
{
    return XXH64(bytes.data(), bytes.size(), 0);
}

// A linear congruential generator modulo 2^64. Only the top byte of each state is used, because
// the low bits of such a generator repeat after short periods. The added 1 gives seed 0 a nonzero
// start.
std::string IncompressibleBytes(size_t count, uint32_t seed)
{
    std::string bytes(count, '\0');
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& byte : bytes) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        byte = static_cast<char>(state >> 56);
    }
    return bytes;
}

// server_ is the last member declared, so it is built after the state its handler reads through
// this, and destroyed before it.
FakeStorageServer::FakeStorageServer(std::string spaceName)
    : spaceName_(std::move(spaceName)), server_([this](const HttpTestRequest& request) { return Answer(request); })
{
}

void FakeStorageServer::Put(const std::string& name, std::string content, uint32_t info32)
{
    File file;
    // The hash is taken before the content is moved away; the size below is therefore read from
    // file.content.
    file.hash = ContentHash(content);
    file.content = std::move(content);
    file.info32 = info32;
    file.info64 = file.content.size();
    PutFile(name, std::move(file));
}

// Replacing keeps the file's place in the list, and a name never occurs twice. The hash is stored
// as given, so a test can list one that does not match the content.
void FakeStorageServer::PutFile(const std::string& name, File file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [listed, existing] : files_) {
        if (listed == name) {
            existing = std::move(file);
            return;
        }
    }
    files_.emplace_back(name, std::move(file));
}

// An unknown name changes nothing, and the download count of an erased file stays.
void FakeStorageServer::Erase(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(std::remove_if(files_.begin(), files_.end(), [&](const auto& entry) { return entry.first == name; }),
                 files_.end());
}

void FakeStorageServer::SetListResult(int32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    listResult_ = result;
}

void FakeStorageServer::SetDownloadResult(int32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    downloadResult_ = result;
}

void FakeStorageServer::SetFraming(size_t pieceSize, size_t writePiece)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pieceSize_ = pieceSize;
    writePiece_ = writePiece;
}

void FakeStorageServer::SetDownloadCut(std::optional<size_t> kept)
{
    std::lock_guard<std::mutex> lock(mutex_);
    downloadCut_ = kept;
}

void FakeStorageServer::SetDownloadDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(mutex_);
    downloadDelay_ = delay;
}

void FakeStorageServer::SetDroppedFrame(int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    droppedFrame_ = index;
}

std::vector<nlohmann::json> FakeStorageServer::Bodies() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
}

std::vector<std::string> FakeStorageServer::Paths() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
}

// Counts requests for the name, including those answered with an error result because the file or
// the space was unknown.
size_t FakeStorageServer::Downloads(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = downloads_.find(name);
    return found == downloads_.end() ? 0 : found->second;
}

// The path is recorded before the body is checked, so Paths() also holds requests refused with
// 400, while Bodies() holds only those that decoded.
HttpTestResponse FakeStorageServer::Answer(const HttpTestRequest& request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(request.target);
    nlohmann::json body;
    if (request.method != "POST" || !DecodeStorageRequestBody(request.body, body)) {
        return HttpTestResponse::Status(400);
    }
    bodies_.push_back(body);
    const bool sameSpace = body.value("spaceName", std::string()) == spaceName_;
    if (request.target == "/storage/1") {
        std::vector<SpaceFile> entries;
        if (sameSpace) {
            for (const auto& [name, file] : files_) {
                entries.push_back({name, file.hash, file.info32, file.info64, file.infoText, 0});
            }
        }
        // A request for another space gets result 2 and no entries, whatever listResult_ is.
        const std::string header = nlohmann::json{{"result", sameSpace ? listResult_ : 2}}.dump();
        return HttpTestResponse::Ok(StorageListAnswer(header, entries));
    }
    if (request.target == "/storage/2") {
        const std::string name = body.value("name", std::string());
        ++downloads_[name];
        const auto found =
            std::find_if(files_.begin(), files_.end(), [&](const auto& entry) { return entry.first == name; });
        // Result 4 comes as a header frame alone; downloadResult_ is used only for a file that was
        // found, whose data frames follow even when that result is not 0.
        if (!sameSpace || found == files_.end()) {
            return HttpTestResponse::Ok(StorageFrame(nlohmann::json{{"result", 4}}.dump()));
        }
        const std::string& content = found->second.content;
        std::vector<std::string> pieces;
        // With pieceSize_ 4, a file of 10 bytes gives pieces of 4, 4 and 2. An empty file gives no
        // piece, so its answer is the header frame alone.
        const size_t step = pieceSize_ == 0 ? std::max<size_t>(content.size(), 1) : pieceSize_;
        for (size_t offset = 0; offset < content.size(); offset += step) {
            pieces.push_back(content.substr(offset, step));
        }
        // An index past the last piece drops nothing. The header frame is not counted, as it is
        // added only afterwards.
        if (droppedFrame_ >= 0 && static_cast<size_t>(droppedFrame_) < pieces.size()) {
            pieces.erase(pieces.begin() + droppedFrame_);
        }
        HttpTestResponse response =
            HttpTestResponse::Ok(StorageDownloadAnswer(nlohmann::json{{"result", downloadResult_}}.dump(), pieces));
        response.writePiece = writePiece_;
        response.delay = downloadDelay_;
        if (writePiece_ != 0) {
            response.writePause = std::chrono::milliseconds(2);
        }
        if (downloadCut_.has_value()) {
            // The whole answer's head, and of its body only what is kept.
            const std::string whole = FormatHttpResponse(response, request.method, true);
            // The head is what precedes the body in the full text: with 150 bytes in all and a
            // body of 50, it is 100, and a cut of 20 sends 120. A cut longer than the body sends
            // it whole.
            const size_t head = whole.size() - response.body.size();
            response.raw = whole.substr(0, head + std::min(*downloadCut_, response.body.size()));
            response.close = true;
        }
        return response;
    }
    return HttpTestResponse::Status(404);
}

}  // namespace Velkor::TestSupport
