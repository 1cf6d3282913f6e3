// Dialogs: message and file dialogs for pages, the host's Open dialog, the replace question and
// printing, none of them with a modal loop of its own.
#include "shell/gtk/impl.h"

#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <filesystem>

#include "app/menu/access_keys.h"
#include "bridge/arguments.h"
#include "shell/gtk/guard.h"

namespace shell {


// Reads the optional "buttons" list. An absent list gives an empty result, which message_dialog
// turns into a single OK button. The code after each check uses the value as if the check had
// passed, so it counts on `fail` not returning.
auto GtkShell::Impl::buttons_of(const bridge::Call& call) -> std::vector<Button> {
  using namespace bridge::arguments;
  std::vector<Button> buttons;
  auto list = take_optional<json>(call, "buttons");
  if (!list) return buttons;
  if (!list->is_array()) fail(call, "buttons", "expected a list of buttons");
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& button = (*list)[i];
    // Defined ahead of the object check below but called only after it.
    auto item = [&](const char* field, bool required) -> std::optional<std::string> {
      auto found = button.find(field);
      if (found == button.end() || found->is_null()) {
        if (required) fail(call, "buttons", "item " + std::to_string(i) + " has no \"" + field + "\"");
        return std::nullopt;
      }
      if (!found->is_string()) fail(call, "buttons", "item " + std::to_string(i) + ": \"" + field + "\" is not a string");
      return found->get<std::string>();
    };
    if (!button.is_object()) fail(call, "buttons", "item " + std::to_string(i) + " is not an object");
    // With `required` set, a missing key ends in `fail`, so the optional holds a value here.
    std::string key = *item("key", true);
    // A button without a label shows its key: {"key": "ok"} reads "ok".
    buttons.push_back({key, item("label", false).value_or(key)});
  }
  return buttons;
}

// Shows the dialog and returns at once; `done` gets the key of the pressed button later, or null
// when the dialog is closed without one. The arguments are all read before the dialog is made, so
// a refused call leaves no widget behind.
auto GtkShell::Impl::message_dialog(GtkWindow* parent, const bridge::Call& call, OpDone done) -> void {
  using namespace bridge::arguments;
  std::string kind = take_optional<std::string>(call, "kind").value_or("info");
  // An unknown kind counts as "info".
  GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  std::string title = take_optional<std::string>(call, "title").value_or("");
  std::string text = take_required<std::string>(call, "text");
  std::vector<Button> buttons = buttons_of(call);
  std::string default_key = take_optional<std::string>(call, "defaultKey").value_or("");
  // The text goes through "%s" so that a percent sign in it is not read as a format. Without a
  // title the text itself takes the main line, and no secondary text is set.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             title.empty() ? text.c_str() : title.c_str());
  if (!title.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  // A button's position in this list is its response number, so the third button answers 2. The
  // list is shared with the response handler because it must outlive this function.
  auto keys = std::make_shared<std::vector<std::string>>();
  for (const auto& button : buttons) {
    keys->push_back(button.key);
    gtk_dialog_add_button(GTK_DIALOG(dialog), app::menu::mnemonic_label(button.label).c_str(), static_cast<int>(keys->size() - 1));
  }
  if (keys->empty()) {
    keys->push_back("ok");
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", 0);
  }
  // An absent or unmatched default key leaves the first button as the default; when a key occurs
  // twice, the later button wins.
  int default_response = 0;
  for (std::size_t i = 0; i < keys->size(); ++i)
    if ((*keys)[i] == default_key) default_response = static_cast<int>(i);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), default_response);
  // The default button takes the first focus too, so Space answers what Enter answers.
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), default_response))
    gtk_widget_grab_focus(button);
  using State = std::pair<std::shared_ptr<std::vector<std::string>>, OpDone>;
  auto* state = new State(keys, std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     // Takes over the state allocated below, so it is freed when this handler
                     // ends, after the dialog is destroyed.
                     std::unique_ptr<State> state(static_cast<State*>(data));
                     guarded("a message dialog's answer", [&] {
                       json key = nullptr;
                       // GTK's own responses are negative, such as the one for closing the window,
                       // and so fall outside the list and answer null.
                       if (response >= 0 && static_cast<std::size_t>(response) < state->first->size())
                         key = (*state->first)[response];
                       state->second(200, key);
                     });
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   state);
  gtk_widget_show(dialog);
}

