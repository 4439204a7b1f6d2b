/*
 * Runs the file system helpers against real files and checks what is left on disk as well as what
 * the calls return. A test that needs files builds a small tree in its own TempDir, calls a helper
 * on it, then looks at the result through FileExists, ReadWholeFile, GetPathKind or lstat. The
 * publishing tests also read the recorded steps, because the order of syncing and renaming cannot
 * be seen from the final files. The program folder, the history folder, the umask and the time
 * zone are shared by the whole process, so tests that change them put them back or use a scoped
 * object.
 */
#include "base/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/Text.h"
#include "tests/support/PublishSteps.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

// Bridges two path types: TempDir hands out narrow strings, while the listing, kind and deletion
// helpers take wide ones.
std::wstring W(const std::string& text)
{
    return Utf8ToWide(text);
}

// Restores the program folder a test changed.
class ProgramFolderGuard {
public:
    // The folder is read at construction, so the guard has to be declared before the test calls
    // SetProgramFolder; declared later, it would save and restore the test's own folder.
    ProgramFolderGuard() : saved_(ProgramFolder()) {}
    // A failed ASSERT returns from the test body, and the destructor still runs then, so the next
    // test starts with the earlier folder.
    ~ProgramFolderGuard() { SetProgramFolder(saved_); }

private:
    // Held by value, so later calls of SetProgramFolder cannot change what will be restored.
    std::string saved_;
};

TEST(FileSystem, ExistenceAndKinds)
{
    TempDir dir;
    std::string file = dir.WriteFile("a.txt", "x");
    std::string empty = dir.MakeDir("empty");
    // The folder "full" is not made separately; the directory checks below rely on WriteFile
    // making it on the way.
    dir.WriteFile("full/b.txt", "y");

    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(empty));
    EXPECT_FALSE(FileExists(dir.Join("missing")));

    // The flag is set to the opposite of the expected answer before the checks, so a call that
    // left it alone would fail.
    bool isEmpty = false;
    EXPECT_EQ(GetPathKind(W(empty), &isEmpty), PathKind::Directory);
    EXPECT_TRUE(isEmpty);
    EXPECT_EQ(GetPathKind(W(dir.Join("full")), &isEmpty), PathKind::Directory);
    EXPECT_FALSE(isEmpty);
    isEmpty = false;
    EXPECT_EQ(GetPathKind(W(file), &isEmpty), PathKind::File);
    // The flag is true for a file even though a.txt holds one byte, and for a missing path as
    // well. Among these cases only the folder with an entry in it gives false, so the flag says
    // nothing about a file's size.
    EXPECT_TRUE(isEmpty);
    isEmpty = false;
    EXPECT_EQ(GetPathKind(L"", &isEmpty), PathKind::Missing);
    EXPECT_TRUE(isEmpty);
    EXPECT_EQ(GetPathKind(W(dir.Join("missing"))), PathKind::Missing);
    // A Windows-style separator finds the same file.
    EXPECT_EQ(GetPathKind(W(dir.Path() + "full\\b.txt")), PathKind::File);
}

TEST(FileSystem, NamePatterns)
{
    // Matching ignores case and has to cover the whole name: "x.hdbx" fails "*.hdb". An ending of
    // ".*" also accepts a name without any dot, so "README" fits "*.*" and "cell" fits "cell.*". A
    // "?" takes one character here, which is why "cell12.znc" fails "cell?.znc".
    const std::tuple<const wchar_t*, const wchar_t*, bool> cases[] = {
        {L"20240101.hdb", L"*.hdb", true},
        {L"20240101.HDB", L"*.hdb", true},
        {L"notes.txt", L"*.hdb", false},
        {L"README", L"*.*", true},
        {L"a.b.c", L"*.*", true},
        {L"cell.znc", L"cell.*", true},
        {L"cell", L"cell.*", true},
        {L"cell1.znc", L"cell?.znc", true},
        {L"cell12.znc", L"cell?.znc", false},
        {L"x.hdbx", L"*.hdb", false},
        {L"abc", L"a*c", true},
        {L"ab", L"a*c", false},
    };
    for (const auto& [name, pattern, expected] : cases) {
        EXPECT_EQ(MatchesNamePattern(name, pattern), expected) << WideToUtf8(name) << " ~ " << WideToUtf8(pattern);
    }
}

