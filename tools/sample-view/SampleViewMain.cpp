// Stores a chart centre and display scale in a working folder's settings store (".velkor.cfg", made when absent,
// with the folder's access, as the folder is where missing), under the keys the main window saves on closing, so that
// the program starts there.
//
//   helmward_sample_view <working folder> <longitude> <latitude> <scale denominator>
//
// Exits with 2 on wrong arguments (a position outside the world, a scale outside 1:100 .. 1:100,000,000), with 1
// when the store cannot be opened or written, and, run as root where another account can change the folders
// (platform/RootFolderCheck.h), with 4 before it writes anything.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/FileSystem.h"
#include "base/KeyValueTable.h"
#include "platform/RootFolderCheck.h"

namespace {

bool ParseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv)
{
    double longitude = 0.0;
    double latitude = 0.0;
    double scale = 0.0;
    if (argc != 5 || !ParseNumber(argv[2], longitude) || !ParseNumber(argv[3], latitude) ||
        !ParseNumber(argv[4], scale) || !(longitude >= -180.0 && longitude <= 180.0) ||
        !(latitude >= -85.0 && latitude <= 85.0) || !(scale >= 100.0 && scale <= 1e8)) {
        std::fprintf(stderr, "usage: helmward_sample_view <working folder> <longitude> <latitude> <scale>\n");
        return 2;
    }
    if (const std::optional<Velkor::RootFolderRefusal> refusal = Velkor::RefuseFoldersForRoot(argv[1])) {
        std::fprintf(stderr, "helmward_sample_view: %s\n", Velkor::RootRefusalLineOfTool(*refusal, argv[1]).c_str());
        return Velkor::kRootRefusedToolStatus;
    }
    Velkor::MakeMissingFolders(argv[1]);
    const std::string path = (std::filesystem::path(argv[1]) / ".velkor.cfg").string();
    Velkor::KeyValueTable store;
    if (!store.OpenFile(path, "config")) {
        std::fprintf(stderr, "helmward_sample_view: cannot open %s\n", path.c_str());
        return 1;
    }
    if (!store.SetDouble("ChartCenterX", longitude) || !store.SetDouble("ChartCenterY", latitude) ||
        !store.SetDouble("ChartScale", scale)) {
        std::fprintf(stderr, "helmward_sample_view: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
