/* The small launcher the side-by-side benchmarks start their child processes through, so that a child's
 * peak memory is its own: a process started straight from a large benchmark program (fork, or the
 * vfork of posix_spawn) carries the parent's resident size into its peak. This program is small, forks
 * and runs the command, waits for it and writes one line to RESULT_FILE:
 *   <exit status> <wall seconds from fork to exit> <peak resident kB> <processor seconds, user and system>
 * An exit status of 127 means the command could not be run; a command ended by a signal gives 128 + it.
 *
 *   brs_bench_launch RESULT_FILE [NAME=VALUE ...] -- PROGRAM [ARGUMENT ...]
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: brs_bench_launch RESULT_FILE [NAME=VALUE ...] -- PROGRAM [ARGUMENT ...]\n");
        return 2;
    }
    int i = 2;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i)
        if (putenv(argv[i]) != 0) {
            perror("putenv");
            return 2;
        }
    if (i + 1 >= argc) {
        fprintf(stderr, "brs_bench_launch: no command after --\n");
        return 2;
    }
    char** command = argv + i + 1;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 2;
    }
    if (pid == 0) {
        execvp(command[0], command);
        fprintf(stderr, "brs_bench_launch: cannot run %s: %s\n", command[0], strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            perror("wait4");
            return 2;
        }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    FILE* result = fopen(argv[1], "w");
    if (!result) {
        perror(argv[1]);
        return 2;
    }
    const double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
                       (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
    fprintf(result, "%d %.6f %ld %.6f\n", code, seconds, usage.ru_maxrss, cpu);
    return fclose(result) == 0 ? 0 : 2;
}
