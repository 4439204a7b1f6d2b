// Day files of arbitrary bytes, as a damaged disk or another program may leave them. With an even first byte the rest
// of the input is the whole file. With an odd first byte the file is a sound day file of a few hundred rows, made
// with the day files' own writer, changed by the rest of the input: two bytes give the length it is cut to (0 keeps
// it whole), then edits follow, each two bytes of offset, a length byte and that many bytes written there.
//
// The seeds named day-* are whole day files made by the day files' own writer (HistoryDayFileCorpusTest in
// tests/traffic writes them afresh and checks them), so the whole-file mode starts from every page of a real day file;
// inputs up to kDayFileInputLimit are read, and a libFuzzer run is given that length limit unless its command line
// sets one. When the process ends it says on standard error how many inputs it ran, the longest, and how many whole
// files the player opened as day files and played rows of.
//
// The player's open and the recorder's open (every page checked) must agree with what they say: a file that does not
// open has a fault, one that opens has its three layers; the player reads every row it can without crashing; and a
// file the recorder finds damaged is moved aside with its bytes unchanged, after which a new day file opens.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/FileSystem.h"
#include "tests/support/traffic/HistoryFuzzSupport.h"
#include "traffic/HistoryDb.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/HistoryPlayer.h"

namespace {

using namespace Velkor;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

const char* const kDay = "20240309";
constexpr int64_t kNoon = 1709956800;  // 2024-03-09 12:00 in China Standard Time

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void EmptyFolder()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(HistoryFolder(), error)) {
        std::filesystem::remove_all(entry.path(), error);
    }
}

// The bytes of a sound day file, made once.
const std::string& SoundDayFile()
{
    static const std::string bytes = [] {
        EmptyFolder();
        const std::string path = HistoryFilePath(kDay);
        {
            HistoryDb db;
            if (!db.Create(path, true)) {
                std::abort();
            }
            db.Source().Begin();
            db.AppendOwn(kNoon, std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 1, 2});
            for (int k = 0; k < 300; ++k) {
                db.AppendTarget(static_cast<uint32_t>(100 + k % 13), kNoon + k, std::vector<uint8_t>(19, 3));
            }
            db.WriteStatic(100, std::vector<uint8_t>(67, 65));
            db.Source().Commit();
        }
        std::string made = ReadBytes(path);
        EmptyFolder();
        return made;
    }();
    return bytes;
}

std::string FileOfInput(const uint8_t* data, size_t size)
{
    if (FuzzSupport::IsWholeDayFileInput(data, size)) {
        return FuzzSupport::WholeDayFileOfInput(data, size);
    }
    std::string bytes = SoundDayFile();
    size_t at = 1;
    if (at + 2 <= size) {
        const size_t cut = static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8);
        if (cut > 0 && cut < bytes.size()) {
            bytes.resize(cut);
        }
        at += 2;
    }
    while (at + 3 <= size) {
        const size_t offset = static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8);
        const size_t length = data[at + 2];
        at += 3;
        for (size_t k = 0; k < length && at < size; ++k, ++at) {
            if (offset + k < bytes.size()) {
                bytes[offset + k] = static_cast<char>(data[at]);
            }
        }
    }
    return bytes;
}

// What the run reached, said when the process ends.
struct Tally : FuzzSupport::InputTally {
    uint64_t wholeFiles = 0;        // inputs of the whole-file mode
    uint64_t wholeFilePages = 0;    // ... at least one page of the smallest size (512 bytes) long
    uint64_t wholeFilesOpened = 0;  // ... that the player opened as day files
    size_t longestOpened = 0;
    uint64_t wholeFilesPlayed = 0;  // ... of which it played rows
    uint64_t rowsPlayed = 0;        // rows it played of whole files

