// tarnzip_measure: runs one program and reports its wall time and peak
// resident memory, for the benchmark script.
//
//   tarnzip_measure [-i IN] [-o OUT] -- PROGRAM [ARGS...]
//
// IN and OUT become the program's standard input and output (so peers that
// write to stdout are timed writing to a file, as tarnzip does). Prints one
// line "SECONDS MAXRSS_KIB" on standard output and exits with 0 when the
// program exited with 0, else 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* pszIn = nullptr;
    const char* pszOut = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(argv[i], "-i") == 0 && i + 1 < argc)
            pszIn = argv[++i];
        else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            pszOut = argv[++i];
        else
            break;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: tarnzip_measure [-i IN] [-o OUT] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    std::fflush(stdout);

    timespec start {}, end {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        if (pszIn) {
            int fd = open(pszIn, O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0)
                _exit(126);
            close(fd);
        }
        if (pszOut) {
            int fd = open(pszOut, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(126);
            close(fd);
        }
        execvp(argv[i], argv + i);
        _exit(127);
    }
    int nStatus = 0;
    rusage usage {};
    while (wait4(pid, &nStatus, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return 1;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    double dSeconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    // ru_maxrss is in KiB on Linux.
    std::printf("%.6f %ld\n", dSeconds, (long)usage.ru_maxrss);
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 ? 0 : 1;
}