// Reads the optional "filters" list as buttons_of reads its buttons, but here both fields may be
// missing: a filter can come out with an empty name or with no extensions, and on_file_chosen
// appends nothing for the latter.
auto GtkShell::Impl::filters_of(const bridge::Call& call) -> std::vector<FilterArgument> {
  using namespace bridge::arguments;
  std::vector<FilterArgument> filters;
  auto list = take_optional<json>(call, "filters");
  if (!list) return filters;
  if (!list->is_array()) fail(call, "filters", "expected a list of filters");
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& filter = (*list)[i];
    std::string at = "item " + std::to_string(i);
    if (!filter.is_object()) fail(call, "filters", at + " is not an object");
    FilterArgument out;
    if (auto name = filter.find("name"); name != filter.end() && !name->is_null()) {
      if (!name->is_string()) fail(call, "filters", at + ": \"name\" is not a string");
      out.name = name->get<std::string>();
    }
    if (auto extensions = filter.find("extensions"); extensions != filter.end() && !extensions->is_null()) {
      try {
        // A wrong type is thrown as a Mismatch, which knows nothing of the list; the catch adds
        // the item's position, as in "item 1".
        out.extensions = convert<std::vector<std::string>>(*extensions);
      } catch (const Mismatch& mismatch) {
        fail(call, "filters", at + ": \"extensions\": " + mismatch.reason);
      }
    }
    filters.push_back(std::move(out));
  }
  return filters;
}

// Shows a chooser for opening files, picking a folder or saving, and returns at once. The answer
// goes through on_file_chosen when the user responds.
auto GtkShell::Impl::file_dialog(GtkWindow* parent, bool save, const bridge::Call& call, OpDone done) -> void {
  using namespace bridge::arguments;
  // Every argument is read before any dialog exists, so a refusal leaves nothing behind.
  bool directory = take_optional<bool>(call, "directory").value_or(false);
  bool multiple = take_optional<bool>(call, "multiple").value_or(false);
  std::string title = take_optional<std::string>(call, "title").value_or("");
  std::string default_path = take_optional<std::string>(call, "defaultPath").value_or("");
  std::vector<FilterArgument> filter_arguments = filters_of(call);

  // `save` outranks `directory`, and below it also switches off multiple selection.
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  // The native chooser is not a widget and no parent owns it: this reference keeps it alive until
  // the response handler releases it.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, !save && multiple);
  // This covers only the name as typed; on_file_chosen asks again when it adds an extension.
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  auto filters = std::make_shared<std::vector<ChooserFilter>>();
  for (const auto& f : filter_arguments) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(fc, filter);
    // The filter pointer is kept beside its extensions so that on_file_chosen can recognise the
    // selected filter by comparing pointers.
    filters->push_back({filter, f.extensions});
  }
  if (!default_path.empty()) {
    std::filesystem::path p(default_path);
    // A folder that cannot be read (EACCES) is no folder here: the dialog opens where it would.
    std::error_code error;
    // A save path is split, because its file need not exist yet: "/home/a/Notes.md" opens the
    // folder "/home/a" with "Notes.md" filled in.
    if (save) {
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(fc, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(fc, p.filename().c_str());
    } else if (std::filesystem::is_directory(p, error)) {
      gtk_file_chooser_set_current_folder(fc, p.c_str());
    } else {
      // For opening, a path that is not a folder is taken as a file to preselect.
      gtk_file_chooser_set_filename(fc, p.c_str());
    }
  }
  auto* state = new FileDialogState{this, parent, save, filters, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                     // The state lives exactly until the first response; whatever must last longer
                     // has to be copied out of it.
                     std::unique_ptr<FileDialogState> state(static_cast<FileDialogState*>(data));
                     guarded("a file dialog's answer", [&] { state->impl->on_file_chosen(*state, dialog, response); });
                     g_object_unref(dialog);
                   }),
                   state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Answers null for a cancelled dialog, a list of paths for opening, and a single path for saving.
