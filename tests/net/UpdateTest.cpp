// The update check and download against loopback servers: what the check decides from the manifest (toasts, the
// version form, whether this platform's build can be installed), and a download that installs only a whole,
// matching file through a rename, leaves the executable alone otherwise, stops promptly when the program closes,
// and whose restart starts the new executable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "app/Application.h"
#include "net/OnlineEndpoints.h"
#include "net/TaskManager.h"
#include "net/UpdateManifest.h"
#include "net/UpdateTask.h"
#include "platform/Process.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/net/TaskTestSupport.h"
#include "tests/support/PublishSteps.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/HostileAnswers.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using PPU::DownloadFailure;
using PPU::UpdateCheckOutcome;
using TestSupport::HttpFraming;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::ReadWholeFile;

// Gives the digest as 64 lowercase hex digits, the form in which the tests put hashes into a
// manifest.
std::string Sha256Hex(const std::string& bytes)
{
    // The buffer has room for the largest digest OpenSSL offers; the call sets length to the 32
    // bytes that SHA-256 fills, and the loop stops there.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string text;
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0x3A becomes '3' and then 'a'.
        text.push_back(kDigits[digest[i] >> 4]);
        text.push_back(kDigits[digest[i] & 0x0F]);
    }
    return text;
}

// A manifest offering version 2 with a build for this platform at the path.
json Manifest(const std::string& path, const std::optional<std::string>& sha256 = std::nullopt)
{
    // The build's host is the loopback address, while the outer host and path name another place.
    // A download that reaches the test server has therefore used the platform's entry.
    json build = {{"host", "127.0.0.1"}, {"path", path}};
    // Without a hash the key is absent, not null or empty.
    if (sha256.has_value()) {
        build["sha256"] = *sha256;
    }
    // The doubled braces under "builds" matter: a list whose elements are all pairs starting with
    // a text becomes a JSON object, here with the platform's name as its single key.
    return json{{"version", "2.0.0.0"},
                {"note", "新版本"},
                {"host", "download.helmward.example"},
                {"path", "/Helmward.exe"},
                {"builds", {{PPU::ThisPlatformName(), build}}}};
}

