// Prints how long the font commands take on this machine's fonts: the first scan of the
// installed fonts, listing the families (each family's kind read from its first face), and
// making static instances of a variable font.
// Usage: bench_fonts [variable font file]  (Inter's variable file when none is given)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "file/fonts/fonts.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename Work>
double median_ms(Work work) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    work();
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace file::fonts;
  auto start = Clock::now();
  const FontDatabase& database = FontDatabase::installed();
  std::printf("font database scan: %.1f ms, %zu faces\n", ms_since(start), database.faces().size());

  std::size_t families = 0;
  double list = median_ms([&] { families = list_fonts(database, "").size(); });
  std::printf("list_fonts: %.1f ms (median of %d), %zu families\n", list, kRounds, families);

  const char* path = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
  std::ifstream in(path, std::ios::binary);
  Bytes variable(std::istreambuf_iterator<char>(in), {});
  if (variable.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  std::size_t size = 0;
  std::string problem;
  double instance = median_ms([&] {
    auto checked = instance_font(variable, 700);
    if (auto* bytes = std::get_if<Bytes>(&checked)) size = bytes->size();
    else problem = std::get<std::string>(checked);
  });
  if (!problem.empty()) {
    std::fprintf(stderr, "instance_font failed: %s\n", problem.c_str());
    return 1;
  }
  std::printf("instance_font at 700: %.1f ms (median of %d), %zu bytes from %zu\n", instance, kRounds, size,
              variable.size());
}
