// The ZNC cell writer lives with the other fixture writers (tests/support/writers/ZncWriter.h), where the cell
// compiler links it too; tests keep reaching it under Velkor::TestSupport.
#pragma once

#include "tests/support/writers/ZncWriter.h"

namespace Velkor::TestSupport {
using namespace Velkor::Writers;
}  // namespace Velkor::TestSupport
