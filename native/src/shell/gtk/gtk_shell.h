#pragma once
// The shell on GTK 3 and WebKitGTK: windows with web views, the embedded files under the
// application's own origin, the command channel and events. No GTK type shows here, so the
// host's logic never sees one.

#include <memory>

#include "lib/app_context.h"
#include "shell/shell.h"

namespace shell {

struct GtkOptions {
  /// Started with --automation: a WebDriver session may drive the window "main".
  bool automation = false;
};

class GtkShell final : public Shell {
 public:
  GtkShell(const lib::AppContext& context, GtkOptions options);
  ~GtkShell() override;

  /// Becomes the session's one instance of the application, or hands the command line to the
  /// running one and answers its status. The first start creates the windows of the
  /// configuration, calls `ready`, and runs the event loop until it ends; answers the exit code.
  int run(int argc, char** argv, Handlers handlers);

  /// Gives every window, those that exist and those made later, the application menu's bar.
  void attach_app_menu();

  bool create_window(const lib::WindowConfig& config) override;
  bool has_window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  void show(const std::string& label) override;
  void focus(const std::string& label) override;
  void unminimize(const std::string& label) override;
  void request_close(const std::string& label) override;
  void destroy(const std::string& label) override;
  void set_content_size(const std::string& label, Size logical) override;
  void set_outer_position(const std::string& label, Position physical) override;
  void set_outer_size(const std::string& label, Size physical) override;
  void set_maximized(const std::string& label, bool maximized) override;
  void set_fullscreen(const std::string& label, bool fullscreen) override;
  std::optional<double> scale_factor(const std::string& label) const override;
  std::optional<Position> outer_position(const std::string& label) const override;
  std::optional<Size> outer_size(const std::string& label) const override;
  std::optional<Size> inner_size(const std::string& label) const override;
  std::optional<bool> is_fullscreen(const std::string& label) const override;
  std::optional<bool> is_maximized(const std::string& label) const override;
  std::optional<bool> is_minimized(const std::string& label) const override;
  std::optional<bool> is_visible(const std::string& label) const override;
  std::optional<bool> is_focused(const std::string& label) const override;
  std::optional<bool> is_responsive(const std::string& label) const override;
  std::optional<Monitor> current_monitor(const std::string& label) const override;
  std::optional<Monitor> primary_monitor() const override;
  std::vector<Monitor> monitors() const override;
  std::optional<std::string> theme(const std::string& label) const override;
  void emit(const std::string& label, const std::string& event, const json& payload) override;
  void post(std::function<void()> task) override;
  void after(std::chrono::milliseconds delay, std::function<void()> task) override;
  void exit(int code) override;
  std::filesystem::path config_dir() const override;
  void print(const std::string& label, std::function<void(std::optional<std::string>)> done) override;
  std::string interface_font() const override;
  std::optional<std::string> set_theme(const std::string& label, std::optional<bool> dark) override;
  void set_background(const std::string& label, int red, int green, int blue) override;
  void install_accent_listener(const std::string& label) override;
  std::optional<std::string> system_accent() const override;
  void open_dialog(const FileFilter& filter, std::function<void(std::vector<std::filesystem::path>)> done) override;
  void open_uri(const std::string& uri) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
