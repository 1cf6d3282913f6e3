/*
 * Keeps the registry of document windows and acts on it. A path to open goes to the window that
 * already shows it, to an untouched window or to a new one. A quit asks the windows to close one
 * at a time: `close_next_window` asks one and returns, and is entered again when that window is
 * destroyed or has hung past its timeout. The functions decide under the registry's lock and call
 * the shell after releasing it, because a shell call may lead back into the registry.
 */
#include "window/documents/documents.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/words/words.h"
#include "lib/app.h"
#include "bridge/events.h"
#include "lib/utf8.h"
#include "window/documents/new_window.h"
#include "window/documents/placement.h"

namespace window::documents {

// A path is stored twice: in `opened_file` until the page fetches it with `take_opened_file`, and
// in `path` as the document the window counts as showing. So a second request for the same file
// finds this window even before its page has loaded.
DocumentEntry DocumentEntry::for_path(std::optional<std::string> path) {
  DocumentEntry entry;
  entry.untouched = !path.has_value();
  entry.opened_file = path;
  entry.path = std::move(path);
  return entry;
}

// The entry for "main" exists from construction, so a lookup of that label succeeds before its
// window has reported anything.
Documents::Documents() { state_.windows.emplace("main", DocumentEntry::for_path(std::nullopt)); }

void Documents::set_hooks(Hooks hooks) {
  std::lock_guard lock(mutex_);
  hooks_ = std::move(hooks);
}

// Returns a copy, so a caller can run a hook without holding the mutex and is not affected when
// the hooks are replaced meanwhile.
Hooks Documents::hooks() const {
  std::lock_guard lock(mutex_);
  return hooks_;
}

Documents& documents_state(lib::App& app) {
  // Use before registration is a programming error, so the program ends with a message instead of
  // following an empty pointer.
  if (!app.documents) {
    std::fputs("the document-window registry is used before it was registered\n", stderr);
    std::abort();
  }
  return *app.documents;
}

// A Linux file name may hold bytes that are not valid UTF-8, while the JSON sent to the pages must
// be valid.
std::string path_text(const std::filesystem::path& path) { return lib::utf8::repaired(path.native()); }

// Commands.

void open_window(lib::App& app) { open_document_window(app, std::nullopt, std::nullopt); }

void open_paths(lib::App& app, const std::string& label, const std::vector<std::string>& paths) {
  for (const auto& path : paths) open_document_path(app, path, label);
}

void show_window(lib::App& app, const std::string& label) {
  // Shown first, so that the windows this one replaces are asked to close only when it already
  // stands in their place.
  app.shell.show(label);
  after_window_shown(app, label);
}

// Hands a waiting path to the page once. For a window opened with "a.md", the first call returns
// "a.md" and leaves `path` set; a reload calls again, finds nothing waiting, and the window
// becomes untouched with no path.
std::optional<std::string> take_opened_file(lib::App& app, const std::string& label) {
  // The dropped watchers are destroyed after the lock is released, at the end of this scope.
  std::unique_ptr<Watcher> dropped_document, dropped_images;
  return documents_state(app).locked([&](DocumentsState& state) -> std::optional<std::string> {
    auto it = state.windows.find(label);
    if (it == state.windows.end()) return std::nullopt;
    auto& entry = it->second;
    // From now on `open_document_path` sends this window a path as an event, since its page has
    // already fetched.
    entry.asked = true;
    entry.scenario = false;
    auto taken = std::exchange(entry.opened_file, std::nullopt);
    if (!taken) {
      // No path waiting: the page starts afresh (its first load, or a reload).
      entry.path.reset();
      entry.untouched = true;
      dropped_document = std::move(entry.document_watcher);
    }
    dropped_images = std::move(entry.image_watcher);
    return taken;
  });
}

void set_document(lib::App& app, const std::string& label, std::optional<std::string> path, bool untouched) {
  auto& documents = documents_state(app);
  // Copied before `locked`, because `hooks()` locks the mutex itself.
  auto watch = documents.hooks().watch_document_file;
  // A replaced watcher is stopped once the lock is released, at the end of this scope; the new
  // watch starts before it, so no change falls between them.
  std::unique_ptr<Watcher> dropped;
  documents.locked([&](DocumentsState& state) {
    auto it = state.windows.find(label);
    if (it == state.windows.end()) return;
    auto& entry = it->second;
    // Without a path the watcher is dropped. A different path, a missing watcher or one that has
    // stopped gets a fresh watch. The same path with a live watcher keeps it, so a call that only
    // changes `untouched` restarts nothing. The comparison needs the old `entry.path`, which is
    // therefore replaced only afterwards.
    if (!path) {
      dropped = std::move(entry.document_watcher);
    } else if (!entry.document_watcher || entry.path != path || !entry.document_watcher->is_watching()) {
      // The hook runs while the lock is held, so it should not call back into the registry.
      auto started = watch ? watch(app, label, *path) : nullptr;
      dropped = std::exchange(entry.document_watcher, std::move(started));
    }
    entry.path = std::move(path);
    entry.untouched = untouched;
  });
}

void watch_images(lib::App& app, const std::string& label, const std::vector<std::string>& paths) {
  auto& documents = documents_state(app);
  auto watch = documents.hooks().watch_image_files;
  std::unique_ptr<Watcher> dropped;  // stopped after the lock is released
  documents.locked([&](DocumentsState& state) {
    auto it = state.windows.find(label);
    if (it == state.windows.end()) return;
    // The new watch replaces the former one as a whole, whatever paths the two have in common.
    auto started = watch ? watch(app, label, paths) : nullptr;
    dropped = std::exchange(it->second.image_watcher, std::move(started));
  });
}

void share_setting(lib::App& app, const std::string& label, const std::string& key, const json& value) {
  bridge::emit_setting_to_others(app, other_document_labels(app, label), label, key, value);
}

void close_spare(lib::App& app, const std::string& label) {
  // The count covers registered entries, so the last one is not closed this way. `destroy` comes
  // after the lock is released, because the window's destruction leads to
  // `forget_document_window`, which takes it again.
  bool spare = documents_state(app).locked(
      [&](DocumentsState& state) { return state.windows.contains(label) && state.windows.size() >= 2; });
  if (spare) app.shell.destroy(label);
}

void close_cancelled(lib::App& app) {
  documents_state(app).locked([](DocumentsState& state) {
    state.quitting = false;
    state.relaunching = false;
    state.close_requested.clear();
    state.awaiting_close.reset();
    // A timer of the cancelled round carries the old number, so it finds a mismatch and ends
    // without effect.
    ++state.quit_round;
  });
}

namespace {

/// Starts a quit round unless one is running; answers whether it started one.
bool start_quitting(DocumentsState& state) {
  // A quit that is already running keeps its record of the windows it has asked.
  if (state.quitting) return false;
  state.quitting = true;
  state.close_requested.clear();
  state.awaiting_close.reset();
  ++state.quit_round;
  return true;
}

}  // namespace

void quit_app(lib::App& app) {
  // A repeated quit starts no new round, and the call below returns at once while a window's
  // answer is awaited.
  documents_state(app).locked([](DocumentsState& state) { start_quitting(state); });
  close_next_window(app);
}

void quit_from_menu(lib::App& app) { quit_app(app); }

void relaunch_app(lib::App& app) {
  // Set before quitting, because with no window left `quit_app` can reach the shell's `exit`
  // within this call. If a quit is already running, it becomes a relaunch.
  documents_state(app).locked([](DocumentsState& state) { state.relaunching = true; });
  quit_app(app);
}

bool is_relaunching(lib::App& app) {
  return documents_state(app).locked([](DocumentsState& state) { return state.relaunching; });
}

// Host operations.

void open_document_window(lib::App& app, std::optional<std::string> path, std::optional<json> scenario) {
  // The entry is registered at once and the window built later on the main loop, so a path opened
  // in between already finds the entry.
  NewWindow window;
  documents_state(app).locked([&](DocumentsState& state) {
    // "main" is used again once it is free. Otherwise the counter gives the label: at 4 it yields
    // "document-4" and moves on to 5, so a closed window's number is not given out again.
    window.label = state.windows.contains("main") ? "document-" + std::to_string(state.next_number++) : "main";
    auto entry = DocumentEntry::for_path(std::move(path));
    // The new entry is not yet in the map, so it cannot list itself among the scenario windows to
    // close once it is shown.
    if (scenario) {
      entry.scenario = true;
      for (const auto& [label, other] : state.windows)
        if (other.scenario) entry.close_after_shown.push_back(label);
    }
    // A scenario that replaces another takes the place of the first window it will close, without
    // an offset; any other window is set off from the focused one.
    if (scenario && !entry.close_after_shown.empty()) {
      window.reference_label = entry.close_after_shown.front();
      window.offset = 0;
    } else {
      window.reference_label = state.focused;
      window.offset = new_window_offset;
    }
    state.windows.insert_or_assign(window.label, std::move(entry));
    window.last_placement = state.last_placement;
  });
  window.scenario = std::move(scenario);
  // GTK windows are made on the main thread only, so the building waits for the main loop.
  app.shell.post([&app, window = std::move(window)] { new_window_task(app, window); });
}

// Forward means a window already shows the path. Event and Fetch both claim an untouched window:
// its page is told if it has already asked for its file, else the path waits in `opened_file`.
// With "a.md" and "b.md" opened from an untouched window, the first claims it and clears
// `untouched`, so the second gets a new window.
void open_document_path(lib::App& app, const std::string& path, std::optional<std::string> calling_label) {
  enum class Action { Forward, Event, Fetch, NewWindow };
  std::string label;
  // Paths are matched in the form the system opens them: links and ".." resolved.
  auto resolved = [](const std::string& text) {
    // `weakly_canonical` also accepts a path whose last parts do not exist; on an error the text
    // is compared as it stands.
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(text), error);
    return error ? std::filesystem::path(text) : canonical;
  };
  auto wanted = resolved(path);
  auto action = documents_state(app).locked([&](DocumentsState& state) {
    for (const auto& [other, entry] : state.windows)
      if (entry.path && (*entry.path == path || resolved(*entry.path) == wanted)) {
        label = other;
        return Action::Forward;
      }
    // Only one candidate is tried: a calling window that already has a document leads to a new
    // window, even if the focused one is untouched.
    auto target = calling_label ? calling_label : state.focused;
    if (target) {
      auto it = state.windows.find(*target);
      if (it != state.windows.end() && it->second.untouched) {
        label = *target;
        auto& entry = it->second;
        entry.untouched = false;
        entry.path = path;
        if (entry.asked) return Action::Event;
        entry.opened_file = path;
        return Action::Fetch;
      }
    }
    return Action::NewWindow;
  });
  switch (action) {
    case Action::Event:
      bridge::emit_open_file(app, label, path);
      [[fallthrough]];
    case Action::Forward:
    case Action::Fetch:
      bring_window_forward(app, label);
      break;
    case Action::NewWindow:
      open_document_window(app, path, std::nullopt);
      break;
  }
}

