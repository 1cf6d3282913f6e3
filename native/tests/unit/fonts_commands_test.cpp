// The font commands through the dispatcher, on this machine's installed fonts.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "file/fonts/font_data.h"
#include "lib/app.h"
#include "bridge/commands.h"
#include "support/memory_shell.h"

namespace {

using nlohmann::json;
using bridge::Reply;

// Sends font commands through the real dispatcher and checks the replies against fonts read from
// disk. A test sets the interface font on the memory shell where it matters, then calls dispatch,
// which hands the call to the app and runs the shell's posted work on the test thread until the
// reply callback fires. The app is built from the shell, the context and the task pool, so those
// members must stay declared before it.
class FontCommands : public ::testing::Test {
 protected:
  test::MemoryShell shell;
  lib::AppContext context;
  lib::TaskPool tasks{2};
  lib::App app{shell, context, tasks};

  // Waits for the reply by pumping posted work for up to 30 seconds. On a timeout it records a
  // test failure and still returns an error reply, so the caller has a value to look at.
  Reply dispatch(bridge::Call call) {
    std::optional<Reply> reply;
    bridge::dispatch_command(app, std::move(call), [&](Reply r) { reply = std::move(r); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Sleeps only when nothing was posted, so queued work drains without delay and an idle wait
    // does not spin.
    while (!reply && std::chrono::steady_clock::now() < deadline)
      if (shell.run_posted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(reply) << "no reply";
    return reply.value_or(Reply::error("no reply"));
  }

  Reply dispatch(const std::string& command, json args = json::object()) {
    bridge::Call call;
    call.command = command;
    call.args = std::move(args);
    call.window = "main";
    return dispatch(std::move(call));
  }
};

bridge::Bytes read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return bridge::Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST_F(FontCommands, ListsFamiliesWithoutTheInterfaceFamily) {
  shell.set_interface_font("DejaVu Sans");
  Reply reply = dispatch("list_fonts");
  ASSERT_FALSE(reply.is_error()) << reply.value.dump();
  std::vector<std::string> names;
  for (const auto& entry : reply.value) {
    names.push_back(entry.at("family"));
    EXPECT_TRUE(entry.at("isMonospace").is_boolean());
    EXPECT_TRUE(entry.at("kind").is_string());
  }
  // The excluded name is also the start of "DejaVu Sans Mono", so the two counts together show
  // that the whole family name is compared, not a prefix.
  EXPECT_EQ(std::count(names.begin(), names.end(), "DejaVu Sans"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "DejaVu Sans Mono"), 1);
  for (const auto& entry : reply.value) {
    if (entry.at("family") == "DejaVu Sans Mono") {
      EXPECT_TRUE(entry.at("isMonospace").get<bool>());
    }
  }
}

TEST_F(FontCommands, TheEmptyFamilyIsTheInterfaceFamily) {
  shell.set_interface_font("DejaVu Sans Mono");
  EXPECT_EQ(dispatch("font_weights", {{"family", ""}}).value, json({400, 700}));
  EXPECT_EQ(dispatch("font_weights", {{"family", "Inter"}}).value, json({100, 200, 300, 400, 500, 600, 700, 800, 900}));
  // The installed bold file is static, so the reply must hold its bytes unchanged.
  Reply file = dispatch("font_file", {{"family", ""}, {"weight", 700}, {"italic", false}});
  ASSERT_EQ(file.kind, Reply::Kind::Bytes) << file.value.dump();
  EXPECT_EQ(file.bytes, read("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"));
}

TEST_F(FontCommands, AMissingFamilyIsReportedMissing) {
  Reply reply = dispatch("font_file", {{"family", "Nowhere Grotesk"}, {"weight", 400}, {"italic", false}});
  ASSERT_TRUE(reply.is_error());
  EXPECT_EQ(reply.value, "The font “Nowhere Grotesk” was not found.");
  // The same unknown family is an error for font_file but an empty list for font_weights.
  EXPECT_EQ(dispatch("font_weights", {{"family", "Nowhere Grotesk"}}).value, json::array());
}

TEST_F(FontCommands, InstancesAVariableFontAtTheHeaderWeight) {
  bridge::Call call;
  call.command = "instance_font";
  // The call has no body yet. It is passed by copy, so the same object serves the later requests.
  Reply refused = dispatch(call);
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.value, "No font to make an instance of.");

  call.body = read("/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf");
  auto instance_at = [&](std::optional<std::string> header) {
    // Headers left from the previous request would hide the case where no weight is given at all.
    call.headers.clear();
    if (header) call.headers["weight"] = *header;
    Reply reply = dispatch(call);
    EXPECT_EQ(reply.kind, Reply::Kind::Bytes) << reply.value.dump();
    return reply.bytes;
  };
  auto bold = instance_at("+700");
  EXPECT_EQ(instance_at("700"), bold);
  EXPECT_EQ(instance_at("abc"), instance_at(std::nullopt));
  // Without this inequality the checks above would also pass for a command that ignored the
  // header.
  EXPECT_NE(instance_at("abc"), bold);

  call.body = bridge::Bytes{1, 2, 3};
  Reply junk = dispatch(call);
  ASSERT_TRUE(junk.is_error());
  EXPECT_NE(junk.value.get<std::string>().find("could not be read"), std::string::npos);
}

}  // namespace
