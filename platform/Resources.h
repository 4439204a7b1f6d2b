// Blobs compiled into the program, looked up by name and type the way module resources are on Windows.
//
// Only the program's own executable counts as a module: a named module reads as not loaded. The built-in blobs are
// the table that the build generates from the files under res/; further blobs can be registered at run time (tests
// register their fixtures this way). A registered blob is not copied: its bytes must outlive the registration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Velkor {

// One entry of a generated resource table.
struct EmbeddedResource {
    const char* name;
    const char* type;
    const uint8_t* data;
    size_t size;
};

// The table generated from res/ (defined by the generated source of helmward_res).
std::span<const EmbeddedResource> BuiltInResources();

// True only for the executable itself (an empty name).
bool IsModuleLoaded(std::wstring_view module);

// The bytes of the resource of that name and type in the module; empty when the module is not loaded or holds no
// such resource. Names and types compare exactly. A blob registered at run time hides a built-in one of the same
// name and type.
std::span<const uint8_t> FindModuleResource(std::wstring_view module, std::string_view name, std::string_view type);

// Registers a blob under a name and type of the executable, replacing an earlier registration of the same pair.
void RegisterResource(std::string_view name, std::string_view type, std::span<const uint8_t> data);
// Registers every entry of a generated table.
void RegisterResources(std::span<const EmbeddedResource> table);
// Removes a run-time registration (built-in blobs stay).
void UnregisterResource(std::string_view name, std::string_view type);

}  // namespace Velkor
