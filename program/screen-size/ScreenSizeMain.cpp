// Stores the screen's diagonal in inches in a working folder's settings store (".velkor.cfg", made when absent),
// under the key the first-start question fills, unless a screen size is stored there already; the program then
// starts without asking. The inches are read as the question reads its field (digits with at most one point, more
// than 0, limited to the largest screen size).
//
//   helmward_screen_size <working folder> <inches>
//
// The working folder is made where missing, with the access of the folder it is made in. Run as root, it writes
// only where no other account can change the folders (platform/RootFolderCheck.h), and otherwise ends with 4 saying
// why. Prints "stored" or "kept <stored size>", the stored size as the fewest digits that read back as the same
// inches (a size given as 15, stored as "15.000000", is "15"; 21.5 is "21.5"). Exits with 2 on wrong arguments and
// with 1 when the store cannot be opened or written.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/ScreenSizeDialog.h"
#include "app/SettingsRecord.h"
#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "platform/RootFolderCheck.h"

namespace {

// The inches as the fewest digits that read back as the same float, without an exponent.
std::string InchesText(float inches)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, inches, std::chars_format::fixed);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("?");
}

}  // namespace

int main(int argc, char** argv)
{
    float inches = 0.0f;
    if (argc != 3 || !Velkor::ParseScreenSizeText(argv[2], inches)) {
        std::fprintf(stderr, "usage: helmward_screen_size <working folder> <inches, a number above 0>\n");
        return 2;
    }
    if (const std::optional<Velkor::RootFolderRefusal> refusal = Velkor::RefuseFoldersForRoot(argv[1])) {
        std::fprintf(stderr, "helmward_screen_size: %s\n", Velkor::RootRefusalLineOfTool(*refusal, argv[1]).c_str());
        return Velkor::kRootRefusedToolStatus;
    }
    Velkor::MakeMissingFolders(argv[1]);
    const std::string path = (std::filesystem::path(argv[1]) / ".velkor.cfg").string();
    Velkor::KeyValueTable store;
    if (!store.OpenFile(path, "config")) {
        std::fprintf(stderr, "helmward_screen_size: cannot open %s\n", path.c_str());
        return 1;
    }
    // The program asks while the stored value reads as 0 (no row, an empty or unreadable text).
    const std::string stored = store.Get(Velkor::SettingsKey::ScreenSize);
    const double storedInches = Velkor::LeadingDecimal(stored);
    if (std::fabs(storedInches) > 1e-6) {
        std::printf("kept %s\n", InchesText(static_cast<float>(storedInches)).c_str());
        return 0;
    }
    if (!store.SetFloat(Velkor::SettingsKey::ScreenSize, inches)) {
        std::fprintf(stderr, "helmward_screen_size: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("stored\n");
    return 0;
}
