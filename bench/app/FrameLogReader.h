// The benchmarks' reader of a frame log (app/FrameLog.h): the lines that the program or the bare client appends to
// it, read as they come. No test framework inside, so every benchmark of the folder shares it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Velkor {

// One line of the frame log.
struct PaintRecord {
    int64_t time = 0;  // monotonic nanoseconds
    bool presented = false;
    char chart = '-';         // '1' the finished chart, '0' a stand-in, '-' no chart
    std::string transform;    // scale, offsets and rotation as the log writes them; empty from the bare client
    std::string fingerprint;  // of a finished chart's image, 16 hexadecimal digits; empty when the line gives none
};

// The record of one line, or nothing for a line that is not a paint's.
inline std::optional<PaintRecord> ParsePaintRecord(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    PaintRecord record;
    int presented = 0;
    if (!(in >> word) || word != "paint" || !(in >> record.time >> presented >> record.chart)) {
        return std::nullopt;
    }
    record.presented = presented == 1;
    for (int field = 0; field < 4 && (in >> word); ++field) {
        record.transform += (field > 0 ? " " : "") + word;
    }
    if ((in >> word) && word != "-") {
        record.fingerprint = word;
    }
    return record;
}

// Reads the lines a program appends to its frame log.
class FrameLogReader {
public:
    explicit FrameLogReader(std::filesystem::path path) : path_(std::move(path)) {}
    ~FrameLogReader()
    {
        if (file_ >= 0) {
            ::close(file_);
        }
    }
    FrameLogReader(const FrameLogReader&) = delete;
    FrameLogReader& operator=(const FrameLogReader&) = delete;

    // The lines that came since the last call.
    std::vector<PaintRecord> ReadNew()
    {
        std::vector<PaintRecord> records;
        if (file_ < 0) {
            file_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (file_ < 0) {
                return records;
            }
        }
        char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(file_, buffer, sizeof(buffer));
            if (got <= 0) {
                break;
            }
            pending_.append(buffer, static_cast<size_t>(got));
        }
        size_t start = 0;
        for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start)) {
            if (std::optional<PaintRecord> record = ParsePaintRecord(pending_.substr(start, end - start))) {
                records.push_back(std::move(*record));
            }
            start = end + 1;
        }
        pending_.erase(0, start);
        return records;
    }

private:
    std::filesystem::path path_;
    int file_ = -1;
    std::string pending_;
};

}  // namespace Velkor