TEST(UpdateManifest, DecisionsFollowTheAnswerTheSpaceAndTheVersion)
{
    struct Case {
        const char* body;
        int32_t status;
        const char* space;
        UpdateCheckOutcome outcome;
    };
    const Case cases[] = {
        {"", -1, "", UpdateCheckOutcome::NetworkDown},
        {"", 200, "", UpdateCheckOutcome::UpToDate},
        {"<html>Not Found</html>", 404, "", UpdateCheckOutcome::UpToDate},
        {R"({"version":"2","note":"n"})", 500, "", UpdateCheckOutcome::UpToDate},
        {"not json", 200, "", UpdateCheckOutcome::Unreadable},
        {"null", 200, "", UpdateCheckOutcome::UpToDate},
        {"[1]", 200, "", UpdateCheckOutcome::Unreadable},
        {R"({"note":"n"})", 200, "", UpdateCheckOutcome::Unreadable},
        {R"({"version":2,"note":"n"})", 200, "", UpdateCheckOutcome::Unreadable},
        {R"({"version":"2"})", 200, "", UpdateCheckOutcome::Unreadable},
        {R"({"version":"2","note":7})", 200, "", UpdateCheckOutcome::Unreadable},
        {R"({"version":"1.0.0.0","note":"n"})", 200, "", UpdateCheckOutcome::UpToDate},
        {R"({"version":"1.0.0.0 ","note":"n"})", 200, "", UpdateCheckOutcome::NewVersion},
        {R"({"version":"0.9.0.0","note":"n"})", 200, "", UpdateCheckOutcome::NewVersion},
        {R"({"version":"2","note":"n","wsp":null})", 200, "Pilots", UpdateCheckOutcome::UpToDate},
        {R"({"version":"2","note":"n","wsp":"Pilots"})", 200, "Pilots", UpdateCheckOutcome::UpToDate},
        {R"({"version":"2","note":"n","wsp":[]})", 200, "Pilots", UpdateCheckOutcome::UpToDate},
        {R"({"version":"2","note":"n","wsp":["Other",5,"pILOTS"]})", 200, "Pilots", UpdateCheckOutcome::NewVersion},
        {R"({"version":"2","note":"n","wsp":["Pilots "]})", 200, "Pilots", UpdateCheckOutcome::UpToDate},
        {R"({"version":"2","note":"n","wsp":["Ärzte"]})", 200, "äRZTE", UpdateCheckOutcome::UpToDate},
        {R"({"version":"2","note":"n","wsp":[5]})", 200, "", UpdateCheckOutcome::NewVersion},
        {R"({"wsp":["Other"]})", 200, "Pilots", UpdateCheckOutcome::UpToDate},
    };
    // The last table entry shows the order of the checks: its manifest has no version, yet the
    // result is up to date and not unreadable, because the unlisted space is decided first. The
    // "Ärzte" entry fails to match since Ä and ä are not treated as the same letter.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " / " + std::to_string(c.status) + " / " + c.space);
        const PPU::UpdateCheckResult result = PPU::EvaluateUpdateManifest(c.body, c.status, "1.0.0.0", c.space);
        EXPECT_EQ(result.outcome, c.outcome);
        // The manifest is handed on for a new version and stays null for the other outcomes.
        EXPECT_EQ(result.manifest.is_null(), c.outcome != UpdateCheckOutcome::NewVersion);
    }
    EXPECT_STREQ(PPU::UpdateCheckToast(UpdateCheckOutcome::NetworkDown), "网络断开，无法获取版本信息");
    EXPECT_STREQ(PPU::UpdateCheckToast(UpdateCheckOutcome::UpToDate), "已经是最新版本");
    EXPECT_STREQ(PPU::UpdateCheckToast(UpdateCheckOutcome::Unreadable), "未能读取正确的版本信息");
    // A new version has no toast, so callers must expect a null pointer for this outcome.
    EXPECT_EQ(PPU::UpdateCheckToast(UpdateCheckOutcome::NewVersion), nullptr);
}

