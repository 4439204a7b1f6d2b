// The data-source writer lives with the other fixture writers (tests/support/writers/DataSourceWriter.h), where the
// build tools link it too; tests keep reaching it under Velkor::TestSupport.
#pragma once

#include "tests/support/writers/DataSourceWriter.h"

namespace Velkor::TestSupport {
using namespace Velkor::Writers;
}  // namespace Velkor::TestSupport
