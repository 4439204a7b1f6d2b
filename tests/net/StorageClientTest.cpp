// The storage client against a loopback storage server: the argument checks before any request (code 3), the
// request bodies, the list answer's decoding, the frame reader with frames split across reads, the XXH64 check of a
// download (15, file removed), the server's own results and the empty file (14), and a link at the download's path
// (one that leads nowhere: 14, never written through).
#include "net/StorageClient.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/FileSystem.h"
#include "base/WorkingFolderLinks.h"
#include "net/ConnectionPool.h"
#include "net/HostCache.h"
#include "net/OnlineEndpoints.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/CloudTestSupport.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ScriptedNameQuery.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::FakeStorageServer;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;

constexpr const char* kDevice = "0123456789abcDEF";
constexpr const char* kSpace = "harbour-pilots";

class StorageClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OnlineEndpoints::Instance().SetCloudEndpoint({"127.0.0.1", storage.Port()});
        http.pool = &pool;
        http.timeout = 30;
    }
    void TearDown() override
    {
        OnlineEndpoints::Instance().Reset();
        EXPECT_TRUE(cache.WaitForLookups(5s));
    }

    // A list request against a server that sends the raw answer.
    int32_t ListFrom(HttpTestResponse answer, std::vector<SpaceFile>& entries)
    {
        HttpTestServer raw([answer](const HttpTestRequest&) { return answer; });
        OnlineEndpoints::Instance().SetCloudEndpoint({"127.0.0.1", raw.Port()});
        const int32_t result = StorageList(http, kSpace, &entries, kDevice);
        OnlineEndpoints::Instance().SetCloudEndpoint({"127.0.0.1", storage.Port()});
        return result;
    }

    TestSupport::TempDir temp;
    FakeStorageServer storage{kSpace};
    TestSupport::ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
    RawHttp http;
};

TEST(StorageNames, TheNameAndDeviceRulesOfCodeThree)
{
    EXPECT_TRUE(IsValidStorageName(std::string(256, 'a'), false));
    EXPECT_FALSE(IsValidStorageName(std::string(257, 'a'), false));
    std::string wide;
    for (int i = 0; i < 256; ++i) {
        wide += "海";
    }
    EXPECT_TRUE(IsValidStorageName(wide, true));
    EXPECT_FALSE(IsValidStorageName(wide + "海", true));
    EXPECT_FALSE(IsValidStorageName(".x", false));
    EXPECT_FALSE(IsValidStorageName("", false));
    EXPECT_FALSE(IsValidStorageName("bad\xFF", false));
    EXPECT_TRUE(IsValidStorageName("a/b", false));
    for (const char* name : {"a/b", "a\\b", "sub/../../outside"}) {
        EXPECT_FALSE(IsValidStorageName(name, true)) << name;
    }
    EXPECT_FALSE(IsValidStorageName(std::string("a\0b", 3), true));
}

// Only well-formed UTF-8 is a name: the forms a lenient decoder would take are refused for spaces and files alike.
TEST(StorageNames, NamesThatAreNotWellFormedUtf8AreRefused)
{
    const std::vector<std::string> names = {
        "\xC0\xAF..\xC0\xAF" "escape5.bin",  // overlong "/"
        "\xE0\x80\xAE" "x",                  // overlong "."
        "a\xED\xA0\x80",                    // a surrogate
        "a\xF4\x90\x80\x80",                // beyond U+10FFFF
        "a\xF8\x88\x80\x80\x80",            // a five-byte form
        "a\xE6\xB5",                        // cut short
        "a\x80",                            // a stray continuation byte
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_FALSE(IsValidStorageName(name, false));
        EXPECT_FALSE(IsValidStorageName(name, true));
    }
    EXPECT_TRUE(IsValidStorageName("\xF0\x9F\x9A\xA2 \xE6\xB5\xB7\xE5\x9B\xBE.znc", true));
}