std::optional<std::string> focused_document_window(lib::App& app) {
  auto focused = documents_state(app).locked([](DocumentsState& state) -> std::optional<std::string> {
    if (state.focused && state.windows.contains(*state.focused)) return state.focused;
    return std::nullopt;
  });
  // The registry can hold an entry whose window is not built yet, so the shell has to confirm it.
  if (focused && app.shell.has_window(*focused)) return focused;
  return std::nullopt;
}

std::vector<std::string> other_document_labels(lib::App& app, const std::string& label) {
  return documents_state(app).locked([&](DocumentsState& state) {
    std::vector<std::string> labels;
    for (const auto& [other, entry] : state.windows)
      if (other != label) labels.push_back(other);
    return labels;
  });
}

void bring_window_forward(lib::App& app, const std::string& label) {
  if (!app.shell.has_window(label)) return;
  app.shell.unminimize(label);
  // A window not yet shown stays hidden and is not focused.
  if (app.shell.is_visible(label).value_or(false)) app.shell.focus(label);
}

void after_window_shown(lib::App& app, const std::string& label) {
  struct Closing {
    std::string label;
    bool focus_first;
  };
  auto closing = documents_state(app).locked([&](DocumentsState& state) {
    std::vector<Closing> kept;
    auto it = state.windows.find(label);
    if (it == state.windows.end()) return kept;
    // Taking the list empties it, so showing the window again does not ask the same windows twice.
    // Labels that are gone or no longer marked as a scenario are passed over.
    for (const auto& other : std::exchange(it->second.close_after_shown, {})) {
      auto found = state.windows.find(other);
      if (found == state.windows.end() || !found->second.scenario) continue;
      // An edited text that was never saved: the user should see the window that asks about it.
      kept.push_back({other, !found->second.path && !found->second.untouched});
    }
    return kept;
  });
  for (const auto& window : closing) {
    if (!app.shell.has_window(window.label)) continue;
    if (window.focus_first) app.shell.focus(window.label);
    remember_closed_placement(app, window.label);
    app.shell.request_close(window.label);
  }
}