// When saving, the path may first gain an extension, and the answer may then wait for
// confirm_replace.
auto GtkShell::Impl::on_file_chosen(FileDialogState& state, GtkNativeDialog* dialog, int response) -> void {
  GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog);
  if (response != GTK_RESPONSE_ACCEPT) return state.done(200, nullptr);
  // Opening answers with a list even when one file or folder was chosen.
  if (!state.save) {
    json result = json::array();
    GSList* files = gtk_file_chooser_get_filenames(fc);
    for (GSList* f = files; f; f = f->next) {
      result.push_back(static_cast<char*>(f->data));
      // The names and the list are the caller's to free, each separately.
      g_free(f->data);
    }
    g_slist_free(files);
    return state.done(200, result);
  }
  char* name = gtk_file_chooser_get_filename(fc);
  // The chooser gives no name when the choice has no local path; that ends as null, like a cancel.
  std::string path = name ? name : "";
  g_free(name);
  if (path.empty()) return state.done(200, nullptr);
  GtkFileFilter* chosen = gtk_file_chooser_get_filter(fc);
  std::string ext = std::filesystem::path(path).extension().string();
  // The extension comes with its dot, while the filters hold theirs without: ".md" becomes "md".
  if (!ext.empty()) ext.erase(0, 1);
  // Letter case is ignored for ASCII, so "Notes.MD" counts as "md".
  auto names_extension = [&](const ChooserFilter& f) {
    return std::any_of(f.extensions.begin(), f.extensions.end(),
                       [&](const std::string& e) { return g_ascii_strcasecmp(e.c_str(), ext.c_str()) == 0; });
  };
  // A name typed with the extension of any offered format says which format the user wants:
  // it stands as typed, instead of becoming "Notes.txt.md" under the filter that happens to show.
  bool is_offered = std::any_of(state.filters->begin(), state.filters->end(), names_extension);
  // Only the selected filter can add its first extension. With "md" selected and "txt" also
  // offered, "Notes" becomes "Notes.md", "Notes.txt" stays, and "v1.2" becomes "v1.2.md" because
  // "2" is not offered.
  for (const auto& f : *state.filters) {
    if (is_offered || f.filter != chosen || f.extensions.empty()) continue;
    path += "." + f.extensions.front();
    // The dialog confirmed only the typed name; ask again for the final one, without a
    // modal loop of its own.
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
      // Both `done` and `path` are copied into the closure: the question returns at once, and
      // `state` is freed while it is still open.
      return confirm_replace(state.parent, path, [done = state.done, path](bool replace) {
        done(200, replace ? json(path) : json(nullptr));
      });
    }
    break;
  }
  state.done(200, path);
}

// Asks whether to replace an existing file, without blocking. `answer` hears true only for the
// Replace button; Cancel and closing the dialog both count as no.
auto GtkShell::Impl::confirm_replace(GtkWindow* parent, const std::string& path, std::function<void(bool)> answer) -> void {
  std::string name = std::filesystem::path(path).filename().string();
  // The English texts here and below stand in when no translate handler is set.
  std::string question = handlers.translate ? handlers.translate("panels.exists", json{{"name", name}})
                                            : "“" + name + "” already exists. Do you want to replace it?";
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             question.c_str());
  std::string cancel = handlers.translate ? handlers.translate("messages.cancel", nullptr) : "Cancel";
  std::string replace = handlers.translate ? handlers.translate("panels.replace", nullptr) : "Replace";
  gtk_dialog_add_button(GTK_DIALOG(dialog), app::menu::mnemonic_label(cancel).c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), app::menu::mnemonic_label(replace).c_str(), GTK_RESPONSE_ACCEPT);
  // Cancel is the default, so a hasty Enter keeps the existing file.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  auto* state = new std::function<void(bool)>(std::move(answer));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     // Owns the callback for this one response; it is freed when the handler ends.
                     std::unique_ptr<std::function<void(bool)>> answer(static_cast<std::function<void(bool)>*>(data));
                     guarded("the replace question's answer", [&] { (*answer)(response == GTK_RESPONSE_ACCEPT); });
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   state);
  gtk_widget_show(dialog);
}