TEST(UpdateManifest, OnlyABuildNamedForThisPlatformIsInstallable)
{
    // Uppercase on purpose: a hash in either case is accepted, and reading the build turns it to
    // lowercase.
    const std::string hash(64, 'A');
    struct Case {
        json manifest;
        bool installable;
    };
    // A hash is optional, but one that is present must be 64 hex digits: "abc" is too short and
    // 'g' is no hex digit, and both make the build unusable instead of being ignored. The
    // remaining refusals are an empty path, no builds at all, a build for another platform, and a
    // build that is a text where an object is needed.
    const std::vector<Case> cases = {
        {Manifest("/builds/helmward"), true},
        {Manifest("/builds/helmward", hash), true},
        {Manifest("/builds/helmward", "abc"), false},
        {Manifest("/builds/helmward", std::string(64, 'g')), false},
        {Manifest(""), false},
        {json{{"version", "2"}, {"note", "n"}, {"host", "h"}, {"path", "/Helmward.exe"}}, false},
        {json{{"version", "2"}, {"note", "n"}, {"builds", {{"windows-x64", {{"host", "h"}, {"path", "/p"}}}}}}, false},
        {json{{"version", "2"}, {"note", "n"}, {"builds", {{PPU::ThisPlatformName(), "/p"}}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest.dump());
        const PPU::UpdateCheckResult result = PPU::EvaluateUpdateManifest(c.manifest.dump(), 200, "1.0.0.0", "");
        // A build that cannot be installed does not hide the new version; it clears the
        // installable flag and nothing else.
        ASSERT_EQ(result.outcome, UpdateCheckOutcome::NewVersion);
        EXPECT_EQ(result.installable, c.installable);
        EXPECT_EQ(result.manifest, c.manifest) << "the form gets the whole manifest";
    }
    PPU::PlatformBuild build;
    ASSERT_TRUE(PPU::ReadPlatformBuild(Manifest("/b", hash), PPU::ThisPlatformName(), build));
    // The 64 'A' come back as 'a', so the stored hash can be compared directly with a lowercase
    // digest.
    EXPECT_EQ(build.sha256, std::string(64, 'a'));
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // test for the prefix.
    EXPECT_EQ(PPU::ThisPlatformName().rfind("linux-", 0), 0u);
    EXPECT_FALSE(PPU::GetProgramVersion().empty());
}

class UpdateTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The manager stops first, so that no task is still using the endpoints or the pool. The
        // endpoints are shared by the whole process and must be reset, or the next test would
        // inherit this one's host and port.
        EXPECT_TRUE(manager.Shutdown());
        OnlineEndpoints::Instance().Reset();
        EXPECT_TRUE(cache.WaitForLookups(5s));
    }

    // Runs a check against the web host at the port until its result arrives.
    std::optional<PPU::UpdateCheckResult> Check(uint16_t port, std::string space = "")
    {
        // The task takes its address from the shared endpoints, so they are set before it is
        // submitted.
        OnlineEndpoints::Instance().SetWebHost({"127.0.0.1", port});
        auto* task = new PPU::UpdateTask("1.0.0.0");
        task->Http().pool = &pool;
        // The space name is captured by value, so the callback does not depend on the parameter of
        // this function.
        task->spaceName = [space] { return space; };
        std::optional<PPU::UpdateCheckResult> result;
        // The callback writes to a local variable by reference, which is why the function polls
        // until the manager is idle before it returns. The result stays empty if the callback was
        // never called.
        task->onResult = [&result](const PPU::UpdateCheckResult& r) { result = r; };
        manager.Submit(task);
        EXPECT_TRUE(TestSupport::PollUntil(manager, [this] { return manager.IsIdle(); }));
        return result;
    }

    // A program folder holding the running executable ("helmward", its old contents, mode 0755).
    std::string Executable()
    {
        const std::string path = temp.WriteFile("program/helmward", kOldProgram);
        // The mode is set explicitly, so it does not depend on the umask; the install test later
        // expects the new file to have the same 0755.
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
        return path;
    }

    // Builds a download without submitting it, so that a test can also submit it and act while it
    // is running. The port comes from the shared endpoints, the host from the manifest's build.
    PPU::DownLoadTask* NewDownload(const json& manifest, uint16_t port, const std::string& executable)
    {
        OnlineEndpoints::Instance().SetDownloadPort(port);
        auto* task = new PPU::DownLoadTask(manifest);
        task->Http().pool = &pool;
        // Points the install at the file in the temporary folder, so the running test program is
        // not the one replaced.
        task->executablePath = executable;
        // The result goes to a fixture member and not to a local, because the closing test returns
        // to its own code while the task is still running.
        task->onResult = [this](const PPU::DownloadResult& r) { downloaded = r; };
        return task;
    }

    std::optional<PPU::DownloadResult> Download(const json& manifest, uint16_t port, const std::string& executable)
    {
        // Clears the result of an earlier download; otherwise a later round of a loop could pass
        // on a stale one.
        downloaded.reset();
        manager.Submit(NewDownload(manifest, port, executable));
        EXPECT_TRUE(TestSupport::PollUntil(manager, [this] { return manager.IsIdle(); }));
        return downloaded;
    }

    // The names in the program folder: nothing but the executable may be left.
    std::vector<std::string> FolderNames() const
    {
        // The iterator's order is unspecified. The callers compare with a single name or look at
        // the count, so no sorting is needed.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(temp.Join("program"))) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    }

    // A real script that does nothing. It is valid to run, and its contents differ from the
    // programs the tests download.
    static constexpr const char* kOldProgram = "#!/bin/sh\nexit 0\n";

    TestSupport::TempDir temp;
    TestSupport::ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
    // Declared after the cache and the pool and therefore destroyed before them, since submitted
    // tasks hold a pointer to the pool.
    TaskManager manager;
    std::optional<PPU::DownloadResult> downloaded;
};

TEST_F(UpdateTest, CheckAsksTheWebHostForTheManifest)
{
    HttpTestServer server(
        [](const HttpTestRequest&) { return HttpTestResponse::Ok(R"({"version":"1.0.0.0","note":"n"})"); });
    const auto result = Check(server.Port());
    // The fatal check guards the dereference below: a check that never reported would leave the
    // result empty.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, UpdateCheckOutcome::UpToDate) << "the same version gives the toast";
    ASSERT_EQ(server.RequestCount(), 1u);
    const HttpTestRequest request = server.Requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/download/vurevadi64.json");
    EXPECT_EQ(request.Header("Host"), "127.0.0.1");
}

TEST_F(UpdateTest, CheckOffersTheUpdateToAListedSpaceWhateverItsCase)
{
    // The single name in braces becomes a one-element JSON array, the form in which wsp is
    // evaluated. There is no "builds" key, so the version can be announced but not installed.
    const json manifest = {{"version", "2.0.0.0"}, {"note", "修正"}, {"wsp", {"Shanghai-Pilots"}}};
    HttpTestServer server([manifest](const HttpTestRequest&) { return HttpTestResponse::Ok(manifest.dump()); });

    auto result = Check(server.Port(), "SHANGHAI-pilots");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, UpdateCheckOutcome::NewVersion);
    EXPECT_EQ(result->manifest, manifest);
    EXPECT_FALSE(result->installable) << "no build for this platform: the form without its install action";

    // The same manifest is served again, and the space that is not listed gets the same outcome as
    // a program that is up to date.
    result = Check(server.Port(), "Ningbo-Pilots");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, UpdateCheckOutcome::UpToDate);
}

