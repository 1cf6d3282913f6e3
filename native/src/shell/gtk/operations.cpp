// The window operations a page asks for through `__SHELL__.window`.
#include "shell/gtk/impl.h"

#include "bridge/arguments.h"

namespace shell {

// Matches the command text against the known operations and answers through `done`. Branches that
// only act fall through to the shared empty answer at the end, while queries and dialogs return
// with an answer of their own. A refused argument leaves as a `bridge::ArgumentError`, which
// `serve` in serving.cpp catches and turns into a 500.
auto GtkShell::Impl::run_operation(const std::string& label, const bridge::Call& call, OpDone done) -> void {
  using namespace bridge::arguments;
  Window* w = find(label);
  if (!w) return done(500, "the window is gone");
  GtkWindow* window = w->window;
  const std::string& operation = call.command;
  if (operation == "window:set-title") {
    gtk_window_set_title(window, take_required<std::string>(call, "title").c_str());
  } else if (operation == "window:show") {
    self.show(label);
  } else if (operation == "window:close") {
    self.request_close(label);
  } else if (operation == "window:destroy") {
    // Answer first: the page goes with its window.
    done(200, nullptr);
    // The lambda holds its own copy of the label, because the reference passed in belongs to the
    // window being destroyed. Posting also lets this call and its caller finish with the window
    // first.
    self.post([this, label] { self.destroy(label); });
    return;
  } else if (operation == "window:maximize") {
    gtk_window_maximize(window);
  } else if (operation == "window:unmaximize") {
    gtk_window_unmaximize(window);
  } else if (operation == "window:set-fullscreen") {
    self.set_fullscreen(label, take_required<bool>(call, "on"));
  } else if (operation == "window:start-dragging") {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = gdk_display_get_default_seat(display);
    gint x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    // The move starts with button 1 at the pointer's position in root coordinates, which is what
    // GTK expects here. No press event is at hand, so its time is given as current.
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
  } else if (operation == "window:query-is-maximized") {
    // The shell's queries give optionals; the fallbacks here and below keep the answer's type the
    // same for the page.
    return done(200, self.is_maximized(label).value_or(false));
  } else if (operation == "window:query-is-fullscreen") {
    return done(200, self.is_fullscreen(label).value_or(false));
  } else if (operation == "window:query-scale-factor") {
    return done(200, self.scale_factor(label).value_or(1.0));
  } else if (operation == "window:query-inner-size") {
    auto size = self.inner_size(label).value_or(Size{});
    return done(200, json{{"width", size.width}, {"height", size.height}});
  } else if (operation == "window:query-outer-position") {
    auto position = self.outer_position(label).value_or(Position{});
    return done(200, json{{"x", position.x}, {"y", position.y}});
  } else if (operation == "dialog:message" || operation == "dialog:ask" || operation == "dialog:confirm") {
    // The dialog takes `done` over, so this function must not answer after the move.
    return message_dialog(window, call, std::move(done));
  } else if (operation == "dialog:open") {
    return file_dialog(window, false, call, std::move(done));
  } else if (operation == "dialog:save") {
    return file_dialog(window, true, call, std::move(done));
  } else {
    return done(500, operation + " is not an operation of this shell");
  }
  done(200, nullptr);
}

}  // namespace shell
