/*
 * Carries out the page's dialog commands with GTK: open and save show a native file chooser, and
 * message shows an information, warning or error box. A file chooser answers later.
 * showFileChooser hands a heap PendingChoice holding the chooser, request, run-time scope and
 * reply to the response handler. That handler frees it, admits an accepted path to the run-time
 * file scope, and resolves with the path or null. A message box is answered at once.
 */
#include "shell/gtk/dialog_service.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <string>

#include "shell/core/path_scope.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/services/call_args.h"
#include "shell/services/dialog_request.h"

namespace shell {
namespace {

// One open or save dialog waiting for the user. Owned by its "response" handler.
struct PendingChoice {
  GObjectPtr<GtkFileChooserNative> chooser;
  FileDialogRequest request;
  RuntimeFileScope* scope = nullptr;
  ReplyPtr reply;
};

GtkFileChooserAction actionFor(const FileDialogRequest& request) {
  // A save dialog ignores pickFolder.
  if (request.kind == FileDialogRequest::Kind::Save) return GTK_FILE_CHOOSER_ACTION_SAVE;
  return request.pickFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
}

std::string defaultTitle(const FileDialogRequest& request) {
  if (request.kind == FileDialogRequest::Kind::Save) return "Save File";
  return request.pickFolder ? "Open Folder" : "Open File";
}

// The picked path joins the run-time file scope before the page hears of it, so the page's next
// file call on it is admitted. Cancelling answers null.
void choiceMade(GtkNativeDialog*, gint response, gpointer data) {
  // Taking ownership here frees the chooser reference and the reply on every return below.
  std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser.get());
  // Only an accepted response reads a path; cancelling or closing the dialog leaves picked null.
  GCharPtr picked(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(chooser)
                                                  : nullptr);
  if (!picked) {
    pending->reply->resolve(nullptr);
    return;
  }
  // The page handles paths as JSON text; a name that is not UTF-8 could not be named back.
  if (!g_utf8_validate(picked.get(), -1, nullptr)) {
    pending->reply->reject("the chosen path is not valid UTF-8 and cannot be used");
    return;
  }
  admitPickedPath(*pending->scope, pending->request, picked.get());
  pending->reply->resolve(std::string(picked.get()));
}

// Any kind other than warning or error, an unknown one included, shows as information.
GtkMessageType messageTypeFor(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

class DialogService final : public Service {
 public:
  std::string_view name() const override { return "dialog"; }

  void setup(AppHandle& app) override { app_ = &app; }

  void invoke(Invocation call, ReplyPtr reply) override {
    // setup stores the handle, and without it no window or file scope can be reached.
    if (app_ == nullptr) {
      reply->reject("the dialog service was not set up");
      return;
    }
    if (call.command == "open" || call.command == "save") {
      // Looked up for each dialog: the Documents folder may have been made since the last one.
      const std::filesystem::path base = dialogBaseFolder();
      auto request = call.command == "open" ? readOpenRequest(call.args, base)
                                            : readSaveRequest(call.args, base);
      if (!request) {
        reply->reject(request.error());
        return;
      }
      showFileChooser(std::move(request).value(), std::move(reply));
      return;
    }
    if (call.command == "message") {
      showMessage(call, std::move(reply));
      return;
    }
    reply->reject("dialog command " + call.command + " is not supported by this program");
  }

 private:
  GtkWindow* mainWindow() const {
    // Dialogs are parented to the window labelled main; with no such window they open without a
    // parent.
    void* window = app_->nativeWindow("main");
    return window != nullptr ? GTK_WINDOW(window) : nullptr;
  }

  void showFileChooser(FileDialogRequest request, ReplyPtr reply) {
    const std::string title = request.title.value_or(defaultTitle(request));
    auto chooser = adoptRef(gtk_file_chooser_native_new(title.c_str(), mainWindow(),
                                                        actionFor(request), nullptr, nullptr));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser.get());
    for (const FileFilter& filter : request.filters) {
      GtkFileFilter* gtkFilter = gtk_file_filter_new();  // floating: the chooser takes it
      gtk_file_filter_set_name(gtkFilter, filter.name.c_str());
      for (const std::string& pattern : filter.patterns) {
        gtk_file_filter_add_pattern(gtkFilter, pattern.c_str());
      }
      gtk_file_chooser_add_filter(files, gtkFilter);
    }
    // startFolder is what readOpenRequest or readSaveRequest derived using the base folder.
    gtk_file_chooser_set_current_folder(files, request.startFolder.c_str());
    if (request.kind == FileDialogRequest::Kind::Save) {
      gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
      if (request.fileName) gtk_file_chooser_set_current_name(files, request.fileName->c_str());
    }

    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser.get());
    // Ownership of the chooser and the reply passes to choiceMade. Connecting before showing means
    // no response can arrive unhandled.
    auto* pending = new PendingChoice{std::move(chooser), std::move(request), &app_->fileScope(),
                                      std::move(reply)};
    g_signal_connect(dialog, "response", G_CALLBACK(choiceMade), pending);
    gtk_native_dialog_show(dialog);
  }

  // A box the page does not wait for: it is answered at once and closes itself when dismissed.
  void showMessage(const Invocation& call, ReplyPtr reply) {
    auto text = requireString(call.args, "message", call.command);
    auto title = optionalString(call.args, "title", call.command);
    auto kind = optionalString(call.args, "kind", call.command);
    if (!text || !title || !kind) {
      // Errors are reported in argument order: a message error wins over a title or kind error.
      reply->reject(!text ? text.error() : !title ? title.error() : kind.error());
      return;
    }
    // A missing or empty title falls back to the package name, so title "" shows the application's
    // name.
    const std::string& boxTitle =
        title->has_value() && !(*title)->empty() ? **title : app_->package().name;

    // The text passes through "%s", so percent signs in the message are shown as they are and not
    // read as a format.
    GtkWidget* box = gtk_message_dialog_new(mainWindow(), GTK_DIALOG_DESTROY_WITH_PARENT,
                                            messageTypeFor(kind->value_or("info")), GTK_BUTTONS_OK,
                                            "%s", text->c_str());
    gtk_window_set_title(GTK_WINDOW(box), boxTitle.c_str());
    // Any response, whether the OK button or closing the box, destroys it.
    g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(box);
    reply->resolve(nullptr);
  }

  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> makeDialogService() { return std::make_unique<DialogService>(); }

}  // namespace shell
