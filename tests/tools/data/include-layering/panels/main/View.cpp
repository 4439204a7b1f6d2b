#include "panels/main/View.h"
#include "panels/route/Route.h"
#include "ui/Widget.h"
  #  include "tests/support/TempDir.h"
