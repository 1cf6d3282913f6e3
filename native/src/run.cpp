#include "run.h"

#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/menu/events.h"
#include "app/menu/state.h"
#include "app/words/words.h"
#include "bridge/commands.h"
#include "file/recent/recents.h"
#include "file/watch/document_watch.h"
#include "file/watch/image_watch.h"
#include "lib/app.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/menu_bar.h"
#include "startup/renderer.h"
#include "startup/script_engine.h"
#include "startup/startup.h"
#include "view/note_mode/frame_file.h"
#include "window/appearance/appearance.h"
#include "window/documents/documents.h"
#include "window/state/window_state.h"

extern char** environ;

using namespace lib;
using namespace startup;
using bridge::Call;
using bridge::json;
using bridge::Responder;

namespace {

/// Builds the configuration on a thread of its own with an 8 MiB stack and waits for it.
std::unique_ptr<AppContext> build_context_on_thread() {
  struct Job {
    std::unique_ptr<AppContext> context;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        try {
          job->context = std::make_unique<AppContext>(build_app_context(embedded_files(), embedded_icons()));
        } catch (...) {
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(error) << "\n";
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::cerr << "the generated configuration failed during its creation\n";
    std::exit(101);
  }
  return std::move(job.context);
}

/// Starts the program again with the arguments of this run; false, said on standard error,
/// when it could not be started.
bool relaunch(const std::vector<std::string>& arguments) {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::cerr << "unable to relaunch: the program's own path is unknown: " << std::strerror(errno) << "\n";
    return false;
  }
  self[n] = '\0';
  std::vector<char*> argv;
  argv.push_back(self);
  for (std::size_t i = 1; i < arguments.size(); ++i) argv.push_back(const_cast<char*>(arguments[i].c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (int error = posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ); error != 0) {
    std::cerr << "unable to relaunch " << self << ": " << std::strerror(error) << "\n";
    return false;
  }
  return true;
}

}  // namespace

int run(int argc, char** argv) {
  // A write beyond the file-size limit then fails with its own error, which the save reports,
  // instead of ending the program and every window's unsaved words with it.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before any thread starts: the environment is read by WebKit when it makes its first view.
  startup::choose_renderer();
  startup::tune_script_engine();
  std::unique_ptr<AppContext> context = build_context_on_thread();
  std::vector<std::string> arguments(argv, argv + argc);
  shell::GtkOptions options;
  for (const auto& argument : arguments)
    if (argument == "--automation") options.automation = true;

  std::filesystem::path config = shell::config_dir_for(context->identifier);

  shell::GtkShell gtk(*context, options);
  TaskPool tasks;
  window::documents::Documents documents;
  App app{gtk, *context, tasks};
  app.documents = &documents;
  window::documents::Hooks hooks;
  hooks.read_note_mode_frame = view::note_mode::read_note_mode_frame;
  hooks.watch_document_file = file::watch::watch_document_file;
  hooks.install_accent_listener = [](App& app, const std::string& label) { app.shell.install_accent_listener(label); };
  // The title bar is the window manager's, so a new window's neutral colours are its background.
  hooks.set_caption_theme = [](App& app, const std::string& label, bool dark) {
    int grey = window::appearance::caption_grey(dark);
    app.shell.set_background(label, grey, grey, grey);
  };
  hooks.watch_image_files = file::watch::watch_image_files;
  documents.set_hooks(std::move(hooks));
  file::recent::Recents recents;
  app.recents = &recents;
  window::state::Persistence window_state(config);
  // Read when this start turns out to be the first one, not before: a second start only hands
  // over its command line.

  Startup startup{app, window_state, {}, arguments, {}};
  app::menu::MenuRoutes routes;
  routes.focused_document_window = [](App& app) { return window::documents::focused_document_window(app); };
  routes.new_window = [](App& app) { window::documents::open_document_window(app, std::nullopt, std::nullopt); };
  routes.quit = [](App& app) { window::documents::quit_from_menu(app); };
  routes.open_dialog = [](App& app) { window::documents::open_documents_dialog(app); };
  routes.open_path = [](App& app, const std::string& path) {
    window::documents::open_document_path(app, path, std::nullopt);
  };
  routes.recent_path = [&app](std::size_t index) { return file::recent::recent_path(app, index); };
  routes.clear_recent = [](App& app) { file::recent::clear_recent(app); };
  startup.build_menu = [&gtk, &routes](App& app) {
    const app::menu::Model& model = app::menu::build_menu_state();
    shell::install_app_menu(model, [&app, &routes](const std::string& id) { app::menu::on_menu_event(app, routes, id); });
    app::menu::menu_state().listen([](const app::menu::Model& model, const app::menu::Change& change) {
      shell::update_menu_bars(model, change);
    });
    gtk.attach_app_menu();
    return true;
  };

  shell::Handlers handlers;
  handlers.command = [&app](Call call, Responder respond) { bridge::dispatch_command(app, std::move(call), std::move(respond)); };
  handlers.window_event = [&startup](const shell::WindowEvent& event) { on_window_event(startup, event); };
  handlers.second_start = [&app](std::vector<std::string> forwarded, std::string folder) {
    on_second_instance(app, forwarded, folder);
  };
  handlers.ready = [&] {
    window_state.load();
    window_state.restore(gtk, "main");
    std::string failure;
    if (!setup_app(startup, failure)) {
      std::cerr << "error while running the set-up step: " << failure << "\n";
      std::exit(1);
    }
  };
  handlers.translate = [](const std::string& key, const json& params) {
    app::words::Params values;
    if (params.is_object())
      for (const auto& [name, value] : params.items())
        values.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    return app::words::translate_key(key, values);
  };
  handlers.new_window = [&app] { window::documents::open_document_window(app, std::nullopt, std::nullopt); };
  bool relaunch_failed = false;
  handlers.exit = [&] {
    window_state.save(gtk);
    if (window::documents::is_relaunching(app)) {
      relaunch_failed = !relaunch(arguments);
    }
  };
  int code = gtk.run(argc, argv, std::move(handlers));
  // Task bodies hold the application: let the running ones end before it goes.
  tasks.stop();
  return relaunch_failed && code == 0 ? 1 : code;
}

