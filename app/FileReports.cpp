/*
 * Puts trouble with files (no access, locks, links, a damaged or replaced settings store) into
 * words: an English line for the log and Chinese text for toasts and screens. Most reports go
 * through ReportFile, which sends the line to WriteLine and the short words to Toast. WriteLine
 * uses the writer set by SetFileReportWriter, or else standard error; Toast shows its words at
 * once or keeps them until ShowKeptFileReports is called with the main window there. The writer,
 * the kept toasts and the paths already told are shared between threads under one mutex.
 */
#include "app/FileReports.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/MainDialog.h"
#include "app/ShellState.h"
#include "base/KeyValueTable.h"
#include "base/WorkingFolderLinks.h"
#include "chart/EngineServices.h"
#include "platform/FileLockHolders.h"
#include "platform/SymbolicLink.h"
#include "platform/SystemNames.h"

namespace Velkor {

namespace {

// One file's toast: its name and the words after it.
struct FileToast {
    std::string name;
    std::string words;
    // Comparing both members lets Toast drop an exact repeat while other words about the same file
    // are still kept.
    friend bool operator==(const FileToast&, const FileToast&) = default;
};

// The state shared by the reports. The mutex guards the other members and is held just long enough
// to copy, change or read them.
struct Reports {
    std::mutex mutex;
    FileReportWriter writer;
    // The files whose toasts are not shown yet, in the order reported.
    std::vector<FileToast> kept;
    // The entries this user may not write whose owner and mend were told.
    std::set<std::string> toldUnwritable;
};

Reports& TheReports()
{
    // A local static is constructed at the first call, once even when several threads arrive
    // together.
    static Reports reports;
    return reports;
}

// The file's name without its folders.
std::string NameOf(const std::string& path)
{
    // Both kinds of slash count as separators. A path without one is returned whole, and a path
    // that ends in one gives an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteLine(const std::string& line)
{
    Reports& reports = TheReports();
    FileReportWriter writer;
    {
        // The writer is copied under the mutex and called after it is released, so a writer may
        // itself use these functions without locking the mutex twice.
        std::lock_guard lock(reports.mutex);
        writer = reports.writer;
    }
    if (writer) {
        writer(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// The toast of the files: the settings store's words first, then the other files' names, those with the same words
// joined under them, in the order their words were first reported.
std::string ToastText(const std::vector<FileToast>& files)
{
    std::vector<std::pair<std::string, std::string>> groups;  // words, names
    for (const FileToast& file : files) {
        // With a.db and b.db under words X and c.db under words Y, the result is "a.db、b.db X；c.db
        // Y". The search is linear, and groups keep the order of their first file.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == file.words; });
        if (group == groups.end()) {
            groups.emplace_back(file.words, std::string());
            // The insertion may have moved the vector's storage, so the iterator is taken again.
            group = groups.end() - 1;
        }
        if (!group->second.empty()) {
            group->second += "、";
        }
        group->second += file.name;
    }
    // The stable form keeps the reported order both among the groups moved to the front and among
    // the rest.
    std::stable_partition(groups.begin(), groups.end(), [](const auto& g) { return g.first == kSettingsResetText; });
    std::string text;
    for (const auto& [words, names] : groups) {
        if (!text.empty()) {
            text += "；";
        }
        text += names + " " + words;
    }
    return text;
}

// Shows the toast now when the main window is there, else keeps it for ShowKeptFileReports. The main window is
// looked for under the mutex, so a toast kept from another thread is never left behind by the kept toasts being
// shown meanwhile.
void Toast(const std::string& path, std::string_view words)
{
    FileToast file{NameOf(path), std::string(words)};
    Reports& reports = TheReports();
    {
        std::lock_guard lock(reports.mutex);
        if (RootPack() == nullptr) {
            if (std::find(reports.kept.begin(), reports.kept.end(), file) == reports.kept.end()) {
                reports.kept.push_back(std::move(file));
            }
            return;
        }
    }
    // Reached with the mutex released. The file was moved from only on the keeping path, so it is
    // still whole here.
    ShowShellToast(ToastText({file}));
}

// "user root's (uid 0)", "uid 1234's" where the user database names nobody of that number.
std::string OwnersWords(uid_t owner, const std::string& ownerName)
{
    const std::string number = "uid " + std::to_string(owner);
    return ownerName.empty() ? number + "'s" : "user " + ownerName + "'s (" + number + ")";
}

// The system's words for the error; strerror_r, as reports come from several threads.
std::string ErrorWords(int error)
{
    char buffer[256];
    // The returned pointer is what counts: this form of strerror_r may answer with a constant
    // string and leave the buffer untouched.
    return strerror_r(error, buffer, sizeof buffer);
}

std::string ModeText(mode_t mode)
{
    char text[8];
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes "0644". Four octal digits and the terminator fit the buffer.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// "用户 root", with its number "用户 root（uid 0）"; "uid 1234" without a name.
std::string OwnerScreenWords(uid_t owner, const std::string& ownerName, bool withNumber)
{
    const std::string number = "uid " + std::to_string(owner);
    if (ownerName.empty()) {
        return number;
    }
    return "用户 " + ownerName + (withNumber ? "（" + number + "）" : std::string());
}

// True when at least one entry was reached through a link, which makes the callers add the advice
// on replacing links to the command or use it in place of one.
bool AnyLink(const UnwritableFinding& finding)
{
    return std::any_of(finding.entries.begin(), finding.entries.end(),
                       [](const UnwritableEntry& entry) { return entry.link; });
}

// What is said of the links among the entries, for which no command is given.
constexpr const char* kLinkMendWords =
    "no command is given for what a link inside the working folder leads to, as it would act through the link: put "
    "the file or folder itself in the link's place";
constexpr const char* kLinkMendScreenText =
    "不为工作文件夹内的符号链接所指之处给出命令：请以文件或文件夹本身替换该链接";

// The folder a finding's command gives back: the working folder where the path lies in it, else the folder that
// holds the path's entry.
std::string TopFolderOf(const std::string& path)
{
    std::string working = WorkingFolder();
    // Trailing slashes would spoil the prefix comparison; the size test keeps the root folder "/"
    // from becoming empty.
    while (working.size() > 1 && working.back() == '/') {
        working.pop_back();
    }
    // The character after the prefix must be a slash, so with a working folder /data/work the path
    // /data/work2/a is not taken as inside. The working folder's own path is not longer than
    // itself and falls through to its parent.
    if (!working.empty() && path.size() > working.size() && path.compare(0, working.size(), working) == 0 &&
        path[working.size()] == '/') {
        return working;
    }
    std::string entry = path;
    while (entry.size() > 1 && entry.back() == '/') {
        entry.pop_back();
    }
    const size_t slash = entry.rfind('/');
    // "a.db" gives ".", "/a" gives "/" and "/x/y/" gives "/x".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : entry.substr(0, slash);
}

// Leaves out the entries told before and marks the others told; false where none is left.
bool KeepUntold(std::vector<UnwritableEntry>& entries)
{
    Reports& reports = TheReports();
    std::lock_guard lock(reports.mutex);
    // The insertion both tests and marks: it reports false for a path already in the set. Doing
    // this under one lock means two threads cannot both tell of the same entry, and a path listed
    // twice stays once.
    std::erase_if(entries, [&reports](const UnwritableEntry& entry) {
        return !reports.toldUnwritable.insert(entry.path).second;
    });
    return !entries.empty();
}

// A journal, log or index SQLite left beside a database (UnusableJournalsBeside).
bool IsJournal(const UnwritableEntry& entry)
{
    // A folder is ruled out even when its name looks like a journal's; for files an empty database
    // name means that the path is no journal.
    return !entry.folder && !DatabaseOfJournal(entry.path).empty();
}

// What the journal, log or index is, after its path on standard error and on screen.
struct JournalWords {
    const char* line;
    const char* screen;
};

JournalWords WordsOfJournal(const UnwritableEntry& entry)
{
    // What follows the database's path decides the words: "x.db-wal" leaves "-wal". Callers test
    // IsJournal first; for another path the database name would be empty and the whole path would
    // be taken as the suffix.
    const std::string_view suffix = std::string_view(entry.path).substr(DatabaseOfJournal(entry.path).size());
    if (suffix == "-wal") {
        return {", the write-ahead log of writes not yet in the file, which must be read with it,",
                "（预写日志文件，其中的写入尚未并入该文件，须与该文件一起读取）"};
    }
    if (suffix == "-shm") {
        return {", the index of the file's write-ahead log, which must be read with it,",
                "（预写日志的索引文件，须与该文件一起读取）"};
    }
    // A suffix that is neither of the two above is described as the rollback journal.
    return {", the journal of a write that was cut short, which must be rolled back before the file can be read,",
            "（写入中断时留下的日志文件，须回滚后才能读取该文件）"};
}

// The entries that keep this user from the file at the path: its own and those on the way up to top
// (UnwritableEntriesOnTheWay), with the journals beside it he may not use after its own.
std::vector<UnwritableEntry> EntriesOnTheWay(const std::string& path, const std::string& top)
{
    std::vector<UnwritableEntry> entries = UnwritableEntriesOnTheWay(path, top);
    std::vector<UnwritableEntry> journals = UnusableJournalsBeside(path);
    std::string own = path;
    while (own.size() > 1 && own.back() == '/') {
        own.pop_back();
    }
    // The file's own entry, when there is one, stands at the front. With entries [file, folder]
    // and one journal the result is [file, journal, folder]; without an entry for the file the
    // journal comes first. The order matters to UnwritableToastWords, which describes the first
    // entry.
    const bool ownFirst = !entries.empty() && entries.front().path == own;
    entries.insert(entries.begin() + (ownFirst ? 1 : 0), std::make_move_iterator(journals.begin()),
                   std::make_move_iterator(journals.end()));
    return entries;
}

// "process 4321 (sqlite3) of user pilot2 (uid 1001)".
std::string HolderWords(const FileLockHolder& holder)
{
    std::string words = "process " + std::to_string(holder.pid);
    if (!holder.name.empty()) {
        words += " (" + holder.name + ")";
    }
    // The uid is optional: a holder whose user could not be found out is named by its process
    // alone.
    if (holder.uid) {
        const std::string number = "uid " + std::to_string(*holder.uid);
        words += " of " + (holder.user.empty() ? number : "user " + holder.user + " (" + number + ")");
    }
    return words;
}

std::string HolderScreenWords(const FileLockHolder& holder)
{
    // Gives "4321（sqlite3，用户 pilot2）"; whichever of name and user is unknown is left out, and with
    // neither the brackets go too.
    std::string words = std::to_string(holder.pid);
    std::string inside = holder.name;
    if (holder.uid) {
        inside += (inside.empty() ? "" : "，") +
                  (holder.user.empty() ? "uid " + std::to_string(*holder.uid) : "用户 " + holder.user);
    }
    return inside.empty() ? words : words + "（" + inside + "）";
}

// What the list says of the file's holders: the processes named other than this one, whether a holder it names with
// no process holds it too (one of another process namespace, the holders of an open file description's lock), and
// whether this process alone holds it.
struct OtherHolders {
    FileLockHolders list;
    std::vector<FileLockHolder> named;
    bool otherNamespace = false;
    bool openFileDescription = false;
    bool onlyThisProcess = false;

    // True when some holder is known to exist but cannot be given as a process, so an empty named
    // list does not then mean that the file is free.
    bool Unnamed() const { return otherNamespace || openFileDescription; }
};

OtherHolders OtherHoldersOf(const std::string& path, const std::string& lockList)
{
    OtherHolders others;
    others.list = LockHoldersOfFile(path, lockList);
    bool self = false;
    for (const FileLockHolder& holder : others.list.holders) {
        // Tested before the process number, as such a lock belongs to an open file description and
        // its number would not name a holder.
        if (holder.openFileDescription) {
            others.openFileDescription = true;
        } else if (holder.pid == 0) {
            others.otherNamespace = true;
        } else if (holder.thisProcess) {
            self = true;
        } else {
            others.named.push_back(holder);
        }
    }
    // Claimed only when this process was seen and nothing else could hold the file; a list with
    // more holders than it gives rules the claim out.
    others.onlyThisProcess = self && others.named.empty() && !others.Unnamed() && !others.list.more;
    return others;
}

}  // namespace

// Describes what stands in the way whether or not it was told before, and marks it as told, so
// that a later TakeUntoldUnwritable does not repeat it. Nothing is returned when no entry is
// found.
std::optional<UnwritableFinding> FindUnwritable(const std::string& path, const std::string& top)
{
    UnwritableFinding finding;
    finding.entries = EntriesOnTheWay(path, top);
    if (finding.entries.empty()) {
        return std::nullopt;
    }
    finding.mend = MendOfEntries(finding.entries, top);
    // KeepUntold erases from the list it is given, so it works on a copy and the finding keeps its
    // entries in full.
    std::vector<UnwritableEntry> marked = finding.entries;
    KeepUntold(marked);
    return finding;
}

// Like FindUnwritable, but leaves out what was told before and works out the top folder itself.
// Without onTheWay just the entry at the path is looked at, not the folders above it or the
// journals beside it.
std::optional<UnwritableFinding> TakeUntoldUnwritable(const std::string& path, bool onTheWay)
{
    const std::string top = TopFolderOf(path);
    UnwritableFinding finding;
    if (onTheWay) {
        finding.entries = EntriesOnTheWay(path, top);
    } else if (auto entry = UnwritableEntryAt(path, top)) {
        finding.entries.push_back(std::move(*entry));
    }
    // An empty result means either that nothing was found or that it was told already. The mend is
    // worked out after the filtering, so it is based on the entries still to be told.
    if (finding.entries.empty() || !KeepUntold(finding.entries)) {
        return std::nullopt;
    }
    finding.mend = MendOfEntries(finding.entries, top);
    return finding;
}

// Chooses between "write" and "read and write" in the texts below, since a journal has to be read
// as well before its database can be used.
bool NamesJournal(const UnwritableFinding& finding)
{
    return std::any_of(finding.entries.begin(), finding.entries.end(), IsJournal);
}

void ForgetToldUnwritableEntries()
{
    Reports& reports = TheReports();
    std::lock_guard lock(reports.mutex);
    // After this the same entries are told again when they are next met.
    reports.toldUnwritable.clear();
}

// Builds one sentence, such as "it is user root's (uid 0), mode 0644, which user pilot may not
// write", then the loss and the way to mend it. An entry whose path equals the subject becomes
// "it"; with an empty subject the paths are written out.
std::string UnwritableLine(const std::string& subject, const UnwritableFinding& finding, std::string_view loss)
{
    const EntryMend& mend = finding.mend;
    // The entries in order, a link by whose it is and where it leads, then by what stands there.
    std::string line;
    for (const UnwritableEntry& entry : finding.entries) {
        if (!line.empty()) {
            line += ", and ";
        }
        // The subject is tested before the journal, so a journal that is itself the subject is
        // called "it" without its explanation.
        line += (entry.path == subject ? std::string("it")
                 : IsJournal(entry)    ? entry.path + WordsOfJournal(entry).line
                                       : entry.path) +
                " is ";
        if (entry.link) {
            line += OwnersWords(entry.linkOwner, entry.linkOwnerName) + " link to " + entry.linkTarget + ", which is ";
        }
        line += OwnersWords(entry.owner, entry.ownerName) + ", mode " + ModeText(entry.mode);
    }
    line += std::string(", which user ") + mend.user +
            (NamesJournal(finding) ? " may not read and write" : " may not write");
    if (!loss.empty()) {
        line += ": " + std::string(loss);
    }
    // Two kinds add a command and go on to the link advice. StartAsOwner returns at once, since
    // its remedy is another user and not a change to the files; ReplaceLinks adds nothing here and
    // leaves it to the link advice.
    switch (mend.kind) {
    case MendKind::GiveFolderBack:
        line += "; to give the working folder back to user " + mend.user + ": " + mend.command;
        break;
    case MendKind::GiveUserAccess:
        line += "; the working folder is shared with other accounts, so to give user " + mend.user +
                " access beside them: " + mend.command;
        break;
    case MendKind::StartAsOwner:
        return line + ": the working folder belongs to " + mend.folderOwner +
               ", not to this user; start the program as that user";
    case MendKind::ReplaceLinks: break;
    }
    if (AnyLink(finding)) {
        line += std::string("; ") + kLinkMendWords;
    }
    return line;
}

// The screen's form of UnwritableLine: a line for each entry, then what the user cannot do and the
// remedy. Where there is a command it ends the text on a line of its own.
std::string UnwritableScreenText(const std::string& subject, const UnwritableFinding& finding)
{
    std::string text;
    for (const UnwritableEntry& entry : finding.entries) {
        text += (entry.path == subject ? (entry.folder ? "该文件夹" : "该文件")
                 : IsJournal(entry)    ? entry.path + WordsOfJournal(entry).screen
                                       : entry.path + " ");
        if (entry.link) {
            text += "是" + OwnerScreenWords(entry.linkOwner, entry.linkOwnerName, true) + "的符号链接，指向 " +
                    entry.linkTarget + "，其";
        }
        text += "属于" + OwnerScreenWords(entry.owner, entry.ownerName, true) + "，权限 " + ModeText(entry.mode) + "\n";
    }
    const EntryMend& mend = finding.mend;
    const std::string cannot = "当前用户 " + mend.user + (NamesJournal(finding) ? " 无法读写" : " 无法写入");
    // The links' words before the mend's, whose command stays on the last line.
    if (AnyLink(finding) && mend.kind != MendKind::StartAsOwner && mend.kind != MendKind::ReplaceLinks) {
        text += std::string(kLinkMendScreenText) + "\n";
    }
    switch (mend.kind) {
    case MendKind::GiveFolderBack: return text + cannot + "，请运行以下命令交还工作文件夹：\n" + mend.command;
    case MendKind::GiveUserAccess:
        return text + cannot + "；工作文件夹与其他用户共用，请运行以下命令为其添加权限：\n" + mend.command;
    case MendKind::ReplaceLinks: return text + cannot + "；" + kLinkMendScreenText;
    case MendKind::StartAsOwner: break;
    }
    return text + cannot + "：工作文件夹不属于该用户，请以其所属用户身份启动程序";
}

std::string UnwritableToastWords(const UnwritableFinding& finding)
{
    std::string owner;
    if (!finding.entries.empty()) {
        // A toast has little room, so it describes the first entry alone; the log line lists them
        // in full.
        const UnwritableEntry& first = finding.entries[0];
        owner = std::string(IsJournal(first) ? "其日志文件" : "") +
                (first.link ? "是指向 " + first.linkTarget + " 的符号链接，" : std::string()) + "属于" +
                OwnerScreenWords(first.owner, first.ownerName, false);
    }
    const char* const cannot = NamesJournal(finding) ? "，无法读写" : "，无法写入";
    const EntryMend& mend = finding.mend;
    switch (mend.kind) {
    case MendKind::StartAsOwner: return owner + cannot + "；请以工作文件夹所属用户身份启动程序";
    case MendKind::ReplaceLinks: return owner + cannot + "；请以文件或文件夹本身替换该链接";
    case MendKind::GiveFolderBack:
    case MendKind::GiveUserAccess: break;
    }
    // Both remaining kinds carry a command, so they share one wording, with the link advice added
    // when a link is among the entries.
    return owner + cannot + "；请运行 " + mend.command + (AnyLink(finding) ? "，并以文件或文件夹本身替换符号链接" : "");
}

// Reports the entry at the path once. False means that nothing new was told, either because no
// entry was found or because it was told earlier, so it is no proof that the path can be written.
bool ReportUnwritableEntry(const std::string& path, std::string_view what, std::string_view loss)
{
    const std::optional<UnwritableFinding> finding = TakeUntoldUnwritable(path, false);
    if (!finding) {
        return false;
    }
    const UnwritableEntry& entry = finding->entries.front();
    std::string asked = path;
    // Trailing slashes are dropped before the comparison, so "/w/a/" still matches an entry at
    // "/w/a".
    while (asked.size() > 1 && asked.back() == '/') {
        asked.pop_back();
    }
    // An entry reached through a link on its way is named, then the link.
    const std::string subject = entry.path == asked ? std::string(what) : std::string(what) + " " + asked + ":";
    // The empty subject makes UnwritableLine write the entry's path after what it is: "WHAT /w/a
    // is user root's (uid 0), mode 0755". The toast goes under the entry's path, which may differ
    // from the one asked about.
    ReportFile(subject + " " + UnwritableLine(std::string(), *finding, loss), entry.path,
               UnwritableToastWords(*finding));
    return true;
}

std::string LockHoldersWords(const std::string& path, const std::string& lockList)
{
    const OtherHolders others = OtherHoldersOf(path, lockList);
    // When the list could not be read nothing is known of the holders, so this is answered first,
    // with the source that failed and the system's error.
    if (!others.list.told) {
        return "which process holds it the system does not tell (" + others.list.unread + ": " +
               ErrorWords(others.list.error) + ")";
    }
    // An empty result tells the caller that there is no other process to name;
    // ReportSettingsStoreLocked then leaves the clause out.
    if (others.onlyThisProcess) {
        return {};
    }
    // The lock may have been released between the failed attempt and this look at the list, hence
    // "now".
    if (others.named.empty() && !others.Unnamed()) {
        return "the system's list of file locks names no process holding it now";
    }
    std::vector<std::string> holders;
    for (const FileLockHolder& holder : others.named) {
        holders.push_back(HolderWords(holder));
    }
    if (others.otherNamespace) {
        holders.emplace_back("a process of another process namespace, which the system's list of file locks does not "
                             "name");
    }
    if (others.openFileDescription) {
        holders.emplace_back("a process the program cannot name (the lock is an open file description's, which the "
                             "system's list of file locks ties to no process)");
    }
    std::string words;
    for (size_t i = 0; i < holders.size(); ++i) {
        // Joins with commas and a final "and": three holders give "A, B and C", two give "A and
        // B".
        words += (i == 0 ? "" : i + 1 == holders.size() ? " and " : ", ") + holders[i];
    }
    if (others.list.more) {
        words += " and more";
    }
    return "it is held by " + words;
}

std::string LockHoldersScreenText(const std::string& path, const std::string& lockList)
{
    const OtherHolders others = OtherHoldersOf(path, lockList);
    if (!others.list.told) {
        return "无法得知占用进程（" + others.list.unread + "：" + ErrorWords(others.list.error) + "）";
    }
    if (others.onlyThisProcess) {
        return {};
    }
    if (others.named.empty() && !others.Unnamed()) {
        return "系统的文件锁列表中现已没有占用进程";
    }
    std::string words;
    for (const FileLockHolder& holder : others.named) {
        words += (words.empty() ? "" : "、") + HolderScreenWords(holder);
    }
    // The two kinds of unnamed holder share one phrase here, while LockHoldersWords tells them
    // apart.
    if (others.Unnamed()) {
        words += std::string(words.empty() ? "" : "、") + "系统未指明的进程";
    }
    if (others.list.more) {
        words += "等";
    }
    return "占用进程：" + words;
}

// Reports a file that could not be read and is left untouched. The access finding is added when it
// was not told before; the report itself goes out either way.
void ReportUnreadableFile(const std::string& path, std::string_view why)
{
    // A link on its way is said with where it leads and whose it is.
    const std::string linkWords = LinkOnTheWayWords(path);
    if (!linkWords.empty()) {
        // The view now points into linkWords, which lives until the function returns.
        why = linkWords;
    }
    std::string line = std::string(kMainWindowTitle) + ": " + path + " " + std::string(why) +
                       "; the file is kept as it is, and nothing can be saved in it";
    std::string words = kFileReadFailedText;
    // The path is passed as the subject, so the added part says "it" for the file named earlier in
    // the line.
    if (const std::optional<UnwritableFinding> finding = TakeUntoldUnwritable(path, true)) {
        line += "; " + UnwritableLine(path, *finding);
        words += "；" + UnwritableToastWords(*finding);
    }
    WriteLine(line);
    Toast(path, words);
}

void ReportSettingsStoreSetAside(const std::string& path, std::string_view why, const std::string& movedTo)
{
    WriteLine(std::string(kMainWindowTitle) + ": the settings store " + path + " " + std::string(why) +
              "; it was moved to " + movedTo + " and the program starts with default settings");
    // ToastText recognises these words and puts them before those of other files.
    Toast(path, kSettingsResetText);
}

void ReportFile(std::string_view line, const std::string& path, std::string_view toastWords)
{
    ReportFileLine(line);
    Toast(path, toastWords);
}

void ReportFileLine(std::string_view line)
{
    WriteLine(std::string(kMainWindowTitle) + ": " + std::string(line));
}

// Writes the line without a toast, as the program does not go on to a main window that could show
// one.
void ReportSettingsStoreUnusable(const std::string& path, std::string_view why, std::string_view detail)
{
    WriteLine(std::string(kMainWindowTitle) + ": the settings store " + path + " " + std::string(why) +
              (detail.empty() ? std::string() : "; " + std::string(detail)) + "; the program cannot start");
}

void ReportSettingsStoreLocked(const std::string& path, int64_t limitMs)
{
    const std::string holders = LockHoldersWords(path);
    WriteLine(std::string(kMainWindowTitle) + ": the settings store " + path + " " +
              std::string(StoreOpenErrorText(StoreOpenError::Busy)) + "; waiting up to " +
              std::to_string((limitMs + 999) / 1000) + " s for it" + (holders.empty() ? "" : "; " + holders));
}

// Tells of a store that was removed or replaced while in use. The outcome is read from madeAnew,
// replaced and replacementMovedTo together, and the line and the toast are built side by side so
// that both tell the same case.
void ReportSettingsStoreRenewed(const StoreRenewal& renewal)
{
    std::string line = "the settings store " + renewal.path +
                       (renewal.replaced ? " was replaced while the program ran" : " was removed while the program ran");
    std::string words = renewal.replaced ? "在程序运行中被替换，" : "在程序运行中被删除，";
    if (renewal.madeAnew) {
        if (renewal.replaced) {
            line += "; what was put in its place was moved to " + renewal.replacementMovedTo + " (nothing deleted)";
        }
        line += "; the store was made anew with every setting it held, and the settings are saved in it from now on";
        words += "已按原有设置重建";
        if (renewal.replaced) {
            words += "，放入的文件已另存为 " + NameOf(renewal.replacementMovedTo);
        }
    } else {
        const std::string why(SqliteFaultText(renewal.fault));
        // A replaced store with no new place for the intruding file failed at moving that file
        // aside; otherwise the failure lay in making the new file, and the fault's words are
        // attached to that.
        line += renewal.replaced && renewal.replacementMovedTo.empty()
                    ? "; it could not be made anew: what was put in its place cannot be moved aside (it " + why + ")"
                    : "; it could not be made anew: a new file " + why;
        line += "; the program goes on with the settings it has, but a setting changed is not saved until the store "
                "can be made anew (tried again at each change and when the program ends)";
        words += "无法重建，更改的设置暂时无法保存";
    }
    ReportFile(line, renewal.path, words);
}

// The words are predicates that follow the store's path in a sentence, as in
// ReportSettingsStoreLocked: "the settings store PATH is locked by another process".
std::string_view StoreOpenErrorText(StoreOpenError error)
{
    switch (error) {
    case StoreOpenError::None: return "can be used";
    case StoreOpenError::BadArgument: return "has no usable name";
    case StoreOpenError::CannotOpen: return "cannot be opened";
    case StoreOpenError::ReadOnly: return "cannot be written";
    case StoreOpenError::Damaged: return "is damaged";
    case StoreOpenError::CannotCreateTable: return "cannot take the settings table";
    case StoreOpenError::Busy: return "is locked by another process";
    case StoreOpenError::NoPermission: return "cannot be read: permission denied";
    case StoreOpenError::ReadFailed: return "cannot be read";
    case StoreOpenError::Link: return "is a symbolic link";
    }
    // Reached for a value outside the enumerators. Without a default case above, the compiler can
    // point out an enumerator that was added and not given words.
    return "cannot be used";
}

std::string SettingsStoreScreenText(const std::string& path, StoreOpenError error, bool folderInPlace,
                                    bool journalInTheWay)
{
    std::string_view why = "无法使用";
    switch (error) {
    case StoreOpenError::None: break;
    case StoreOpenError::BadArgument: why = "名称无效"; break;
    case StoreOpenError::CannotOpen: why = "无法打开"; break;
    case StoreOpenError::ReadOnly: why = "无法写入"; break;
    case StoreOpenError::Damaged: why = "已损坏"; break;
    case StoreOpenError::CannotCreateTable: why = "无法建立设置表"; break;
    case StoreOpenError::Busy: why = "正被其他程序占用"; break;
    case StoreOpenError::NoPermission: why = "没有读取权限"; break;
    case StoreOpenError::ReadFailed: why = "读取出错"; break;
    case StoreOpenError::Link: why = "是符号链接"; break;
    }
    // The later tests overrule the earlier: a journal in the way replaces the error's words, and a
    // folder in the file's place replaces both, being the most basic obstacle.
    if (journalInTheWay) {
        why = "旁的日志文件无法读写";
    }
    if (folderInPlace) {
        why = "是一个文件夹";
    }
    return "设置文件" + std::string(why) + "：\n" + path;
}

std::string LinkWords(const std::string& link)
{
    // The link is read at the moment of the report. If it cannot be read by then, the words fall
    // back to the bare fact that it is a link.
    const std::optional<SymbolicLinkFacts> facts = SymbolicLinkAt(link);
    if (!facts) {
        return "is a symbolic link";
    }
    return "is a symbolic link to " + facts->target + ", owned by " + UserWords(facts->owner);
}

std::string LinkToastWords(const std::string& link)
{
    const std::optional<SymbolicLinkFacts> facts = SymbolicLinkAt(link);
    if (!facts) {
        return "是符号链接";
    }
    const std::string name = KnownUserName(facts->owner);
    return "是符号链接（属于" + (name.empty() ? "uid " + std::to_string(facts->owner) : "用户 " + name) + "，指向 " +
           facts->target + "）";
}

// Meant to stand beside text that already calls the path a link, so it gives the target and the
// owner with the number; LinkToastWords drops the number where a name is known.
std::string LinkScreenText(const std::string& link)
{
    const std::optional<SymbolicLinkFacts> facts = SymbolicLinkAt(link);
    if (!facts) {
        return "该链接已无法读取";
    }
    const std::string name = KnownUserName(facts->owner);
    const std::string number = "uid " + std::to_string(facts->owner);
    return "该链接指向 " + facts->target + "，属于" + (name.empty() ? number : "用户 " + name + "（" + number + "）");
}

// Empty when no link is on the way, which callers use as the test. A link at the path itself is
// described directly; one among its folders is named first, since it is not the path the reader
// knows.
std::string LinkOnTheWayWords(const std::string& path)
{
    const std::string link = LinkOnTheWay(path);
    if (link.empty()) {
        return {};
    }
    if (!InLinkedFolder(path)) {
        return LinkWords(link);
    }
    return "lies in a folder that is a symbolic link: " + link + " " + LinkWords(link);
}

std::string RemoveLinkCommand(const std::string& link)
{
    // The path is made into one shell word, so spaces and special characters survive pasting.
    // Plain rm on a link removes the link and leaves its target.
    return "rm " + ShellWord(link);
}

void ReportLinkSetAside(std::string_view what, const std::string& path, const std::string& movedTo)
{
    // The link has already been moved when this runs, so its target and owner are read at the new
    // place, while the toast still goes under the old path.
    ReportFile(std::string(what) + " " + path + " " + LinkWords(movedTo) +
                   ": nothing is read or written through it; it was moved to " + movedTo +
                   " (what it leads to is left as it is), and a new one is made where it is needed",
               path, LinkToastWords(movedTo) + "，已改名为 " + NameOf(movedTo));
}

// The counterpart of ReportLinkSetAside for a link that could not be moved: it is still at the
// path, so its facts are read there. The error is a system error number, put into words by
// ErrorWords.
void ReportLinkKept(std::string_view what, const std::string& path, int error)
{
    ReportFile(std::string(what) + " " + path + " " + LinkWords(path) +
                   ": nothing is read or written through it, and it cannot be moved aside (" + ErrorWords(error) +
                   "); to remove the link (what it leads to stays as it is): " + RemoveLinkCommand(path),
               path, LinkToastWords(path) + "，无法使用；请运行 " + RemoveLinkCommand(path));
}

void ReportDataFolderLinked(const std::string& path)
{
    // Unlike the two reports above, reading through this link goes on and only writing is
    // withheld, so the advice is to replace the link and no removal command is given.
    ReportFile("the chart data folder " + path + " " + LinkWords(path) +
                   ": the charts in it are read through it, but nothing is downloaded or written into it (the cloud "
                   "space's files); to have them downloaded, put the folder itself in the link's place",
               path, LinkToastWords(path) + "，不向其中下载文件；请以文件夹本身替换该链接");
}

std::string KeptFileReportText()
{
    Reports& reports = TheReports();
    std::lock_guard lock(reports.mutex);
    // Reads the kept toasts without taking them, so ShowKeptFileReports can still show them later.
    return reports.kept.empty() ? std::string() : ToastText(reports.kept);
}

void ShowKeptFileReports()
{
    // Tested before the toasts are taken; emptying the list without a window to show them in would
    // lose them.
    if (RootPack() == nullptr) {
        return;
    }
    // Taken and forgotten in one step: a report made meanwhile on another thread is either among them or toasts
    // by itself.
    std::vector<FileToast> kept;
    {
        Reports& reports = TheReports();
        std::lock_guard lock(reports.mutex);
        kept.swap(reports.kept);
    }
    // Shown after the mutex is released and joined into one toast, so that several files do not
    // follow one another as separate messages.
    if (!kept.empty()) {
        ShowShellToast(ToastText(kept));
    }
}

// Drops toasts not yet shown. The paths marked as told stay marked, so dropping an access report
// here does not bring it back; ForgetToldUnwritableEntries does that.
void ForgetKeptFileReports()
{
    Reports& reports = TheReports();
    std::lock_guard lock(reports.mutex);
    reports.kept.clear();
}

// Sets where the lines go from the next one on. An empty writer brings back standard error; a line
// being written on another thread still uses the copy it took.
void SetFileReportWriter(FileReportWriter writer)
{
    Reports& reports = TheReports();
    std::lock_guard lock(reports.mutex);
    reports.writer = std::move(writer);
}

}  // namespace Velkor