TEST_F(UpdateTest, CheckAnsweredWith404OrRefusedGivesItsToast)
{
    HttpTestServer server(
        [](const HttpTestRequest&) { return HttpTestResponse::Status(404, "<html><body>Not Found</body></html>"); });
    auto result = Check(server.Port());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, UpdateCheckOutcome::UpToDate);
    EXPECT_STREQ(PPU::UpdateCheckToast(result->outcome), "已经是最新版本");

    // Starting a server and stopping it yields a port on which nobody listens any more, so the
    // connection is refused at once and no timeout has to run out.
    TestSupport::TcpTestServer closed;
    const uint16_t unused = closed.Port();
    closed.Stop();
    result = Check(unused);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, UpdateCheckOutcome::NetworkDown);
    EXPECT_STREQ(PPU::UpdateCheckToast(result->outcome), "网络断开，无法获取版本信息");
}

// Only a whole manifest is evaluated: one cut short offers no version, however well its first bytes read, and one
// larger than the limit is unreadable.
TEST_F(UpdateTest, AManifestCutShortOrTooLargeOffersNoVersion)
{
    const std::string manifest = Manifest("/b").dump();
    struct Case {
        const char* name;
        TestSupport::TcpTestServer::Handler server;
        UpdateCheckOutcome outcome;
    };
    // In the first two cases all of the manifest's bytes arrive, and just the framing is
    // incomplete: the length announces 100 bytes more than are sent, or the closing zero-size
    // chunk is missing. Both count as a network failure. The endless body is bounded at 16 times
    // the limit, far past the point where the check must give up, and it is reported as unreadable
    // instead.
    const std::vector<Case> cases = {
        {"length announces more than arrives",
         TestSupport::Script({TestSupport::ExpectUntil("\r\n\r\n"),
                              TestSupport::Reply("HTTP/1.1 200 OK\r\nContent-Length: " +
                                                 std::to_string(manifest.size() + 100) + "\r\n\r\n" + manifest),
                              TestSupport::CloseConnection()}),
         UpdateCheckOutcome::NetworkDown},
        {"chunks without their last chunk",
         TestSupport::Script({TestSupport::ExpectUntil("\r\n\r\n"),
                              TestSupport::Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                                 TestSupport::HexText(manifest.size()) + "\r\n" + manifest + "\r\n"),
                              TestSupport::CloseConnection()}),
         UpdateCheckOutcome::NetworkDown},
        {"endless chunks",
         TestSupport::EndlessBody(TestSupport::EndlessFraming::Chunked, 16 * PPU::kUpdateManifestLimit),
         UpdateCheckOutcome::Unreadable},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        TestSupport::TcpTestServer server(item.server);
        const auto result = Check(server.Port());
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->outcome, item.outcome);
        EXPECT_TRUE(result->manifest.is_null());
    }
}

