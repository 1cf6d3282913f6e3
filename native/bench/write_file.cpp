// Prints how long saving a 10 MB document takes, against a `cp` of the same bytes followed by a
// flush of the copy to disk (a save is done only once its bytes are on disk; a bare `cp` is
// printed too, for scale).
// Usage: bench_write_file [folder]  (the system's temporary folder when none is given)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "file/save/encoding.h"
#include "file/save/save.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 9;

// Markdown-like lines with a few characters outside ASCII, so every encoder has work to do.
std::string document_of(std::size_t size) {
  const std::string line = "A paragraph of caf\u00E9 prose that costs 5 \u20AC and runs on \u2013 as text does.\n";
  std::string text;
  text.reserve(size + line.size());
  for (int n = 0; text.size() < size; ++n) text += (n % 20 == 0) ? "## Section heading\n\n" : line;
  return text;
}

double median_ms(const std::function<bool()>& run) {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    if (!run()) return -1;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

bool copy_with_cp(const fs::path& from, const fs::path& to) {
  std::string source = from.string(), target = to.string();
  char program[] = "cp";
  char* argv[] = {program, source.data(), target.data(), nullptr};
  pid_t child;
  if (posix_spawnp(&child, "cp", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Flushes a file's bytes to disk, as `sync FILE` does.
bool flush(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  return flushed;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  std::string pattern = (base / "bench-write-file-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("bench_write_file");
    return 1;
  }
  fs::path folder = pattern;
  std::string text = document_of(10 * 1024 * 1024);
  fs::path document = folder / "Document.md";

  auto save = [&](const char* encoding) {
    return [&, encoding] {
      auto written = file::save::write_file(document, text, std::nullopt, std::string(encoding));
      if (!written) std::fprintf(stderr, "write_file: %s\n", file::save::to_json(written.problem()).dump().c_str());
      return written.ok();
    };
  };
  double utf8 = median_ms(save("utf-8"));
  double utf16 = median_ms(save("utf-16le"));
  double latin = median_ms(save("windows-1252"));

  // The conversion alone, without the disk.
  auto encode = [&](const char* encoding) {
    return [&, encoding] { return file::save::encode_text(text, encoding).ok(); };
  };
  double encode_utf16 = median_ms(encode("utf-16le"));
  double encode_latin = median_ms(encode("windows-1252"));
  std::vector<std::uint8_t> utf16_bytes = file::save::encode_text(text, "utf-16le").value();
  utf16_bytes.insert(utf16_bytes.begin(), {0xFF, 0xFE});
  double decode_utf16 = median_ms([&] { return file::save::decode_text(utf16_bytes).ok(); });

  fs::path source = folder / "source.md";
  std::ofstream(source, std::ios::binary) << text;
  double cp = median_ms([&] { return copy_with_cp(source, folder / "copy.md"); });
  double cp_flushed = median_ms([&] { return copy_with_cp(source, folder / "copy.md") && flush(folder / "copy.md"); });

  std::printf("document: %.1f MB of text, median of %d rounds, in %s\n", text.size() / 1e6, kRounds,
              base.string().c_str());
  std::printf("write_file utf-8         %8.2f ms\n", utf8);
  std::printf("write_file utf-16le      %8.2f ms\n", utf16);
  std::printf("write_file windows-1252  %8.2f ms\n", latin);
  std::printf("cp, then a flush to disk %8.2f ms\n", cp_flushed);
  std::printf("cp alone (no flush)      %8.2f ms\n", cp);
  std::printf("encode_text utf-16le     %8.2f ms\n", encode_utf16);
  std::printf("encode_text windows-1252 %8.2f ms\n", encode_latin);
  std::printf("decode_text utf-16le     %8.2f ms\n", decode_utf16);

  std::error_code error;
  fs::remove_all(folder, error);
  return utf8 < 0 || utf16 < 0 || latin < 0 || cp < 0 || cp_flushed < 0;
}
