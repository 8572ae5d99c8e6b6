// The -o file through symbolic and hard links: the links stay, the file they
// lead to gets the text, no temporary is left, and a run that does not
// commit leaves the file as it was.
#include "driver/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk {
namespace {

using test::make_temp_dir;
using test::read_file;
using test::write_file;

// Every name below `dir`, sorted, folders with a trailing '/'.
std::vector<std::string> tree(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // Names are taken relative to `dir`, so the lists can be compared with fixed names although
    // the folder differs from run to run.
    std::string name = e.path().lexically_relative(dir).string();
    // is_directory() follows links, so a link to a folder has to be excluded to be listed as a
    // plain name.
    if (e.is_directory() && !e.is_symlink()) name += "/";
    names.push_back(name);
  }
  // The iterator promises no order, and the callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// With commit=false the result only tells whether open() worked, and `out` is destroyed without a
// commit, which is the abandoned run the tests need.
bool write_through(const std::string& name, const std::string& text, bool commit = true) {
  OutputFile out;
  if (!out.open(name)) return false;
  std::fputs(text.c_str(), out.stream());
  return !commit || out.commit();
}

bool is_symlink(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report the type of the target. A path
  // that does not exist gives false.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(OutputFile, SymbolicLinksStayAndTheirTargetGetsTheText) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // link, what it points to
    bool target_exists;
  };
  const Case kCases[] = {
      {"absolute_link", {{"out.txt", "@/real/target.txt"}}, true},
      {"relative_link", {{"out.txt", "real/target.txt"}}, true},
      {"chain_of_relative_links_from_another_folder",
       {{"out.txt", "links/hop"}, {"links/hop", "../real/target.txt"}},
       true},
      {"dangling_link_creates_its_target", {{"out.txt", "real/target.txt"}}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir();
    std::filesystem::create_directories(dir + "/real");
    std::filesystem::create_directories(dir + "/links");
    if (c.target_exists) write_file(dir + "/real/target.txt", "earlier results\n");
    for (const auto& [link, to] : c.links) {
      // "@" stands for the temporary folder, whose name is unknown when the table is written.
      // Other targets stay relative and are resolved from the folder of the link, so
      // "../real/target.txt" in links/hop leads to real/target.txt.
      const std::string where = to[0] == '@' ? dir + (to + 1) : std::string(to);
      ASSERT_EQ(::symlink(where.c_str(), (dir + "/" + link).c_str()), 0);
    }
    const std::vector<std::string> before = tree(dir);

    EXPECT_TRUE(write_through(dir + "/out.txt", "new\n", /*commit=*/false));
    EXPECT_EQ(tree(dir), before);  // not committed: nothing changed, no temporary left
    if (c.target_exists) {
      EXPECT_EQ(read_file(dir + "/real/target.txt"), "earlier results\n");
    }

    ASSERT_TRUE(write_through(dir + "/out.txt", "new results\n"));
    // Renaming a finished file over out.txt would leave the right text but turn the link into a
    // plain file.
    EXPECT_TRUE(is_symlink(dir + "/out.txt"));
    EXPECT_EQ(read_file(dir + "/real/target.txt"), "new results\n");
    std::vector<std::string> after = before;
    // The dangling link is the one case where a commit adds a name, that of the target it creates.
    if (!c.target_exists) {
      after.push_back("real/target.txt");
      std::sort(after.begin(), after.end());
    }
    EXPECT_EQ(tree(dir), after);
    std::filesystem::remove_all(dir);
  }
}

TEST(OutputFile, HardLinksStayLinkedAndKeepTheirPermissions) {
  const std::string dir = make_temp_dir();
  const std::string a = dir + "/a.txt";
  const std::string b = dir + "/b.txt";
  write_file(a, std::string(100000, 'x'));  // longer than the new text: the tail must go
  // Set with chmod because, unlike the mode given at creation, it is not reduced by the umask; the
  // check below needs exactly 0640.
  ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
  ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);

  EXPECT_TRUE(write_through(b, "not committed\n", /*commit=*/false));
  EXPECT_EQ(read_file(a), std::string(100000, 'x'));

  ASSERT_TRUE(write_through(b, "new results\n"));
  struct stat sa {};
  struct stat sb {};
  ASSERT_EQ(::stat(a.c_str(), &sa), 0);
  ASSERT_EQ(::stat(b.c_str(), &sb), 0);
  // The same inode and a link count of 2 show that the file was rewritten in place. Replacing
  // b.txt by a new file would give it another inode and leave a.txt with the old text.
  EXPECT_EQ(sa.st_ino, sb.st_ino);
  EXPECT_EQ(sa.st_nlink, 2u);
  // The mask keeps the permission bits and drops the file type, which st_mode also holds.
  EXPECT_EQ(sa.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(a), "new results\n");
  EXPECT_EQ(tree(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zelk
