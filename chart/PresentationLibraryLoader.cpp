#include "chart/PresentationLibraryLoader.h"

#include <climits>
#include <memory>
#include <span>

#include "base/FileSystem.h"
#include "chart/ByteReader.h"
#include "chart/PresentationLibrary.h"
#include "chart/S57Dictionary.h"
#include "platform/Resources.h"

namespace Velkor {

namespace {

struct PresentationGlobals {
    std::unique_ptr<PresentationLibrary> library;
    std::unique_ptr<S57Dictionary> dictionary;
    bool loaded = false;
};

PresentationGlobals& Globals()
{
    static PresentationGlobals globals;
    return globals;
}

// The module searched for resources: the named one when loaded, else the name followed by "64", else the
// executable.
std::wstring ResourceModule(const std::wstring& name)
{
    if (name.empty()) {
        return {};
    }
    if (IsModuleLoaded(name)) {
        return name;
    }
    if (IsModuleLoaded(name + L"64")) {
        return name + L"64";
    }
    return {};
}

// Where one stream comes from: a resource's bytes or the folder that holds the file.
struct Source {
    std::span<const uint8_t> resource;
    std::string folder;
    bool found = false;
};

Source FindSource(const std::wstring& module, const char* resourceName, const char* fileName)
{
    Source source;
    source.resource = FindModuleResource(module, resourceName, kChartResourceType);
    if (!source.resource.empty() && source.resource.size() <= static_cast<size_t>(INT32_MAX)) {
        source.found = true;
        return source;
    }
    source.resource = {};
    source.found = FindFileInDirectory(fileName, source.folder);
    return source;
}

// Opens the source and hands the reader to load; false when the file does not open or the load fails.
template <typename Load>
bool LoadFromSource(const Source& source, const char* fileName, Load load)
{
    if (!source.resource.empty()) {
        MemReader reader(source.resource.data(), static_cast<int32_t>(source.resource.size()));
        return load(reader);
    }
    FileReader reader;
    if (!reader.Open(source.folder + fileName, "rb")) {
        return false;
    }
    return load(reader);
}

void FailLoad(const PresentationLibraryHooks& hooks)
{
    if (hooks.freeChartEngineGlobals) {
        hooks.freeChartEngineGlobals();
    }
    FreePresentationLibraryGlobals();
}

}  // namespace

void LoadPresentationLibrary(const PresentationLibraryHooks& hooks)
{
    PresentationGlobals& globals = Globals();
    if (globals.loaded) {
        return;
    }
    std::wstring module = ResourceModule(hooks.moduleName);
    Source librarySource = FindSource(module, kPresentationLibraryResource, kPresentationLibraryFile);
    if (!librarySource.found) {
        return;
    }
    globals.library = std::make_unique<PresentationLibrary>();
    if (!LoadFromSource(librarySource, kPresentationLibraryFile,
                        [&](IReader& reader) { return LoadPresentationLibraryFile(*globals.library, &reader); })) {
        FailLoad(hooks);
        return;
    }
    Source dictionarySource = FindSource(module, kDictionaryResource, kDictionaryFile);
    if (!dictionarySource.found) {
        FailLoad(hooks);
        return;
    }
    globals.dictionary = std::make_unique<S57Dictionary>();
    if (!LoadFromSource(dictionarySource, kDictionaryFile,
                        [&](IReader& reader) { return globals.dictionary->Load(&reader); })) {
        FailLoad(hooks);
        return;
    }
    if (hooks.createPainters && !hooks.createPainters(*globals.library)) {
        FailLoad(hooks);
        return;
    }
    if (hooks.cacheSymbolIndices) {
        hooks.cacheSymbolIndices();
    }
    globals.loaded = true;
}

const PresentationLibrary* CurrentPresentationLibrary()
{
    return Globals().library.get();
}

const S57Dictionary* CurrentS57Dictionary()
{
    return Globals().dictionary.get();
}

bool PresentationLibraryLoaded()
{
    return Globals().loaded;
}

void FreePresentationLibraryGlobals()
{
    PresentationGlobals& globals = Globals();
    globals.loaded = false;
    if (globals.library) {
        globals.library->Clear();
        globals.library.reset();
    }
    globals.dictionary.reset();
}

}  // namespace Velkor