TEST_F(UpdateTest, WholeDownloadLandsWithItsRunBitThroughARename)
{
    // With 100000 filler characters the program is 100020 bytes long, too much for a single small
    // read. The filler is a shell comment, so the file would still run.
    const std::string program = "#!/bin/sh\necho new\n" + std::string(100000, '#') + "\n";
    HttpTestServer server([program](const HttpTestRequest& request) {
        // Other paths get a 404, so a successful install also proves that the build's path was
        // requested.
        return request.target == "/builds/helmward" ? HttpTestResponse::Ok(program) : HttpTestResponse::Status(404);
    });
    const std::string executable = Executable();
    struct stat before = {};
    // Keeps the old inode number for the comparison after the install.
    ASSERT_EQ(::stat(executable.c_str(), &before), 0);
    // The running program keeps its file open: what it sees must not change.
    const int running = ::open(executable.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);

    // Created before the download starts, so that it is in place when the file is published.
    TestSupport::PublishSteps steps;
    const auto result = Download(Manifest("/builds/helmward", Sha256Hex(program)), server.Port(), executable);

    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->installed);
    EXPECT_EQ(result->failure, DownloadFailure::None);
    EXPECT_EQ(PPU::DownloadFailureToast(result->failure), nullptr);
    // Synced, renamed over the executable, and the folder synced, so the new name survives a power cut.
    const std::vector<TestSupport::PublishSteps::Step> published = steps.Steps();
    ASSERT_EQ(published.size(), 3u);
    // Just the kind of step is compared here, because the temporary file's name is chosen by the
    // download and not known to the test.
    EXPECT_EQ(published[0].first, PublishStep::FileSynced);
    EXPECT_EQ(published[1], (TestSupport::PublishSteps::Step{PublishStep::Renamed, executable}));
    EXPECT_EQ(published[2], (TestSupport::PublishSteps::Step{PublishStep::FolderSynced, temp.Join("program")}));
    EXPECT_EQ(ReadWholeFile(executable), program);
    struct stat after = {};
    ASSERT_EQ(::stat(executable.c_str(), &after), 0);
    // The mask keeps the permission bits together with the set-id and sticky bits, so an
    // unexpected special bit would fail the check too.
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    // The old file is still held open, so its inode cannot have been freed and given to the new
    // one; different numbers really mean different files.
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed into place, not the old one rewritten";
    char seen[64] = {};
    // Reads through the descriptor opened before the install. The buffer is zeroed and one byte is
    // held back, so the text is always terminated; the old script is 17 bytes long and fits
    // easily.
    EXPECT_EQ(::pread(running, seen, sizeof seen - 1, 0), static_cast<ssize_t>(std::string(kOldProgram).size()));
    EXPECT_EQ(std::string(seen), kOldProgram);
    ::close(running);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"helmward"});
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests().front().Header("Host"), "127.0.0.1");
}