TEST(FileSystem, ListingByKindAndPattern)
{
    TempDir dir;
    dir.WriteFile("b.hdb", "");
    dir.WriteFile("a.hdb", "");
    dir.WriteFile("c.txt", "");
    // A folder whose name fits the file pattern, so that the kind argument and not the pattern has
    // to keep it apart from the files.
    dir.MakeDir("sub.hdb");
    std::string base = dir.Path().substr(0, dir.Path().size() - 1);  // without the trailing separator

    std::vector<std::wstring> out;
    // The last two arguments turn recursion off and set no limit; a limit of 0 means unlimited.
    ListDirectoryRecursive(W(base), L"*.hdb", out, ListKind::Files, false, 0);
    // The result is expected in name order, although b.hdb was written first. A base given without
    // a separator gets exactly one before the name.
    EXPECT_EQ(out, (std::vector<std::wstring>{W(base + "/a.hdb"), W(base + "/b.hdb")}));

    out.clear();
    ListDirectoryRecursive(W(base), L"*.hdb", out, ListKind::Directories, false, 0);
    EXPECT_EQ(out, (std::vector<std::wstring>{W(base + "/sub.hdb")}));

    out.clear();
    ListDirectoryRecursive(W(base), L"*.*", out, ListKind::Everything, false, 0);
    // Three files and one folder; the entries "." and ".." are not counted.
    EXPECT_EQ(out.size(), 4u);

    out.clear();
    // Five calls that must add nothing: the patterns "..", "." and the empty one, a kind cast from
    // 3, and a missing folder. The listing appends to the vector, so one check after the last call
    // covers them together.
    ListDirectoryRecursive(W(base), L"..", out, ListKind::Everything, false, 0);
    ListDirectoryRecursive(W(base), L".", out, ListKind::Everything, false, 0);
    ListDirectoryRecursive(W(base), L"", out, ListKind::Everything, false, 0);
    ListDirectoryRecursive(W(base), L"*.*", out, static_cast<ListKind>(3), false, 0);
    ListDirectoryRecursive(W(dir.Join("missing")), L"*.*", out, ListKind::Everything, true, 0);
    EXPECT_TRUE(out.empty());
}

TEST(FileSystem, RecursiveListingWithLimitTakesTopFolderFirst)
{
    TempDir dir;
    // Four files on top and sixteen below are chosen to fit the limit of 5: a listing that takes
    // the top folder first returns its four files and has room for just one from "a".
    for (int i = 0; i < 4; ++i) {
        dir.WriteFile("top" + std::to_string(i) + ".dat", "");
    }
    for (int i = 0; i < 16; ++i) {
        dir.WriteFile("a/f" + std::to_string(i) + ".dat", "");
    }
    std::vector<std::wstring> out;
    ListDirectoryRecursive(W(dir.Path()), L"*.dat", out, ListKind::Files, true, 5);
    ASSERT_EQ(out.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i], W(dir.Join("top" + std::to_string(i) + ".dat")));
    }
    // Within the subfolder the first name in order is taken, f0.dat.
    EXPECT_EQ(out[4], W(dir.Join("a/f0.dat")));

    // The limit counts what the vector held before the call.
    std::vector<std::wstring> prefilled(3, L"x");
    // Three entries are already there, so only two of the twenty matching files are added before
    // the limit of 5 is reached.
    ListDirectoryRecursive(W(dir.Path()), L"*.dat", prefilled, ListKind::Files, true, 5);
    EXPECT_EQ(prefilled.size(), 5u);

    out.clear();
    ListDirectoryRecursive(W(dir.Path()), L"*.dat", out, ListKind::Files, true, 0);
    // With limit 0 the whole tree comes back: 4 + 16 files.
    EXPECT_EQ(out.size(), 20u);
}

