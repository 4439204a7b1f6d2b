#pragma once
#include "base/Low.h"
#include "platform/Resources.h"
