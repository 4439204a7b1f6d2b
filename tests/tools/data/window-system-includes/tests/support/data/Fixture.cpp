#include <gtest/gtest.h>
#include <X11/Xlib.h>