TEST(FileSystem, HistoryListingIsLimited)
{
    TempDir dir;
    // 305 files go just over the cap of 300. Counting from 1000 keeps the numbers at four digits,
    // h1000 to h1304, so name order and number order agree.
    for (int i = 0; i < 305; ++i) {
        dir.WriteFile("h" + std::to_string(1000 + i) + ".hdb", "");
    }
    dir.WriteFile("other.json", "");
    // ListDirectoryLimited takes no folder argument and reads the history folder, a process-wide
    // setting. It is put back straight after the call, before the checks.
    std::string saved = HistoryFolder();
    SetHistoryFolder(dir.Path());
    std::vector<std::string> out;
    ListDirectoryLimited("*.hdb", out);
    SetHistoryFolder(saved);
    // The cap drops the end of the list and not its start, as h1000.hdb is still the first entry.
    // The .json file does not fit the pattern.
    EXPECT_EQ(out.size(), 300u);
    EXPECT_EQ(out.front(), dir.Join("h1000.hdb"));
}

TEST(FileSystem, DeleteDirectoryContentsKeepsSubfolders)
{
    TempDir dir;
    dir.WriteFile("x/a.txt", "");
    dir.WriteFile("x/b", "");
    dir.WriteFile("x/sub/c.txt", "");
    // Only the files lying directly in "x" go, with or without an extension. The subfolder keeps
    // its file, and "x" itself stays.
    DeleteDirectoryContents(W(dir.Join("x")));
    EXPECT_FALSE(FileExists(dir.Join("x/a.txt")));
    EXPECT_FALSE(FileExists(dir.Join("x/b")));
    EXPECT_TRUE(FileExists(dir.Join("x/sub/c.txt")));
    EXPECT_TRUE(FileExists(dir.Join("x")));
}

TEST(FileSystem, DeletePathRemovesTreeWithoutFollowingLinks)
{
    TempDir dir;
    dir.WriteFile("victim/keep.txt", "precious");
    dir.WriteFile("tree/a.txt", "");
    dir.WriteFile("tree/sub/deeper/b.txt", "");
    dir.MakeDir("tree/empty");
    // One link to a folder sits deep in the tree and one to a file sits near its top. A deletion
    // that followed either would reach victim/keep.txt, so reading that file afterwards covers
    // both.
    ASSERT_EQ(symlink(dir.Join("victim").c_str(), dir.Join("tree/sub/link").c_str()), 0);
    ASSERT_EQ(symlink(dir.Join("victim/keep.txt").c_str(), dir.Join("tree/filelink").c_str()), 0);

    DeletePath(W(dir.Join("tree")));
    EXPECT_FALSE(FileExists(dir.Join("tree")));
    EXPECT_EQ(TestSupport::ReadWholeFile(dir.Join("victim/keep.txt")), "precious");

    // A link given directly is removed, its target kept.
    ASSERT_EQ(symlink(dir.Join("victim").c_str(), dir.Join("direct").c_str()), 0);
    DeletePath(W(dir.Join("direct")));
    std::error_code error;
    // is_symlink examines the link itself without following it, so it tells whether the link is
    // gone even though its target still exists. The overload with an error_code does not throw.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.Join("direct"), error));
    EXPECT_TRUE(FileExists(dir.Join("victim/keep.txt")));

    // So is a link written with a trailing separator, which would otherwise name the target folder.
    for (const char* separator : {"/", "\\", "//"}) {
        // The link is made anew for each spelling of the separator. Should a round leave its link
        // behind, symlink fails in the next one and the ASSERT stops the test there.
        ASSERT_EQ(symlink(dir.Join("victim").c_str(), dir.Join("slashed").c_str()), 0);
        DeletePath(W(dir.Join("slashed") + separator));
        EXPECT_EQ(TestSupport::ReadWholeFile(dir.Join("victim/keep.txt")), "precious") << separator;
        EXPECT_FALSE(std::filesystem::is_symlink(dir.Join("slashed"), error)) << separator;
    }

    // A folder written with a trailing separator is removed like one without.
    dir.WriteFile("other/x.txt", "");
    DeletePath(W(dir.Join("other/")));
    EXPECT_FALSE(FileExists(dir.Join("other")));

    // Neither a missing path nor an empty one gives DeletePath anything to remove; these calls
    // only have to return normally.
    DeletePath(W(dir.Join("missing")));
    DeletePath(L"");
    std::string file = dir.WriteFile("single.txt", "");
    DeletePath(W(file));
    EXPECT_FALSE(FileExists(file));
}

