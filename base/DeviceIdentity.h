// The device identifier the storage requests carry: 16 hexadecimal characters that stay the same for one machine
// across runs and say nothing about the machine by themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// Exactly 16 characters from 0-9, a-f and A-F.
bool IsDeviceIdText(std::string_view text);

// The identifier of a machine identity text: the first 8 bytes of HMAC-SHA256 keyed with the text over the fixed
// label "Helmward device id", as 16 lower-case hexadecimal characters. The machine's own identity is never sent,
// and another program keyed with the same text gets another value. An empty text gives an empty result.
std::string DeviceIdFromMachineText(std::string_view machineText);

// The identifier of this machine: from the first readable, non-empty of the files (by default "/etc/machine-id"
// and "/var/lib/dbus/machine-id"), trimmed of white space; when none is readable, from the host name. Always 16
// hexadecimal characters.
std::string DeriveDeviceId(const std::vector<std::string>& identityFiles = {});

}  // namespace Velkor
