#pragma once
#include "render/Canvas.h"