TEST_F(StorageClientTest, BadArgumentsGiveThreeWithoutARequest)
{
    std::vector<SpaceFile> entries{{"stale", 0, 0, 0, "", 0}};
    const std::string file = temp.Join("f.bin");
    struct Case {
        std::string space;
        std::string device;
        std::string name;
    };
    const std::vector<Case> cases = {
        {".x", kDevice, "a"},
        {std::string(257, 's'), kDevice, "a"},
        {"", kDevice, "a"},
        {kSpace, "0123456789abcdeg", "a"},
        {kSpace, "0123456789abcde", "a"},
        {kSpace, "0123456789abcdef0", "a"},
        {kSpace, kDevice, ".hidden"},
        {kSpace, kDevice, "../escape"},
        {kSpace, kDevice, "dir/escape"},
        {kSpace, kDevice, "\xC0\xAF..\xC0\xAF" "escape5.bin"},
        {"\xC0\xAE" "space", kDevice, "a"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.space + " " + test.device + " " + test.name);
        if (test.name == "a") {
            EXPECT_EQ(StorageList(http, test.space, &entries, test.device), kStorageBadArguments);
            EXPECT_TRUE(entries.empty());
        }
        EXPECT_EQ(StorageDownload(http, test.space, test.name, 1, file, test.device), kStorageBadArguments);
    }
    EXPECT_EQ(StorageList(http, kSpace, nullptr, kDevice), kStorageBadArguments);
    EXPECT_EQ(storage.Http().RequestCount(), 0u);
    EXPECT_FALSE(FileExists(file));
    // The upper-case hexadecimal digits are accepted.
    EXPECT_EQ(StorageList(http, kSpace, &entries, "0123456789ABCDEF"), kStorageOk);
}

TEST_F(StorageClientTest, TheBodiesAreSortedCompactJsonInBase64)
{
    storage.Put("cells.cat", "catalogue bytes");
    std::vector<SpaceFile> entries;
    ASSERT_EQ(StorageList(http, kSpace, &entries, kDevice), kStorageOk);
    ASSERT_EQ(StorageDownload(http, kSpace, "cells.cat", TestSupport::ContentHash("catalogue bytes"),
                              temp.Join("cells.cat"), kDevice),
              kStorageOk);

    const std::vector<HttpTestRequest> requests = storage.Http().Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/storage/1");
    EXPECT_EQ(requests[1].target, "/storage/2");
    std::vector<std::string> texts;
    for (const HttpTestRequest& request : requests) {
        // Plain base64 without padding: the decoded text is the compact JSON itself.
        EXPECT_EQ(request.body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
                  std::string::npos);
        nlohmann::json body;
        ASSERT_TRUE(DecodeStorageRequestBody(request.body, body));
        texts.push_back(body.dump());
    }
    EXPECT_EQ(texts[0], R"({"hwid":"0123456789abcDEF","spaceName":"harbour-pilots"})");
    EXPECT_EQ(texts[1],
              R"({"fileHash":)" + std::to_string(TestSupport::ContentHash("catalogue bytes")) +
                  R"(,"fromNum":0,"hwid":"0123456789abcDEF","name":"cells.cat","spaceName":"harbour-pilots"})");
    // The encoder's own output for a known text.
    EXPECT_EQ(EncodeStorageRequestBody(nlohmann::json{{"b", 1}, {"a", "x"}}), "eyJhIjoieCIsImIiOjF9");
    nlohmann::json decoded;
    EXPECT_FALSE(DecodeStorageRequestBody("eyJhIjoieCIsImIiOjF9=", decoded));
    EXPECT_FALSE(DecodeStorageRequestBody("WzFd", decoded));  // "[1]" is no object
}

