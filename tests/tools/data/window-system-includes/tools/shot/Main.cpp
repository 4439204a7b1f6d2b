#include <cstdio>
#include "platform/XWindowSystem.h"
#include <X11/extensions/XTest.h>
