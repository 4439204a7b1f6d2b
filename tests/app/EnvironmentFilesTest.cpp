// The files the environment names for the program to write (the frame log, HELMWARD_FRAME_LOG; the test reports,
// HELMWARD_TEST_REPORTS): a link at the name, to a file or to a name where nothing is, is never written through, so
// the file it leads to is as it was and nothing is made where it leads; a plain name is made and written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/FrameLog.h"
#include "app/TestReports.h"
#include "render/MainChartViewPaint.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

// Names the frame log in the environment while it lives, as the program reads it; the name before comes back.
class FrameLogNamed {
public:
    explicit FrameLogNamed(const std::string& path)
    {
        if (const char* old = std::getenv(kName)) {
            old_ = old;
        }
        ::setenv(kName, path.c_str(), 1);
    }
    ~FrameLogNamed()
    {
        if (old_) {
            ::setenv(kName, old_->c_str(), 1);
        } else {
            ::unsetenv(kName);
        }
        (void)FrameLogOpen();  // the log named before is taken up again
    }
    FrameLogNamed(const FrameLogNamed&) = delete;
    FrameLogNamed& operator=(const FrameLogNamed&) = delete;

private:
    static constexpr const char* kName = "HELMWARD_FRAME_LOG";
    std::optional<std::string> old_;
};

TEST(EnvironmentFilesTest, ALinkAtTheNameOfAFileTheEnvironmentNamesIsNeverWrittenThrough)
{
    struct Case {
        const char* name;
        bool targetExists;
    };
    for (const Case& c : {Case{"a link to a file", true}, Case{"a link to a name where nothing is", false}}) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir temp;
        const std::string target = temp.Join("elsewhere");
        if (c.targetExists) {
            temp.WriteFile("elsewhere", "kept");
        }
        const std::string log = temp.Join("frames.log");
        const std::string reports = temp.Join("reports.txt");
        ASSERT_EQ(::symlink(target.c_str(), log.c_str()), 0);
        ASSERT_EQ(::symlink(target.c_str(), reports.c_str()), 0);
        {
            FrameLogNamed named(log);
            EXPECT_FALSE(FrameLogOpen());
            LogPaint(1, true, MainChartPaintReport{});
        }
        EXPECT_EQ(OpenTestReportFile(reports), -1);
        EXPECT_EQ(errno, ELOOP);
        if (c.targetExists) {
            EXPECT_EQ(TestSupport::ReadWholeFile(target), "kept");
        } else {
            struct stat info {};
            EXPECT_NE(::lstat(target.c_str(), &info), 0) << "nothing made where the links lead";
        }
    }

    // Plain names: made and written.
    TestSupport::TempDir temp;
    const std::string log = temp.Join("frames.log");
    {
        FrameLogNamed named(log);
        EXPECT_TRUE(FrameLogOpen());
        LogPaint(7, false, MainChartPaintReport{});
    }
    EXPECT_EQ(TestSupport::ReadWholeFile(log).rfind("paint 7 0 ", 0), 0u) << TestSupport::ReadWholeFile(log);
    const int report = OpenTestReportFile(temp.Join("reports.txt"));
    ASSERT_GE(report, 0);
    EXPECT_EQ(::write(report, "x\n", 2), 2);
    ::close(report);
    EXPECT_EQ(TestSupport::ReadWholeFile(temp.Join("reports.txt")), "x\n");
}

}  // namespace
}  // namespace Velkor
