// Catalogues for the tests and benchmarks of the cell selection: a chart-like set of cells in a region (coarse
// overview cells down to harbour cells, with some data sources, display-scale limits and explicit orders).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/GeometryTypes.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor::TestSupport {

// count entries in the region (world metres), made from the seed. Every product level (usage band 1 to 6, from
// about 1:3,000,000 down to 1:4,000) gets a share that grows with its detail; sizes and positions are jittered.
// About one entry in ten has a minimum display scale, one in twenty a maximum one, one in fifteen an explicit order;
// some data sources are transparent. Names are unique ("C" and the index).
std::vector<Writers::CatalogRecord> ChartLikeCatalog(uint32_t seed, size_t count, const DoubleRect& region);

// The bytes of a catalogue file holding the records (projection kind 0 unless given).
std::vector<uint8_t> CatalogBytes(const std::vector<Writers::CatalogRecord>& records, uint8_t projectionKind = 0);

}  // namespace Velkor::TestSupport
