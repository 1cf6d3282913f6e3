/*
 * Keeps window records in memory, fills them from a JSON text at start, updates them from window
 * events and writes them back to disk. Loading comes first; restoring then applies a record to the
 * shell, or takes one from the window when nothing useful was saved. One mutex guards the records
 * and is released while the shell is queried for a refresh; a second puts file writes in sequence,
 * with a generation number telling which text is newest. The first-run functions work without the
 * records and derive a centred size and position from a monitor.
 */
#include "window/state/window_state.h"

#include <iostream>
#include <span>

#include "file/save/save.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

namespace window::state {

namespace {

using ordered = nlohmann::ordered_json;

// Answers nothing for a value that is no integer or lies outside T, so the caller can keep its
// default. A number written as 800.0 parses as floating point and is refused too.
template <typename T>
std::optional<T> number(const nlohmann::json& value) {
  if (!value.is_number_integer() && !value.is_number_unsigned()) return std::nullopt;
  auto n = value.get<long long>();
  // Checked in the unsigned type first: 18446744073709551615 would read as -1 in n and pass the
  // range check below for a signed T.
  if (value.is_number_unsigned() && value.get<unsigned long long>() > std::numeric_limits<T>::max()) return std::nullopt;
  if (n < static_cast<long long>(std::numeric_limits<T>::min()) ||
      n > static_cast<long long>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(n);
}

std::uint32_t round_scaled(double value) {
  double rounded = std::round(value);
  // Written as a negation so that not-a-number, which fails every comparison, gives 0 along with
  // the negative values.
  if (!(rounded >= 0)) return 0;
  // Converting a double beyond the target range is undefined, so the cap has to come before the
  // cast.
  if (rounded > 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

bool window_state_filter(std::string_view label) { return label == "main"; }

// Each field starts at its Record default and is replaced only by a value of the right type and
// range, so one damaged field does not cost the others. Labels are not filtered here, so entries
// other than "main" survive a load and a save.
std::map<std::string, Record> parse_records(std::string_view text) {
  std::map<std::string, Record> records;
  // The last argument turns exceptions off; a syntax error gives a discarded value instead.
  auto root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return records;
  for (auto& [label, value] : root.items()) {
    if (!value.is_object()) continue;
    Record record;
    auto u32 = [&](const char* key, std::uint32_t& into) {
      if (value.contains(key)) into = number<std::uint32_t>(value[key]).value_or(into);
    };
    auto i32 = [&](const char* key, std::int32_t& into) {
      if (value.contains(key)) into = number<std::int32_t>(value[key]).value_or(into);
    };
    auto flag = [&](const char* key, bool& into) {
      if (value.contains(key) && value[key].is_boolean()) into = value[key].get<bool>();
    };
    u32("width", record.width);
    u32("height", record.height);
    i32("x", record.x);
    i32("y", record.y);
    i32("prev_x", record.prev_x);
    i32("prev_y", record.prev_y);
    flag("maximized", record.maximized);
    flag("visible", record.visible);
    flag("decorated", record.decorated);
    flag("fullscreen", record.fullscreen);
    records[label] = record;
  }
  return records;
}

// The ordered JSON type keeps insertion order, so the fields appear in the file as listed here,
// while the labels come sorted from the map.
std::string format_records(const std::map<std::string, Record>& records) {
  ordered root = ordered::object();
  for (const auto& [label, r] : records)
    root[label] = ordered{{"width", r.width},         {"height", r.height},       {"x", r.x},
                          {"y", r.y},                 {"prev_x", r.prev_x},       {"prev_y", r.prev_y},
                          {"maximized", r.maximized}, {"visible", r.visible},     {"decorated", r.decorated},
                          {"fullscreen", r.fullscreen}};
  return root.dump(2);
}

// Edges that only touch do not overlap: a window at x = 1920 is outside a monitor spanning 0 to
// 1920. An empty monitor list gives false.
bool overlaps_a_monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                        const std::vector<shell::Monitor>& monitors) {
  // 64-bit sums, because a position plus an unsigned 32-bit size can exceed the 32-bit range.
  long long left = x, top = y, right = left + width, bottom = top + height;
  return std::any_of(monitors.begin(), monitors.end(), [&](const shell::Monitor& m) {
    long long mleft = m.position.x, mtop = m.position.y;
    long long mright = mleft + m.size.width, mbottom = mtop + m.size.height;
    return left < mright && right > mleft && top < mbottom && bottom > mtop;
  });
}

// Example: at scale 1, a work area of 1920×1040 at 0,0 and a frame of 16×39 give a whole window of
// 1728×1040, a content size of 1712×1001 and the position 96,0.
shell::Placement first_run_placement(const shell::Monitor& monitor, shell::Size outer, shell::Size inner) {
  std::uint32_t target_w = round_scaled(1728 * monitor.scale), target_h = round_scaled(1080 * monitor.scale);
  shell::Position area_at = monitor.work_position;
  shell::Size area = monitor.work_size;
  // A monitor that reports no work area is used in full.
  if (area.width == 0 || area.height == 0) {
    area_at = monitor.position;
    area = monitor.size;
  }
  std::uint32_t ow = std::min(target_w, area.width), oh = std::min(target_h, area.height);
  // The frame is the outer size less the inner one; the test keeps the unsigned subtraction from
  // wrapping.
  std::uint32_t fw = outer.width > inner.width ? outer.width - inner.width : 0;
  std::uint32_t fh = outer.height > inner.height ? outer.height - inner.height : 0;
  shell::Placement placement;
  placement.content = {ow > fw ? ow - fw : 0, oh > fh ? oh - fh : 0};
  // ow and oh were cut to the area, so the differences cannot wrap, and half of one fits a signed
  // 32-bit number.
  placement.outer = {static_cast<std::int32_t>(area_at.x + static_cast<std::int32_t>((area.width - ow) / 2)),
                     static_cast<std::int32_t>(area_at.y + static_cast<std::int32_t>((area.height - oh) / 2))};
  return placement;
}

// path_ is built from folder_, which must therefore stay declared before it in the class.
Persistence::Persistence(std::filesystem::path folder) : folder_(std::move(folder)), path_(folder_ / file_name) {}

void Persistence::load() {
  std::lock_guard lock(mutex_);
  std::error_code error;
  // The link itself is examined, not its target, so a dangling symbolic link counts as an existing
  // file.
  file_existed_ = std::filesystem::exists(std::filesystem::symlink_status(path_, error));
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  records_ = parse_records(text.str());
}

bool Persistence::file_existed() const {
  std::lock_guard lock(mutex_);
  return file_existed_;
}

std::optional<Record> Persistence::record(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = records_.find(label);
  return it == records_.end() ? std::nullopt : std::optional(it->second);
}

// Works on a copy of the record, so no lock is held while the shell moves and resizes the window.
void Persistence::restore(shell::Shell& shell, const std::string& label) {
  if (!window_state_filter(label)) return;
  std::optional<Record> saved;
  {
    std::lock_guard lock(mutex_);
    auto it = records_.find(label);
    // A record equal to the defaults says nothing about a window and is treated as absent.
    if (it != records_.end() && !(it->second == Record{})) saved = it->second;
  }
  if (!saved) {
    Record current;
    refresh(shell, label, current);
    std::lock_guard lock(mutex_);
    records_[label] = current;
    return;
  }
  // A place that is on no present monitor is skipped, while size and state are still restored. For
  // a maximized window x and y may be the maximized position, as moved also records that one, so
  // the position before it is used.
  if (overlaps_a_monitor(saved->x, saved->y, saved->width, saved->height, shell.monitors()))
    shell.set_outer_position(label, saved->maximized ? shell::Position{saved->prev_x, saved->prev_y}
                                                     : shell::Position{saved->x, saved->y});
  // Read after the move, which may have changed the window's scale. Records are physical and the
  // shell takes logical sizes: 1500 at scale 1.5 becomes 1000.
  double scale = shell.scale_factor(label).value_or(1.0);
  if (saved->width > 0 && saved->height > 0)
    shell.set_content_size(label, {round_scaled(saved->width / scale), round_scaled(saved->height / scale)});
  if (saved->maximized) shell.set_maximized(label, true);
  shell.set_fullscreen(label, saved->fullscreen);
}

// Minimized windows are ignored, maximized ones are not. From x = 100 a move to 140 leaves prev_x
// = 100 and x = 140.
void Persistence::moved(shell::Shell& shell, const std::string& label) {
  if (!window_state_filter(label) || shell.is_minimized(label).value_or(false)) return;
  auto position = shell.outer_position(label);
  if (!position) return;
  std::lock_guard lock(mutex_);
  Record& record = records_[label];
  // The shell reports a move for every change of the frame, a resize in place too; only a new
  // position makes the old one the position before the last move.
  if (record.x == position->x && record.y == position->y) return;
  record.prev_x = record.x;
  record.prev_y = record.y;
  record.x = position->x;
  record.y = position->y;
}

// Unlike moved, this also ignores a maximized window, so the record keeps the size to return to.
void Persistence::resized(shell::Shell& shell, const std::string& label) {
  if (!window_state_filter(label) || shell.is_minimized(label).value_or(false) ||
      shell.is_maximized(label).value_or(false))
    return;
  auto size = shell.inner_size(label);
  if (!size || size->width == 0 || size->height == 0) return;
  std::lock_guard lock(mutex_);
  Record& record = records_[label];
  record.width = size->width;
  record.height = size->height;
}

void Persistence::close_requested(shell::Shell& shell, const std::string& label) {
  // The window must exist: refresh reads a failed query as false and would clear the maximized and
  // fullscreen flags.
  if (!window_state_filter(label) || !shell.has_window(label)) return;
  Record record;
  {
    std::lock_guard lock(mutex_);
    record = records_[label];
  }
  refresh(shell, label, record);
  std::lock_guard lock(mutex_);
  records_[label] = record;
}

// Size and position are taken only in the normal state, so the last normal ones survive; the two
// flags are overwritten each time. The previous position and the visible and decorated flags stay
// as they were.
void Persistence::refresh(shell::Shell& shell, const std::string& label, Record& record) {
  bool maximized = shell.is_maximized(label).value_or(false);
  bool minimized = shell.is_minimized(label).value_or(false);
  if (!maximized && !minimized) {
    if (auto size = shell.inner_size(label); size && size->width > 0 && size->height > 0) {
      record.width = size->width;
      record.height = size->height;
    }
    if (auto position = shell.outer_position(label)) {
      record.x = position->x;
      record.y = position->y;
    }
  }
  record.maximized = maximized;
  record.fullscreen = shell.is_fullscreen(label).value_or(false);
}

// Puts the whole map back after querying, which relies on moved and resized running on the same
// thread as this call. Records of windows that are gone pass through unchanged.
std::string Persistence::refreshed(shell::Shell& shell) {
  std::map<std::string, Record> records;
  {
    std::lock_guard lock(mutex_);
    records = records_;
  }
  for (auto& [label, record] : records)
    if (shell.has_window(label)) refresh(shell, label, record);
  {
    std::lock_guard lock(mutex_);
    records_ = records;
  }
  return format_records(records);
}

// Takes a higher generation than the background saves already queued, so one that runs later
// leaves this text in place.
bool Persistence::save(shell::Shell& shell) { return write(refreshed(shell), ++generation_); }

void Persistence::save_in_background(shell::Shell& shell, lib::TaskPool& tasks) {
  // Text and generation are fixed here, before the worker starts. The task holds this, so the
  // object must outlive it.
  tasks.spawn([this, text = refreshed(shell), generation = ++generation_] { write(text, generation); });
}

bool Persistence::write(const std::string& text, std::uint64_t generation) {
  std::lock_guard lock(write_mutex_);
  // A write that a newer one overtook has nothing left to say.
  if (generation < written_) return true;
  // Set before the attempt, so even when this write fails an older text cannot follow it.
  written_ = generation;
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  auto result = file::save::write_safely(path_, bytes);
  if (result) return true;
  std::cerr << "unable to save the window placement to " << path_.string() << ": " << result.problem().message << "\n";
  return false;
}

// Moves at 0, 200 and 400 ms arm timers for 500, 700 and 900 ms; the first two find the count at 3
// and do nothing, the third saves. The object must outlive its timers.
void PlacementDebounce::on_window_moved(shell::Shell& shell, const std::string& label, std::function<void()> save) {
  if (!window_state_filter(label)) return;
  std::uint64_t n = ++count_;
  shell.after(std::chrono::milliseconds(500), [this, n, save = std::move(save)] {
    if (count_.load() == n) save();
  });
}

bool place_main_window_first_run(shell::Shell& shell, const std::filesystem::path& config_folder,
                                 const std::string& label) {
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(config_folder / file_name, error))) return false;
  return place_first_run(shell, label);
}

// A failed size query also gives false.
bool frame_is_known(const shell::Shell& shell, const std::string& label) {
  auto outer = shell.outer_size(label), inner = shell.inner_size(label);
  return outer && inner && (outer->width != inner->width || outer->height != inner->height);
}

// Tries the window's own monitor, then the primary one, then the first listed. All sizes are read
// before anything is set, so a failure leaves the window untouched.
bool place_first_run(shell::Shell& shell, const std::string& label) {
  auto current = shell.current_monitor(label);
  auto primary = shell.primary_monitor();
  std::optional<shell::Monitor> monitor = current ? current : primary;
  if (!monitor) {
    auto all = shell.monitors();
    if (all.empty()) return false;
    monitor = all.front();
  }
  auto outer = shell.outer_size(label), inner = shell.inner_size(label);
  if (!outer || !inner) return false;
  shell::Placement placement = first_run_placement(*monitor, *outer, *inner);
  double scale = shell.scale_factor(label).value_or(1.0);
  // The fallback scale of 1.0 would hide a window that has gone, so its existence is checked
  // before success is reported.
  if (!shell.has_window(label)) return false;
  shell.set_content_size(label, {round_scaled(placement.content.width / scale), round_scaled(placement.content.height / scale)});
  shell.set_outer_position(label, placement.outer);
  return true;
}

}  // namespace window::state
