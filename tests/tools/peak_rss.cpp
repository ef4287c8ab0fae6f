// rigsplit_peak_rss COMMAND [ARG...]: runs COMMAND with its standard output
// thrown away and prints "<exit status> <peak resident KiB>" of it.
//
// Linux counts in a child's peak resident figure the pages it shares with
// the process that forked it, until it execs. A test process that has grown
// (other tests ran in it first) thus cannot measure a small program it
// starts itself; this small process starts it instead, so that the figure
// is the program's own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rigsplit_peak_rss COMMAND [ARG...]\n");
        return 2;
    }
    pid_t pid = fork();
    if (pid < 0) return 3;
    if (pid == 0) {
        int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 3;
    }
    std::printf("%d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss);
    return 0;
}
