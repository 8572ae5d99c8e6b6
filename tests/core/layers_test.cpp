// The folders of src/ form layers in pipeline order: a file may include
// headers of its own folder and of the folders before it, never of a folder
// after it. So nothing includes the driver, core includes nothing of the
// project, and the folder graph has no cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

constexpr std::array<const char*, 8> kLayers = {"core",  "input",    "stats",  "align",
                                                "seeds", "postproc", "report", "driver"};

int layer_of(const std::string& folder) {
  const auto it = std::find(kLayers.begin(), kLayers.end(), folder);
  return it == kLayers.end() ? -1 : static_cast<int>(it - kLayers.begin());
}

TEST(Layers, IncludesPointOnlyToEarlierFolders) {
  const std::filesystem::path src = std::filesystem::path(ZELK_SOURCE_DIR) / "src";
  const std::regex include_line(R"re(^\s*#\s*include\s+"([a-z_]+)/([^"]+)")re");
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::filesystem::path rel = std::filesystem::relative(entry.path(), src);
    const std::string folder = rel.begin()->string();
    if (rel.filename() == "main.cpp") continue;
    const int layer = layer_of(folder);
    ASSERT_GE(layer, 0) << "folder of " << rel << " is not a known layer";
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const int target = layer_of(m[1]);
      if (target < 0) continue;  // a header found elsewhere on the include path
      EXPECT_LE(target, layer) << rel.generic_string() << " -> " << m[1] << "/" << m[2];
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
