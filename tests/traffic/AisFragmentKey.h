// The key under which a first fragment waits, written as the sentence opens: FragmentKey("AIVDM", 4, 'A').
#pragma once

#include <cstdint>
#include <string_view>

#include "traffic/AisDecoder.h"

namespace Velkor::TestSupport {

// head: the talker and the kind, five characters such as "AIVDM" or "ABVDO".
inline AisFragmentKey FragmentKey(std::string_view head, uint8_t sequenceId, char channel)
{
    AisFragmentKey key;
    key.talker = {head.size() > 0 ? head[0] : '\0', head.size() > 1 ? head[1] : '\0'};
    key.vdm = head.size() > 4 && head[4] == 'O' ? 0 : 1;
    key.sequenceId = sequenceId;
    key.channel = channel;
    return key;
}

}  // namespace Velkor::TestSupport