void remember_focused_window(lib::App& app, const std::string& label) {
  documents_state(app).locked([&](DocumentsState& state) {
    // Unknown labels are ignored, so a late focus event cannot make `focused` name a window
    // already forgotten.
    if (state.windows.contains(label)) state.focused = label;
  });
}

void remember_closed_placement(lib::App& app, const std::string& label) {
  auto placement = read_window_placement(app, label);
  // A window without a usable frame, such as a maximized one, leaves the earlier `last_placement`
  // in force.
  if (!placement) return;
  documents_state(app).locked([&](DocumentsState& state) { state.last_placement = placement; });
}

void forget_document_window(lib::App& app, const std::string& label) {
  DocumentEntry removed;
  bool quitting = documents_state(app).locked([&](DocumentsState& state) {
    auto it = state.windows.find(label);
    if (it != state.windows.end()) {
      removed = std::move(it->second);
      state.windows.erase(it);
    }
    // Focus falls to the map's first entry until a focus event names another, so `focused` does
    // not keep a removed label.
    if (state.focused == label)
      state.focused = state.windows.empty() ? std::nullopt : std::optional(state.windows.begin()->first);
    // Clearing both records lets a running quit move on: `close_next_window` no longer finds this
    // window awaited or still to answer.
    if (state.awaiting_close == label) state.awaiting_close.reset();
    state.close_requested.erase(label);
    return state.quitting;
  });
  // `removed` goes out of scope here, which stops its watchers outside the lock.
  if (quitting) close_next_window(app);
}

