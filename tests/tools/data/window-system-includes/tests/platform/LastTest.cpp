#include <gtest/gtest.h>
#include "platform/Window.h"
// Xlib last.
#include <X11/Xlib.h>