// A link at the executable's name (to a program elsewhere): the download is installed in the link's place, never
// written through it, and the program the link led to stays as it was; the download's own file is made anew under a
// name of its own, never through a link.
TEST_F(UpdateTest, ALinkAtTheExecutablesNameIsReplacedNeverWrittenThrough)
{
    const std::string program = "#!/bin/sh\necho new\n";
    HttpTestServer server([program](const HttpTestRequest& request) {
        return request.target == "/builds/helmward" ? HttpTestResponse::Ok(program) : HttpTestResponse::Status(404);
    });
    const std::string elsewhere = temp.WriteFile("elsewhere/helmward", kOldProgram);
    // The folder has to be made by hand, because Executable(), which otherwise creates it along
    // with the file, is not used here.
    std::filesystem::create_directories(temp.Join("program"));
    const std::string executable = temp.Join("program/helmward");
    ASSERT_EQ(::symlink(elsewhere.c_str(), executable.c_str()), 0);

    const auto result = Download(Manifest("/builds/helmward", Sha256Hex(program)), server.Port(), executable);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->installed);
    struct stat info = {};
    // lstat looks at the name itself. stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(::lstat(executable.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(ReadWholeFile(executable), program);
    // Writing through the link would have shown up here, in the file it pointed to.
    EXPECT_EQ(ReadWholeFile(elsewhere), kOldProgram);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"helmward"});
}

// Each case ends in a failure of its own kind, yet all must leave the same state behind: the old
// executable unchanged and no temporary file next to it.
TEST_F(UpdateTest, DownloadThatIsNotWholeOrNotMatchingInstallsNothing)
{
    const std::string program = "#!/bin/sh\necho new\n";
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    struct Case {
        const char* name;
        HttpTestResponse response;
        std::optional<std::string> sha256;
        DownloadFailure failure;
    };
    HttpTestResponse cut;
    // Announces 1000 bytes, sends 100 and closes, so 900 are missing when the connection ends.
    cut.raw = head + std::string(100, '#');
    cut.close = true;
    HttpTestResponse huge;
    // Announces 600000000 bytes but sends 100. The expected TooLarge therefore has to come from
    // the announced length, since the bytes that arrive are few.
    huge.raw = "HTTP/1.1 200 OK\r\nContent-Length: 600000000\r\n\r\n" + std::string(100, '#');
    huge.close = true;
    // This body and the close-delimited one arrive whole. They are refused because they state no
    // length in advance against which the file could be checked.
    HttpTestResponse chunked = HttpTestResponse::Ok(program);
    chunked.framing = HttpFraming::Chunked;
    HttpTestResponse closeDelimited = HttpTestResponse::Ok(program);
    closeDelimited.framing = HttpFraming::CloseDelimited;
    // The wrong hash is that of the program with an "x" added: well formed, so the build is
    // accepted and the failure comes from comparing the contents. The empty answer is a successful
    // transfer of nothing, which must not replace the program either.
    const std::vector<Case> cases = {
        {"cut short", cut, std::nullopt, DownloadFailure::RequestFailed},
        {"wrong hash", HttpTestResponse::Ok(program), Sha256Hex(program + "x"), DownloadFailure::HashMismatch},
        {"not found", HttpTestResponse::Status(404, "<html>gone</html>"), std::nullopt, DownloadFailure::BadStatus},
        {"too large", huge, std::nullopt, DownloadFailure::TooLarge},
        {"chunked", chunked, std::nullopt, DownloadFailure::NoLength},
        {"close-delimited", closeDelimited, std::nullopt, DownloadFailure::NoLength},
        {"empty", HttpTestResponse::Ok(""), std::nullopt, DownloadFailure::LengthMismatch},
    };
    // One executable serves all the cases, so damage done by one would also be seen in those after
    // it.
    const std::string executable = Executable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpTestResponse response = c.response;
        HttpTestServer server([response](const HttpTestRequest&) { return response; });

        const auto result = Download(Manifest("/builds/helmward", c.sha256), server.Port(), executable);

        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->installed);
        EXPECT_EQ(result->failure, c.failure);
        // The result tells the reasons apart, but the user gets the same text for each of these
        // failures.
        EXPECT_STREQ(PPU::DownloadFailureToast(result->failure), "保存失败");
        EXPECT_EQ(ReadWholeFile(executable), kOldProgram);
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"helmward"});
    }
}

