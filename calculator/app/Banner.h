// The 420 x 43 banner at the top of the main window.
#pragma once

#include "vcl.h"

void drawBanner(vcl::TBitmap& bitmap);
