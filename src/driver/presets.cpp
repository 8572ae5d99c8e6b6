/*
 * Holds the constant table of option presets, handed out whole as a span or searched by exact,
 * case-sensitive name; the pointers returned stay valid for the whole run.
 */
#include "driver/presets.hpp"

#include <array>

namespace zelk {
namespace {

constexpr std::array<Preset, 2> kPresets = {{
    {"sensitive", "-X 100 -m 30",
     "distant homologies (25-35 % substitutions): wider X-drop and windows"},
    {"large-genomes", "-p ###-#@-##@###,####--#-#--#-###",
     "genomes of tens of Mb and more: 20-bit seeds, 4 x fewer random hits"},
}};

}  // namespace

std::span<const Preset> presets() { return kPresets; }

const Preset* find_preset(std::string_view name) {
  for (const Preset& p : kPresets) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

}  // namespace zelk
