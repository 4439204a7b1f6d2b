#include "tools/demo/Demo.h"
#include "tests/tools/Helper.h"
#include "app/App.h"
