// File-system operations of a folder, in temporary trees.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app.h"
#include "folder.h"
#include "output_file.h"
#include "folder_test_util.h"
#include "test_support.h"

using ft::mkdirs;

namespace {

class FileSystem : public ft::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // Each test gets a fresh temporary tree at root, inside the sandbox.
    root = zt::make_temp_dir("fs");
  }
  std::string root;
};

TEST_F(FileSystem, NativePathText) {
  struct Case {
    const char* path;
    const char* name;
    const char* text;
  } cases[] = {{"", nullptr, "/"},        {"/", nullptr, "/"},       {"", "x", "/x"},
               {"/", "x", "/x"},          {"/usr/", nullptr, "/usr"}, {"/usr", "lib", "/usr/lib"}};
  // An empty path is the root, and a trailing slash is dropped. A name is joined with one slash,
  // e.g. "/usr" and "lib" give "/usr/lib".
  for (const Case& c : cases) {
    FOLDER f(FOLDER::UNSET{});
    strcpy(f.path, c.path);
    EXPECT_STREQ(c.text, f.native_path_text(c.name)) << c.path;
  }
  FOLDER a(FOLDER::UNSET{}), b(FOLDER::UNSET{});
  strcpy(b.path, "/");
  // equals does not treat them as one, though native_path_text gives "/" for both.
  EXPECT_FALSE(a.equals(&b)) << "an empty root and \"/\" differ";
  // A joined text too long for a path is no path at all.
  FOLDER f = ft::at(root);
  // 2100 characters cannot fit a path, so the result is the empty text rather than a cut path.
  EXPECT_STREQ("", f.native_path_text(std::string(2100, 'n').c_str()));
}

TEST_F(FileSystem, GoUp) {
  std::string h = ft::home();
  mkdirs(h + "/sub/deeper");
  FOLDER temp(FOLDER::UNSET{});
  ASSERT_TRUE(temp.set("$TEMP"));
  mkdirs(std::string(temp.path) + "/inner");
  struct Case {
    std::string from;
    bool ok;
    std::string to;
  } cases[] = {
      {"/usr", true, "/"},
      {"/usr/", true, "/"},
      {"/", false, "/"},
      {"", false, ""},
      {h, false, h},
      {h + "/sub/deeper", true, h + "/sub"},
      {h + "/sub", true, h},
      {temp.path, false, temp.path},
      {std::string(temp.path) + "/inner", true, temp.path},
      {"relative", false, "relative"},
      {root + "/gone/x", false, root + "/gone/x"},
  };
  // go_up fails without change at "/", at the empty root, at the home folder and at the temporary
  // folder. A relative path and a path whose parent is missing also fail unchanged.
  for (const Case& c : cases) {
    FOLDER f(FOLDER::UNSET{});
    strcpy(f.path, c.from.c_str());
    EXPECT_EQ(c.ok, f.go_up()) << c.from;
    EXPECT_EQ(c.to, std::string(f.path)) << c.from;
  }
  // A climb from below the home folder ends there.
  FOLDER f = ft::at(h + "/sub/deeper");
  int steps = 0;
  while (f.go_up()) steps++;
  // From h/sub/deeper the climb takes exactly two steps and stops at home, never going above it.
  EXPECT_EQ(2, steps);
  EXPECT_EQ(h, std::string(f.path));
}

TEST_F(FileSystem, EnterAndDirectories) {
  mkdirs(root + "/a");
  FOLDER f = ft::at(root);
  EXPECT_FALSE(f.enter("a/b", 0));
  // With create, one level is made because a exists. "x/y" below fails because x is missing too.
  EXPECT_TRUE(f.enter("a/b", 1)) << "one level is made when a exists";
  EXPECT_STREQ((root + "/a/b").c_str(), f.path);
  f = ft::at(root);
  EXPECT_FALSE(f.enter("x/y", 1));
  // Null, empty and overlong names fail and leave the path as it was.
  EXPECT_FALSE(f.enter(nullptr, 1));
  EXPECT_FALSE(f.enter("", 1));
  EXPECT_STREQ(root.c_str(), f.path);
  EXPECT_FALSE(f.enter(std::string(2100, 'n').c_str(), 1));
  EXPECT_FALSE(f.set_if_directory((root + "/nothing").c_str()));
  EXPECT_FALSE(f.set_if_directory(nullptr));
  EXPECT_TRUE(is_directory(root.c_str()));
  EXPECT_FALSE(is_directory(nullptr));
}

