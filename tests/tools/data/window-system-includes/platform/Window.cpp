#include "platform/Window.h"
#include <SDL.h>
#include <SDL_syswm.h>
