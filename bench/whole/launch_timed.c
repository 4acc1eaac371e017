/* launch_timed: runs one program as a whole process and prints its wall
 * time from just before the fork to the reaped child, its peak resident
 * memory and its status, on one line:
 *
 *   launch_timed [--remove PATH] PROGRAM ARG...
 *   -> "<seconds> <peak RSS KiB> <exit status or 128 + signal>"
 *
 * PATH is removed before the clock starts (a results file from the run
 * before). Written in C and linked with nothing but the C library, so that
 * the launcher itself adds as little as it can to a short run's cost; pin it
 * with taskset, and the child inherits the processor. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "--remove") == 0) {
    unlink(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: launch_timed [--remove PATH] PROGRAM ARG...\n");
    return 2;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid < 0) {
    perror("launch_timed: fork");
    return 2;
  }
  if (pid == 0) {
    execv(argv[first], argv + first);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("launch_timed: wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  double seconds =
      (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) * 1e-9;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
  return 0;
}
