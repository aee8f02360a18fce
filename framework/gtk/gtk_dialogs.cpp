/*
 * Shows GTK message boxes and file choosers without blocking. Each method builds a modal dialog
 * over the window parent_ returns, shows it and returns at once. The caller's done callback runs
 * later from the dialog's "response" signal. connect_response moves that callback to the heap and
 * gives GLib a destroy notify that deletes it when the handler is dropped. Each response handler
 * destroys its dialog and then calls done.
 */
#include "framework/gtk/gtk_dialogs.h"

#include <memory>

namespace framework::gtk {
namespace {

// Info, and any kind the switch does not list, ends as GTK_MESSAGE_INFO.
GtkMessageType message_type(runtime::MessageKind kind) {
  switch (kind) {
    case runtime::MessageKind::Warning: return GTK_MESSAGE_WARNING;
    case runtime::MessageKind::Error: return GTK_MESSAGE_ERROR;
    case runtime::MessageKind::Info: break;
  }
  return GTK_MESSAGE_INFO;
}

// GTK stores only a plain function pointer and a gpointer, so the callable is moved to the heap
// and reached through data. The unary plus turns the captureless lambda into that function
// pointer. The second lambda is the closure's destroy notify: it deletes the heap copy once GLib
// drops the handler.
template <class Callback>
void connect_response(GtkWidget* dialog, Callback callback) {
  auto* heap = new Callback(std::move(callback));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
        (*static_cast<Callback*>(data))(self, response);
      }),
      heap, [](gpointer data, GClosure*) { delete static_cast<Callback*>(data); }, GConnectFlags(0));
}

}  // namespace

// done gets true only for OK or Yes. Cancel, No, Escape or closing the window
// (GTK_RESPONSE_DELETE_EVENT) give false.
void GtkDialogs::message(const runtime::MessageDialogOptions& options, std::function<void(bool)> done) {
  // The message goes through a "%s" format, so percent signs in it are shown literally and not
  // read as printf directives.
  GtkWidget* dialog = gtk_message_dialog_new(parent_(), GTK_DIALOG_MODAL, message_type(options.kind),
                                             GTK_BUTTONS_NONE, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  // GTK_BUTTONS_NONE above leaves the buttons to this switch so their labels can be replaced. For
  // the two-button sets the affirmative button is added last.
  switch (options.buttons) {
    case runtime::MessageButtons::Ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
      break;
    case runtime::MessageButtons::OkCancel:
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.value_or("_Cancel").c_str(), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
      break;
    case runtime::MessageButtons::YesNo:
      // YesNo reuses cancel_label and ok_label for No and Yes; the underscore in each default
      // marks the mnemonic key.
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.value_or("_No").c_str(), GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.value_or("_Yes").c_str(), GTK_RESPONSE_YES);
      break;
  }
  connect_response(dialog, [done = std::move(done)](GtkDialog* self, gint response) {
    gtk_widget_destroy(GTK_WIDGET(self));
    done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  });
  gtk_widget_show_all(dialog);
}

void GtkDialogs::choose_files(const runtime::FileDialogOptions& options,
                              std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) {
  // Save takes precedence over directory: with both set, the dialog is a save dialog.
  GtkFileChooserAction action = options.save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title ? options.title->c_str() : nullptr, parent_(), action,
                                                  "_Cancel", GTK_RESPONSE_CANCEL,
                                                  options.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Multiple selection is never turned on for a save dialog, even when options.multiple asks for
  // it.
  gtk_file_chooser_set_select_multiple(chooser, options.multiple && !options.save);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (options.default_path) {
    // is_directory is false for a path that does not exist. So a save default such as
    // /home/u/report.pdf opens in /home/u with report.pdf as the suggested name, while an existing
    // directory is only opened.
    if (options.save && !std::filesystem::is_directory(*options.default_path)) {
      gtk_file_chooser_set_current_folder(chooser, options.default_path->parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, options.default_path->filename().c_str());
    } else {
      gtk_file_chooser_set_current_folder(chooser, options.default_path->c_str());
    }
  }
  for (const auto& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      // An extension "png" becomes the pattern "*.png", while "*" stays "*" and matches every
      // file. The temporary string lives until the call ends, so its c_str stays valid for it.
      gtk_file_filter_add_pattern(gtk_filter, extension == "*" ? "*" : ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  connect_response(dialog, [done = std::move(done)](GtkDialog* self, gint response) {
    std::optional<std::vector<std::filesystem::path>> picked;
    // Only Accept yields a value. Cancel or closing the dialog leaves picked as nullopt, which the
    // caller can tell apart from an accepted empty list.
    if (response == GTK_RESPONSE_ACCEPT) {
      picked.emplace();
      GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(self));
      for (GSList* item = names; item != nullptr; item = item->next) {
        // Each name is copied into a path before its GLib string is freed; the list cells are
        // freed after the loop.
        picked->emplace_back(static_cast<char*>(item->data));
        g_free(item->data);
      }
      g_slist_free(names);
    }
    gtk_widget_destroy(GTK_WIDGET(self));
    done(std::move(picked));
  });
  gtk_widget_show_all(dialog);
}

}  // namespace framework::gtk
