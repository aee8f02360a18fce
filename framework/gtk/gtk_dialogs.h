// Message boxes and file choosers as GTK dialogs, modal to the application's first window.
// Main thread only.
#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "framework/runtime/app_handle.h"

namespace framework::gtk {

class GtkDialogs final : public runtime::Dialogs {
 public:
  // `parent` gives the window dialogs are modal to (may answer null).
  explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  void message(const runtime::MessageDialogOptions& options, std::function<void(bool)> done) override;
  void choose_files(const runtime::FileDialogOptions& options,
                    std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace framework::gtk
