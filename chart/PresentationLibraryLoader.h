// The process-wide presentation library and S-57 dictionary, and their loading at engine start: each from the
// program's built-in resource when there is one, otherwise from a file next to the program or up to four folders
// above it.
//
// Loading runs on the thread that starts the engine, before the render thread exists; afterwards both objects are
// only read, without locks, until the engine frees them.
#pragma once

#include <functional>
#include <string>

namespace Velkor {

class PresentationLibrary;
class S57Dictionary;

// Resource names and type, and the file names searched when a resource is missing.
inline constexpr char kPresentationLibraryResource[] = "IDR_VELKOR_PSLB";
inline constexpr char kDictionaryResource[] = "IDR_VELKOR_DICT";
inline constexpr char kChartResourceType[] = "VELKOR_RES";
inline constexpr char kPresentationLibraryFile[] = "velkor.pslb";
inline constexpr char kDictionaryFile[] = "velkor.dict";

// What the load needs of the rest of the engine. Every callback may be left empty.
struct PresentationLibraryHooks {
    // The module whose resources are searched; empty for the executable.
    std::wstring moduleName;
    // Creates the painters and attaches them to the library and the current palette; false when no colour table
    // could be attached, which undoes the whole load.
    std::function<bool(const PresentationLibrary&)> createPainters;
    // Caches the symbol indices of the portrayal rules; runs last, once everything has loaded.
    std::function<void()> cacheSymbolIndices;
    // Frees the engine's globals after a failed load (the painters among them). The library and dictionary are
    // freed in any case.
    std::function<void()> freeChartEngineGlobals;
};

// Loads the library and the dictionary and runs the hooks; does nothing while they are loaded. When no library
// source exists nothing is created, so a later call tries again; any other failure frees everything.
void LoadPresentationLibrary(const PresentationLibraryHooks& hooks = {});

// The loaded library and dictionary; none before a successful load and after FreePresentationLibraryGlobals.
const PresentationLibrary* CurrentPresentationLibrary();
const S57Dictionary* CurrentS57Dictionary();
// True from the end of a successful load until FreePresentationLibraryGlobals.
bool PresentationLibraryLoaded();
// Frees the library (its sets and colour tables first) and the dictionary, and clears the loaded flag.
void FreePresentationLibraryGlobals();

}  // namespace Velkor
