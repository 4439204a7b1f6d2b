// A small presentation library and dictionary for the chart tests, made from their JSON forms.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chart/PresentationLibrary.h"
#include "chart/S57Dictionary.h"

namespace Velkor::TestSupport {

// Four tokens (NODTA, CHBLK, CHMGD, CHMGF), palettes 0, 1 and 2, symbols with paths, pens, brushes and a symbol
// call, a line style calling two symbols, and two patterns.
extern const char kFixtureLibraryJson[];
std::unique_ptr<PresentationLibrary> MakeFixtureLibrary();
std::vector<uint8_t> FixtureLibraryBytes();

// Three object classes and three attributes, one sharing its code with an object class.
std::unique_ptr<S57Dictionary> MakeFixtureDictionary();
std::vector<uint8_t> FixtureDictionaryBytes();

}  // namespace Velkor::TestSupport
