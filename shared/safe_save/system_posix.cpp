// The real file calls.
#include "safe_save_system.h"