TEST_F(UpdateTest, DownloadWithoutABuildForThisPlatformSendsNothing)
{
    HttpTestServer server;
    const std::string executable = Executable();
    json manifest = Manifest("/builds/helmward");
    // The outer host and path remain. They must not serve as a fallback, which is why the server
    // is expected to see no request.
    manifest.erase("builds");

    const auto result = Download(manifest, server.Port(), executable);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->failure, DownloadFailure::NoBuild);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(ReadWholeFile(executable), kOldProgram);
}

TEST_F(UpdateTest, ClosingDuringATricklingDownloadIsBoundedAndInstallsNothing)
{
    // At 16 bytes every 50 ms, the 100000 bytes need 6250 pieces and more than five minutes. The
    // download cannot end by itself during the test, so a quick shutdown must come from cancelling
    // it.
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse response = HttpTestResponse::Ok(std::string(100000, '#'));
        response.writePiece = 16;
        response.writePause = 50ms;
        return response;
    });
    const std::string executable = Executable();
    // Submitted directly, because Download() would wait for the task to finish.
    manager.Submit(NewDownload(Manifest("/builds/helmward"), server.Port(), executable));
    ASSERT_TRUE(server.WaitForRequests(1));
    // A temporary file exists once the answer's head has arrived.
    ASSERT_TRUE(TestSupport::WaitUntil([this] { return FolderNames().size() == 2; }));

    // The time is taken after the temporary file has appeared, so it covers the shutdown alone, in
    // the middle of the body. A steady clock is not disturbed by changes of the system time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager.Shutdown());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    EXPECT_FALSE(downloaded.has_value()) << "a cancelled task is not completed";
    EXPECT_EQ(ReadWholeFile(executable), kOldProgram);
    // The half-written temporary file must be gone again once Shutdown has returned.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"helmward"});
}

// The confirmation's OK sets the application's restart flag; on exit the application starts the executable, which
// is now the downloaded one: a script that leaves a mark.
TEST_F(UpdateTest, RestartAfterTheInstallStartsTheNewExecutable)
{
    // The mark lies outside the program folder. The quotes in the script keep the path in one
    // piece even if it contains blanks.
    const std::string mark = temp.Join("ran.txt");
    const std::string program = "#!/bin/sh\necho ran > '" + mark + "'\n";
    HttpTestServer server([program](const HttpTestRequest&) { return HttpTestResponse::Ok(program); });
    const std::string executable = Executable();

    ApplicationParts parts;
    parts.startProgram = &StartProgram;
    // Folder and name together must give the same path that Executable() returns, because the
    // download installs there and the application starts the program from these two parts.
    parts.programFolder = temp.Join("program");
    parts.executableName = "helmward";
    Application application(std::move(parts));

    // The manifest gives no hash, so this also shows that a build without one can be installed.
    const auto result = Download(Manifest("/builds/helmward"), server.Port(), executable);
    ASSERT_TRUE(result.has_value());
    // Fatal, so that a failed install stops the test here and the old program is not started in
    // its place.
    ASSERT_TRUE(result->installed);
    application.restartRequested = true;  // the confirmation's OK
    EXPECT_EQ(application.ExitInstance(), 0);

    // The new program runs as a process of its own, and the mark may appear after ExitInstance has
    // returned. The old script writes nothing, so this text can come from the downloaded one
    // alone.
    EXPECT_TRUE(TestSupport::WaitUntil([&mark] { return ReadWholeFile(mark) == "ran\n"; }));
}

}  // namespace
}  // namespace Velkor
