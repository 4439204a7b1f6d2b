// Builds the program's built-in presentation library and S-57 dictionary:
//
//   helmward_s52import_tool <library.dai> <catalogue folder>
//
// Prints what was converted and what was left out.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/s52import/DaiLibrary.h"
#include "tools/s52import/LibraryContent.h"
#include "tools/s52import/S57Catalogue.h"
#include "tools/s52import/Supplements.h"

namespace {

bool ReadFile(const std::string& path, std::string& contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <library.dai> <catalogue folder>\n", argv[0]);
        return 2;
    }
    std::string text;
    if (!ReadFile(argv[1], text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    Velkor::DaiLibrary library;
    if (!Velkor::ParseDaiLibrary(text, library)) {
        std::fprintf(stderr, "%s holds no presentation library\n", argv[1]);
        return 1;
    }
    std::vector<std::string> added;
    Velkor::AddMissingDrawings(library, added);
    Velkor::AddMissingDepthShades(library);
    Velkor::LibraryContent content;
    std::string error;
    if (!Velkor::BuildLibraryContent(library, content, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (const std::string& problem : library.problems) {
        std::printf("note: %s\n", problem.c_str());
    }
    for (const std::string& problem : content.problems) {
        std::printf("note: %s\n", problem.c_str());
    }
    for (const std::string& name : added) {
        std::printf("added %s\n", name.c_str());
    }
    std::printf("%zu symbols, %zu line styles, %zu patterns\n", content.symbols.size(), content.linestyles.size(),
                content.patterns.size());
    for (const auto& palette : content.palettes) {
        std::printf("palette %d NODTA %d %d %d\n", palette.key, palette.colours[0].red, palette.colours[0].green,
                    palette.colours[0].blue);
    }
    int missing = 0;
    for (const std::string& name : Velkor::MissingRequiredNames(content)) {
        std::fprintf(stderr, "missing %s\n", name.c_str());
        ++missing;
    }

    std::string classes;
    std::string attributes;
    std::string folder = argv[2];
    if (!ReadFile(folder + "/s57objectclasses.csv", classes) || !ReadFile(folder + "/s57attributes.csv", attributes)) {
        std::fprintf(stderr, "cannot read the catalogue tables in %s\n", folder.c_str());
        return 1;
    }
    Velkor::S57Catalogue catalogue;
    if (!Velkor::ReadS57Catalogue(classes, attributes, catalogue, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Velkor::AddExtensionRows(catalogue);
    std::printf("%zu object classes, %zu attributes\n", catalogue.classes.size(), catalogue.attributes.size());
    return missing == 0 ? 0 : 1;
}
