/*
 * Exercises fetch_url against a small HTTP server running inside the test process, and own_heif
 * against a temporary folder. LoopbackServer accepts connections on one thread and answers each on
 * another, choosing the answer by the requested path: bodies around the size cap, redirects, an
 * error page or silence. A fetch yields either bytes or a failure text, and the tests tell them
 * apart through failure(). The server's port is known once its constructor returns, so a test
 * creates the server first and builds its addresses with url().
 */
#include "file/web/fetch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "file/web/own_heif.h"

namespace {

using namespace std::chrono_literals;
using file::web::Bytes;
using file::web::FetchOptions;
using file::web::fetch_url;

/// A web server on the loopback interface: one connection at a time, answered by path.
class LoopbackServer {
 public:
  // The port is left at zero, so the system picks a free one, and getsockname then reads back
  // which. This lets test runs side by side avoid fighting over a fixed port.
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag is set first, then the shutdown wakes the thread blocked in
  // accept, whose failure ends serve(). Without that the join would wait for a connection that
  // does not come.
  ~LoopbackServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string last_agent() const { return agent_; }

 private:
  static void send_all(int socket, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      // A send may take just part of the text, hence the loop. The client hangs up early when a
      // body is too large, and MSG_NOSIGNAL turns that into an error return instead of a SIGPIPE
      // that would end the test process.
      ssize_t sent = ::send(socket, text.data() + at, text.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) return;
      at += static_cast<std::size_t>(sent);
    }
  }
  // Without an announced length, the closing connection marks the end of the body, so the client
  // has to count the bytes itself to notice that the cap is passed.
  static void send_body(int socket, std::size_t size, bool is_announced) {
    send_all(socket, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n" +
                         (is_announced ? "Content-Length: " + std::to_string(size) + "\r\n" : std::string()) + "\r\n");
    // Blocks of 1 MiB: the cap of 52,428,800 bytes is exactly 50 of them, and one byte more takes
    // a 51st round with a part of 1.
    std::string block(1 << 20, 'x');
    for (std::size_t left = size; left > 0;) {
      std::size_t part = std::min(left, block.size());
      send_all(socket, block.substr(0, part));
      left -= part;
    }
  }
  void answer(int socket) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // The path starts after "GET ", at index 4. For "GET /small HTTP/1.1" the next space is at 10,
    // which gives 6 characters, "/small".
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    if (auto at = request.find("User-Agent: "); at != std::string::npos)
      agent_ = request.substr(at + 12, request.find("\r\n", at) - at - 12);
    constexpr std::size_t cap = 52'428'800;
    if (path == "/exact") return send_body(socket, cap, true);
    if (path == "/over") return send_body(socket, cap + 1, true);
    if (path == "/over-unannounced") return send_body(socket, cap + 1, false);
    if (path == "/small") return send_body(socket, 3, true);
    if (path == "/to-ftp") return send_all(socket, "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x.png\r\nContent-Length: 0\r\n\r\n");
    if (path == "/to-small") return send_all(socket, "HTTP/1.1 301 Moved\r\nLocation: /small\r\nContent-Length: 0\r\n\r\n");
    if (path == "/silent") {
      // Holds the connection open without a word until the client closes it or the server stops,
      // so the client's own time-out has to end the fetch.
      while (!stopping_ && ::recv(socket, buffer, sizeof buffer, 0) > 0) {
      }
      return;
    }
    send_all(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
  }
  void serve() {
    while (!stopping_) {
      int socket = ::accept(listener_, nullptr, nullptr);
      if (socket < 0) return;
      // A silent answer must not hold up the others: each connection has its own thread.
      std::thread([this, socket] {
        answer(socket);
        ::close(socket);
      }).detach();
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::string agent_;
  std::thread thread_;
};

// Null means the fetch succeeded. The pointer leads into the argument, so the result must be kept
// in a variable while it is used.
const std::string* failure(const file::web::Fetched& fetched) { return std::get_if<std::string>(&fetched); }

TEST(FetchUrl, OnlyWebAddressesInTheirExactCase) {
  // The upper-case scheme is refused like a foreign one, and "https:/x" fails for its missing
  // second slash.
  for (const char* url : {"ftp://127.0.0.1/x.png", "HTTP://127.0.0.1/x.png", "file:///etc/passwd", "", "https:/x"}) {
    auto fetched = fetch_url(url);
    ASSERT_NE(failure(fetched), nullptr) << url;
    EXPECT_EQ(*failure(fetched), "notWeb") << url;
  }
}

TEST(FetchUrl, TheDefaultsAreTheProgramsOwn) {
  FetchOptions options;
  EXPECT_EQ(options.timeout, 20s);
  EXPECT_EQ(options.user_agent, "Scrivelle/1.0.0");
  EXPECT_EQ(options.limit, 52'428'800u);
}

TEST(FetchUrl, ABodyOfExactlyTheCapIsKeptAndOneByteMoreIsRefused) {
  LoopbackServer server;
  auto exact = fetch_url(server.url("/exact"));
  ASSERT_EQ(failure(exact), nullptr) << *failure(exact);
  EXPECT_EQ(std::get<Bytes>(exact).size(), 52'428'800u);
  EXPECT_EQ(server.last_agent(), "Scrivelle/1.0.0");
  // The first path announces the excess in Content-Length and the second does not, so both ways of
  // finding out have to give the same answer.
  for (const char* path : {"/over", "/over-unannounced"}) {
    auto over = fetch_url(server.url(path));
    ASSERT_NE(failure(over), nullptr) << path;
    EXPECT_EQ(*failure(over), "tooLarge") << path;
  }
}

TEST(FetchUrl, RedirectsAreFollowedOnlyToTheWeb) {
  LoopbackServer server;
  auto moved = fetch_url(server.url("/to-small"));
  ASSERT_EQ(failure(moved), nullptr) << *failure(moved);
  EXPECT_EQ(std::get<Bytes>(moved), (Bytes{'x', 'x', 'x'}));
  auto to_ftp = fetch_url(server.url("/to-ftp"));
  ASSERT_NE(failure(to_ftp), nullptr);
  // The wording of this failure is left open; it just may not be empty.
  EXPECT_NE(*failure(to_ftp), "");
}

TEST(FetchUrl, AnErrorPageIsAFailureNotAPicture) {
  LoopbackServer server;
  auto missing = fetch_url(server.url("/nothing-here"));
  ASSERT_NE(failure(missing), nullptr);
  EXPECT_NE(failure(missing)->find("404"), std::string::npos) << *failure(missing);
}

TEST(FetchUrl, ASilentServerEndsAtTheTimeOut) {
  LoopbackServer server;
  FetchOptions options;
  options.timeout = 400ms;
  auto started = std::chrono::steady_clock::now();
  auto silent = fetch_url(server.url("/silent"), options);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_NE(failure(silent), nullptr);
  // The lower bound lies a little under the 400 ms asked for, to allow for timer slack. The upper
  // bound is far below the default of 20 s, which shows that the option was used.
  EXPECT_GE(took, 350ms);
  EXPECT_LT(took, 5s);
}

TEST(OwnHeif, ReadsTheReplacementOnlyWhenThereIsOne) {
  // mkdtemp overwrites the six X characters in this string, so afterwards it holds the real folder
  // name.
  std::string pattern = (std::filesystem::temp_directory_path() / "own-heif-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  std::filesystem::path folder = pattern;
  EXPECT_TRUE(file::web::own_heif({}).empty());
  EXPECT_TRUE(file::web::own_heif(folder).empty());
  { std::ofstream(folder / "libheif.wasm", std::ios::binary); }
  // A file of zero length counts as no replacement, just like a missing one.
  EXPECT_TRUE(file::web::own_heif(folder).empty());
  { std::ofstream(folder / "libheif.wasm", std::ios::binary).write("\0asm", 4); }
  EXPECT_EQ(file::web::own_heif(folder).size(), 4u);
  std::filesystem::remove_all(folder);
}

}  // namespace
