#include "shell/gtk/single_instance.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "shell/core/standard_error.h"

namespace shell {

namespace {

constexpr char kLockFileName[] = "instance.lock";
// A program that closes normally has ended well within this, so a user who closes the window and
// starts again at once gets a window rather than a refusal.
constexpr auto kLockWait = std::chrono::seconds(3);
constexpr auto kLockRetry = std::chrono::milliseconds(50);
// The bus answers at once; one that does not must not hold up the close for long.
constexpr int kBusCallTimeoutMs = 2000;

constexpr char kAlreadyRunningText[] =
    "Norrivane はすでに起動しています。\n"
    "同じデータを二つのウィンドウで使うと保存した内容が失われるため、この起動は取りやめました。"
    "起動中のウィンドウをお使いください。\n"
    "ウィンドウが見当たらないときは、前の Norrivane がまだ終了の処理を続けています。"
    "終了してから、もう一度起動してください。";

}  // namespace

SingleInstance SingleInstance::claim(
    const std::string& identifier,
    const std::function<std::optional<std::filesystem::path>()>& lockFolder) {
  SingleInstance instance;
  if (g_application_id_is_valid(identifier.c_str())) {
    instance.application_ =
        adoptRef(gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GApplication* application = G_APPLICATION(instance.application_.get());
    GErrorOut error;
    // Without a session bus this succeeds as a program of its own; the lock below then decides.
    if (!g_application_register(application, nullptr, error.out())) {
      reportOnStandardError(std::string("cannot register on the session bus (") + error.message() +
                            "); only the data folder's lock keeps a second start out");
    } else if (g_application_get_is_remote(application)) {
      // Running the application of a remote start activates the running program over the bus
      // and then takes this start's registration down, as GLib wants of an application before
      // it goes; the bus is kept until the call has left.
      GObjectPtr<GDBusConnection> bus = retainRef(g_application_get_dbus_connection(application));
      g_application_run(application, 0, nullptr);
      if (bus) g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
      instance.standing_ = Standing::HandedOver;
      return instance;
    }
  }
  if (auto folder = lockFolder()) instance.lock(*folder);
  // While its box is up, a refused start must not take the starts that come after it.
  if (instance.standing_ == Standing::Refused) instance.stepAside();
  return instance;
}

// The lock belongs to this process alone (close-on-exec: the web view's helper processes do not
// inherit it). Its descriptor is never closed: the kernel releases the lock once the process has
// fully ended, and not before, even when a thread of it is stuck in a write to a frozen disk.
void SingleInstance::lock(const std::filesystem::path& folder) {
  std::filesystem::path file = folder / kLockFileName;
  int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    reportOnStandardError("cannot open the lock file " + file.string() + ": " +
                          std::strerror(errno));
    return;
  }
  // The holder may be a program that is just ending; a blocking flock could wait forever on one
  // that never does.
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  int cause = 0;
  while (true) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return;
    cause = errno;
    if (cause == EINTR) continue;
    if (cause != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kLockRetry);
  }
  ::close(descriptor);
  if (cause == EWOULDBLOCK) {
    standing_ = Standing::Refused;
    refusal_ = "Norrivane is already running for this user: its data folder " + folder.string() +
               " is locked by the running program (" + file.string() +
               "), which may still be ending; this start ends";
    return;
  }
  // A file system without locks: the bus is all there is.
  reportOnStandardError("cannot lock " + file.string() + ": " + std::strerror(cause));
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : application_(std::move(other.application_)),
      raise_(std::move(other.raise_)),
      activateHandler_(std::exchange(other.activateHandler_, 0)),
      standing_(other.standing_),
      steppedAside_(other.steppedAside_),
      refusal_(std::move(other.refusal_)) {}

SingleInstance::~SingleInstance() {
  if (application_ && activateHandler_)
    g_signal_handler_disconnect(application_.get(), activateHandler_);
}

void SingleInstance::onHandover(std::function<void()> raise) {
  if (!application_) return;
  if (activateHandler_) g_signal_handler_disconnect(application_.get(), activateHandler_);
  // Owned here, so the handler's data stays where it is when the instance moves.
  raise_ = std::make_unique<std::function<void()>>(std::move(raise));
  activateHandler_ = g_signal_connect(application_.get(), "activate",
                                      G_CALLBACK(+[](GApplication*, gpointer raise) {
                                        (*static_cast<std::function<void()>*>(raise))();
                                      }),
                                      raise_.get());
}

void SingleInstance::stepAside() {
  if (!application_ || standing_ == Standing::HandedOver || steppedAside_) return;
  steppedAside_ = true;
  GApplication* application = G_APPLICATION(application_.get());
  // Not registered on a bus: there is nothing to give back.
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  if (!bus) return;
  GErrorOut error;
  GVariantPtr answer(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", g_application_get_application_id(application)), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, error.out()));
  if (!answer) {
    reportOnStandardError(std::string("cannot give the application identifier back on the "
                                      "session bus (") +
                          error.message() + "); later starts are handed to this one");
  }
}

void tellAlreadyRunning(const std::string& productName, const std::string& refusal) {
  reportOnStandardError(refusal);
  if (!gdk_display_get_default()) return;
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_OK, "%s", kAlreadyRunningText);
  gtk_window_set_title(GTK_WINDOW(box), productName.c_str());
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

void raiseWindow(GtkWindow* window) {
  // Window managers keep a window that asks without a recent user time from taking the focus;
  // the X server's time now stands for the user's start of the other program.
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (native && GDK_IS_X11_WINDOW(native)) {
    gtk_window_present_with_time(window, gdk_x11_get_server_time(native));
  } else {
    gtk_window_present(window);
  }
}

}  // namespace shell
