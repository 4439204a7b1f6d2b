#include "panels/route/Route.h"
#include "tests/chart/Helper.h"
#include "bench/chart/Bench.h"
