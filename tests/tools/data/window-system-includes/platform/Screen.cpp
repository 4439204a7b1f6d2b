#include "platform/Screen.h"
#include "platform/XWindowSystem.h"
