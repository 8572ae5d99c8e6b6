// Named settings of the command line (--preset NAME): each stands for a few
// options, read as if they were typed where --preset stands, so that options
// after it override them. The seed guide of the README measures them.
#pragma once

#include <span>
#include <string_view>

namespace zelk {

struct Preset {
  const char* name;
  const char* options;  // blank-separated, as typed
  const char* purpose;  // one line for the usage text
};

// Every preset, in the order the usage text lists them.
std::span<const Preset> presets();

// The preset of that name, or null.
const Preset* find_preset(std::string_view name);

}  // namespace zelk
