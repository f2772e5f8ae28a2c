// Runs a piece of a test in a forked child whose files may not grow past a limit: a write past it fails with
// EFBIG (the signal it would raise is ignored), which lets a test break a copy half-way.
#pragma once

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brs::test {

// The child's exit code (Body's answer), or -1 when the child could not run or did not end normally.
template <class TBody>
int RunWithFileSizeLimit(rlim_t Limit, TBody Body)
{
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Limit, Limit};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(Body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Lowers this process's file size limit while it lives (a write past it fails with EFBIG, the signal ignored),
// for a piece that starts threads, which a forked child of a sanitized test cannot do. Every thread of the
// process is held to the limit meanwhile.
class TFileSizeLimitScope {
public:
    explicit TFileSizeLimitScope(rlim_t Limit)
    {
        FValid = getrlimit(RLIMIT_FSIZE, &FOld) == 0;
        FOldSignal = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Limit, FOld.rlim_max};
        FValid = FValid && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimitScope()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        signal(SIGXFSZ, FOldSignal);
    }
    TFileSizeLimitScope(const TFileSizeLimitScope&) = delete;
    TFileSizeLimitScope& operator=(const TFileSizeLimitScope&) = delete;
    bool Valid() const { return FValid; }

private:
    rlimit FOld{};
    void (*FOldSignal)(int) = SIG_DFL;
    bool FValid = false;
};

}  // namespace brs::test
