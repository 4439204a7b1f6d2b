#include "tools/demo/Demo.h"
#include "render/Canvas.h"
#include "app/App.h"
#include "Local.h"
