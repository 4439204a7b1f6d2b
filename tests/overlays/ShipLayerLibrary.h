// A presentation library with the colour tokens the target layer reads (NODTA, DNGHL, SYTRK, SHIPS, DEPMD, CHCOR,
// CHMGD, CHMGF, CHWHT) in the day, dusk and night palettes, for the layer's tests and its benchmark. Header only, so
// that a build without tests can use it.
#pragma once

namespace Velkor::TestSupport {

inline constexpr char kShipLayerLibraryJson[] = R"({
 "version": 1,
 "tokens": ["NODTA", "DNGHL", "SYTRK", "SHIPS", "DEPMD", "CHCOR", "CHMGD", "CHMGF", "CHWHT"],
 "palettes": [
  {"key": 0, "colors": [[171, 192, 177], [240, 0, 0], [96, 96, 96], [16, 16, 16], [240, 240, 240], [160, 160, 0],
                        [197, 69, 192], [230, 80, 230], [255, 255, 255]]},
  {"key": 1, "colors": [[56, 61, 55], [120, 0, 0], [60, 60, 60], [200, 200, 200], [30, 30, 30], [80, 80, 0],
                        [72, 24, 70], [110, 40, 110], [200, 200, 200]]},
  {"key": 2, "colors": [[7, 7, 7], [60, 0, 0], [30, 30, 30], [120, 120, 120], [10, 10, 10], [40, 40, 0],
                        [16, 6, 16], [60, 20, 60], [100, 100, 100]]}
 ],
 "symbols": [], "linestyles": [], "patterns": []
})";
;

}  // namespace Velkor::TestSupport
