// A desktop's shortcut runner, as small as one: it runs already when the key is pressed, and on each
// line "PROGRAM<TAB>ARGUMENT" read from its input it starts PROGRAM ARGUMENT with posix_spawn and
// waits for it. The press's moment is taken here, just before the spawn: what the benchmark reports
// starts from there, not from the benchmark's own process asking for it. One line of JSON per
// press on its output: the moment on the monotonic and the real-time clock (milliseconds), the
// wall and processor milliseconds of the pressed program until it ended, its exit status and what
// it wrote on its output and error.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double milliseconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

static double timeval_ms(struct timeval value) { return (double)value.tv_sec * 1000.0 + (double)value.tv_usec / 1000.0; }

// Everything left in a pipe once its writer ended, JSON-escaped onto the output.
static void print_escaped(int fd) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    for (ssize_t i = 0; i < got; ++i) {
      const unsigned char c = (unsigned char)buffer[i];
      if (c == '"' || c == '\\') printf("\\%c", c);
      else if (c < 0x20) printf("\\u%04x", c);
      else putchar(c);
    }
  }
}

int main(void) {
  char* line = NULL;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&line, &capacity, stdin)) > 0) {
    if (line[length - 1] == '\n') line[length - 1] = '\0';
    char* tab = strchr(line, '\t');
    if (tab == NULL) continue;
    *tab = '\0';
    char* argv[] = {line, tab + 1, NULL};
    // The pressed program writes into pipes read once it ended: its few lines fit in them.
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const double monotonic = milliseconds(CLOCK_MONOTONIC);
    const double realtime = milliseconds(CLOCK_REALTIME);
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    if (failed == 0) {
      while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
      }
    }
    const double wall = milliseconds(CLOCK_MONOTONIC) - monotonic;
    const int code = failed != 0 ? -failed : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("{\"monotonic\":%.3f,\"realtime\":%.3f,\"wall\":%.3f,\"cpu\":%.3f,\"status\":%d,\"out\":\"", monotonic,
           realtime, wall, timeval_ms(usage.ru_utime) + timeval_ms(usage.ru_stime), code);
    print_escaped(out[0]);
    printf("\",\"err\":\"");
    print_escaped(err[0]);
    printf("\"}\n");
    fflush(stdout);
    close(out[0]);
    close(err[0]);
  }
  free(line);
  return 0;
}