// Prints a window's page. `done` hears nothing for success or a cancelled dialog, and a message
// for a failure or a missing window. The job outlives this call: it is deleted either in the
// dialog's handler on cancel or in the operation's "finished" handler.
void GtkShell::print(const std::string& label, std::function<void(std::optional<std::string>)> done) {
  Window* w = impl_->find(label);
  if (!w) return done(std::string("the window is gone"));
  // The print dialog is shown without a modal loop of its own; the page prints once it is
  // answered, and `done` hears the end of the print job.
  struct Job {
    WebKitPrintOperation* operation;
    std::function<void(std::optional<std::string>)> done;
    bool answered = false;
    // Only the first call reports. WebKit emits "finished" after "failed" too, and without the
    // flag that second call would report success after the failure.
    void finish(std::optional<std::string> failure) {
      if (answered) return;
      answered = true;
      done(std::move(failure));
    }
  };
  // The new operation comes with a reference of its own, which is released wherever the job is
  // deleted.
  auto* job = new Job{webkit_print_operation_new(w->view), std::move(done)};
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, w->window);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // These name the options the application can handle itself, so the dialog can offer them even
  // where the printer does not.
  gtk_print_unix_dialog_set_manual_capabilities(
      GTK_PRINT_UNIX_DIALOG(dialog),
      GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_GENERATE_PS |
                           GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                           GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_SCALE));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
                     auto* job = static_cast<Job*>(data);
                     guarded("the print dialog's answer", [&] {
                       // Cancelling is no failure. Nothing is connected to the operation yet, so
                       // no signal will come to clean up, and both objects are released here.
                       if (response != GTK_RESPONSE_OK) {
                         job->finish(std::nullopt);
                         g_object_unref(job->operation);
                         delete job;
                         return;
                       }
                       auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
                       // The settings come as a new reference and are released below once the
                       // operation has them; the page setup is only borrowed from the dialog.
                       GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(unix_dialog);
                       if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog))
                         gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
                       webkit_print_operation_set_print_settings(job->operation, settings);
                       g_object_unref(settings);
                       webkit_print_operation_set_page_setup(job->operation,
                                                             gtk_print_unix_dialog_get_page_setup(unix_dialog));
                       g_signal_connect(job->operation, "failed",
                                        G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                                          guarded("a print job", [&] {
                                            // Reports without deleting the job, because the
                                            // "finished" handler still needs it.
                                            static_cast<Job*>(data)->finish(std::string(error ? error->message : "printing failed"));
                                          });
                                        }),
                                        job);
                       // The last signal of a print, failed or not, so the operation and the job
                       // are released here and not touched afterwards.
                       g_signal_connect(job->operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                                          auto* job = static_cast<Job*>(data);
                                          guarded("a print job", [&] { job->finish(std::nullopt); });
                                          g_object_unref(operation);
                                          delete job;
                                        }),
                                        job);
                       // Starts the print and returns; the dialog can go right after, since the
                       // job and the operation do not depend on it.
                       webkit_print_operation_print(job->operation);
                     });
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                   }),
                   job);
  gtk_widget_show(dialog);
}

// The host's own Open dialog: it belongs to no window, allows several files and offers one filter,
// whose name also serves as the title. `done` is called for a cancel too, with an empty list.
void GtkShell::open_dialog(const FileFilter& filter, std::function<void(std::vector<std::filesystem::path>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(filter.name.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
  GtkFileFilter* documents = gtk_file_filter_new();
  gtk_file_filter_set_name(documents, filter.name.c_str());
  for (const auto& extension : filter.extensions) gtk_file_filter_add_pattern(documents, ("*." + extension).c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), documents);
  auto* state = new std::function<void(std::vector<std::filesystem::path>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                     // Takes over the callback allocated below, which is freed after this single
                     // response.
                     std::unique_ptr<std::function<void(std::vector<std::filesystem::path>)>> done(
                         static_cast<std::function<void(std::vector<std::filesystem::path>)>*>(data));
                     std::vector<std::filesystem::path> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* f = files; f; f = f->next) {
                         // The path copies the name, so the original can be freed at once.
                         paths.emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                     }
                     guarded("the Open dialog's answer", [&] { (*done)(std::move(paths)); });
                     // Releases the reference from creation, which kept the chooser alive while it
                     // was shown.
                     g_object_unref(dialog);
                   }),
                   state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace shell
