#include "bench/chart/Bench.h"
#include "chart/High.h"
#include "render/Canvas.h"
#include "tests/support/ZncWriter.h"
// #include "app/App.h" is a comment, not an include
const char* text = "#include \"app/App.h\"";
#include "tools/demo/Demo.h"