TEST_F(StorageClientTest, ListAnswersAreDecodedOnlyWhenWholeAndWellFormed)
{
    const std::vector<SpaceFile> listed = {{"a.znc", 11, 1, 2, "one", 0}, {"B.ZNC", 12, 3, 4, "", 0}};
    const std::string ok = TestSupport::StorageListAnswer(R"({"result":0,"note":"x"})", listed);
    struct Case {
        const char* name;
        HttpTestResponse answer;
        int32_t result;
        size_t entries;
    };
    HttpTestResponse lengthMismatch;
    lengthMismatch.raw = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n" +
                         TestSupport::StorageListAnswer(R"({"result":0})", {}, true);
    HttpTestResponse chunked = HttpTestResponse::Ok(ok);
    chunked.framing = TestSupport::HttpFraming::Chunked;
    std::string cutEntry = ok;
    cutEntry.resize(cutEntry.size() - 2);
    const std::vector<Case> cases = {
        {"entries", HttpTestResponse::Ok(ok), 0, 2},
        {"header alone", HttpTestResponse::Ok(TestSupport::StorageListAnswer(R"({"result":0})", {}, true)), 0, 0},
        {"server result", HttpTestResponse::Ok(TestSupport::StorageListAnswer(R"({"result":9})", listed)), 9, 2},
        {"one byte after the header",
         HttpTestResponse::Ok(TestSupport::StorageListAnswer(R"({"result":0})", {}, true) + "x"), 13, 0},
        {"three bytes after the header",
         HttpTestResponse::Ok(TestSupport::StorageListAnswer(R"({"result":0})", {}, true) + "xyz"), 13, 0},
        {"entry cut short", HttpTestResponse::Ok(cutEntry), 13, 0},
        {"header not JSON", HttpTestResponse::Ok(TestSupport::StorageListAnswer("{nope", listed)), 13, 0},
        {"result not an integer", HttpTestResponse::Ok(TestSupport::StorageListAnswer(R"({"result":"0"})", {})), 13, 0},
        {"three bytes in all", HttpTestResponse::Ok("abc"), 13, 0},
        {"header longer than the answer", HttpTestResponse::Ok(std::string("\xFF\0\0\0{}", 6)), 13, 0},
        {"status 500", HttpTestResponse::Status(500, ok), 13, 0},
        {"no Content-Length", chunked, 13, 0},
        {"Content-Length differs", lengthMismatch, 13, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<SpaceFile> entries;
        EXPECT_EQ(ListFrom(test.answer, entries), test.result);
        EXPECT_EQ(entries.size(), test.entries);
        if (test.entries == 2) {
            EXPECT_EQ(entries, listed);
        }
    }
}

TEST(StorageFrames, FramesSplitAcrossReadsAreDecodedOnceComplete)
{
    const std::string answer = TestSupport::StorageDownloadAnswer(R"({"result":0})", {"first piece", "", "second"});
    std::string written;
    StorageFrameReader reader(
        [&](const uint8_t* bytes, size_t length) { written.append(reinterpret_cast<const char*>(bytes), length); });
    for (size_t i = 0; i < answer.size(); ++i) {
        ASSERT_TRUE(reader.Feed(reinterpret_cast<const uint8_t*>(answer.data() + i), 1));
        if (i + 1 < 4 + 12) {
            EXPECT_FALSE(reader.HasHeader()) << i;
        }
    }
    EXPECT_TRUE(reader.HasHeader());
    EXPECT_EQ(reader.Header(), R"({"result":0})");
    EXPECT_EQ(written, "first piecesecond");
    EXPECT_EQ(reader.Frames(), 4u);
    EXPECT_EQ(reader.Buffered(), 0u);

    // A frame announcing more than the limit fails the reader; a frame that does not inflate adds nothing.
    StorageFrameReader refusing([](const uint8_t*, size_t) {});
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_FALSE(refusing.Feed(huge, sizeof(huge)));
    EXPECT_TRUE(refusing.Failed());
    std::string junk = TestSupport::StorageFrame("{}") + TestSupport::StorageFrame("not zlib");
    written.clear();
    StorageFrameReader skipping(
        [&](const uint8_t* bytes, size_t length) { written.append(reinterpret_cast<const char*>(bytes), length); });
    EXPECT_TRUE(skipping.Feed(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()));
    EXPECT_TRUE(written.empty());
}

// The frames together may inflate to no more than the reader's total: the frame that would cross it hands nothing on,
// and the reader takes nothing after it.
TEST(StorageFrames, TheInflatedTotalStopsAtItsLimit)
{
    const std::string answer = TestSupport::StorageDownloadAnswer(R"({"result":0})", {"12345", "67890", "x", "y"});
    std::string written;
    StorageFrameReader reader(
        [&](const uint8_t* bytes, size_t length) { written.append(reinterpret_cast<const char*>(bytes), length); },
        10);
    EXPECT_FALSE(reader.Feed(reinterpret_cast<const uint8_t*>(answer.data()), answer.size()));
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(written, "1234567890");
    EXPECT_EQ(reader.Total(), 10u);
}

// A server whose frames inflate past the file's limit: the download stops there with 13 and leaves no file; a file
// of exactly the limit is whole.
TEST_F(StorageClientTest, FramesInflatingPastTheFileLimitStopTheDownload)
{
    const std::string piece(256 * 1024, '\0');
    const std::string whole = piece + piece + piece + piece;
    struct Case {
        const char* name;
        size_t pieces;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"exactly the limit", 4, kStorageOk},
        {"forty times a quarter of it", 40, kStorageNoAnswer},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::string answer =
            TestSupport::StorageDownloadAnswer(R"({"result":0})", std::vector<std::string>(item.pieces, piece));
        HttpTestServer raw([answer](const HttpTestRequest&) { return HttpTestResponse::Ok(answer); });
        OnlineEndpoints::Instance().SetCloudEndpoint({"127.0.0.1", raw.Port()});
        const std::string path = temp.Join("zeros.bin");
        // The listed hash is that of the first million bytes: without the limit the answer would be a longer file
        // and a hash mismatch (15).
        EXPECT_EQ(StorageDownload(http, kSpace, "zeros.bin", TestSupport::ContentHash(whole), path, kDevice,
                                  whole.size()),
                  item.result);
        EXPECT_EQ(FileExists(path), item.result == kStorageOk);
    }
}

