#pragma once
#include <cstdio>
#include <X11/Xlib.h>
#include <X11/keysym.h>
