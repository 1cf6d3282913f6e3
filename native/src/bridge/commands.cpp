#include "bridge/commands.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "app/menu/state.h"
#include "app/update/check_switch.h"
#include "app/words/words.h"
#include "file/bundle/bundle.h"
#include "file/fonts/fonts.h"
#include "file/recent/recents.h"
#include "file/save/name.h"
#include "file/save/save.h"
#include "file/web/fetch.h"
#include "file/web/own_heif.h"
#include "bridge/arguments.h"
#include "lib/system_languages.h"
#include "window/appearance/appearance.h"
#include "window/documents/documents.h"

namespace bridge {

namespace {

using namespace arguments;
namespace documents = window::documents;

/// Where a command runs: inside the dispatcher's call on the main thread, or as a task on the
/// worker pool (input, output, network and font work).
enum class Thread { Main, Task };

/// Takes a call's arguments and runs the body; throws `ArgumentError` before the body runs.
using Runner = std::function<Reply(App&, const Call&)>;

/// A body bound to its arguments, with the keys it reads ("key?" for an optional one) and
/// whether the call comes in byte form.
struct Bound {
  Runner run;
  std::vector<std::string> keys;
  bool takes_bytes = false;
};

struct Command {
  std::string_view name;
  Thread thread;
  Bound bound;
};

template <typename T>
struct IsOptionalArgument : std::false_type {};
template <typename T>
struct IsOptionalArgument<Optional<T>> : std::true_type {};

/// The key an argument reads, if it reads one.
template <typename Argument>
void add_key(std::vector<std::string>& keys, const Argument& argument) {
  if constexpr (requires { argument.key; })
    keys.push_back(std::string(argument.key) + (IsOptionalArgument<Argument>::value ? "?" : ""));
}

/// The body of a command whose module is not part of this build yet: its arguments are still
/// taken, so the contract's argument errors hold, and then the call is refused with its name.
struct NotYet {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

/// A body's result as a reply; an optional result that is absent replies null.
template <typename Result>
Reply reply_of(Result&& result) {
  using Plain = std::decay_t<Result>;
  if constexpr (std::is_same_v<Plain, Reply>)
    return std::forward<Result>(result);
  else if constexpr (IsOptional<Plain>::value)
    return result ? reply_of(*std::forward<Result>(result)) : Reply::of(nullptr);
  else
    return Reply::of(json(std::forward<Result>(result)));
}

/// Binds a body to its arguments: they are taken in the order given (a braced list evaluates
/// left to right), the first failure ends the call, and only then does the body run with the
/// converted values. A body answers a `Reply`, a value that converts to JSON, or nothing (null).
template <typename Body, typename... Arguments>
Bound with(Body body, Arguments... arguments) {
  Bound bound;
  (add_key(bound.keys, arguments), ...);
  bound.takes_bytes = (std::is_same_v<Arguments, RawCall> || ...);
  bound.run = [body, arguments...](App& app, const Call& call) -> Reply {
    std::tuple<decltype(arguments.take(call))...> values{arguments.take(call)...};
    if constexpr (std::is_same_v<Body, NotYet>) {
      return Reply::error(call.command + " is not available in this build yet");
    } else {
      return std::apply(
          [&](auto&... value) -> Reply {
            if constexpr (std::is_void_v<decltype(body(app, value...))>) {
              body(app, value...);
              return Reply::of(nullptr);
            } else {
              return reply_of(body(app, value...));
            }
          },
          values);
    }
  };
  return bound;
}

constexpr auto Main = Thread::Main;
constexpr auto Task = Thread::Task;

// Bodies that live in this module.

std::vector<std::string> system_languages(App&) { return lib::preferred_languages(lib::read_locale_environment()); }

/// Answers when the print dialog is done with, so no modal loop runs inside a command.
Reply print_page(App& app, const std::string& view) {
  return Reply::deferred([&app, view](Responder respond) {
    app.shell.print(view, [respond](std::optional<std::string> failure) {
      respond(failure ? Reply::error(*failure) : Reply::of(nullptr));
    });
  });
}

int window_corners(App&, const std::string&) { return 0; }

/// "dark" or "light" chooses the window theme; anything else follows the desktop.
Reply set_theme(App& app, const std::string& label, std::optional<std::string> theme) {
  using window::appearance::ThemeChoice;
  ThemeChoice choice = window::appearance::theme_choice(theme);
  std::optional<bool> dark;
  if (choice != ThemeChoice::System) dark = choice == ThemeChoice::Dark;
  if (auto failure = app.shell.set_theme(label, dark)) return Reply::error(*failure);
  return Reply::of(nullptr);
}

json set_background(App& app, const std::string& label, int red, int green, int blue) {
  app.shell.set_background(label, red, green, blue);
  return nullptr;
}

/// The window manager's own decorations draw the title bar here, so its colour is theirs.
json set_title_bar(App&, const std::string&, int, int, int, bool) { return nullptr; }

json set_title_hidden(App&, const std::string&, bool) { return nullptr; }

json system_accent(App& app, const std::string&) {
  auto accent = app.shell.system_accent();
  return accent ? json(*accent) : json(nullptr);
}

/// There is no per-window density to report on this platform; the interface then uses its own.
json screen_density(App&, const std::string&) { return nullptr; }

/// Runs font work on a worker with the desktop's interface font, which is read here on the
/// main thread because the desktop settings are only safe to read there. The font database is
/// scanned on the first call that needs it.
Reply with_interface_font(App& app, std::function<Reply(const std::string&)> work) {
  std::string interface_font = app.shell.interface_font();
  return Reply::deferred([&app, interface_font, work = std::move(work)](Responder respond) {
    app.tasks.spawn([&app, interface_font, work, respond]() mutable {
      std::shared_ptr<Reply> reply;
      try {
        reply = std::make_shared<Reply>(work(file::fonts::FontDatabase::installed().resolve(interface_font)));
      } catch (const std::exception& failure) {
        reply = std::make_shared<Reply>(Reply::error(failure.what()));
      } catch (...) {
        reply = std::make_shared<Reply>(Reply::error("the fonts could not be read"));
      }
      app.shell.post([respond = std::move(respond), reply]() mutable { respond(std::move(*reply)); });
    });
  });
}

/// The desktop's interface font as the installed fonts name it.
Reply system_font(App& app) {
  return with_interface_font(app, [](const std::string& family) { return Reply::of(family); });
}

Reply list_fonts(App& app) {
  return with_interface_font(app, [](const std::string& interface_family) {
    return Reply::of(json(file::fonts::list_fonts(file::fonts::FontDatabase::installed(), interface_family)));
  });
}

/// In the font commands the empty family stands for the interface font.
Reply font_weights(App& app, const std::string& family) {
  return with_interface_font(app, [family](const std::string& interface_family) {
    const auto& database = file::fonts::FontDatabase::installed();
    return Reply::of(json(file::fonts::font_weights(database, family.empty() ? interface_family : family)));
  });
}

Reply font_file(App& app, const std::string& family, std::uint16_t weight, bool italic) {
  return with_interface_font(app, [family, weight, italic](const std::string& interface_family) {
    std::string name = family.empty() ? interface_family : family;
    auto file = file::fonts::font_file(file::fonts::FontDatabase::installed(), name, weight, italic);
    using Failure = file::fonts::FontFile::Failure;
    switch (file.failure) {
      case Failure::None: return Reply::of_bytes(std::move(file.bytes));
      case Failure::NotFound: return Reply::error(app::words::translate_key("messages.problems.font", {{"family", name}}));
      case Failure::Refused:
        return Reply::error(
            app::words::translate_key("messages.problems.fontPdf", {{"family", name}, {"problem", file.detail}}));
      case Failure::Unreadable: break;
    }
    return Reply::error(file.detail);
  });
}

Reply instance_font(App&, const Call& call) {
  if (!call.body) return Reply::error("No font to make an instance of.");
  auto checked = file::fonts::instance_font(*call.body, file::fonts::instance_weight(call.headers));
  if (auto* problem = std::get_if<std::string>(&checked)) return Reply::error(*problem);
  return Reply::of_bytes(std::move(std::get<file::fonts::Bytes>(checked)));
}

void set_update_check(App& app, bool is_on) {
  app::update::Switch previous = app.update_check.exchange(is_on);
  auto is_asked = app::update::immediate_check(previous, is_on, app.update_check.has_initial_wait_ended());
  if (!is_asked) return;
  app.tasks.spawn([&app, asked = *is_asked] { app.update_check.release_check(app, asked); });
}

// Bodies that hand over to their modules.

/// A file command's result: its value, or its `Problem` record as the rejection.
template <typename T>
Reply answer(file::save::Result<T> result) {
  if (!result) return Reply::error(file::save::to_json(result.problem()));
  if constexpr (std::is_void_v<T>)
    return Reply::of(nullptr);
  else if constexpr (std::is_same_v<T, Bytes>)
    return Reply::of_bytes(std::move(result).value());
  else
    return Reply::of(json(std::move(result).value()));
}

void set_recent(App& app, const std::string& label, std::vector<Recent> files) {
  file::recent::set_recent(app, label, std::move(files));
}

Reply read_file(App&, const std::string& path) { return answer(file::save::read_file(path)); }

Reply write_file(App&, const std::string& path, const std::string& text, std::optional<std::uint64_t> expected,
                 std::optional<std::string> encoding) {
  return answer(file::save::write_file(path, text, expected, std::move(encoding)));
}

Reply read_bytes(App&, const std::string& path) { return answer(file::save::read_bytes(path)); }

Reply own_heif(App& app) { return Reply::of_bytes(file::web::own_heif(app.shell.config_dir())); }

Reply fetch_url(App&, const std::string& url) {
  auto fetched = file::web::fetch_url(url);
  if (auto* problem = std::get_if<std::string>(&fetched)) return Reply::error(*problem);
  return Reply::of_bytes(std::move(std::get<file::web::Bytes>(fetched)));
}

Reply write_bytes(App&, const Call& call) { return answer(file::save::write_bytes(call)); }

std::optional<std::uint64_t> file_modified(App&, const std::string& path) { return file::save::file_modified(path); }

Reply free_name(App&, const std::string& directory, const std::string& stem, const std::string& extension) {
  if (auto refused = file::save::refuse_path(directory)) return Reply::error(file::save::to_json(*refused));
  return Reply::of(file::save::free_name(directory, stem, extension));
}

Reply keep_copy(App&, const std::string& path, const std::string& name) {
  return answer(file::save::keep_copy(path, name));
}

Reply make_bundle(App&, const std::string& path, const std::string& info) {
  if (auto refused = file::save::refuse_path(path)) return Reply::error(file::save::to_json(*refused));
  return answer(file::bundle::make_bundle(path, info));
}

Reply bundle_files(App&, const std::string& path) {
  if (auto refused = file::save::refuse_path(path)) return Reply::error(file::save::to_json(*refused));
  return answer(file::bundle::bundle_files(path, app::words::translate_key("messages.problems.notBundle")));
}

Reply assets_beside(App&, const std::string& path, bool make) {
  if (auto refused = file::save::refuse_path(path)) return Reply::error(file::save::to_json(*refused));
  return answer(file::bundle::assets_beside(path, make));
}

Reply remove_assets(App&, const std::string& path, const std::vector<std::string>& keep) {
  if (auto refused = file::save::refuse_path(path)) return Reply::error(file::save::to_json(*refused));
  return answer(file::bundle::remove_assets(path, keep));
}

Reply set_language(App&, const std::string& language) {
  if (auto failure = app::words::set_language(language)) return Reply::error(*failure);
  return Reply::of(nullptr);
}

void open_website(App& app, const std::string& address) { app::words::open_website(app.shell, address); }

void set_view_item(App& app, const std::string& id, bool shown) { app::menu::set_view_item(app, id, shown); }

void set_shortcuts(App& app, const ShortcutMap& shortcuts) { app::menu::set_shortcuts(app, shortcuts); }

/// The whole contract: every command by its exact name, the thread it runs on, and its
/// arguments in the order they are taken. (app) is every body's first parameter.
const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
      // Document windows and the application.
      {"open_window", Main, with(documents::open_window)},
      {"open_paths", Main, with(documents::open_paths, window(), texts("paths"))},
      {"show_window", Main, with(documents::show_window, window())},
      {"close_spare", Main, with(documents::close_spare, window())},
      {"close_cancelled", Main, with(documents::close_cancelled)},
      {"take_opened_file", Main, with(documents::take_opened_file, window())},
      {"set_document", Main, with(documents::set_document, window(), optional(text("path")), boolean("untouched"))},
      {"share_setting", Main, with(documents::share_setting, window(), text("key"), any("value"))},
      {"quit_app", Main, with(documents::quit_app)},
      {"relaunch_app", Main, with(documents::relaunch_app)},
      {"watch_images", Task, with(documents::watch_images, window(), texts("paths"))},

