// The cell compiler: turns a folder of S-57 cells into a chart data folder.
//
//   helmward_cell_compiler <S-57 folder> <output folder> [--dai <PresLib.dai>] [--catalogue <folder>] [--quiet]
//
// The S-52 look-up tables come from the presentation library in DAI form (default: the one the build was
// configured with); GDAL's S-57 object catalogue tables from the catalogue folder (default: GDAL's data folder).
// Every cell is listed with what was written and every problem found (features left out or written in part, and
// what GDAL's S-57 driver reported); --quiet lists only cells that failed. Exits with 1 when a cell could not be
// compiled or a file not written (the other cells are written all the same), 2 on wrong arguments, and 4, before it
// writes anything, where it runs as root and another account can change the output folder or a folder above it
// (platform/RootFolderCheck.h: a working folder's data folder is the usual output). Every symbol,
// line style or pattern that a used look-up row names and the library lacks is reported on the error output once,
// with the object classes of the rows; the cells hold QUESMRK1 in its place.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "chart/PresentationLibraryLoader.h"
#include "platform/RootFolderCheck.h"
#include "tools/cell-compiler/ChartFolder.h"
#include "tools/cell-compiler/LookupTable.h"
#include "tools/cell-compiler/S57Schema.h"
#include "tools/cell-compiler/S57Source.h"
#include "tools/s52import/DaiLibrary.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: helmward_cell_compiler <S-57 folder> <output folder> [--dai <file>] "
                         "[--catalogue <folder>] [--quiet]\n");
    return 2;
}

// A private folder for the catalogue GDAL reads, removed when the run ends.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "helmward-s57-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TemporaryFolder()
    {
        if (!path_.empty()) {
            std::error_code code;
            std::filesystem::remove_all(path_, code);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv)
{
    using namespace Velkor;
    using namespace Velkor::Compiler;

    std::vector<std::string> positional;
    std::string daiPath = HELMWARD_S52_DAI;
    std::string cataloguePath = HELMWARD_S57_CATALOGUE_DIR;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--dai" && i + 1 < argc) {
            daiPath = argv[++i];
        } else if (argument == "--catalogue" && i + 1 < argc) {
            cataloguePath = argv[++i];
        } else if (argument == "--quiet") {
            quiet = true;
        } else if (!argument.empty() && argument[0] == '-') {
            return Usage();
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2) {
        return Usage();
    }
    if (const std::optional<RootFolderRefusal> refusal = RefuseFoldersForRoot(positional[1])) {
        std::fprintf(stderr, "helmward_cell_compiler: %s\n", RootRefusalLineOfTool(*refusal, positional[1]).c_str());
        return kRootRefusedToolStatus;
    }

    LoadPresentationLibrary();
    const PresentationLibrary* library = CurrentPresentationLibrary();
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    if (library == nullptr || dictionary == nullptr) {
        std::fprintf(stderr, "helmward_cell_compiler: the built-in presentation library does not load\n");
        return 1;
    }
    std::ifstream daiFile(daiPath, std::ios::binary);
    const std::string daiText((std::istreambuf_iterator<char>(daiFile)), std::istreambuf_iterator<char>());
    DaiLibrary dai;
    if (!daiFile || !ParseDaiLibrary(daiText, dai) || dai.lookups.empty()) {
        std::fprintf(stderr, "helmward_cell_compiler: cannot read the look-up tables of %s\n", daiPath.c_str());
        FreePresentationLibraryGlobals();
        return 1;
    }
    const LookupTable lookups(dai.lookups, dictionary);

    S57Schema schema;
    std::string error;
    TemporaryFolder catalogueFolder;
    if (catalogueFolder.Path().empty() || !BuildS57Schema(cataloguePath, dictionary, schema, error) ||
        !WriteS57Schema(schema, catalogueFolder.Path(), error)) {
        std::fprintf(stderr, "helmward_cell_compiler: %s\n",
                     error.empty() ? "cannot make a temporary folder" : error.c_str());
        FreePresentationLibraryGlobals();
        return 1;
    }
    PrepareGdal(catalogueFolder.Path());

    CompileContext context;
    context.library = library;
    context.dictionary = dictionary;
    context.lookups = &lookups;
    context.schema = &schema;
    FolderReport report;
    const bool ok = CompileChartFolder(positional[0], positional[1], context, report);

    for (const CellReport& cell : report.cells) {
        if (!quiet) {
            std::printf("%s: %d of %d features, %d soundings, %d groups, %d portrayal records, %d edges%s\n",
                        cell.name.c_str(), cell.featuresWritten, cell.featuresRead, cell.soundings, cell.groups,
                        cell.portrayalRecords, cell.edges, cell.coverageAdded ? ", coverage area added" : "");
            for (const std::string& problem : cell.problems) {
                std::printf("  %s\n", problem.c_str());
            }
        }
    }
    for (const std::string& line : MissingDrawingLines(report.missingDrawings)) {
        std::fprintf(stderr, "helmward_cell_compiler: %s\n", line.c_str());
    }
    for (const std::string& failure : report.failures) {
        std::fprintf(stderr, "helmward_cell_compiler: %s\n", failure.c_str());
    }
    for (const std::string& message : report.errors) {
        std::fprintf(stderr, "helmward_cell_compiler: %s\n", message.c_str());
    }
    if (!quiet) {
        std::printf("%zu cells written to %s\n", report.cells.size() - report.failures.size(), positional[1].c_str());
    }
    ReleaseGdal();
    FreePresentationLibraryGlobals();
    return ok ? 0 : 1;
}