TEST_F(FileSystem, OpenFileFallsBackOnlyForAMissingFile) {
  FOLDER f = ft::at(root);
  // A missing file in read mode, an empty name and an empty mode each give null.
  EXPECT_EQ(nullptr, f.open_file("missing", "rb"));
  EXPECT_EQ(nullptr, f.open_file("", "rb"));
  EXPECT_EQ(nullptr, f.open_file("x", ""));
  // A missing file is created, and the stream reads back what it writes.
  FILE* s = f.open_file("new", "r+b");
  ASSERT_NE(nullptr, s);
  fputs("hello", s);
  rewind(s);
  char buf[8] = {};
  EXPECT_EQ(5u, fread(buf, 1, 7, s));
  EXPECT_STREQ("hello", buf);
  close_file(s);
  s = f.open_file("new2", "r+");
  ASSERT_NE(nullptr, s);
  close_file(s);
  EXPECT_TRUE(zt::file_exists(root + "/new2"));
  // An existing file that cannot be opened for update is left whole.
  if (geteuid() != 0) {
    // Skipped for root, whom the 0444 mode would not stop. The refused update open must not
    // truncate "keep".
    zt::write_text(root + "/locked", "keep");
    chmod((root + "/locked").c_str(), 0444);
    EXPECT_EQ(nullptr, f.open_file("locked", "r+b"));
    EXPECT_EQ("keep", zt::read_text(root + "/locked"));
  }
  // Names never lead out of the folder.
  mkdirs(root + "/in");
  FOLDER in = ft::at(root + "/in");
  // Names with ".." components are refused before any file is created, while "..name" is opened as
  // an ordinary name.
  for (const char* name : {"../escape", "a/../../escape", "..", "x/.."})
    EXPECT_EQ(nullptr, in.open_file(name, "wb")) << name;
  EXPECT_FALSE(zt::file_exists(root + "/escape"));
  FILE* dotted = in.open_file("..name", "wb");
  EXPECT_NE(nullptr, dotted) << "two dots inside a name are just a name";
  close_file(dotted);
  // Not a file: a folder of that name.
  mkdirs(root + "/dir");
  // A folder of that name gives null and is left as a folder.
  EXPECT_EQ(nullptr, f.open_file("dir", "r+b"));
  EXPECT_TRUE(ft::is_dir(root + "/dir"));
}

TEST_F(FileSystem, FileInfoRenameRemove) {
  FOLDER f = ft::at(root);
  zt::write_text(root + "/.h", "12345");
  chmod((root + "/.h").c_str(), 0640);
  FILE_INFO info{};
  ASSERT_TRUE(f.get_file_info(".h", &info));
  EXPECT_EQ(0, info.is_folder);
  EXPECT_EQ(1, info.hidden);
  // For a 0640 file the reported permissions are 0600, and a name starting with a dot counts as
  // hidden.
  EXPECT_EQ(0600, info.permissions);
  EXPECT_EQ(5u, info.size);
  EXPECT_FALSE(f.get_file_info("none", &info));
  mkdirs(root + "/to");
  FOLDER to = ft::at(root + "/to");
  EXPECT_TRUE(f.rename_file(".h", &to, "n"));
  EXPECT_TRUE(zt::file_exists(root + "/to/n"));
  // With no new name, the file keeps its name "n" when moved back into root.
  EXPECT_TRUE(to.rename_file("n", &f));
  EXPECT_FALSE(f.rename_file(nullptr, &to));
  EXPECT_TRUE(f.set_file_mode("n", 0600));
  EXPECT_TRUE(f.remove_file("n"));
  // A second remove of the same name fails.
  EXPECT_FALSE(f.remove_file("n"));
  EXPECT_FALSE(f.remove_file(nullptr));
}

