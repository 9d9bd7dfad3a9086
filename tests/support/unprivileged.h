// Runs a part of a test as an unprivileged user. Root may write into a
// read-only folder and open any file, so what a user meets there is met in a
// child as user and group 65534 (nobody) where the tests run as root, as in
// CI; in this process otherwise.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <optional>
#include <type_traits>

namespace wh_test {

inline constexpr uid_t unprivilegedId = 65534;

// What `work` answers (a value of a trivially copyable type, sent back from
// the child); nothing when the child could not become the unprivileged user
// or ended before it answered.
template <class Work>
auto asUnprivileged(Work work) -> std::optional<decltype(work())> {
    using Answer = decltype(work());
    static_assert(std::is_trivially_copyable_v<Answer>);
    if (::geteuid() != 0) return work();
    int pipe[2];
    if (::pipe(pipe) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::setgroups(0, nullptr) == 0 && ::setgid(unprivilegedId) == 0 &&
            ::setuid(unprivilegedId) == 0) {
            const auto bytes = std::bit_cast<std::array<unsigned char, sizeof(Answer)>>(work());
            (void)!::write(pipe[1], bytes.data(), bytes.size());
        }
        ::_exit(0); // no exit handlers of the test in the child
    }
    ::close(pipe[1]);
    std::array<unsigned char, sizeof(Answer)> bytes{};
    const bool answered =
        child > 0 && ::read(pipe[0], bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(pipe[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    if (!answered) return std::nullopt;
    return std::bit_cast<Answer>(bytes);
}

} // namespace wh_test
