/*
 * Exercises the recent-files list through the same command dispatch that pages use. A list sent by
 * one window is stored in Recents, sent as a recent event to the other windows and shown in the
 * Open Recent submenu. The fixture wires one app with two windows, so tests can tell the sender
 * from the rest.
 */
#include <gtest/gtest.h>

#include "app/menu/state.h"
#include "file/recent/recents.h"
#include "lib/app.h"
#include "bridge/commands.h"
#include "support/memory_shell.h"
#include "window/documents/documents.h"

namespace {

using bridge::json;

class RecentFiles : public ::testing::Test {
 protected:
  test::MemoryShell shell;
  lib::AppContext context = lib::build_app_context({});
  lib::TaskPool tasks{1};
  window::documents::Documents documents;
  file::recent::Recents recents;
  lib::App app{shell, context, tasks, &documents};

  void SetUp() override {
    // The commands reach the list through this pointer, so it is set before a test makes its first
    // call.
    app.recents = &recents;
    shell.add_window("main");
    shell.add_window("document-1");
    // Several tests look up recent entries in the shared menu, whose model is null until it is
    // built.
    app::menu::build_menu_state();
  }

  bridge::Reply call(const std::string& command, json args, const std::string& window = "main") {
    bridge::Call c;
    c.command = command;
    c.args = std::move(args);
    c.window = window;
    std::optional<bridge::Reply> reply;
    // The callback writes to a local variable, so the reply has to arrive before dispatch_command
    // returns. If none does, the caller gets an error reply and not an empty optional.
    bridge::dispatch_command(app, std::move(c), [&](bridge::Reply r) { reply = std::move(r); });
    return reply.value_or(bridge::Reply::error("no reply"));
  }

  std::vector<json> recent_events(const std::string& label) {
    std::vector<json> payloads;
    for (const auto& emit : shell.emits_to(label))
      if (emit.event == "recent") payloads.push_back(emit.payload);
    return payloads;
  }
};

TEST_F(RecentFiles, NullUntilAWindowSendsAList) {
  EXPECT_TRUE(call("recent_files", json::object()).value.is_null());
  // An empty list still counts as a list: the answer changes from null to [].
  EXPECT_FALSE(call("set_recent", {{"files", json::array()}}).is_error());
  EXPECT_EQ(call("recent_files", json::object()).value, json::array());
}

TEST_F(RecentFiles, AChangeReachesTheOtherWindowsNotTheSender) {
  // An entry may be an object or a [path, name] pair. The pair comes out as an object in the event
  // below.
  json files = {{{"path", "/a/A.md"}, {"name", "A & B"}}, json::array({"/b/B.md", "B.md"})};
  auto reply = call("set_recent", {{"files", files}}, "document-1");
  ASSERT_FALSE(reply.is_error()) << reply.value.dump();
  EXPECT_TRUE(recent_events("document-1").empty());
  ASSERT_EQ(recent_events("main").size(), 1u);
  EXPECT_EQ(recent_events("main")[0][1], (json{{"path", "/b/B.md"}, {"name", "B.md"}}));
  EXPECT_EQ(file::recent::recent_path(app, 1), "/b/B.md");
  EXPECT_EQ(file::recent::recent_path(app, 2), std::nullopt);
  // The submenu shows the name with its ampersand doubled, so it is not an access key.
  const auto* item = app::menu::find_entry(*app::menu::menu_state().model(), "recent:0");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text, "A && B");
}

TEST_F(RecentFiles, ClearMenuEmptiesTheListInEveryWindow) {
  call("set_recent", {{"files", json::array({json::array({"/a.md", "a.md"})})}});
  // Drops the event that set_recent sent to document-1, so that only the events of the clearing
  // are counted.
  shell.clear_calls();
  // No window is the sender here, so both are told, unlike after set_recent.
  file::recent::clear_recent(app);
  EXPECT_EQ(recent_events("main"), std::vector<json>{json::array()});
  EXPECT_EQ(recent_events("document-1"), std::vector<json>{json::array()});
  EXPECT_EQ(call("recent_files", json::object()).value, json::array());
}

TEST_F(RecentFiles, AMalformedListChangesNothing) {
  call("set_recent", {{"files", json::array({json::array({"/a.md", "a.md"})})}});
  auto reply = call("set_recent", {{"files", json::array({42})}});
  EXPECT_TRUE(reply.is_error());
  // The refused list leaves the earlier one whole, with its single entry.
  EXPECT_EQ(call("recent_files", json::object()).value.size(), 1u);
}

TEST_F(RecentFiles, KeepsTheFirstTenEntriesAndReadsNoFurther) {
  json files = json::array();
  for (int i = 0; i < 200'000; ++i) files.push_back({{"path", "/" + std::to_string(i) + ".md"}, {"name", "n"}});
  // An entry past the tenth is not even looked at.
  files[10] = 42;
  auto reply = call("set_recent", {{"files", files}}, "document-1");
  ASSERT_FALSE(reply.is_error()) << reply.value.dump();
  json kept = call("recent_files", json::object()).value;
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept[9]["path"], "/9.md");
  // The other window receives the shortened list, not the 200,000 entries that were sent.
  EXPECT_EQ(recent_events("main"), std::vector<json>{kept});
  EXPECT_NE(app::menu::find_entry(*app::menu::menu_state().model(), "recent:9"), nullptr);
  EXPECT_EQ(app::menu::find_entry(*app::menu::menu_state().model(), "recent:10"), nullptr);
}

}  // namespace