// A small answer past the limit arrives whole in one read, before the client can stop: still no usable answer (13),
// not a cut file checked as if it were whole.
TEST_F(StorageClientTest, AnAnswerPastTheLimitThatEndsInOneReadIsNoAnswer)
{
    const std::string content = "0123456789AB";
    const std::string answer = TestSupport::StorageDownloadAnswer(R"({"result":0})", {content});
    HttpTestServer raw([answer](const HttpTestRequest&) { return HttpTestResponse::Ok(answer); });
    OnlineEndpoints::Instance().SetCloudEndpoint({"127.0.0.1", raw.Port()});
    const std::string path = temp.Join("small.lst");
    EXPECT_EQ(StorageDownload(http, kSpace, "small.lst", TestSupport::ContentHash(content), path, kDevice, 10),
              kStorageNoAnswer);
    EXPECT_FALSE(FileExists(path));
    http.abortFlag.store(0);  // the cut download stopped its client
    EXPECT_EQ(StorageDownload(http, kSpace, "small.lst", TestSupport::ContentHash(content), path, kDevice, 12),
              kStorageOk);
    EXPECT_EQ(TestSupport::ReadWholeFile(path), content);
}

TEST(StorageFileLimits, TheAnnouncedSizeWithItsRoomBoundedByTheFileLimit)
{
    const struct {
        uint64_t announced;
        uint64_t limit;
    } cases[] = {
        {0, kStorageFileLimit},
        {1, 1 + kStorageAnnouncedSizeSlack},
        {16000, 16000 + 1000 + kStorageAnnouncedSizeSlack},
        {uint64_t{100} << 20, (uint64_t{100} << 20) + (uint64_t{100} << 16) + kStorageAnnouncedSizeSlack},
        {kStorageFileLimit - 1, kStorageFileLimit},
        {kStorageFileLimit, kStorageFileLimit},
        {UINT64_MAX, kStorageFileLimit},
    };
    for (const auto& c : cases) {
        SpaceFile entry;
        entry.info64 = c.announced;
        EXPECT_EQ(StorageFileLimitFor(entry), c.limit) << c.announced;
    }
}

TEST_F(StorageClientTest, ADownloadIsWrittenFrameByFrameAndCheckedAgainstItsHash)
{
    std::string content;
    for (int i = 0; i < 5000; ++i) {
        content += std::to_string(i * 7919 % 1000) + ",";
    }
    storage.Put("chart.znc", content);
    // Frames of 700 content bytes, the answer written 61 bytes at a time: frames arrive split across reads.
    storage.SetFraming(700, 61);
    const std::string path = temp.Join("chart.znc");
    temp.WriteFile("chart.znc", "an older copy");
    EXPECT_EQ(StorageDownload(http, kSpace, "chart.znc", TestSupport::ContentHash(content), path, "0123456789abcdef"),
              kStorageOk);
    EXPECT_EQ(TestSupport::ReadWholeFile(path), content);

    // One data frame missing: the hash differs, 15, and no file is left.
    storage.SetFraming(700, 0);
    storage.SetDroppedFrame(2);
    EXPECT_EQ(StorageDownload(http, kSpace, "chart.znc", TestSupport::ContentHash(content), path, kDevice),
              kStorageHashMismatch);
    EXPECT_FALSE(FileExists(path));

    // The listed hash differs from the content the server sends: 15 as well.
    storage.SetDroppedFrame(-1);
    EXPECT_EQ(StorageDownload(http, kSpace, "chart.znc", 12345, path, kDevice), kStorageHashMismatch);
    EXPECT_FALSE(FileExists(path));
}