TEST_F(FileSystem, RemoveFolderNeverFollowsLinks) {
  // A sentinel outside the tree, reached through links inside it.
  std::string outside = zt::make_temp_dir("outside");
  zt::write_text(outside + "/sentinel", "x");
  mkdirs(outside + "/deep");
  zt::write_text(outside + "/deep/sentinel", "y");
  mkdirs(root + "/tree/a/.hidden_dir");
  zt::write_text(root + "/tree/a/.hidden_dir/.f", "1");
  zt::write_text(root + "/tree/file", "2");
  ASSERT_EQ(0, symlink(outside.c_str(), (root + "/tree/link_dir").c_str()));
  ASSERT_EQ(0, symlink((outside + "/sentinel").c_str(), (root + "/tree/a/link_file").c_str()));
  ASSERT_EQ(0, symlink(outside.c_str(), (root + "/top_link").c_str()));
  FOLDER f = ft::at(root);
  // Non-recursive removal fails on a non-empty folder.
  EXPECT_FALSE(f.remove_folder("tree", 0)) << "not empty";
  EXPECT_FALSE(f.empty_sub_folder("top_link")) << "a link is not emptied";
  // Only the link itself is removed; its target outside the tree is untouched.
  EXPECT_TRUE(f.remove_folder("top_link", 1));
  EXPECT_FALSE(ft::is_link(root + "/top_link"));
  EXPECT_TRUE(f.remove_folder("tree", 1));
  EXPECT_FALSE(zt::file_exists(root + "/tree"));
  // Recursive removal took the tree, hidden entries included, yet the sentinels reachable through
  // link_dir and link_file remain.
  EXPECT_EQ("x", zt::read_text(outside + "/sentinel"));
  EXPECT_EQ("y", zt::read_text(outside + "/deep/sentinel"));
  EXPECT_FALSE(f.remove_folder(nullptr, 1));
}

std::vector<std::string> scan_names(FOLDER* f, const char* pattern, INT_U8 hidden, INT_U32 mode,
                                    INT_U8 filter_folders) {
  std::vector<std::string> names;
  DIR_SCAN* scan = f->open_scan(pattern, hidden, mode, filter_folders);
  if (!scan) return names;
  DIR_SCAN_ITEM item;
  while (read_dir_scan(scan, &item)) names.push_back(std::string(item.name) + (item.is_folder ? "/" : ""));
  close_dir_scan(scan);
  return names;
}

