/*
 * Looks a blob up first among those registered at run time, then in the built-in table. The
 * registrations and their mutex are one shared object, locked for each access to the map; the
 * built-in table is searched without the lock.
 */
#include "platform/Resources.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Velkor {

namespace {

using ResourceKey = std::pair<std::string, std::string>;

struct RuntimeResources {
    std::mutex mutex;
    std::map<ResourceKey, std::span<const uint8_t>> blobs;
};

RuntimeResources& Runtime()
{
    // Made at the first call, so registering during static initialisation finds it ready.
    static RuntimeResources resources;
    return resources;
}

}  // namespace

bool IsModuleLoaded(std::wstring_view module)
{
    return module.empty();
}

std::span<const uint8_t> FindModuleResource(std::wstring_view module, std::string_view name, std::string_view type)
{
    if (!IsModuleLoaded(module)) {
        return {};
    }
    {
        RuntimeResources& runtime = Runtime();
        std::lock_guard lock(runtime.mutex);
        auto found = runtime.blobs.find(ResourceKey(name, type));
        if (found != runtime.blobs.end()) {
            // A registered blob of no bytes is returned too, and so still hides the built-in one.
            return found->second;
        }
    }
    for (const EmbeddedResource& entry : BuiltInResources()) {
        if (name == entry.name && type == entry.type) {
            return {entry.data, entry.size};
        }
    }
    return {};
}

void RegisterResource(std::string_view name, std::string_view type, std::span<const uint8_t> data)
{
    RuntimeResources& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    runtime.blobs[ResourceKey(name, type)] = data;
}

void RegisterResources(std::span<const EmbeddedResource> table)
{
    // The lock is taken anew for each entry, so another thread may meet a half-registered table.
    for (const EmbeddedResource& entry : table) {
        RegisterResource(entry.name, entry.type, {entry.data, entry.size});
    }
}

void UnregisterResource(std::string_view name, std::string_view type)
{
    RuntimeResources& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    runtime.blobs.erase(ResourceKey(name, type));
}

}  // namespace Velkor
