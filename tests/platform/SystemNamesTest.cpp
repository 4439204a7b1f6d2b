// The words of a command line given to the user: a word quoted where a shell would read it otherwise, and a path named
// by the folder the system resolves it to, never through a link, an entry's own name kept (a link there is named as
// the link).
#include "platform/SystemNames.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/AccessLists.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

TEST(SystemNamesTest, AWordOfTheCommandIsQuotedWhereTheShellWouldReadItOtherwise)
{
    const struct {
        const char* word;
        const char* quoted;
    } cases[] = {
        {"/home/pilot/helmward/Velkor.Pilot", "/home/pilot/helmward/Velkor.Pilot"},
        {"u:pilot:rwX", "u:pilot:rwX"},
        {"pilot:", "pilot:"},
        {"/home/pilot/Helmward Pilot/Velkor.Pilot", "'/home/pilot/Helmward Pilot/Velkor.Pilot'"},
        {"/home/o'brien/Velkor.Pilot", "'/home/o'\\''brien/Velkor.Pilot'"},
        {"/home/pilot/$HOME;rm", "'/home/pilot/$HOME;rm'"},
        {"/home/pilot/海图/Velkor.Pilot", "'/home/pilot/海图/Velkor.Pilot'"},
        {"", "''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(ShellWord(c.word), c.quoted);
        // The shell reads the quoted word back as the word.
        std::string echoed;
        ASSERT_TRUE(TestSupport::RunTool({"/bin/sh", "-c", "printf %s " + ShellWord(c.word)}, &echoed));
        EXPECT_EQ(echoed, c.word);
    }
}

TEST(SystemNamesTest, ACommandsPathIsNamedInTheFolderTheSystemResolvesAndItsOwnLinkIsKept)
{
    TestSupport::TempDir temp;
    const std::string real = temp.MakeDir("disk/Velkor.Pilot");
    const std::string file = temp.WriteFile("disk/Velkor.Pilot/20250101.hdb", "x");
    const std::string link = temp.Join("Velkor.Pilot");
    ASSERT_EQ(::symlink("disk/Velkor.Pilot", link.c_str()), 0);
    const std::string fileLink = temp.Join("disk/Velkor.Pilot/today.hdb");
    ASSERT_EQ(::symlink(file.c_str(), fileLink.c_str()), 0);
    // The folders as the system resolves them, by the standard library's own walk.
    const std::string realTemp = std::filesystem::canonical(temp.Path()).string();
    const std::string realFolder = std::filesystem::canonical(real).string();

    const struct {
        std::string path;
        std::string resolved;
        std::string inResolvedFolder;
    } cases[] = {
        {link, realFolder, realTemp + "/Velkor.Pilot"},
        {link + "/", realFolder, realTemp + "/Velkor.Pilot"},
        {link + "/20250101.hdb", realFolder + "/20250101.hdb", realFolder + "/20250101.hdb"},
        {link + "/today.hdb", realFolder + "/20250101.hdb", realFolder + "/today.hdb"},
        {link + "/not-there-yet.hdb", link + "/not-there-yet.hdb", realFolder + "/not-there-yet.hdb"},
        {temp.Join("nowhere/x"), temp.Join("nowhere/x"), temp.Join("nowhere/x")},
        {"/", "/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ResolvedPath(c.path), c.resolved);
        EXPECT_EQ(PathInResolvedFolder(c.path), c.inResolvedFolder);
    }
}

}  // namespace
}  // namespace Velkor