TEST_F(FileSystem, ScansWithEachPatternMode) {
  for (const char* n : {"a.png", "a.PNG", "cabd", "ab.txt", "AB.txt", ".dot", "b.png.bak"})
    zt::write_text(root + "/" + n, "");
  mkdirs(root + "/dir.png");
  mkdirs(root + "/sub");
  mkdirs(root + "/.hidden");
  FOLDER f = ft::at(root);
  using V = std::vector<std::string>;
  // With filter 0, folders pass whatever the pattern (sub/ with ".png"); with 1 they must match
  // too. The cases show mode 0 matching the ending with case and 1 without case, 2 and 3 the
  // start, 4 and 5 anywhere, 6 and 7 the whole name; 9 acts as 0. Results come in byte order, so
  // "AB.txt" precedes "a.PNG".
  struct Case {
    const char* pattern;
    INT_U32 mode;
    INT_U8 filter;
    V names;
  } cases[] = {
      {nullptr, 0, 0, {"AB.txt", "a.PNG", "a.png", "ab.txt", "b.png.bak", "cabd", "dir.png/", "sub/"}},
      {".png", 0, 0, {"a.png", "dir.png/", "sub/"}},
      {".png", 0, 1, {"a.png", "dir.png/"}},
      {".png", 9, 1, {"a.png", "dir.png/"}},
      {".png", 1, 1, {"a.PNG", "a.png", "dir.png/"}},
      {"ab", 2, 1, {"ab.txt"}},
      {"ab", 3, 1, {"AB.txt", "ab.txt"}},
      {"ab", 4, 1, {"ab.txt", "cabd"}},
      {"AB", 5, 1, {"AB.txt", "ab.txt", "cabd"}},
      {"cabd", 6, 1, {"cabd"}},
      {"CABD", 6, 1, {}},
      {"CABD", 7, 1, {"cabd"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.names, scan_names(&f, c.pattern, 0, c.mode, c.filter)) << (c.pattern ? c.pattern : "-") << c.mode;
  // Passing 1 for hidden adds ".dot" and ".hidden/".
  V hidden = scan_names(&f, nullptr, 1, 0, 0);
  EXPECT_EQ((V{".dot", ".hidden/", "AB.txt", "a.PNG", "a.png", "ab.txt", "b.png.bak", "cabd", "dir.png/", "sub/"}),
            hidden);
  // A 259-character pattern is refused with null.
  EXPECT_EQ(nullptr, f.open_scan(std::string(259, 'p').c_str(), 0, 0, 0));
  FOLDER empty = ft::at(zt::make_temp_dir("empty"));
  // An empty folder gives null rather than an empty scan, and close_dir_scan accepts null.
  EXPECT_EQ(nullptr, empty.open_scan(nullptr, 1, 0, 0));
  close_dir_scan(nullptr);
}

TEST_F(FileSystem, Listings) {
  for (const char* n : {"b.png", "a.png", "c.txt"}) zt::write_text(root + "/" + n, "abc");
  chmod((root + "/c.txt").c_str(), 0444);
  for (const char* n : {"d1", "d2", "d3.png"}) mkdirs(root + "/" + n);
  FOLDER f = ft::at(root);
  DIR_ENTRY* list = nullptr;
  INT_S32 count = 0;
  // The first call lists the three sub-folders even with ".png", and no files. The second call
  // enlarges the same array, with the files sorted after the folders. Each entry records its
  // folder.
  f.list(1, 0, 0, &list, &count, ".png", 0, 1, 1);
  ASSERT_EQ(3, count) << "every sub-folder, whatever the pattern";
  EXPECT_STREQ("d1", list[0].name);
  EXPECT_STREQ("d3.png", list[2].name);
  EXPECT_EQ(1, list[1].is_folder);
  EXPECT_TRUE(list[1].folder.equals(&f));
  // Appending the files enlarges the same array.
  f.list(0, 0, 1, &list, &count, nullptr, 0, 1, 1);
  ASSERT_EQ(6, count);
  EXPECT_STREQ("a.png", list[3].name);
  EXPECT_STREQ("c.txt", list[5].name);
  EXPECT_EQ(1, list[5].read_only);
  EXPECT_EQ(0, list[4].read_only);
  EXPECT_EQ(3u, list[4].size);
  EXPECT_STREQ(root.c_str(), list[5].folder.path);
  free(list);
  list = nullptr;
  // A fresh list with the pattern yields two entries; the caller frees the array with free.
  f.list(0, 0, 0, &list, &count, ".png", 0, 10, 5);
  EXPECT_EQ(2, count);
  free(list);
}

TEST_F(FileSystem, CopyFileQuotesNames) {
  // Shell metacharacters, quotes, a backslash and a leading "-" must all be copied byte for byte.
  // "back`touch ran`" would create a file "ran" if a shell ran it, so "ran" is checked for in the
  // working folder and in root.
  const char* names[] = {"plain",   "with space", "dollar $HOME", "back`touch ran`", "quote\"s",
                         "sq'uote", "semi;colon", "back\\slash", "-f"};
  mkdirs(root + "/to dir");
  FOLDER from = ft::at(root);
  FOLDER to = ft::at(root + "/to dir");
  for (const char* n : names) {
    std::string name = n;
    zt::write_text(root + "/" + name, name);
    EXPECT_TRUE(copy_file(&from, name.c_str(), &to, nullptr)) << name;
    EXPECT_EQ(name, zt::read_text(root + "/to dir/" + name)) << name;
  }
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  EXPECT_FALSE(zt::file_exists(std::string(cwd) + "/ran")) << "a name ran a command";
  EXPECT_FALSE(zt::file_exists(root + "/ran"));
  // An explicit target name is used as given, with "$x" kept literal.
  EXPECT_TRUE(copy_file(&from, "plain", &to, "renamed $x"));
  EXPECT_EQ("plain", zt::read_text(root + "/to dir/renamed $x"));
  EXPECT_FALSE(copy_file(&from, "missing", &to, nullptr));
  EXPECT_FALSE(copy_file(&from, nullptr, &to, nullptr));
}

TEST_F(FileSystem, ExecutableLocationAndExecute) {
  FOLDER f(FOLDER::UNSET{});
  char name[FOLDER_PATH_SIZE];
  // Gives the running test binary's folder and file name.
  get_executable_location(&f, name);
  EXPECT_STREQ("test_core_file_system", name);
  EXPECT_TRUE(zt::file_exists(std::string(f.path) + "/" + name));
  // execute makes the file executable and replaces the process.
  zt::write_text(root + "/script", "#!/bin/sh\necho replaced $1 $ZORV_PROBE_ENV\nexit 7\n");
  // The script has mode 0600, so execute must make it executable itself.
  chmod((root + "/script").c_str(), 0600);
  FOLDER dir = ft::at(root);
  zt::ChildResult r = zt::run_in_child([&] {
    // The program's own vectors, as the program entry keeps them.
    static char arg0[] = "script", arg1[] = "with-args", env0[] = "ZORV_PROBE_ENV=kept";
    static char* args[] = {arg0, arg1, nullptr};
    static char* env[] = {env0, nullptr};
    // Sets the globals that execute passes on as arguments and environment. The script echoes both
    // and exits 7, proving the process was replaced; _exit(1) runs only if execute returns.
    program_argv = args;
    program_envp = env;
    dir.execute("script");
    _exit(1);
  });
  EXPECT_EQ(7, r.status);
  EXPECT_EQ("replaced with-args kept\n", r.out);
  // A missing file returns -1 in this process.
  EXPECT_EQ(-1, dir.execute("missing"));
  void* p = malloc(4);
  free_and_clear(&p);
  EXPECT_EQ(nullptr, p);
  // A second call on the already null pointer is allowed.
  free_and_clear(&p);
}

// A folder level below an open folder: made when missing (with create), a
// link followed only when it is this user's (root's here), another user's
// refused and told apart from other failures.
TEST_F(FileSystem, SubFoldersAreOpenedWithoutAnotherUsersLinks) {
  const std::string elsewhere = zt::make_temp_dir("elsewhere");
  // "own" is a link made by this user (root here). "theirs" gets uid 4242 through chown -h, which
  // changes the owner of the link only.
  ASSERT_EQ(zt::sh("cd '" + root + "' && mkdir there && printf x > file && ln -s '" + elsewhere + "' own && ln -s '" +
                   elsewhere + "' theirs && chown -h 4242:4242 theirs"),
            0);
  const int folder_fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder_fd, 0);
  struct stat want;
  const struct {
    const char* name;
    INT_U8 create;
    std::string leads_to;  // empty: fails
    bool foreign;
  } cases[] = {{"there", 0, root + "/there", false}, {"made", 1, root + "/made", false},
               {"missing", 0, "", false},            {"own", 0, elsewhere, false},
               {"theirs", 1, "", true},              {"file", 1, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts opposite the expectation, so the check fails unless the call sets it.
    bool foreign = !c.foreign;
    const int fd = open_sub_folder_at(folder_fd, c.name, c.create, &foreign);
    EXPECT_EQ(foreign, c.foreign);
    if (c.leads_to.empty()) {
      EXPECT_EQ(fd, -1);
      continue;
    }
    ASSERT_GE(fd, 0);
    struct stat got;
    ASSERT_EQ(fstat(fd, &got), 0);
    ASSERT_EQ(stat(c.leads_to.c_str(), &want), 0);
    // The same inode proves the link was followed to elsewhere; the descriptor must also be
    // close-on-exec.
    EXPECT_EQ(got.st_ino, want.st_ino);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    close(fd);
  }
  close(folder_fd);
  EXPECT_FALSE(zt::file_exists(root + "/missing"));
  // "missing" was not made without create, and nothing was created in elsewhere through either
  // link.
  EXPECT_EQ(zt::sh("[ -z \"$(ls -A '" + elsewhere + "')\" ]"), 0);
}

// Regular files only, and an open that never waits: a FIFO, a folder, an
// existing name for a new file (a link too) are refused at once.
struct OPEN_CASE {
  const char* name;
  const char* mode;
  // The errno the failing open must leave.
  int error;  // 0: opens
};

// Each case opens (blocking again, close-on-exec) or fails with its errno.
// The table runs in a child with a time limit: an open that waits for a
// writer fails the test, naming its case, instead of hanging it.
template <size_t N>
void expect_opens(const FOLDER& folder, FILE* (FOLDER::*open)(const char*, const char*) const,
                  const OPEN_CASE (&cases)[N]) {
  const zt::ChildResult child = zt::run_in_child([&] {
    for (const OPEN_CASE& c : cases) {
      const std::string which = std::string(c.name) + " " + c.mode;
      SCOPED_TRACE(which);
      // Each case is printed and flushed before its open, so if the child is killed at the time
      // limit, the last line names the case that hung.
      std::printf("opening %s\n", which.c_str());
      std::fflush(stdout);
      // errno is cleared so that a failure's errno comes from this open.
      errno = 0;
      FILE* f = (folder.*open)(c.name, c.mode);
      EXPECT_EQ(f != nullptr, c.error == 0);
      if (f) {
        // A successful open must be back in blocking mode and close-on-exec.
        EXPECT_FALSE(fcntl(fileno(f), F_GETFL) & O_NONBLOCK);
        EXPECT_TRUE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC);
        fclose(f);
      } else {
        EXPECT_EQ(errno, c.error);
      }
    }
    // Failures recorded in the child do not reach the parent's result, so the exit status carries
    // them.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  });
  // A child killed by SIGALRM reports 128 + SIGALRM. The case name is cut from after the 8
  // characters of "opening " up to the newline.
  if (child.status == 128 + SIGALRM) {
    const size_t last = child.out.rfind("opening ");
    const std::string which =
        last == std::string::npos ? "the first case" : child.out.substr(last + 8, child.out.find('\n', last) - last - 8);
    ADD_FAILURE() << "gave up waiting for the open of " << which << " after " << zt::kHangLimitMs / 1000 << " s";
  } else {
    EXPECT_EQ(child.status, 0) << child.out << child.err;
  }
}

TEST_F(FileSystem, RegularFilesOpenWithoutWaiting) {
  ASSERT_EQ(zt::sh("cd '" + root + "' && printf abc > file && mkfifo fifo && mkdir dir && ln -s file link"), 0);
  FOLDER folder = ft::at(root);
  // open_regular_file refuses a FIFO with EINVAL and a folder with EISDIR. "wb" only creates, so
  // an existing file or a link gives EEXIST.
  const OPEN_CASE cases[] = {{"file", "rb", 0},        {"file", "r+b", 0},     {"fifo", "rb", EINVAL}, {"fifo", "r+b", EINVAL},
               {"dir", "rb", EISDIR},    {"new", "wb", 0},       {"file", "wb", EEXIST}, {"link", "wb", EEXIST},
               {"missing", "rb", ENOENT}};
  expect_opens(folder, &FOLDER::open_regular_file, cases);
  // The refused "wb" open left the file's contents whole.
  EXPECT_EQ(zt::read_text(root + "/file"), "abc");
}

// Any file opened for reading must come to an end: a FIFO (whose open would
// wait for a writer) or a device at the name is refused at once, never
// waited for. Writing may still go to a device; a FIFO without a reader
// fails rather than waits.
TEST_F(FileSystem, FilesThatNeverEndAreNotOpenedForReading) {
  ASSERT_EQ(zt::sh("cd '" + root + "' && printf abc > file && mkfifo fifo && mkdir dir && ln -s /dev/zero zero && "
                   "ln -s /dev/null null"),
            0);
  FOLDER folder = ft::at(root);
  // For open_file, any read or update mode on the FIFO or on /dev/zero through a link gives
  // EINVAL. "w" on the FIFO with no reader gives ENXIO instead of waiting, "w" on /dev/null opens,
  // and "r+b" creates "new".
  const OPEN_CASE cases[] = {{"file", "r", 0},        {"file", "r+b", 0},     {"file", "a+", 0},     {"fifo", "r", EINVAL},
               {"fifo", "rb", EINVAL},  {"fifo", "r+", EINVAL}, {"fifo", "a+", EINVAL}, {"fifo", "w", ENXIO},
               {"zero", "r", EINVAL},   {"zero", "a+", EINVAL}, {"dir", "r", EISDIR},   {"null", "w", 0},
               {"missing", "r", ENOENT}, {"new", "r+b", 0}};
  expect_opens(folder, &FOLDER::open_file, cases);
  EXPECT_EQ(zt::read_text(root + "/file"), "abc");
  EXPECT_TRUE(zt::file_exists(root + "/new"));
}

}  // namespace