TEST_F(StorageClientTest, TheServersResultAndAnEmptyFileLeaveNoFileBehind)
{
    storage.Put("notice.lst", "notices");
    storage.Put("empty.lst", "");
    const std::string path = temp.Join("notice.lst");

    storage.SetDownloadResult(1);
    EXPECT_EQ(StorageDownload(http, kSpace, "notice.lst", TestSupport::ContentHash("notices"), path, kDevice),
              kStorageSpaceChanged);
    EXPECT_FALSE(FileExists(path));

    storage.SetDownloadResult(0);
    EXPECT_EQ(StorageDownload(http, kSpace, "empty.lst", TestSupport::ContentHash(""), temp.Join("empty.lst"), kDevice),
              kStorageLocalFileError);
    EXPECT_FALSE(FileExists(temp.Join("empty.lst")));

    // No server at all: 13, nothing left.
    OnlineEndpoints::Instance().SetCloudEndpoint({"127.0.0.1", 1});
    EXPECT_EQ(StorageDownload(http, kSpace, "notice.lst", TestSupport::ContentHash("notices"), path, kDevice),
              kStorageNoAnswer);
    EXPECT_FALSE(FileExists(path));

    // A local file that cannot be made: 14.
    OnlineEndpoints::Instance().SetCloudEndpoint({"127.0.0.1", storage.Port()});
    EXPECT_EQ(StorageDownload(http, kSpace, "notice.lst", 1, temp.Join("missing-folder/notice.lst"), kDevice),
              kStorageLocalFileError);
}

TEST_F(StorageClientTest, ADownloadNeverWritesThroughALinkAtItsPath)
{
    storage.Put("notice.lst", "notices");
    const std::string path = temp.Join("notice.lst");
    const std::string target = temp.Join("elsewhere");

    // A link that leads nowhere: 14, nothing made where it leads, the link left as it is.
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(StorageDownload(http, kSpace, "notice.lst", TestSupport::ContentHash("notices"), path, kDevice),
              kStorageLocalFileError);
    EXPECT_FALSE(FileExists(target));
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    // A link to a file: the link goes, the download is a file of its own, the file it led to stays as it was.
    temp.WriteFile("elsewhere", "kept");
    EXPECT_EQ(StorageDownload(http, kSpace, "notice.lst", TestSupport::ContentHash("notices"), path, kDevice),
              kStorageOk);
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(TestSupport::ReadWholeFile(path), "notices");
    EXPECT_EQ(TestSupport::ReadWholeFile(target), "kept");
}

// The data folder of the working folder a link to a folder of the pilot's (base/WorkingFolderLinks.h): a download
// neither removes the file of that name there nor makes one; it fails as a local file that cannot be made.
TEST_F(StorageClientTest, ADownloadNeverGoesThroughALinkedFolderOfTheWorkingFolder)
{
    storage.Put("notice.lst", "notices");
    const std::string working = temp.MakeDir("Velkor.Pilot");
    const std::string hidden = temp.MakeDir("private");
    temp.WriteFile("private/notice.lst", "the pilot's own");
    ASSERT_EQ(::symlink(hidden.c_str(), (working + "/data").c_str()), 0);
    SetWorkingFolderOnDisk(working);
    EXPECT_EQ(StorageDownload(http, kSpace, "notice.lst", TestSupport::ContentHash("notices"),
                              working + "/data/notice.lst", kDevice),
              kStorageLocalFileError);
    EXPECT_EQ(StorageDownload(http, kSpace, "notice.lst", TestSupport::ContentHash("notices"),
                              working + "/data/new.lst", kDevice),
              kStorageLocalFileError);
    SetWorkingFolderOnDisk({});
    EXPECT_EQ(TestSupport::ReadWholeFile(hidden + "/notice.lst"), "the pilot's own");
    EXPECT_FALSE(FileExists(hidden + "/new.lst"));
}

}  // namespace
}  // namespace Velkor
