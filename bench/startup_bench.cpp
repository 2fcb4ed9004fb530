// Start-up: from starting the process to the page's first call reaching the host, for the
// program's own shell against a bare WebKitGTK window loading the same page files. Each sample
// is a fresh process with a fresh data folder. Needs a display (see run_webview_benches.sh).
//
//   startup_bench [rounds]      prints the median of each and their ratio (goal: at most 1.15x)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bare_webview.h"
#include "shell_bench_app.h"

namespace {

// Children write this line the moment the first page call arrives, then end at once.
constexpr const char* kMarker = "first-call\n";

[[noreturn]] void reportFirstCall() {
  std::fputs(kMarker, stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

// The parent makes (and afterwards removes) each child's private home.
std::string childHome() {
  const char* home = g_getenv("NORRIVANE_BENCH_HOME");
  return bench::usePrivateHome(home ? home : bench::makeTemporaryHome());
}

int runShellChild() {
  childHome();
  auto application = bench::buildShellApplication([](const std::string&) { reportFirstCall(); });
  return application->run();
}

int runBareChild() {
  std::string home = childHome();
  gtk_init(nullptr, nullptr);
  bench::BareWindow bare;
  bare.onMessage = [](const char*) { reportFirstCall(); };
  bench::openBareWindow(bare, NORRIVANE_PAGE_DIST, home + "/webview");
  gtk_main();
  return 0;
}

// The children's homes, removed at the end, once their web processes are surely gone.
std::vector<std::string> homes;

void removeHomes() {
  g_usleep(1000 * 1000);
  std::error_code ignored;
  for (const auto& home : homes) std::filesystem::remove_all(home, ignored);
}

// Milliseconds from spawning `self --child mode` to its marker line; negative on failure.
double sampleStartUp(const char* self, const char* mode) {
  const char* argv[] = {self, "--child", mode, nullptr};
  std::string home = bench::makeTemporaryHome();
  homes.push_back(home);
  g_setenv("NORRIVANE_BENCH_HOME", home.c_str(), TRUE);
  GPid pid = 0;
  gint out = -1;
  auto start = bench::Clock::now();
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr, &out,
                                nullptr, nullptr))
    return -1;
  std::string line;
  char c = 0;
  while (read(out, &c, 1) == 1) {
    line.push_back(c);
    if (c == '\n') break;
  }
  double ms = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  g_usleep(400 * 1000);  // let the web processes of the child go
  return line == kMarker ? ms : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
    return std::strcmp(argv[2], "shell") == 0 ? runShellChild() : runBareChild();

  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<double> shell, bare;
  sampleStartUp(argv[0], "shell");  // warm the file cache for both
  sampleStartUp(argv[0], "bare");
  for (int round = 0; round < rounds; ++round) {
    // Alternate the order so that neither always runs on a warmer machine.
    const char* order[2] = {round % 2 ? "bare" : "shell", round % 2 ? "shell" : "bare"};
    for (const char* mode : order) {
      double ms = sampleStartUp(argv[0], mode);
      if (ms < 0) {
        std::fprintf(stderr, "the %s child did not reach the host\n", mode);
        removeHomes();
        return 1;
      }
      (std::strcmp(mode, "shell") == 0 ? shell : bare).push_back(ms);
    }
  }
  removeHomes();
  double shellMs = median(shell), bareMs = median(bare);
  std::printf(
      "start-up to the first page call, median of %d: shell %.1f ms, bare WebKitGTK %.1f ms\n",
      rounds, shellMs, bareMs);
  std::printf("ratio shell/bare: %.3fx (goal <= 1.15x)\n", shellMs / bareMs);
  return 0;
}
