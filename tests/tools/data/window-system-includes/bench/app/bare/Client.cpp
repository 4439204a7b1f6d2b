#include <sys/shm.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <time.h>