std::optional<WindowPlacement> read_window_placement(lib::App& app, const std::string& label) {
  std::optional<WindowPlacement> stored;
  bool known = documents_state(app).locked([&](DocumentsState& state) {
    auto it = state.windows.find(label);
    if (it == state.windows.end()) return false;
    stored = it->second.placement;
    return true;
  });
  if (!known) return std::nullopt;
  // A frame stored through `store_window_frame` takes precedence over the live one, whatever state
  // the window is in.
  if (stored) return stored;
  if (!app.shell.has_window(label)) return std::nullopt;
  auto fullscreen = app.shell.is_fullscreen(label);
  auto maximized = app.shell.is_maximized(label);
  auto minimized = app.shell.is_minimized(label);
  // A fullscreen, maximized or minimized window has no normal frame to pass on; a query without an
  // answer is treated the same way.
  if (!fullscreen || !maximized || !minimized || *fullscreen || *maximized || *minimized) return std::nullopt;
  return window_outer_frame(app, label);
}

std::optional<WindowPlacement> window_outer_frame(lib::App& app, const std::string& label) {
  auto position = app.shell.outer_position(label);
  auto outer = app.shell.outer_size(label);
  auto inner = app.shell.inner_size(label);
  // All three answers are needed, so a window that disappears between the queries gives none
  // instead of half a frame.
  if (!position || !outer || !inner) return std::nullopt;
  return WindowPlacement{position->x, position->y, outer->width, outer->height, inner->width, inner->height};
}

void store_window_frame(lib::App& app, const std::string& label, std::optional<WindowPlacement> placement) {
  documents_state(app).locked([&](DocumentsState& state) {
    auto it = state.windows.find(label);
    // Storing none removes the kept frame, and `read_window_placement` goes back to the live one.
    if (it != state.windows.end()) it->second.placement = placement;
  });
}

namespace {

/// Waits for a window asked to close during a quit. A page that still responds is given all the
/// time it needs (its user may be reading a save question); one that has hung is passed over
/// after `close_answer_timeout`, so it never keeps the other windows open.
void await_close_answer(lib::App& app, const std::string& label, std::uint64_t round) {
  // The label alone would not identify the request, since a window can be asked again in a later
  // round; the round number tells them apart.
  app.shell.after(close_answer_timeout, [&app, label, round] {
    bool awaited = documents_state(app).locked([&](DocumentsState& state) {
      return state.quitting && state.quit_round == round && state.awaiting_close == label;
    });
    if (!awaited) return;
    // A page that responds gets the full timeout again, as often as needed.
    if (app.shell.is_responsive(label).value_or(false)) return await_close_answer(app, label, round);
    // Checked again, because the state may have changed while the shell was asked without the
    // lock.
    bool silent = documents_state(app).locked([&](DocumentsState& state) {
      if (!state.quitting || state.quit_round != round || state.awaiting_close != label) return false;
      state.awaiting_close.reset();
      return true;
    });
    if (silent) close_next_window(app);
  });
}

}  // namespace