TEST(FileSystem, FindFileInDirectorySearchesFourFoldersUp)
{
    TempDir dir;
    ProgramFolderGuard guard;
    // Counted from bin, near.dat in "4" is two folders up, limit.dat in "2" is four up and far.dat
    // in "1" is five up. The last two stand on either side of the search limit.
    std::string program = dir.MakeDir("1/2/3/4/5/bin");
    dir.WriteFile("1/2/3/4/near.dat", "");
    dir.WriteFile("1/2/3/4/5/bin/here.dat", "");
    dir.WriteFile("1/far.dat", "");
    dir.WriteFile("1/2/limit.dat", "");

    SetProgramFolder(program);
    // A marker value: the failing search at the end must leave the output string as the caller had
    // it.
    std::string folder = "unchanged";
    EXPECT_TRUE(FindFileInDirectory("here.dat", folder));
    EXPECT_EQ(folder, program + "/");
    EXPECT_TRUE(FindFileInDirectory("near.dat", folder));
    // The folder comes back as the program folder with "../" steps added, not resolved to a
    // shorter path. It ends in a separator, so a file name can be appended directly.
    EXPECT_EQ(folder, program + "/../../");
    EXPECT_TRUE(FindFileInDirectory("limit.dat", folder));
    EXPECT_EQ(folder, program + "/../../../../");
    folder = "unchanged";
    EXPECT_FALSE(FindFileInDirectory("far.dat", folder));  // five folders up
    EXPECT_EQ(folder, "unchanged");
}

TEST(FileSystem, ModuleAndPathFolders)
{
    std::wstring module = GetModuleDirectory();
    // An ASSERT, because calling back() on an empty string is undefined behaviour.
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(module.back(), L'/');
    EXPECT_EQ(GetPathKind(module), PathKind::Directory);
    // Asked for this module by name, the function answers with an empty string and does not fall
    // back to the program's folder.
    EXPECT_EQ(GetModuleDirectory(L"velkor.dll"), L"");

    // The folder is what stands up to and including the last separator. A final backslash turns
    // into "/", as in "C:\dir/", except after a drive, where "C:\" stays. A name without a
    // separator has no folder and gives an empty string, and a path that already ends in a
    // separator comes back whole.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\dir\\app.exe", L"C:\\dir/"},
        {L"C:\\app.exe", L"C:\\"},
        {L"app.exe", L""},
        {L"", L""},
        {L"/opt/helmward/bin/helmward", L"/opt/helmward/bin/"},
        {L"data/charts/", L"data/charts/"},
        {L"/helmward", L"/"},
    };
    for (const auto& [path, folder] : cases) {
        EXPECT_EQ(DirectoryOfPath(path), folder) << WideToUtf8(path);
    }
    EXPECT_EQ(ConcatWide(L"ab", L"\u6E2F"), L"ab\u6E2F");
}

// The folder without its trailing separator, as the folder sync names it.
std::string FolderOf(const TempDir& dir)
{
    // Cuts exactly one character, so it relies on TempDir::Path ending in a single separator. The
    // recorded steps are compared as exact strings.
    return dir.Path().substr(0, dir.Path().size() - 1);
}

// What stands at the final path before a publication.
enum class Standing { Nothing, EmptyFile, FileWithContent, Folder };

