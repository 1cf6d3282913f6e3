/*
 * Picks the immediate check for a switch change: Off to on is asked (true), Unset to on after the
 * wait unasked (false).
 */
#include "app/update/check_switch.h"

namespace app::update {

std::optional<bool> immediate_check(Switch previous, bool is_on, bool initial_wait_ended) {
  if (!is_on) return std::nullopt;
  if (previous == Switch::Off) return true;
  if (previous == Switch::Unset && initial_wait_ended) return false;
  return std::nullopt;
}

}  // namespace app::update