      // Interface language, web pages and printing.
      {"system_languages", Main, with(system_languages)},
      {"set_language", Main, with(set_language, text("language"))},
      {"open_website", Main, with(open_website, text("address"))},
      {"print_page", Main, with(print_page, web_view())},

      // Files and recent files.
      {"read_file", Task, with(read_file, text("path"))},
      {"write_file", Task,
       with(write_file, text("path"), text("text"), optional(u64("expected")), optional(text("encoding")))},
      {"read_bytes", Task, with(read_bytes, text("path"))},
      {"write_bytes", Task, with(write_bytes, byte_form())},
      {"file_modified", Task, with(file_modified, text("path"))},
      {"free_name", Task, with(free_name, text("directory"), text("stem"), text("extension"))},
      {"keep_copy", Task, with(keep_copy, text("path"), text("name"))},
      {"make_bundle", Task, with(make_bundle, text("path"), text("info"))},
      {"bundle_files", Task, with(bundle_files, text("path"))},
      {"assets_beside", Task, with(assets_beside, text("path"), boolean("make"))},
      {"remove_assets", Task, with(remove_assets, text("path"), texts("keep"))},
      {"recent_files", Main, with(file::recent::recent_files)},
      {"set_recent", Main, with(set_recent, window(), recents("files"))},

