#include <vector>
#  include "X11/Xlib.h"
#include <benchmark/benchmark.h>
