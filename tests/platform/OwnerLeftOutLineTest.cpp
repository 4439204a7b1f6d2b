// The line that tells of a new entry its folder's owner was left out of names, in its commands, the folder the system
// resolves and the entry in it: where the working folder's place is a link to a folder on a data disk, chgrp and
// chmod given the link would act through it.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/FolderAccess.h"
#include "platform/SystemNames.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

TEST(OwnerLeftOutLineTest, TheCommandsNameTheFolderTheLinkLeadsTo)
{
    TestSupport::TempDir temp;
    const std::string data = temp.MakeDir("disk/Velkor Pilot");
    temp.WriteFile("disk/Velkor Pilot/20250101.hdb", "x");
    const std::string working = temp.Join("Velkor.Pilot");
    ASSERT_EQ(::symlink(data.c_str(), working.c_str()), 0);
    const std::string path = working + "/20250101.hdb";
    const std::string real = std::filesystem::canonical(data).string();

    const std::string line = OwnerLeftOutText(path, OwnerLeftOut{1000, ENOTSUP});
    EXPECT_EQ(line.rfind(path + " cannot be read or written by ", 0), 0u) << line;
    const std::string commands = "(its owner: chgrp <group> " + ShellWord(real) + "; chmod 2770 " + ShellWord(real) +
                                 ") and give that group what was made there (chgrp <group> " +
                                 ShellWord(real + "/20250101.hdb") + "; chmod g+rwX " +
                                 ShellWord(real + "/20250101.hdb") + ")";
    EXPECT_NE(line.find(commands), std::string::npos) << line;
    EXPECT_EQ(line.find("chmod 2770 " + ShellWord(working)), std::string::npos) << line;
}

}  // namespace
}  // namespace Velkor
