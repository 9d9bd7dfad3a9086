#include "terminal.h"

#if defined(_WIN32)
#include <io.h>
namespace wh_host {
bool standardErrorIsTerminal() { return _isatty(2) != 0; }
} // namespace wh_host
#else
#include <unistd.h>
namespace wh_host {
bool standardErrorIsTerminal() { return isatty(2) != 0; }
} // namespace wh_host
#endif
