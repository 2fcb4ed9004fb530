// Page-to-host round trips in the program's own window: 1,000 sequential get_app_version calls
// through hostBridge.core.invoke against 1,000 bare message round trips of the same web view (a
// handler in the page's world answered at once). Needs a display (see run_webview_benches.sh).
//
//   bridge_roundtrip_bench [rounds]   prints the medians and their ratio (goal: at most 1.2x)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell_bench_app.h"

namespace {

// Each side makes this many calls per round. The same number divides the round times into per-call
// times in the report.
constexpr int kCalls = 1000;

// Returns [bridge ms, bare ms] for one round; alternates which goes first.
constexpr const char* kRoundScript = R"js(
  const bridge = async () => {
    const start = performance.now();
    for (let i = 0; i < calls; i++) await hostBridge.core.invoke('get_app_version');
    return performance.now() - start;
  };
  const bare = async () => {
    const start = performance.now();
    for (let i = 0; i < calls; i++) await window.webkit.messageHandlers.benchEcho.postMessage('x');
    return performance.now() - start;
  };
  if (bareFirst) { const b = await bare(); return [await bridge(), b]; }
  const a = await bridge();
  return [a, await bare()];
)js";

// Shared by main, the start-up timer, the page-call hook and the round callbacks. It lives in
// main's frame for the whole run.
struct Bench {
  shell::AppHandle* handle = nullptr;
  WebKitWebView* view = nullptr;
  // Set by the invoke hook on the first application command of any kind, which shows the page has
  // loaded and reached the host.
  bool pageStarted = false;
  int rounds = 10;
  // The round number also picks the order through round % 2. In C++, -1 % 2 is -1, so the warm-up
  // runs bare first; round 0 runs the bridge first, round 1 runs bare first, and so on. Counted
  // rounds therefore number `rounds`, and the script runs rounds + 1 times.
  int round = -1;  // the first round warms up and is not counted
  std::vector<double> bridgeMs, bareMs;
};

// Ignores the message and returns the same kind of fixed JSON string reply as the bare window.
// This way only the path through the host differs between the two sides.
gboolean answerEcho(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "\"1.2.0\"");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void runRound(Bench* bench);

// Reads the script's two-element array of bridge and bare milliseconds. A failed script run prints
// its error and ends the process.
void roundDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (!value) {
    std::fprintf(stderr, "round failed: %s\n", error->message);
    std::exit(1);
  }
  double bridge = jsc_value_to_double(jsc_value_object_get_property_at_index(value, 0));
  double bare = jsc_value_to_double(jsc_value_object_get_property_at_index(value, 1));
  g_object_unref(value);
  // The warm-up result is read but dropped.
  if (bench->round >= 0) {
    bench->bridgeMs.push_back(bridge);
    bench->bareMs.push_back(bare);
  }
  ++bench->round;
  if (bench->round < bench->rounds) {
    runRound(bench);
    return;
  }
  // The vector is taken by copy and sorted. For an even count, the upper middle is taken: with 10
  // rounds it is index 5, the sixth smallest. It is never empty, because rounds is at least 1.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double b = median(bench->bridgeMs), r = median(bench->bareMs);
  std::printf(
      "%d sequential calls, median of %d rounds: get_app_version %.1f ms (%.3f ms a call),"
      " bare round trip %.1f ms (%.3f ms a call)\n",
      kCalls, bench->rounds, b, b / kCalls, r, r / kCalls);
  std::printf("ratio bridge/bare: %.3fx (goal <= 1.2x)\n", b / r);
  // The output is flushed before the main window is closed.
  std::fflush(stdout);
  gtk_window_close(GTK_WINDOW(bench->handle->nativeWindow("main")));
}

void runRound(Bench* bench) {
  // Each dictionary entry becomes a variable of the same name (calls, bareFirst) inside the script
  // body. The finished dictionary variant is handed straight to the call.
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "calls", "i", kCalls);
  g_variant_dict_insert(&arguments, "bareFirst", "i", bench->round % 2);
  webkit_web_view_call_async_javascript_function(bench->view, kRoundScript, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, roundDone, bench);
}

// Waits for the page to have made its first call, then adds the bare handler and starts.
gboolean startWhenReady(gpointer data) {
  // Polled every 50 ms. It keeps polling until HandleGrabber has stored the handle, the main
  // window exists, and the page has made its first call.
  auto* bench = static_cast<Bench*>(data);
  auto* window =
      bench->handle ? static_cast<GtkWindow*>(bench->handle->nativeWindow("main")) : nullptr;
  if (!window || !bench->pageStarted) return G_SOURCE_CONTINUE;
  // This assumes the main window's only child is the web view.
  bench->view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(bench->view);
  // The echo handler is added only after the page is running, in the same default world as the
  // page. The signal is connected before registration so that no message arrives unanswered.
  g_signal_connect(content, "script-message-with-reply-received::benchEcho", G_CALLBACK(answerEcho),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "benchEcho",
                                                                         nullptr);
  runRound(bench);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  // A private home makes each run start like a first start. It is removed after the application
  // returns.
  std::string home = bench::usePrivateHome(bench::makeTemporaryHome());
  Bench bench;
  // A non-numeric argument gives atoi 0, which is raised to 1.
  if (argc > 1) bench.rounds = std::max(1, std::atoi(argv[1]));
  auto application = bench::buildShellApplication(
      [&bench](const std::string&) { bench.pageStarted = true; }, &bench.handle);
  g_timeout_add(50, startWhenReady, &bench);
  int code = application->run();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return code;
}
