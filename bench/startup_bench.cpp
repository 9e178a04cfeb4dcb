// The start-up as the player meets it: the release program started in a copy of its working folder,
// timed from just before it is started to its first frame shown (which it reports on stderr with
// LORVANE_FIRST_FRAME=1), then killed. Each repetition is one start; the median is the figure. Run
// under X (xvfb-run when headless).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

long long monotonic_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

// This process's environment with the program's own settings for a headless, reporting start.
std::vector<std::string> program_environment() {
  static const char* const kOwn[] = {"SDL_AUDIODRIVER=dummy", "LORVANE_UNATTENDED=1", "LORVANE_FIRST_FRAME=1"};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const char* own : kOwn)
      replaced = replaced || std::strncmp(*e, own, static_cast<size_t>(std::strchr(own, '=') - own + 1)) == 0;
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), std::begin(kOwn), std::end(kOwn));
  return env;
}

// The program in `folder`, its stderr to `err`; -1 when it could not be started. Everything the
// child needs is made before the fork.
pid_t start(const fs::path& folder, int err, const std::vector<std::string>& env) {
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(LORVANE_PROGRAM), nullptr};
  const int null = open("/dev/null", O_WRONLY);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0 || dup2(err, 2) < 0) _exit(126);
    if (null >= 0) dup2(null, 1);
    execve(LORVANE_PROGRAM, argv, envp.data());
    _exit(127);
  }
  if (null >= 0) close(null);
  return pid;
}

// Reads the program's stderr until its first-frame line; the clock reading in it, or -1 when the
// program ends or stays silent for `patience_ms` first.
long long first_frame(int err, int patience_ms) {
  std::string text;
  const long long give_up = monotonic_us() + patience_ms * 1000LL;
  static const char kMark[] = "lorvane: first frame at ";
  for (;;) {
    const size_t at = text.find(kMark);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      return std::atoll(text.c_str() + at + sizeof kMark - 1);
    const long long left = give_up - monotonic_us();
    if (left <= 0) return -1;
    pollfd p{err, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left / 1000) + 1) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(err, buffer, sizeof buffer);
    if (n <= 0) return -1;
    text.append(buffer, static_cast<size_t>(n));
  }
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display (xvfb-run -a)");
    return;
  }
  const fs::path folder = fs::temp_directory_path() / ("lorvane_startup_" + std::to_string(std::random_device{}()));
  const std::vector<std::string> env = program_environment();
  for (auto _ : state) {
    // A fresh folder each time: a start must not find what an earlier one wrote.
    fs::remove_all(folder);
    fs::copy(fs::path(LORVANE_GAME_DIR), folder, fs::copy_options::recursive);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const long long before = monotonic_us();
    const pid_t pid = start(folder, pipe_fds[1], env);
    close(pipe_fds[1]);
    const long long shown = pid > 0 ? first_frame(pipe_fds[0], 30000) : -1;
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(pipe_fds[0]);
    if (shown < 0) {
      state.SkipWithError("the program showed no first frame");
      break;
    }
    state.SetIterationTime(static_cast<double>(shown - before) / 1e6);
  }
  fs::remove_all(folder);
}
// One start per repetition: the median of the repetitions is the start-up time.
BENCHMARK(BM_StartUpToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
