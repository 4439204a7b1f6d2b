#pragma once
#include <vector>
#include "chart/High.h"
#include "base/Other.h"