    void Say() const
    {
        std::fprintf(stderr,
                     "fuzz_history_day_file: %llu inputs, the longest %zu bytes; %llu whole files, %llu of them of a "
                     "page or more, %llu opened by the player as day files (the longest %zu bytes), %llu with rows "
                     "played, %llu rows played in all\n",
                     static_cast<unsigned long long>(inputs), longest, static_cast<unsigned long long>(wholeFiles),
                     static_cast<unsigned long long>(wholeFilePages), static_cast<unsigned long long>(wholeFilesOpened),
                     longestOpened, static_cast<unsigned long long>(wholeFilesPlayed),
                     static_cast<unsigned long long>(rowsPlayed));
    }
};

// Plays every row the player can read of the day. The rows played; -1 when the day did not open.
long PlayDay()
{
    HistoryPlayer& player = HistoryPlayer::Instance();
    player.ReloadNames();
    const bool opened = player.Open(kDay, 0, 0);
    Check(opened == (player.LastFault().fault == DayFileFault::None));
    if (!opened) {
        return -1;
    }
    const size_t rows = FuzzSupport::ApplyEveryRow(player);
    player.Close();
    return static_cast<long>(rows);
}

}  // namespace

// A libFuzzer run reads inputs as long as the seeds of whole day files unless its command line says otherwise: its
// own guess would start from short inputs and grow them slowly.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::AskForInputLimit(argc, argv, FuzzSupport::kDayFileInputLimit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > FuzzSupport::kDayFileInputLimit) {
        return 0;
    }
    FuzzSupport::PrepareHistoryFolder();
    Tally& tally = FuzzSupport::CountInput<Tally>(size);
    const bool wholeFile = FuzzSupport::IsWholeDayFileInput(data, size);
    if (wholeFile) {
        ++tally.wholeFiles;
        tally.wholeFilePages += size - 1 >= 512 ? 1 : 0;
    }
    const std::string bytes = FileOfInput(data, size);
    EmptyFolder();
    FuzzSupport::ClearTraffic();
    const std::string path = HistoryFilePath(kDay);
    WriteBytes(path, bytes);

    // The player's open: only the schema and the length are checked.
    bool lightOpened = false;
    {
        HistoryDb light;
        lightOpened = light.Create(path, false);
        Check(lightOpened == (light.LastFault() == DayFileFault::None));
        Check(!lightOpened || (light.Static() != nullptr && light.Own() != nullptr && light.Others() != nullptr));
    }
    const long played = PlayDay();
    if (wholeFile && played >= 0) {
        ++tally.wholeFilesOpened;
        tally.longestOpened = std::max(tally.longestOpened, size);
        tally.wholeFilesPlayed += played > 0 ? 1 : 0;
        tally.rowsPlayed += static_cast<uint64_t>(played);
    }

    // The recorder's open: every page checked. Alone in the process, nothing holds a lock, and the file's
    // permissions allow reading and writing: the only faults are damage, and a header that names a file format
    // SQLite does not write (ReadOnly) or read (CannotOpen), which is not damage: the file is left as it is.
    HistoryDb whole;
    const bool wholeOpened = whole.Create(path, true, true);
    const DayFileFault fault = whole.LastFault();
    Check(wholeOpened == (fault == DayFileFault::None));
    Check(wholeOpened || IsDayFileDamage(fault) || fault == DayFileFault::ReadOnly ||
          fault == DayFileFault::CannotOpen);
    if (fault == DayFileFault::ReadOnly || fault == DayFileFault::CannotOpen) {
        Check(ReadBytes(path) == bytes);
        return 0;
    }
    Check(!wholeOpened || bytes.empty() || lightOpened);
    if (wholeOpened) {
        Check(whole.AppendOwn(kNoon + 1, std::vector<uint8_t>{0}));
        return 0;
    }
    const std::string movedTo = SetDayFileAside(path, kNoon);
    Check(!movedTo.empty());
    Check(ReadBytes(movedTo) == bytes);
    Check(whole.Create(path, true, true));
    Check(whole.AppendOwn(kNoon + 1, std::vector<uint8_t>{0}));
    return 0;
}
