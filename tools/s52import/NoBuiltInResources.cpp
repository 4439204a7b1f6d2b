// The importer writes the files that become the program's built-in resources, so it cannot hold them itself: its
// resource table is empty.
#include "platform/Resources.h"

namespace Velkor {

std::span<const EmbeddedResource> BuiltInResources()
{
    return {};
}

}  // namespace Velkor
