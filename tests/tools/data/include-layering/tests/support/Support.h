#pragma once
#include "chart/High.h"
#include "tests/chart/Helper.h"
