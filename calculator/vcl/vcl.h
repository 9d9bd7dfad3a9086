// The window layer of the calculator: application, forms and controls over
// Qt Widgets.
#pragma once

#include "vcl_base.h"
#include "vcl_comctrls.h"
#include "vcl_controls.h"
#include "vcl_dialogs.h"
#include "vcl_keys.h"
#include "vcl_stdctrls.h"
#include "vcl_timer.h"