// Asks at most one window per call. With "main" and "document-1" open and the latter focused, the
// first call asks "document-1"; its destruction leads back here through `forget_document_window`
// and "main" is asked; when that is gone too, the program exits.
void close_next_window(lib::App& app) {
  auto& documents = documents_state(app);
  while (true) {
    struct Next {
      std::optional<std::string> target;
      std::vector<std::string> waiting;
      bool busy = false;
      std::uint64_t round = 0;
    };
    auto next = documents.locked([](DocumentsState& state) {
      Next next;
      next.round = state.quit_round;
      if (state.awaiting_close && state.windows.contains(*state.awaiting_close)) {
        next.busy = true;
        return next;
      }
      // The focused window goes first; if it was already asked, the first unasked entry in map
      // order is taken.
      if (state.focused && state.windows.contains(*state.focused) && !state.close_requested.contains(*state.focused))
        next.target = state.focused;
      for (const auto& [label, entry] : state.windows) {
        if (state.close_requested.contains(label))
          next.waiting.push_back(label);
        else if (!next.target)
          next.target = label;
      }
      if (next.target) {
        // Recorded in the same locked step as the choice, so a second call finds the window
        // awaited and does not ask another.
        state.close_requested.insert(*next.target);
        state.awaiting_close = next.target;
      }
      return next;
    });
    if (next.busy) return;  // one window at a time: its answer, or its timeout, moves on
    if (next.target) {
      // An entry whose window does not exist (yet) cannot be asked; it is passed over.
      if (!app.shell.has_window(*next.target)) {
        // Without this reset the next pass would find the entry awaited and the quit would stall.
        // The label stays in `close_requested`, so it is not chosen again and the loop comes to an
        // end.
        documents.locked([&](DocumentsState& state) {
          if (state.awaiting_close == next.target) state.awaiting_close.reset();
        });
        continue;
      }
      // Remembered before the request, since a window that closes at once could no longer be read.
      remember_closed_placement(app, *next.target);
      app.shell.request_close(*next.target);
      await_close_answer(app, *next.target, next.round);
      return;
    }
    // Windows already asked may still answer; the program ends only once none of them is left.
    for (const auto& label : next.waiting)
      if (app.shell.has_window(label)) return;
    app.shell.exit(0);
    return;
  }
}

void open_documents_dialog(lib::App& app) {
  // The documents the program opens: Markdown files and TextPack archives.
  shell::Shell::FileFilter filter{app::words::translate_key("panels.documents"), {"md", "markdown", "txt", "textpack"}};
  app.shell.open_dialog(filter, [&app](std::vector<std::filesystem::path> paths) {
    // A cancelled dialog gives an empty list and opens nothing. With no calling label, the first
    // new path may fill the focused window if that is untouched.
    for (const auto& path : paths) open_document_path(app, path_text(path), std::nullopt);
  });
}

void sync_window_menu_state(lib::App& app, const std::string& label) {
  // The size text describes the focused window, so events of the others leave it alone.
  if (!app.shell.is_focused(label).value_or(false)) return;
  auto inner = app.shell.inner_size(label);
  auto scale = app.shell.scale_factor(label);
  // Written as a negation so that a NaN scale is refused along with zero and negative ones.
  if (!inner || !scale || !(*scale > 0)) return;
  auto set_text = documents_state(app).hooks().set_window_size_text;
  if (!set_text) return;
  // Physical pixels become logical ones: 1600 by 1000 at scale 2 reads "800 × 500", and 1001 at
  // scale 1.5 rounds to 667.
  auto width = static_cast<long long>(std::llround(inner->width / *scale));
  auto height = static_cast<long long>(std::llround(inner->height / *scale));
  set_text(app, std::to_string(width) + " × " + std::to_string(height));
}

}  // namespace window::documents
