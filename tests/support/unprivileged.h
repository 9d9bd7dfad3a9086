// Work that a file's permissions must stop, which they do not for root (CI
// runs as root): run as the user nobody in a child process.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <type_traits>

namespace wh_test {

// `job` as nobody in a child process when this process is root; in this
// process otherwise. Its answer comes back through a pipe, so it is of a type
// that copies as bytes; `refused` when the child could not give up root.
template <class T>
T asUnprivileged(const std::function<T()>& job, T refused) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (::geteuid() != 0) return job();
    int pipe[2];
    if (::pipe(pipe) != 0) return refused;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        T answer = refused;
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
            answer = job();
        (void)!::write(pipe[1], &answer, sizeof answer);
        ::_exit(0);
    }
    ::close(pipe[1]);
    T answer = refused;
    if (child < 0 || ::read(pipe[0], &answer, sizeof answer) != sizeof answer) answer = refused;
    ::close(pipe[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return answer;
}

} // namespace wh_test
