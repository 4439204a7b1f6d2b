// What a target's ship record keeps up to date in the target table that owns it: the light record that mirrors
// every full target's position, and the name index.
//
// The record calls the link while the caller holds the target-table mutex. Until the table installs a link the
// calls do nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace Velkor {

class TargetTableLink {
public:
    virtual ~TargetTableLink() = default;
    // Finds or creates the light record with this id and copies the position into it.
    virtual void MirrorLight(uint32_t id, int64_t time, int32_t latitude, int32_t longitude, double x, double y) {}
    // Adds a (name, MMSI) pair to the name index; nothing for an empty name or a pair already there.
    virtual void AddName(std::string_view name, uint32_t mmsi) {}
    // Removes the first (name, MMSI) pair from the name index; nothing for an empty name.
    virtual void RemoveName(std::string_view name, uint32_t mmsi) {}
};

// Installs the link (not owned; it must outlive its use); nullptr removes it.
void SetTargetTableLink(TargetTableLink* link);

// The installed link, or one that does nothing.
TargetTableLink& CurrentTargetTableLink();

// The installed link; null when none is.
TargetTableLink* InstalledTargetTableLink();

}  // namespace Velkor
