// Draws the message box eight times side by side, as its window draws it (see CMakeLists.txt): texts of 8, 9 and 12
// wrapped lines, the failure of a working folder of 85 characters that is a link to a path of 55 on a disk not
// mounted, a failure naming a path of some 700 characters on a screen 400 pixels high, whose path is shortened in its
// middle, a failure naming a path on a disk whose label is wider than a row, broken inside the label with no hyphen
// added, a start as root refused on a program folder of root's that its group may write (both ways out given), and a
// settings store root's that the user may not write, named with its owner, its mode and the command that gives it
// back.
//
//   message-box-picture <output folder>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/FileReports.h"
#include "app/MessageBoxView.h"
#include "render/Image.h"
#include "tests/app/MessageBoxRender.h"
#include "tools/support/SheetSupport.h"
#include "ui/uiRootPack.h"

using namespace Velkor;

namespace {

constexpr int kMargin = 20;
constexpr uint32_t kSheet = 0x202020;

struct Box {
    std::string text;
    int screenHeight;
};

// The failure of a start whose settings store a start as root of an earlier version left root's: the text the start
// gives below the first line, made by the start's own functions.
std::string StoreOfRootsText()
{
    const std::string working = "/home/pilot/helmward/Velkor.Pilot";
    const std::string store = working + "/.velkor.cfg";
    UnwritableFinding finding;
    finding.entries.push_back(UnwritableEntry{store, false, 0, "root", 0644});
    finding.mend = EntryMend{MendKind::GiveFolderBack, "sudo chown -R pilot: " + working, "pilot", ""};
    return std::string(TestSupport::kFirstLine) + "\n" +
           SettingsStoreScreenText(store, StoreOpenError::ReadOnly, false) + "\n" +
           UnwritableScreenText(store, finding);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : ".";
    using TestSupport::Joined;
    using TestSupport::kFirstLine;
    using TestSupport::Lines;
    const std::vector<Box> boxes = {
        {Joined(Lines(6)), 800},
        {Joined(Lines(7)), 800},
        {Joined(Lines(6, {TestSupport::LongLine()})), 800},
        {"应用初始化失败！\n工作文件夹无法使用：\n/home/pilot-on-duty/Desktop/Helmward Pilot Chart View 1.4.2 (build "
         "2024)/Velkor.Pilot\nis a link to \"/media/pilot/CHARTDISK-2024-PILOTAG/charts/Velkor.Pilot\", which cannot "
         "be reached: No such file or directory",
         800},
        {Joined({kFirstLine, "工作文件夹无法使用：", TestSupport::LongPath(), "No such file or directory"}), 400},
        {Joined({kFirstLine, "工作文件夹无法使用：", TestSupport::kPathOfALongLabel, "No such file or directory"}),
         800},
        {std::string(kStartFailedMessage) + "\n" +
             RootStartRefusal({"/opt/helmward", RootRefusalReason::OpenToOthers, 0, "root", 0775, ""}, "/opt/helmward/")
                 .screenText,
         800},
        {StoreOfRootsText(), 800},
    };
    std::vector<TestSupport::Pixels> drawn;
    int width = kMargin;
    int height = 0;
    for (const Box& box : boxes) {
        drawn.push_back(TestSupport::RenderMessageBox(
            LayOutMessageBox(box.text, 1280, box.screenHeight, uiRootPack::kDefaultDisplayScale)));
        width += drawn.back().width + kMargin;
        height = std::max(height, drawn.back().height);
    }
    height += 2 * kMargin;
    Image sheet;
    if (!sheet.Create(width, height)) {
        return 1;
    }
    {
        ImagePixelLock lock;
        if (!lock.Lock(sheet)) {
            return 1;
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = lock.PixelAt(x, y);
                p[0] = kSheet & 0xFF;
                p[1] = (kSheet >> 8) & 0xFF;
                p[2] = (kSheet >> 16) & 0xFF;
                p[3] = 0xFF;
            }
        }
        int left = kMargin;
        for (const TestSupport::Pixels& box : drawn) {
            for (int y = 0; y < box.height; ++y) {
                for (int x = 0; x < box.width; ++x) {
                    const uint32_t rgb = box.At(x, y);
                    uint8_t* p = lock.PixelAt(left + x, kMargin + y);
                    p[0] = rgb & 0xFF;
                    p[1] = (rgb >> 8) & 0xFF;
                    p[2] = (rgb >> 16) & 0xFF;
                    p[3] = 0xFF;
                }
            }
            left += box.width + kMargin;
        }
    }
    const std::string path = folder + "/message-boxes.png";
    if (!ToolSupport::WritePngFile(sheet, path)) {
        std::fprintf(stderr, "message-box-picture: %s could not be written\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
