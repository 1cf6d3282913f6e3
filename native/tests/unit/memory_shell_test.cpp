/*
 * Checks the in-memory shell that stands in for the desktop in tests: nothing runs until the test
 * moves the clock, window sizes follow from stored scale and frame, and calls are recorded for
 * later inspection.
 */
#include "support/memory_shell.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(MemoryShell, RunsPostsAndTimersOnlyWhenAsked) {
  test::MemoryShell shell;
  std::vector<std::string> ran;
  shell.after(3000ms, [&] { ran.push_back("late"); });
  shell.after(500ms, [&] {
    ran.push_back("early");
    shell.post([&] { ran.push_back("posted by early"); });
  });
  shell.post([&] { ran.push_back("posted"); });
  EXPECT_TRUE(ran.empty());

  // Posted work runs on this advance, but the 500 ms timer is still 1 ms short. The next steps
  // reach 500 and then 3000 ms in total, the exact due times.
  shell.advance(499ms);
  EXPECT_EQ(ran, (std::vector<std::string>{"posted"}));
  shell.advance(1ms);
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "early", "posted by early"}));
  shell.advance(2500ms);
  EXPECT_EQ(ran.back(), "late");
  EXPECT_EQ(shell.pending_timers(), 0u);
}

TEST(MemoryShell, ContentSizeIsLogicalAndQueriesFollowTheWindow) {
  test::MemoryShell shell;
  auto& window = shell.add_window("main");
  window.scale = 1.5;
  window.frame = {2, 30};
  // The size given is logical: 800 × 1.5 = 1200 and 600 × 1.5 = 900 physical pixels inside. The
  // outer size then adds the frame, 2 across and 30 down.
  shell.set_content_size("main", {800, 600});
  EXPECT_EQ(shell.inner_size("main"), (shell::Size{1200, 900}));
  EXPECT_EQ(shell.outer_size("main"), (shell::Size{1202, 930}));

  shell.window("main").queries_fail = true;
  EXPECT_FALSE(shell.outer_position("main"));
  EXPECT_FALSE(shell.scale_factor("gone"));
}

TEST(MemoryShell, DestroyReportsTheEventAndCloseRequestsReachThePage) {
  test::MemoryShell shell;
  shell.add_window("main");
  shell.add_window("document-1");
  std::vector<std::string> destroyed;
  shell.set_window_event_handler([&](const shell::WindowEvent& event) {
    if (event.kind == shell::WindowEventKind::Destroyed) destroyed.push_back(event.label);
  });
  // The handler itself destroys the window, so one close request leads to the Destroyed event.
  shell.set_close_request_handler([&](const std::string& label) { shell.destroy(label); });
  shell.request_close("document-1");
  EXPECT_EQ(destroyed, (std::vector<std::string>{"document-1"}));
  EXPECT_EQ(shell.window_labels(), (std::vector<std::string>{"main"}));
  EXPECT_EQ(shell.labels_of("request_close"), (std::vector<std::string>{"document-1"}));
}

}  // namespace
