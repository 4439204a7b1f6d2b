// Builds the program's built-in presentation library and S-57 dictionary:
//
//   helmward_s52import_tool <library.dai> <catalogue folder> <velkor.pslb> <velkor.dict> [--verbose]
//
// Reads the S-52 presentation library in DAI form and the S-57 catalogue tables, converts them, writes both streams
// and reads them back through the program's own loaders to check them. With --verbose it lists every drawing it
// left out or converted in part. Exits with 1 when a source cannot be read, a required name is missing or a written
// stream does not load.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/FileSystem.h"
#include "chart/ByteReader.h"
#include "chart/PresentationLibrary.h"
#include "chart/S57Dictionary.h"
#include "tools/s52import/DaiLibrary.h"
#include "tools/s52import/LibraryContent.h"
#include "tools/s52import/LibraryWriter.h"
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

// Writes through a temporary file renamed into place, so a failed run never leaves a partial stream behind.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return Velkor::WriteFileReplacing(path,
                                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "helmward_s52import_tool: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <library.dai> <catalogue folder> <velkor.pslb> <velkor.dict> [--verbose]\n",
                     argv[0]);
        return 2;
    }
    const std::string daiPath = argv[1];
    const std::string catalogueFolder = argv[2];
    const std::string libraryPath = argv[3];
    const std::string dictionaryPath = argv[4];
    const bool verbose = argc > 5 && std::strcmp(argv[5], "--verbose") == 0;

    std::string text;
    if (!ReadFile(daiPath, text)) {
        return Fail("cannot read " + daiPath);
    }
    Velkor::DaiLibrary dai;
    if (!Velkor::ParseDaiLibrary(text, dai)) {
        return Fail(daiPath + " holds no presentation library");
    }
    std::vector<std::string> added;
    Velkor::AddMissingDrawings(dai, added);
    Velkor::AddMissingDepthShades(dai);
    Velkor::LibraryContent content;
    std::string error;
    if (!Velkor::BuildLibraryContent(dai, content, error)) {
        return Fail(error);
    }
    if (verbose) {
        for (const std::string& problem : dai.problems) {
            std::printf("note: %s\n", problem.c_str());
        }
        for (const std::string& problem : content.problems) {
            std::printf("note: %s\n", problem.c_str());
        }
        for (const std::string& name : added) {
            std::printf("added %s\n", name.c_str());
        }
    }
    std::vector<std::string> missing = Velkor::MissingRequiredNames(content);
    for (const std::string& name : missing) {
        std::fprintf(stderr, "helmward_s52import_tool: missing %s\n", name.c_str());
    }
    if (!missing.empty()) {
        return 1;
    }

    std::string classes;
    std::string attributes;
    if (!ReadFile(catalogueFolder + "/s57objectclasses.csv", classes) ||
        !ReadFile(catalogueFolder + "/s57attributes.csv", attributes)) {
        return Fail("cannot read the S-57 catalogue tables in " + catalogueFolder);
    }
    Velkor::S57Catalogue catalogue;
    if (!Velkor::ReadS57Catalogue(classes, attributes, catalogue, error)) {
        return Fail(error);
    }
    Velkor::AddExtensionRows(catalogue);

    Velkor::PresentationLibrary library;
    Velkor::S57Dictionary dictionary;
    if (!Velkor::BuildPresentationLibrary(content, library, error) ||
        !Velkor::BuildS57Dictionary(catalogue, dictionary, error)) {
        return Fail(error);
    }
    std::vector<uint8_t> libraryBytes = Velkor::WritePresentationLibrary(library);
    std::vector<uint8_t> dictionaryBytes = Velkor::WriteS57Dictionary(dictionary);

    // Read both back as the program will.
    Velkor::PresentationLibrary reloaded;
    Velkor::MemReader libraryReader(libraryBytes.data(), static_cast<int32_t>(libraryBytes.size()));
    if (!Velkor::LoadPresentationLibraryFile(reloaded, &libraryReader) || !reloaded.symbols.Equals(library.symbols) ||
        !reloaded.linestyles.Equals(library.linestyles) || !reloaded.patterns.Equals(library.patterns)) {
        return Fail("the written presentation library does not load back");
    }
    Velkor::S57Dictionary reloadedDictionary;
    Velkor::MemReader dictionaryReader(dictionaryBytes.data(), static_cast<int32_t>(dictionaryBytes.size()));
    if (!reloadedDictionary.Load(&dictionaryReader) || reloadedDictionary.ObjectClassCode("DEPARE") != 42) {
        return Fail("the written dictionary does not load back");
    }

    if (!WriteFile(libraryPath, libraryBytes) || !WriteFile(dictionaryPath, dictionaryBytes)) {
        return Fail("cannot write " + libraryPath + " or " + dictionaryPath);
    }
    std::printf("%s: %zu tokens, %zu palettes, %d symbols, %d line styles, %d patterns (%zu bytes); %s: %zu object "
                "classes, %zu attributes\n",
                libraryPath.c_str(), content.tokens.size(), content.palettes.size(), library.symbols.Count(),
                library.linestyles.Count(), library.patterns.Count(), libraryBytes.size(), dictionaryPath.c_str(),
                dictionary.ObjectClasses().size(), dictionary.Attributes().size());
    return 0;
}