TEST(FileSystem, PublishFileSyncsRenamesAndSyncsTheFolderAndKeepsContentWhenAsked)
{
    struct Case {
        const char* what;
        Standing standing;
        PublishMode mode;
        // Both the expected return value and the switch between the two sets of checks below.
        bool published;
    };
    const Case cases[] = {
        {"a file replaced", Standing::FileWithContent, PublishMode::Replace, true},
        {"nothing there, replacing", Standing::Nothing, PublishMode::Replace, true},
        {"nothing there, keeping content", Standing::Nothing, PublishMode::KeepContent, true},
        {"an empty file holds nothing", Standing::EmptyFile, PublishMode::KeepContent, true},
        {"a file with content is kept", Standing::FileWithContent, PublishMode::KeepContent, false},
        {"a folder is kept", Standing::Folder, PublishMode::KeepContent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that what one case leaves at list.lst cannot decide the
        // outcome of the next.
        TempDir dir;
        const std::string path = dir.Join("list.lst");
        // The temporary file lies in the same folder as the final path. A rename works only within
        // one file system, and there it replaces the target in one step.
        const std::string temporary = dir.WriteFile("list.lst.new", "new bytes");
        switch (c.standing) {
        case Standing::Nothing: break;
        case Standing::EmptyFile: dir.WriteFile("list.lst", ""); break;
        case Standing::FileWithContent: dir.WriteFile("list.lst", "old bytes"); break;
        case Standing::Folder: dir.WriteFile("list.lst/inside", "kept"); break;
        }
        // The recorder has to exist before the call whose steps it is to report.
        TestSupport::PublishSteps steps;
        EXPECT_EQ(PublishFile(temporary, path, c.mode), c.published);
        if (c.published) {
            EXPECT_EQ(TestSupport::ReadWholeFile(path), "new bytes");
            EXPECT_FALSE(FileExists(temporary));
            // The full order matters for a crash: the bytes are synced before the name leads to
            // them, and the folder is synced afterwards so that the rename itself lasts.
            EXPECT_EQ(steps.Steps(), TestSupport::PublishSteps::Whole(temporary, path, FolderOf(dir)));
        } else {
            // What stood there is untouched; the temporary file is the caller's to remove.
            EXPECT_EQ(TestSupport::ReadWholeFile(c.standing == Standing::Folder ? dir.Join("list.lst/inside") : path),
                      c.standing == Standing::Folder ? "kept" : "old bytes");
            EXPECT_EQ(TestSupport::ReadWholeFile(temporary), "new bytes");
            // A refusal comes after the temporary file has been synced, so exactly one step is
            // recorded: no rename and no folder sync follow.
            EXPECT_EQ(steps.Steps(),
                      (std::vector<TestSupport::PublishSteps::Step>{{PublishStep::FileSynced, temporary}}));
        }
    }
    // Nothing to publish, and a path published onto itself.
    TempDir dir;
    // A missing source must neither succeed nor create the target, even in Replace mode.
    EXPECT_FALSE(PublishFile(dir.Join("missing"), dir.Join("target"), PublishMode::Replace));
    EXPECT_FALSE(FileExists(dir.Join("target")));
    const std::string same = dir.WriteFile("same", "x");
    // Source and target are one file here; the call is refused and the file keeps its content.
    EXPECT_FALSE(PublishFile(same, same, PublishMode::Replace));
    EXPECT_EQ(TestSupport::ReadWholeFile(same), "x");
}

TEST(FileSystem, WriteFileReplacingLeavesTheOldTextOrTheWholeNewOne)
{
    TempDir dir;
    const std::string path = dir.WriteFile("doc.json", "old");
    TestSupport::PublishSteps steps;
    // The length is given because the text holds a zero byte: 3 + 1 + 4 = 8. Built from the
    // pointer alone, the view would end after "new".
    ASSERT_TRUE(WriteFileReplacing(path, std::string_view("new\0text", 8)));
    EXPECT_EQ(TestSupport::ReadWholeFile(path), std::string("new\0text", 8));
    // The temporary file is named by adding ".tmp" to the path, and the rename uses it up.
    EXPECT_FALSE(FileExists(path + ".tmp"));
    EXPECT_EQ(steps.Steps(), TestSupport::PublishSteps::Whole(path + ".tmp", path, FolderOf(dir)));

    // A write that cannot be made leaves nothing behind, and the old file as it was.
    steps.Clear();
    EXPECT_FALSE(WriteFileReplacing(dir.Join("missing/doc.json"), "text"));
    EXPECT_FALSE(FileExists(dir.Join("missing")));
    // A folder with something in it occupies the temporary's name. Neither unlink nor rmdir can
    // clear it, so the new text has nowhere to go and the old file must survive.
    dir.MakeDir("blocked.json.tmp/inside");
    const std::string blocked = dir.WriteFile("blocked.json", "old");
    EXPECT_FALSE(WriteFileReplacing(blocked, "text"));
    EXPECT_EQ(TestSupport::ReadWholeFile(blocked), "old");
    // The recorder was cleared before both failures, so an empty list shows that neither got as
    // far as a sync.
    EXPECT_TRUE(steps.Steps().empty());
    EXPECT_FALSE(WriteFileReplacing("", "text"));
}

TEST(FileSystem, WriteFileReplacingNeverWritesThroughALinkAtItsTemporarysName)
{
    // A link left (or put) at the temporary's name: to a file of someone's, and to a name where nothing is.
    struct Case {
        const char* name;
        bool targetExists;
    };
    // The dangling link is the harder case: opening it with plain O_CREAT would create the file it
    // names, so the target's absence has to be checked too.
    for (const Case& c : {Case{"to a file", true}, Case{"leading nowhere", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.Join("someone-elses");
        if (c.targetExists) {
            dir.WriteFile("someone-elses", "theirs");
        }
        const std::string path = dir.WriteFile("doc.json", "old");
        ASSERT_EQ(::symlink(target.c_str(), (path + ".tmp").c_str()), 0);
        ASSERT_TRUE(WriteFileReplacing(path, "new"));
        // The file at the path is a file of its own with the new text; what the link led to is as it was.
        struct stat info {};
        // lstat describes the path itself. With stat, a link left at the path would pass as the
        // regular file it leads to.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(TestSupport::ReadWholeFile(path), "new");
        EXPECT_EQ(FileExists(target), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(TestSupport::ReadWholeFile(target), "theirs");
        }
        // lstat fails only if nothing is left at the temporary's name, not even a link that leads
        // nowhere.
        EXPECT_NE(::lstat((path + ".tmp").c_str(), &info), 0);
    }
}

TEST(FileSystem, MakersOfNewFoldersAndFilesNeverTakeWhatStandsThere)
{
    TempDir dir;
    const std::string target = dir.Join("target");
    ASSERT_EQ(::symlink(target.c_str(), dir.Join("dangling").c_str()), 0);
    dir.WriteFile("file", "kept");
    // A link leading nowhere is not made through, nor is a file replaced.
    EXPECT_EQ(MakeNewFile(dir.Join("dangling"), O_WRONLY), -1);
    // errno is read right after the call, before another one can change it. EEXIST is what an
    // exclusive create reports for any existing name, a dangling link included.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(FileExists(target));
    EXPECT_EQ(MakeNewFile(dir.Join("file"), O_WRONLY), -1);
    EXPECT_EQ(TestSupport::ReadWholeFile(dir.Join("file")), "kept");
    EXPECT_FALSE(MakeNewFolder(dir.Join("dangling")));
    EXPECT_FALSE(FileExists(target));
    // MakeNewFolder makes one level only and reports the missing parent; MakeMissingFolders, used
    // further down, fills in the whole chain.
    EXPECT_FALSE(MakeNewFolder(dir.Join("missing/inner")));
    EXPECT_EQ(errno, ENOENT);

    // What they make.
    const int descriptor = MakeNewFile(dir.Join("new"), O_RDWR);
    // 0 is a valid descriptor, so only negative values mean failure. The descriptor belongs to the
    // caller, who closes it.
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(::write(descriptor, "x", 1), 1);
    ::close(descriptor);
    EXPECT_EQ(TestSupport::ReadWholeFile(dir.Join("new")), "x");
    EXPECT_TRUE(MakeNewFolder(dir.Join("folder/")));
    EXPECT_EQ(GetPathKind(W(dir.Join("folder"))), PathKind::Directory);
    // Doubled and trailing separators are accepted and do not produce folders with empty names.
    EXPECT_TRUE(MakeMissingFolders(dir.Join("a/b//c/")));
    EXPECT_EQ(GetPathKind(W(dir.Join("a/b/c"))), PathKind::Directory);
    // Folders that already stand count as success, but a file in their place does not, whether it
    // is a parent or the last name.
    EXPECT_TRUE(MakeMissingFolders(dir.Join("a/b")));
    EXPECT_FALSE(MakeMissingFolders(dir.Join("file/below")));
    EXPECT_FALSE(MakeMissingFolders(dir.Join("file")));
    EXPECT_FALSE(MakeMissingFolders(""));
}

// What the makers make is readable and writable only by those who may write its folder, whatever the umask: in a
// folder others may only read (a home left 0755) its owner's alone; where every account may write the folder, every
// account's. The files put in place through a temporary or building file keep it.
TEST(FileSystem, TheMakersGiveWhatTheyMakeTheAccessOfItsFolder)
{
    // Returns the permission bits together with setuid, setgid and sticky. If lstat fails it
    // returns 07777, which no case expects, so a missing file fails the comparison.
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    struct Case {
        const char* name;
        mode_t folder;
        mode_t file;
        mode_t made;
    };
    // Group and others get access only if the folder lets them write. In 0755 both may read but
    // not write, so a file becomes 0600 and a folder 0700. In 0707 others may write and the group
    // may not, giving 0606 and 0707.
    for (const Case& c : {Case{"readable by all", 0755, 0600, 0700}, Case{"its owner's alone", 0700, 0600, 0700},
                          Case{"writable by all, without a group of its own", 0707, 0606, 0707}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // chmod is not reduced by the umask, so the folder has exactly the mode of the case.
        ASSERT_EQ(::chmod(dir.Path().c_str(), c.folder), 0);
        // A umask that would leave more open than the rule: the rule decides.
        const mode_t umask = ::umask(0);
        // Under a umask of 0 nothing is masked away, so a mode that was too wide would show. The
        // umask belongs to the process and is put back before the ASSERT can leave the test.
        const int descriptor = MakeNewFile(dir.Join("new"), O_RDWR);
        ::umask(umask);
        ASSERT_GE(descriptor, 0);
        ::close(descriptor);
        EXPECT_EQ(modeOf(dir.Join("new")), c.file);
        // From here on the usual umask applies. With 022, for example, mkdir alone would turn 0707
        // into 0705, so the last case also needs the mode to be set regardless of the umask.
        ASSERT_TRUE(MakeNewFolder(dir.Join("folder")));
        EXPECT_EQ(modeOf(dir.Join("folder")), c.made);
        ASSERT_TRUE(MakeMissingFolders(dir.Join("a/b")));
        EXPECT_EQ(modeOf(dir.Join("a")), c.made);
        EXPECT_EQ(modeOf(dir.Join("a/b")), c.made) << "by the rule of the folder it is in";
        ASSERT_TRUE(WriteFileReplacing(dir.Join("replaced.json"), "{}"));
        EXPECT_EQ(modeOf(dir.Join("replaced.json")), c.file);
        BuildingFile building;
        ASSERT_TRUE(building.Make(dir.Join("list.lst"), ".new"));
        // The mode is checked while the file still has its building name, as it has to be right
        // before any content is put in place.
        EXPECT_EQ(modeOf(building.Path()), c.file);
    }
}

TEST(FileSystem, SizesAndWhatHoldsNothing)
{
    TempDir dir;
    const std::string empty = dir.WriteFile("empty", "");
    const std::string full = dir.WriteFile("full", "12345");
    const std::string folder = dir.MakeDir("folder");
    ASSERT_EQ(symlink(empty.c_str(), dir.Join("link").c_str()), 0);
    // RegularFileSize follows the link and finds 0 bytes, while PathHoldsNothing does not count a
    // link as nothing, even one to an empty file. A size of -1 stands for no regular file. A
    // missing path holds nothing, but the empty path and an empty folder are not treated that way.
    const struct {
        std::string path;
        int64_t size;
        bool holdsNothing;
    } cases[] = {
        {empty, 0, true},
        {full, 5, false},
        {folder, -1, false},
        {dir.Join("missing"), -1, true},
        {dir.Join("link"), 0, false},
        {"", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RegularFileSize(c.path), c.size);
        EXPECT_EQ(PathHoldsNothing(c.path), c.holdsNothing);
    }
}

TEST(FileSystem, SetPathAsideMovesAFileOrAFolderWholeUnderANameThatSaysSo)
{
    // In a POSIX zone string the sign is reversed: "CST-8" lies eight hours east of UTC. The names
    // below carry local time, so noon UTC appears as 200000.
    const TestSupport::ScopedTimeZone zone("CST-8");
    constexpr int64_t kNoonUtc = 1767268800;  // 2026-01-01 12:00:00 UTC, 20:00 in the zone
    TempDir dir;
    // 13 is the full length with the zero byte inside, 7 + 1 + 5, and shows that the move keeps
    // the bytes after it.
    const std::string path = dir.WriteFile(".velkor.cfg", std::string("damaged\0bytes", 13));
    const std::string first = SetPathAside(path, "damaged", kNoonUtc);
    EXPECT_EQ(first, path + ".damaged-20260101200000");
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(TestSupport::ReadWholeFile(first), std::string("damaged\0bytes", 13));

    // A second one in the same second takes the next free name; nothing set aside is overwritten.
    dir.WriteFile(".velkor.cfg", "second");
    const std::string second = SetPathAside(path, "damaged", kNoonUtc);
    EXPECT_EQ(second, path + ".damaged-20260101200000-2");
    EXPECT_EQ(TestSupport::ReadWholeFile(first), std::string("damaged\0bytes", 13));
    EXPECT_EQ(TestSupport::ReadWholeFile(second), "second");

    // A folder goes with everything in it; nothing there moves nothing.
    dir.WriteFile("store/inside", "kept");
    // The trailing separator is dropped before the suffix is added; otherwise the new name would
    // lie inside the folder being moved.
    const std::string folder = SetPathAside(dir.Join("store/"), "damaged", kNoonUtc);
    EXPECT_EQ(folder, dir.Join("store.damaged-20260101200000"));
    EXPECT_EQ(TestSupport::ReadWholeFile(folder + "/inside"), "kept");
    // An empty string is the answer when nothing was moved.
    EXPECT_EQ(SetPathAside(dir.Join("missing"), "damaged", kNoonUtc), "");
    EXPECT_EQ(SetPathAside("", "damaged", kNoonUtc), "");
}


// A file, or a link (itself, not what it leads to), is moved aside as SetPathAside moves it; a folder never is, nor
// is anything moved where nothing stands.
TEST(FileSystem, SetFileAsideMovesAFileOrALinkButNeverAFolder)
{
    const TestSupport::ScopedTimeZone zone("CST-8");
    constexpr int64_t kNoonUtc = 1767268800;  // 2026-01-01 12:00:00 UTC, 20:00 in the zone
    TempDir dir;
    const std::string path = dir.WriteFile("Velkor.Pilot", "the pilot's file");
    const std::string first = SetFileAside(path, "file", kNoonUtc);
    EXPECT_EQ(first, path + ".file-20260101200000");
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(TestSupport::ReadWholeFile(first), "the pilot's file");

    const std::string target = dir.WriteFile("elsewhere", "led to");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    // Label and time are those of the first call, so the link has to take the name ending in "-2"
    // and leave the first file alone.
    const std::string link = SetFileAside(path, "file", kNoonUtc);
    EXPECT_EQ(link, path + ".file-20260101200000-2");
    // readlink writes no terminating zero. The zeroed buffer and the size reduced by one leave one
    // in place for the string built from it.
    char led[256] = {};
    EXPECT_EQ(::readlink(link.c_str(), led, sizeof(led) - 1), static_cast<ssize_t>(target.size()));
    EXPECT_EQ(std::string(led), target);
    EXPECT_EQ(TestSupport::ReadWholeFile(target), "led to");
    EXPECT_EQ(TestSupport::ReadWholeFile(first), "the pilot's file");

    dir.WriteFile("Velkor.Pilot/inside", "kept");
    // Cleared first, so that the value checked below comes from this call and not from an earlier
    // one.
    errno = 0;
    EXPECT_EQ(SetFileAside(path, "file", kNoonUtc), "");
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(TestSupport::ReadWholeFile(path + "/inside"), "kept");
    errno = 0;
    EXPECT_EQ(SetFileAside(dir.Join("missing"), "file", kNoonUtc), "");
    EXPECT_EQ(errno, ENOENT);
    // A directory iterator gives no fixed order, so the names are sorted. Comparison is by
    // character value, which puts the capital V before "elsewhere".
    const std::vector<std::string> names = [&dir] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    // The complete list shows that the refused calls left no extra entry: the folder, the moved
    // file, the moved link and the link's target.
    EXPECT_EQ(names, (std::vector<std::string>{"Velkor.Pilot", "Velkor.Pilot.file-20260101200000",
                                               "Velkor.Pilot.file-20260101200000-2", "elsewhere"}));
}

}  // namespace
}  // namespace Velkor
