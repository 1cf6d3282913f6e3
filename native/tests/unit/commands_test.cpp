/*
 * Drives the bridge's command dispatcher the way a page does, with a command name, JSON or byte
 * arguments and the label of the calling window, and checks the reply together with its effect on
 * the in-memory shell and a temporary folder. Some commands answer at once; others run on the task
 * pool and post their reply, which arrives only when the test runs the posted tasks. Further tests
 * cover the update switch, the choice of languages from the locale environment, which windows each
 * event reaches, and the depth bound on call bodies.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "app/update/check_switch.h"
#include "lib/app.h"
#include "bridge/arguments.h"
#include "bridge/commands.h"
#include "bridge/events.h"
#include "lib/system_languages.h"
#include "support/memory_shell.h"
#include "file/recent/recents.h"
#include "window/documents/documents.h"

namespace {

using bridge::json;
using bridge::Reply;

// The app is built from the shell, context, pool and documents, so these are declared before it
// and outlive it. Only recents is attached later, in SetUp. The pool has a single worker, which
// makes the order of tasks predictable.
class Commands : public ::testing::Test {
 protected:
  test::MemoryShell shell;
  lib::AppContext context;
  lib::TaskPool tasks{1};
  window::documents::Documents documents;
  file::recent::Recents recents;
  lib::App app{shell, context, tasks, &documents};
  std::filesystem::path dir;

  void SetUp() override {
    app.recents = &recents;
    std::string pattern = (std::filesystem::temp_directory_path() / "commands-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Builds a call in JSON form from the main window unless told otherwise; tests of the byte form
  // replace the body afterwards.
  bridge::Call make(const std::string& command, json args, std::string window = "main") {
    bridge::Call call;
    call.command = command;
    call.args = std::move(args);
    call.window = std::move(window);
    return call;
  }

  /// Dispatches a call and answers its reply, waiting for a task command's reply to be posted to
  /// the main thread and running it there.
  Reply dispatch(bridge::Call call) {
    // Empty until the callback runs, which is also how a second answer is noticed.
    std::optional<Reply> reply;
    bridge::dispatch_command(app, std::move(call), [&](Reply r) {
      EXPECT_FALSE(reply) << "answered twice";
      reply = std::move(r);
    });
    // The limit turns a command that never answers into a failed test instead of a hang. A command
    // that answers at once skips the loop, so replies posted by other tasks stay queued.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reply && std::chrono::steady_clock::now() < deadline) {
      // Nothing ran, so the worker may still be busy; a short pause avoids spinning.
      if (shell.run_posted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(reply) << "no reply";
    return reply.value_or(Reply::error("no reply"));
  }

  Reply dispatch(const std::string& command, json args = json::object(), std::string window = "main") {
    return dispatch(make(command, std::move(args), std::move(window)));
  }

  /// Waits until every task queued so far has run (the pool has one worker and runs in order).
  void finish_tasks() {
    // Waits for the worker only. Replies the tasks posted stay in the shell's queue until
    // run_posted.
    std::promise<void> done;
    tasks.spawn([&] { done.set_value(); });
    done.get_future().wait();
  }
};

// Plain texts come back without quotes and other values as JSON text, so that one search works on
// both.
std::string text_of(const Reply& reply) { return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump(); }

// Each call must fail while its arguments are read, and the message must name the command, the key
// and the reason.
TEST_F(Commands, RefusesBadArgumentsBeforeTheBodyRuns) {
  struct Case {
    std::string command;
    json args;
    std::string key;
    std::string reason;
  };
  // The values sit just outside what is allowed, such as 256 or -1 for a colour part, or have the
  // wrong type. List items count from 0, so in {"a", 3} the number is item 1.
  const Case cases[] = {
      {"set_background", {{"red", 256}, {"green", 0}, {"blue", 0}}, "red", "256"},
      {"set_background", {{"red", 12}, {"green", 1.5}, {"blue", 0}}, "green", "1.5"},
      {"set_background", {{"red", -1}, {"green", 0}, {"blue", 0}}, "red", "-1"},
      // The first argument that fails is the one named.
      {"set_background", {{"red", "x"}, {"green", 300}}, "red", "a string"},
      {"set_update_check", {{"isOn", "yes"}}, "isOn", "a boolean"},
      {"set_update_check", {{"isOn", nullptr}}, "isOn", "a boolean"},
      {"set_update_check", json::object(), "isOn", "the required key is missing"},
      {"write_file", {{"path", (dir / "a.md").string()}}, "text", "the required key is missing"},
      {"write_file", {{"path", (dir / "a.md").string()}, {"text", "t"}, {"expected", -5}}, "expected", "-5"},
      {"write_file", {{"path", (dir / "a.md").string()}, {"text", "t"}, {"expected", 2.5}}, "expected", "2.5"},
      {"write_file", {{"path", (dir / "a.md").string()}, {"text", "t"}, {"encoding", 8}}, "encoding", "a string"},
      {"font_file", {{"family", "Inter"}, {"weight", 70000}, {"italic", false}}, "weight", "70000"},
      {"open_paths", {{"paths", {"a", 3}}}, "paths", "item 1"},
      {"set_recent", {{"files", {{{"path", "/a.md"}}}}}, "files", "\"name\""},
      {"set_shortcuts", {{"shortcuts", {{"save", 3}}}}, "shortcuts", "\"save\""},
      {"take_screenshot", {{"crop", {1, 2, 3}}}, "crop", "4 numbers"},
      {"set_window_frame", {{"frame", {{"x", 1}, {"y", 2}, {"width", "wide"}, {"height", 4}}}}, "frame", "\"width\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    Reply reply = dispatch(c.command, c.args);
    ASSERT_TRUE(reply.is_error());
    std::string text = text_of(reply);
    EXPECT_NE(text.find(c.command), std::string::npos) << text;
    // The key is searched with its quotes, because a bare "red" would also be found at the end of
    // "required".
    EXPECT_NE(text.find("\"" + c.key + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // A body whose module is not in this build answers "not available", so that text would show
    // the arguments had been let through. The checks after it look for the other traces of a body:
    // shell requests, a changed switch and new files.
    EXPECT_EQ(text.find("not available"), std::string::npos) << "the body ran: " << text;
    EXPECT_TRUE(shell.calls().empty());
    EXPECT_EQ(app.update_check.current(), app::update::Switch::Unset);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
}

TEST_F(Commands, RefusesBytesWhereJsonIsExpected) {
  for (const char* command : {"set_update_check", "read_file"}) {
    bridge::Call call = make(command, json::object());
    // Bytes replace the JSON arguments. The refusal must speak of the bytes and not of a missing
    // key, although both commands need one.
    call.body = bridge::Bytes{1, 2, 3};
    Reply reply = dispatch(std::move(call));
    ASSERT_TRUE(reply.is_error());
    EXPECT_NE(text_of(reply).find(command), std::string::npos);
    EXPECT_NE(text_of(reply).find("carried bytes"), std::string::npos) << text_of(reply);
  }
  EXPECT_EQ(app.update_check.current(), app::update::Switch::Unset);
}

TEST_F(Commands, OptionalArgumentsMayBeAbsentOrNullAndUnknownKeysAreIgnored) {
  // Each call gets past its arguments and reaches its body: it succeeds, or its module is not
  // part of this build yet.
  auto not_yet = [](const std::string& command) { return Reply::error(command + " is not available in this build yet"); };
  // Comparing kind as well as value tells a successful null from an error. A missing file, for
  // instance, has a modification time of null and is no failure.
  const std::tuple<std::string, json, Reply> cases[] = {
      {"set_document", {{"path", nullptr}, {"untouched", true}, {"extra", {1, 2}}}, Reply::of(nullptr)},
      {"set_shortcuts", {{"shortcuts", {{"save", "Ctrl+S"}, {"open", nullptr}}}}, Reply::of(nullptr)},
      {"file_modified", {{"path", (dir / "none.md").string()}}, Reply::of(nullptr)},
      {"shrink_window", {{"width", 300}, {"height", 200.5}, {"frame", nullptr}}, not_yet("shrink_window")},
      {"take_screenshot", json::object(), not_yet("take_screenshot")},
      {"take_screenshot",
       {{"crop", {0, 0, 10, 10}}, {"titleBar", {1, 2, 3}}, {"marks", {{{"x", 1}, {"y", 2}, {"number", 1}, {"radius", 8}}}}},
       not_yet("take_screenshot")},
  };
  for (const auto& [command, args, expected] : cases) {
    SCOPED_TRACE(command + " " + args.dump());
    Reply reply = dispatch(command, args);
    EXPECT_EQ(reply.kind, expected.kind);
    EXPECT_EQ(reply.value, expected.value);
  }
  Reply shown = dispatch("show_window", {{"junk", 1}});
  EXPECT_FALSE(shown.is_error()) << text_of(shown);
  EXPECT_EQ(shown.value, nullptr);
  EXPECT_EQ(shell.labels_of("show"), std::vector<std::string>{"main"});
}

// Follows one file through writing and reading, as text and as bytes, then through the ways a file
// command refuses.
TEST_F(Commands, FileCommandsAnswerValuesBytesAndProblems) {
  std::string path = (dir / "a.md").string();
  // No expected time and no encoding: no conflict check, and UTF-8.
  Reply written = dispatch("write_file", {{"path", path}, {"text", "\u00e9"}, {"expected", nullptr}});
  ASSERT_EQ(written.kind, Reply::Kind::Json) << text_of(written);
  // The answer to a write is the file's new modification time, the same number that reading
  // answers as "modified".
  ASSERT_TRUE(written.value.is_number_unsigned());
  std::ifstream in(path, std::ios::binary);
  // The letter is one character but two bytes in UTF-8, and nothing precedes it, so no byte order
  // mark is written.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\xc3\xa9");

  Reply read = dispatch("read_file", {{"path", path}});
  EXPECT_EQ(read.value, (json{{"text", "\u00e9"}, {"modified", written.value}, {"encoding", "utf-8"}}));

  Reply bytes = dispatch("read_bytes", {{"path", path}});
  ASSERT_EQ(bytes.kind, Reply::Kind::Bytes);
  // Two bytes of content are followed by eight bytes of modification time.
  ASSERT_EQ(bytes.bytes.size(), 2u + 8u);
  std::uint64_t modified = 0;
  // The time is stored with its lowest byte first, so the loop starts at the last byte, index 9,
  // and shifts its way down to index 2.
  for (int i = 7; i >= 0; --i) modified = modified << 8 | bytes.bytes[2 + i];
  EXPECT_EQ(modified, written.value.get<std::uint64_t>());

  EXPECT_EQ(dispatch("read_file", {{"path", dir.string()}}).value, (json{{"kind", "folder"}}));
  // An expected time of 1 does not match the file's real time, so the write is refused as a
  // conflict.
  Reply stale = dispatch("write_file", {{"path", path}, {"text", "x"}, {"expected", 1}});
  ASSERT_TRUE(stale.is_error());
  EXPECT_EQ(stale.value, (json{{"kind", "changed"}}));

  // The byte form: a call in JSON form has no bytes, and bytes need a path.
  Reply json_form = dispatch("write_bytes", {{"path", path}});
  ASSERT_TRUE(json_form.is_error());
  EXPECT_EQ(json_form.value, (json{{"kind", "io"}, {"message", "No bytes to write."}}));
  bridge::Call no_path = make("write_bytes", json::object());
  no_path.body = bridge::Bytes{'x'};
  EXPECT_EQ(dispatch(std::move(no_path)).value, (json{{"kind", "io"}, {"message", "No path to write to."}}));

  // A folder named relative to the program's working folder is no folder the user chose.
  EXPECT_EQ(dispatch("free_name", {{"directory", "docs"}, {"stem", "a"}, {"extension", "md"}}).value,
            (json{{"kind", "io"}, {"message", "The path is not absolute."}}));
  // a.md was written above, so the plain stem is taken and the next free one is "a 2".
  EXPECT_EQ(dispatch("free_name", {{"directory", dir.string()}, {"stem", "a"}, {"extension", "md"}}).value, "a 2");
  // The refusal comes from the path alone: neither Book.textbundle nor a relative a.md has been
  // set up here.
  for (auto [name, args] : std::vector<std::pair<std::string, json>>{
           {"make_bundle", {{"path", "Book.textbundle"}, {"info", "{}"}}},
           {"bundle_files", {{"path", "Book.textbundle"}}},
           {"assets_beside", {{"path", "a.md"}, {"make", true}}},
           {"remove_assets", {{"path", "Book.textbundle"}, {"keep", json::array()}}},
       })
    EXPECT_EQ(dispatch(name, args).value, (json{{"kind", "io"}, {"message", "The path is not absolute."}})) << name;
}

TEST_F(Commands, BundleCommandsAnswerListingsAndTheNotBundleWords) {
  std::string book = (dir / "Book.textbundle").string();
  std::filesystem::create_directory(book);
  // The folder exists but is empty, which gets the words for a folder that is no bundle.
  EXPECT_EQ(dispatch("bundle_files", {{"path", book}}).value,
            (json{{"kind", "io"}, {"message", "It is not a TextBundle: it has no text file."}}));
  Reply made = dispatch("make_bundle", {{"path", book}, {"info", "{}\n"}});
  EXPECT_EQ(made.value, (json{{"root", book + "/"}, {"text", "text.md"}, {"assets", json::array()}})) << made.value.dump();
  std::ofstream(dir / "Book.textbundle/assets/a.png") << "a";
  // Braces around one string build a JSON array of one item, not a string. The text file lies next
  // to the bundle's assets folder, so the bundle's own pictures are found.
  EXPECT_EQ(dispatch("assets_beside", {{"path", book + "/text.md"}, {"make", false}}).value, (json{"assets/a.png"}));
  EXPECT_EQ(dispatch("remove_assets", {{"path", book}, {"keep", json::array()}}).value, nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir / "Book.textbundle/assets/a.png"));
}

TEST_F(Commands, HandsTheOpeningPathOutOnce) {
  // The use of at, which throws for a missing key, relies on a fresh Documents already holding the
  // window "main".
  documents.locked([](window::documents::DocumentsState& state) { state.windows.at("main").opened_file = "/docs/a.md"; });
  EXPECT_EQ(dispatch("take_opened_file").value, "/docs/a.md");
  // The first call took the path away, so the second succeeds with null; having nothing to open is
  // no error.
  Reply second = dispatch("take_opened_file");
  EXPECT_EQ(second.kind, Reply::Kind::Json);
  EXPECT_EQ(second.value, nullptr);
}

TEST_F(Commands, RefusesUnknownNamesWithATextNamingThem) {
  // Names must match to the letter: another case, a trailing space or camel case is refused. The
  // empty name is refused in the same words, with two spaces in a row.
  for (const char* name : {"Read_File", "read_file ", "readFile", "", "save_panel", "print_pdf", "write_clipboard",
                           "size_alert", "shot_part", "shot_cursor"}) {
    Reply reply = dispatch(name);
    ASSERT_TRUE(reply.is_error());
    EXPECT_EQ(text_of(reply), "command " + std::string(name) + " not found");
  }
  EXPECT_TRUE(shell.calls().empty());
}

// The names themselves are held equal to the interface's contract by the contract test; here
// each of them reaches its body through the dispatcher.
TEST_F(Commands, DispatchesEveryNameOfTheTable) {
  for (const auto& command : bridge::command_signatures()) {
    // The arguments are empty, so a command may well answer an error about a missing key; only
    // "not found" would mean the dispatcher does not know the name.
    Reply reply = dispatch(command.name);
    EXPECT_EQ(text_of(reply).find("not found"), std::string::npos) << command.name << ": " << text_of(reply);
  }
}

TEST_F(Commands, RefusesWindowCommandsFromAWindowThatHoldsNoDocument) {
  // The label decides: "shot-preview" is refused before the shell gets a request, whereas the same
  // command from "main" is carried out in an earlier test.
  Reply reply = dispatch("show_window", json::object(), "shot-preview");
  ASSERT_TRUE(reply.is_error());
  EXPECT_NE(text_of(reply).find("show_window"), std::string::npos);
  EXPECT_NE(text_of(reply).find("not a document window"), std::string::npos);
  EXPECT_TRUE(shell.calls().empty());
}

TEST_F(Commands, TaskRepliesArriveOnTheMainThreadEachAtItsOwnCaller) {
  std::vector<std::string> answers;
  std::string missing = (dir / "missing.md").string();
  // The missing file yields a problem object, from which the kind is read, with an empty text as
  // the fallback. Dispatched directly, without the fixture's waiting loop, so the reply stays
  // pending.
  bridge::dispatch_command(app, make("read_file", {{"path", missing}}), [&](Reply r) { answers.push_back("read " + r.value.value("kind", "")); });
  bridge::dispatch_command(app, make("fetch_url", json::object()), [&](Reply r) { answers.push_back("fetch " + text_of(r)); });
  // A main-thread command answers at once while the tasks are out.
  EXPECT_EQ(dispatch("window_corners").value, 0);
  // Both tasks are over after this, so an answer already present here could only have come from
  // the worker thread.
  finish_tasks();
  EXPECT_TRUE(answers.empty()) << "a task replied off the main thread";
  shell.run_posted();
  // One run of the queue delivers both replies, in the order of the calls, each to its own
  // callback.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "read io");
  EXPECT_NE(answers[1].find("fetch invalid argument \"url\" of command fetch_url"), std::string::npos) << answers[1];
}

TEST_F(Commands, AnswersTheBodiesOfThisModule) {
  EXPECT_EQ(dispatch("window_corners").value, 0);
  EXPECT_EQ(dispatch("screen_density").value, nullptr);
  shell.set_interface_font("Inter Display");
  EXPECT_EQ(dispatch("system_font").value, "Inter Display");
  EXPECT_TRUE(dispatch("system_languages").value.is_array());

  // The label passed to the shell is that of the calling window, here a second document rather
  // than "main".
  Reply printed = dispatch("print_page", json::object(), "document-2");
  EXPECT_EQ(printed.kind, Reply::Kind::Json);
  EXPECT_EQ(shell.labels_of("print"), std::vector<std::string>{"document-2"});
  // The shell's failure text becomes the error reply unchanged.
  shell.set_print_failure("The printer is offline.");
  Reply failed = dispatch("print_page");
  ASSERT_TRUE(failed.is_error());
  EXPECT_EQ(failed.value, "The printer is offline.");
}

// Replaces the real release check by one that records its asked flag, so that the tests can count
// the checks and see how each was started.
class UpdateSwitch : public Commands {
 protected:
  // Guards the list against a check running on the worker. The tests read the list without it, but
  // only after set has waited for the pool.
  std::mutex mutex;
  std::vector<bool> checks;  // the asked flag of every check started

  void SetUp() override {
    // The base goes first, since it prepares the app and the temporary folder.
    Commands::SetUp();
    app.update_check.release_check = [this](lib::App&, bool is_asked) {
      std::lock_guard lock(mutex);
      checks.push_back(is_asked);
    };
  }

  // Goes through the real command and then waits for the pool, so a check that the change queued
  // has been recorded on return.
  void set(bool is_on) {
    EXPECT_EQ(dispatch("set_update_check", {{"isOn", is_on}}).value, nullptr);
    finish_tasks();
  }
};

TEST_F(UpdateSwitch, OnAfterOffChecksOnceAsAsked) {
  set(false);
  set(true);
  set(true);
  // Unset to Off starts nothing, Off to On starts an asked check, and On to On is no change: one
  // entry for three calls.
  EXPECT_EQ(checks, std::vector<bool>{true});
  EXPECT_EQ(app.update_check.current(), app::update::Switch::On);
}

TEST_F(UpdateSwitch, OffNeverChecks) {
  // Ends the wait first, so that the wait cannot be the reason why no check starts.
  app.update_check.end_initial_wait();
  set(false);
  set(false);
  EXPECT_TRUE(checks.empty());
  EXPECT_EQ(app.update_check.current(), app::update::Switch::Off);
}

TEST_F(UpdateSwitch, FirstOnLeavesTheFirstCheckToTheServiceWhileItWaits) {
  set(true);
  // The switch goes from Unset to On during the initial wait, the one case in which turning it on
  // for the first time starts nothing here.
  EXPECT_TRUE(checks.empty());
}

TEST_F(UpdateSwitch, FirstOnAfterTheInitialWaitChecksUnasked) {
  app.update_check.end_initial_wait();
  set(true);
  // The entry is false: a check did start, but it does not count as asked for by the user.
  EXPECT_EQ(checks, std::vector<bool>{false});
}

TEST(ImmediateCheck, FollowsThePreviousStateAndTheInitialWait) {
  using app::update::Switch;
  // The last field has three meanings: none for no check, true for an asked check and false for an
  // unasked one.
  struct Case {
    Switch previous;
    bool is_on;
    bool waited;
    std::optional<bool> check;
  };
  const Case cases[] = {
      {Switch::Off, true, false, true},        {Switch::Off, true, true, true},
      {Switch::Unset, true, false, std::nullopt}, {Switch::Unset, true, true, false},
      {Switch::On, true, true, std::nullopt},  {Switch::On, false, true, std::nullopt},
      {Switch::Off, false, true, std::nullopt}, {Switch::Unset, false, true, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::update::immediate_check(c.previous, c.is_on, c.waited), c.check)
        << int(c.previous) << " " << c.is_on << " " << c.waited;
}

TEST(CheckSwitch, RacingSwitchesStartAtMostOneCheckPerChange) {
  app::update::CheckSwitch check_switch;
  // Puts the switch to Off, the state from which turning it on always starts a check.
  check_switch.exchange(false);
  std::atomic<int> started = 0;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // exchange answers the previous state, so only the thread that finds Off gets a check and
      // the other seven find On. The condition asks whether there is a value, not whether the flag
      // in it is true.
      if (app::update::immediate_check(check_switch.exchange(true), true, true)) ++started;
    });
  // Destroying a jthread joins it, so the count is final before it is read.
  threads.clear();
  EXPECT_EQ(started.load(), 1);
}

TEST(PreferredLanguages, ReadsTheLocaleEnvironment) {
  using Env = lib::LocaleEnvironment;
  using Tags = std::vector<std::string>;
  // The environment lists LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that order.
  struct Case {
    Env environment;
    Tags tags;
  };
  // Encoding and modifier are cut off and the underscore becomes a hyphen:
  // "fr_FR.ISO-8859-15@euro" gives "fr-FR". Repeats are dropped, so "de:de_DE:de" gives two tags.
  // An empty variable counts as unset and the next one is asked, but "C" is an answer in itself:
  // it gives no tag and hides the variables after it.
  const Case cases[] = {
      {{}, {}},
      {{std::nullopt, std::nullopt, std::nullopt, "de_DE.UTF-8"}, {"de-DE"}},
      {{"ja_JP:en", std::nullopt, std::nullopt, "de_DE.UTF-8"}, {"ja-JP", "en", "de-DE"}},
      {{"de:de_DE:de", std::nullopt, std::nullopt, "de_DE.UTF-8"}, {"de", "de-DE"}},
      {{"sr@latin::", std::nullopt, std::nullopt, std::nullopt}, {"sr"}},
      // LC_ALL over LC_MESSAGES over LANG: only one names the messages' language.
      {{std::nullopt, std::nullopt, "fr_FR.ISO-8859-15@euro", "de_DE.UTF-8"}, {"fr-FR"}},
      {{std::nullopt, "C", "fr_FR", "de_DE.UTF-8"}, {}},
      {{std::nullopt, "", "", "en_GB.UTF-8"}, {"en-GB"}},
      {{"", "C.UTF-8", std::nullopt, std::nullopt}, {}},
      {{"POSIX", std::nullopt, std::nullopt, "POSIX"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lib::preferred_languages(c.environment), c.tags);
}

TEST(Events, ReachTheirTargets) {
  test::MemoryShell shell;
  lib::AppContext context;
  lib::TaskPool tasks{1};
  lib::App app{shell, context, tasks};
  // The order matters, because the expected labels below follow it. "shot-preview" is the one
  // window here that holds no document.
  for (const char* label : {"main", "document-1", "shot-preview", "document-3"}) shell.add_window(label);

  bridge::emit_setting_to_others(app, "document-1", "app.settings", {{"theme", "dark"}});
  auto settings = shell.calls("emit");
  // Four windows, less the sender and the preview. The sender made the change itself and needs no
  // echo.
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0].label, "main");
  EXPECT_EQ(settings[1].label, "document-3");
  EXPECT_EQ(settings[0].event, "setting");
  // The payload is an array of the key and its new value, not an object.
  EXPECT_EQ(settings[0].payload, json::array({"app.settings", {{"theme", "dark"}}}));

  shell.clear_calls();
  bridge::emit_recent_to_all(app, {{"/a.md", "a"}});
  // There is no sender to leave out, so all three document windows are told; the preview still is
  // not.
  EXPECT_EQ(shell.labels_of("emit"), (std::vector<std::string>{"main", "document-1", "document-3"}));
  EXPECT_EQ(shell.calls("emit")[0].payload, json::parse(R"([{"path":"/a.md","name":"a"}])"));

  shell.clear_calls();
  bridge::emit_update_progress(app, {{"state", "downloading"}});
  // Unlike settings and recent files, update progress reaches the preview too.
  EXPECT_EQ(shell.labels_of("emit"), (std::vector<std::string>{"main", "document-1", "shot-preview", "document-3"}));

  shell.clear_calls();
  bridge::emit_accent(app, "document-3", std::nullopt);
  bridge::emit_open_file(app, "main", "/b.md");
  auto single = shell.calls("emit");
  ASSERT_EQ(single.size(), 2u);
  EXPECT_EQ(single[0].label, "document-3");
  EXPECT_EQ(single[0].event, "accent");
  // A missing accent is sent as null, so the page still gets the event.
  EXPECT_EQ(single[0].payload, nullptr);
  EXPECT_EQ(single[1].event, "open-file");
  EXPECT_EQ(single[1].payload, "/b.md");
}

}  // namespace

namespace {

// A body nested 100,000 deep overflowed the stack when its value was copied; it is refused
// while it is still text.
TEST(CallBodies, AreParsedWithABoundOnTheirDepth) {
  using bridge::arguments::max_argument_depth;
  using bridge::arguments::parse_arguments;
  // Puts the inner text between the given number of opening and closing brackets, so nested(2) is
  // "[[]]".
  auto nested = [](std::size_t depth, std::string inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
  };
  std::string deep = "{\"key\":\"app.settings\",\"value\":" + nested(100000) + "}";
  try {
    parse_arguments("share_setting", deep);
    FAIL() << "a body nested 100,000 deep was accepted";
  } catch (const bridge::ArgumentError& refusal) {
    // The refusal names both the command and the depth, which tells it from an ordinary syntax
    // error.
    EXPECT_NE(std::string(refusal.what()).find("share_setting"), std::string::npos);
    EXPECT_NE(std::string(refusal.what()).find("deeper"), std::string::npos);
  }
  // The bound itself is still allowed; one level more is refused.
  EXPECT_THROW(parse_arguments("x", nested(max_argument_depth + 1)), bridge::ArgumentError);
  EXPECT_EQ(parse_arguments("x", nested(max_argument_depth)).is_array(), true);
  // Brackets inside strings, escaped quotes included, are text and do not count.
  std::string quoted = "{\"text\":\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"}";
  // 1000 brackets, one quote and 1000 braces make 2001, since the escape decodes to a single
  // character. Taking the escaped quote for the end of the string would count the braces as
  // nesting and refuse the body.
  EXPECT_EQ(parse_arguments("x", quoted)["text"].get<std::string>().size(), 2001u);
  // An empty body and a null both become an empty object, so code that looks up keys meets an
  // object in either case.
  EXPECT_EQ(parse_arguments("x", ""), json::object());
  EXPECT_EQ(parse_arguments("x", "null"), json::object());
  // Broken JSON surfaces as the bridge's own error type, the same one as for excessive depth, so
  // callers have one type to catch.
  EXPECT_THROW(parse_arguments("x", "{"), bridge::ArgumentError);
}

}  // namespace
