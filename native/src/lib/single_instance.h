#pragma once
// Single-instance forwarding: the first start owns a private Unix-domain socket; a second start
// hands it its arguments and working folder and ends without a window.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lib {

/// The folder for the socket: `$XDG_RUNTIME_DIR` when set, else the configuration folder;
/// joined with the identifier.
std::filesystem::path instance_folder(const std::string& identifier, const std::filesystem::path& config_folder);

class SingleInstance {
 public:
  using Forwarded = std::function<void(std::vector<std::string> arguments, std::string folder)>;

  /// Tries to become the running instance. When another instance runs, hands it the arguments
  /// and working folder (waiting at most `wait`) and answers false; the caller then ends.
  /// A socket left by a crashed run never stops this start, and neither does an owner that
  /// cannot be reached: after two seconds this start runs on its own and says so.
  bool acquire(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
               const std::string& working_folder, std::chrono::milliseconds wait = std::chrono::seconds(10));

  /// Starts accepting second starts; `forwarded` runs on the listening thread, so it should post
  /// to the main thread. Only peers of the same user are heard.
  void listen(Forwarded forwarded);

  ~SingleInstance();

 private:
  int lock_fd_ = -1;
  int socket_fd_ = -1;
  std::filesystem::path socket_path_;
  std::jthread listener_;
};

/// Encodes a second start's message: the working folder, then each argument, NUL-terminated.
std::string encode_forward(const std::vector<std::string>& arguments, const std::string& folder);
/// Decodes it; false when it is malformed.
bool decode_forward(const std::string& message, std::vector<std::string>& arguments, std::string& folder);

}  // namespace lib
