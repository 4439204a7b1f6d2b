#pragma once
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