      // Window appearance, menus and note mode.
      {"set_theme", Main, with(set_theme, window(), optional(text("theme")))},
      {"set_background", Main, with(set_background, window(), byte("red"), byte("green"), byte("blue"))},
      {"set_title_bar", Main,
       with(set_title_bar, window(), byte("red"), byte("green"), byte("blue"), boolean("fading"))},
      {"set_title_hidden", Main, with(set_title_hidden, window(), boolean("hidden"))},
      {"window_corners", Main, with(window_corners, window())},
      {"system_accent", Task, with(system_accent, window())},
      {"screen_density", Task, with(screen_density, window())},
      {"set_view_item", Main, with(set_view_item, text("id"), boolean("shown"))},
      {"set_shortcuts", Main, with(set_shortcuts, shortcuts("shortcuts"))},
      {"shrink_window", Task,
       with(NotYet{}, window(), number("width"), number("height"), optional(frame("frame")))},
      {"reset_note_window", Task, with(NotYet{}, window(), number("width"), number("height"), frame("normal"))},
      {"set_window_frame", Task, with(NotYet{}, window(), frame("frame"))},

      // Fonts.
      // These read the interface font on the main thread and then run as tasks.
      {"system_font", Main, with(system_font)},
      {"list_fonts", Main, with(list_fonts)},
      {"font_weights", Main, with(font_weights, text("family"))},
      {"font_file", Main, with(font_file, text("family"), u16("weight"), boolean("italic"))},
      {"instance_font", Task, with(instance_font, byte_form())},

