/*
 * Reports whether standard error is a terminal and, outside Windows, reopens any closed descriptor
 * 0 to 2 on the null device; on Windows the guard does nothing.
 */
#include "terminal.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace wh_host {

#if defined(_WIN32)
bool standardErrorIsTerminal() { return _isatty(2) != 0; }
void guardStandardStreams() {}
#else
bool standardErrorIsTerminal() { return isatty(2) != 0; }
void guardStandardStreams() {
    // open takes the lowest free descriptor, and the ones below fd are open by now, so it lands on
    // fd; stdin is opened write-only and the others read-only, so any use of them fails.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY); // the lowest free: fd
}
#endif

} // namespace wh_host