      // Pictures.
      {"own_heif", Task, with(own_heif)},
      {"fetch_url", Task, with(fetch_url, text("url"))},

      // Updates.
      {"check_update", Task, with(NotYet{})},
      {"new_version", Main, with(NotYet{})},
      {"set_update_check", Main, with(set_update_check, boolean("isOn"))},
      {"open_releases", Main, with(NotYet{}, text("language"))},
      {"can_update", Main, with(NotYet{})},
      {"update_app", Task, with(NotYet{})},
      {"update_progress", Main, with(NotYet{})},

      // Screenshots.
      {"take_screenshot", Task,
       with(NotYet{}, window(), optional(numbers<4>("crop")), optional(text("title")),
            optional(numbers<3>("titleBar")), optional(marks("marks")), optional(text("error")))},
  };
  return table;
}

const Command* find_command(std::string_view name) {
  static const std::unordered_map<std::string_view, const Command*> by_name = [] {
    std::unordered_map<std::string_view, const Command*> map;
    for (const auto& command : command_table()) map.emplace(command.name, &command);
    return map;
  }();
  auto found = by_name.find(name);
  return found == by_name.end() ? nullptr : found->second;
}

/// Runs one command to its reply. This is the one boundary that catches everything: no failure
/// of a body leaves a call unanswered or reaches the event loop.
Reply run_command(const Command& command, App& app, const Call& call) {
  try {
    return command.bound.run(app, call);
  } catch (const std::exception& failure) {
    return Reply::error(failure.what());
  } catch (...) {
    return Reply::error("command " + call.command + " failed");
  }
}

}  // namespace

std::vector<CommandSignature> command_signatures() {
  std::vector<CommandSignature> signatures;
  for (const auto& command : command_table())
    signatures.push_back({std::string(command.name), command.bound.keys, command.bound.takes_bytes});
  return signatures;
}

void dispatch_command(App& app, Call call, Responder respond) {
  const Command* command = find_command(call.command);
  if (command == nullptr) {
    respond(Reply::error("command " + call.command + " not found"));
    return;
  }
  if (command->thread == Thread::Main) {
    Reply reply = run_command(*command, app, call);
    if (reply.kind != Reply::Kind::Later) return respond(std::move(reply));
    try {
      reply.later(respond);
    } catch (const std::exception& failure) {
      respond(Reply::error(failure.what()));
    }
    return;
  }
  // The arguments are converted on the worker, and the reply travels back to the main thread,
  // moved, never copied: a reply may hold a whole file.
  app.tasks.spawn([&app, command, call = std::move(call), respond = std::move(respond)]() mutable {
    auto reply = std::make_shared<Reply>(run_command(*command, app, call));
    app.shell.post([respond = std::move(respond), reply]() mutable { respond(std::move(*reply)); });
  });
}

}  // namespace bridge
