// Rewrites in place and their kept copies: each state a cut rewrite can
// leave, copies written here byte for byte, and kills at every write of a
// rewrite and of a put-back.
#include "config_rewrite.h"
#include "config_test_seams.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config_file.h"
#include "debug_stream.h"
#include "errors.h"
#include "folder.h"
#include "folder_test_util.h"
#include "output_file.h"
#include "test_support.h"
#include "text_file.h"

namespace {

class ConfigRewrite : public ft::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    folder = zt::make_temp_dir("rewritten");
    file = folder + "/s.cfg";
    kept_folder = ft::home() + "/.zorv-rewrites";
  }
  // The file's real path, as a kept copy names it.
  std::string real_path() const {
    char* real = realpath(file.c_str(), nullptr);
    std::string out = real ? real : "";
    free(real);
    return out;
  }
  // The name a kept copy of the file has: its device and inode in hex.
  std::string kept_name(const char* suffix = ".kept") const {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return "<no file>";
    char name[64];
    snprintf(name, sizeof name, "%llx-%llx%s", static_cast<unsigned long long>(st.st_dev),
             static_cast<unsigned long long>(st.st_ino), suffix);
    return name;
  }
  // A kept copy written as a rewrite writes it: a mark, the real path, a
  // NUL, the old text's size and a line end, the old text, the new text.
  void keep(const std::string& old_text, const std::string& new_text) const {
    keep_bytes(std::string("zorv kept text 2\n") + real_path() + '\0' + std::to_string(old_text.size()) + "\n" +
               old_text + new_text);
  }
  void keep_bytes(const std::string& bytes, const char* suffix = ".kept") const {
    mkdir(kept_folder.c_str(), 0700);
    zt::write_text(kept_folder + "/" + kept_name(suffix), bytes);
  }
  // The names in the kept copies' folder, sorted, one a line, but for fresh
  // names a kill left.
  std::string kept_names() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(kept_folder.c_str())) {
      for (const struct dirent* e = readdir(dir); e; e = readdir(dir))
        if (strncmp(e->d_name, ".zorv-", 6) != 0 && strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
          names.push_back(e->d_name);
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) out += name + "\n";
    return out;
  }
  std::string folder, file, kept_folder;
  zt::UmaskRestore umask_restore;
  // Reads and writes leave their soft error.
  zt::GlobalsRestore soft_error{last_error_code, last_error_argument};
};

// Texts of a rewrite's two shapes: a short old text under a long new one,
// and a long old text under a short new one. Each spans several pages.
std::string text_of(char fill, size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; i++)
    text += "key" + std::to_string(i) + "\n\t" + std::string(100, static_cast<char>(fill + i % 3)) + "\n";
  return text.substr(0, size);
}
const std::string kShort = text_of('a', 3000);
const std::string kLong = text_of('m', 9000);
const std::string kLonger = text_of('s', 12000);
// A rewrite's two texts: the new one longer than the old, or shorter.
const struct SHAPE {
  const char* what;
  const std::string& old_text;
  const std::string& new_text;
} kShapes[] = {{"a longer new text", kShort, kLong}, {"a shorter new text", kLong, kShort}};

// What a read does with the file, for each text the file may hold beside a
// kept copy: the old text goes back over what the cut rewrite itself left;
// the whole new text, or anything else, stays, and the copy goes either way.
TEST_F(ConfigRewrite, TheOldTextGoesBackOnlyOverWhatTheCutLeft) {
  for (const SHAPE& shape : kShapes) {
    const std::string& o = shape.old_text;
    const std::string& n = shape.new_text;
    const size_t shorter = std::min(o.size(), n.size());
    std::string n_changed = n.substr(0, shorter / 2);
    n_changed[10] = '#';
    const struct {
      const char* what;
      std::string text;
      bool put_back;
    } cases[] = {
        {"the old text", o, true},
        {"the new text's first byte over the old", n.substr(0, 1) + o.substr(1), true},
        {"the new text's start over the old", n.substr(0, shorter / 2) + o.substr(shorter / 2), true},
        {"the new text's start past the old's end", n.size() > o.size() ? n.substr(0, o.size() + 100) : n,
         n.size() > o.size()},
        {"the whole new text with the old one's tail", n + (o.size() > n.size() ? o.substr(n.size()) : ""),
         o.size() > n.size()},
        {"the whole new text", n, false},
        {"an edit by hand", "key\n\tby hand\n", false},
        {"nothing", "", false},
        {"the new text's start changed over the old", n_changed + o.substr(n_changed.size()), false},
        {"the old text with a byte more", o + "x", false},
        {"the old text cut short", o.substr(0, o.size() - 1), false},
        {"longer than either", o + n, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(shape.what) + ": " + c.what);
      zt::write_text(file, c.text);
      keep(o, n);
      ASSERT_EQ(kept_names(), kept_name() + "\n");
      EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
      EXPECT_EQ(zt::read_text(file), c.put_back ? o : c.text);
      EXPECT_EQ(kept_names(), "");
    }
  }
}

// Copies of any other form are no cut rewrite's of the file: a copy of the
// earlier form (the path, a NUL and the old text, under the device and inode
// alone) stays where it is, unused, and is in no rewrite's way; a copy of
// this form that is damaged goes with the next rewrite, and one that names
// another path (a file that had the inode before, gone now) with the next
// read. The file stays as it is.
TEST_F(ConfigRewrite, ACopyOfAnotherFormLeavesTheFileAsItIs) {
  // What the cut of a rewrite of `old` by `fresh` left, had the copy been
  // read as one of this form.
  const std::string old = "key\n\tbefore\n", fresh = "KEY\n\tnew\n";
  const std::string now = "K" + old.substr(1);
  zt::write_text(file, now);
  const std::string real = real_path();
  const std::string mark = "zorv kept text 2\n";
  const struct {
    const char* what;
    std::string bytes;
    bool put_back;
    bool read_drops = false;
  } copies[] = {
      {"a whole copy", mark + real + '\0' + "12\n" + old + fresh, true},
      {"another mark", "zorv kept text 3\n" + real + '\0' + "12\n" + old + fresh, false},
      {"no NUL after the path", mark + real + "12\n" + old + fresh, false},
      {"no path", mark + '\0' + "12\n" + old + fresh, false},
      {"no size", mark + real + '\0' + "\n" + old + fresh, false},
      {"a size past the end", mark + real + '\0' + "99\n" + old + fresh, false},
      {"a size with a leading zero", mark + real + '\0' + "012\n" + old + fresh, false},
      {"a size past 64 bits", mark + real + '\0' + "18446744073709551628\n" + old + fresh, false},
      {"a size without its line end", mark + real + '\0' + "12" + old + fresh, false},
      {"another path", mark + real + "x" + '\0' + "12\n" + old + fresh, false, true},
      {"nothing", "", false},
  };
  // A read leaves what it cannot judge to the next rewrite, which drops it.
  for (const auto& c : copies) {
    SCOPED_TRACE(c.what);
    zt::write_text(file, now);
    keep_bytes(c.bytes);
    EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
    EXPECT_EQ(zt::read_text(file), c.put_back ? old : now);
    EXPECT_EQ(kept_names(), c.put_back || c.read_drops ? "" : kept_name() + "\n");
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const char* why = nullptr;
    EXPECT_TRUE(rewrite_in_place(file, fd, fresh.data(), fresh.size(), &why)) << (why ? why : "");
    close(fd);
    EXPECT_EQ(zt::read_text(file), fresh);
    EXPECT_EQ(kept_names(), "");
  }
  zt::write_text(file, now);
  // The earlier form: the old text alone, which could be the only whole copy.
  const std::string earlier = real + '\0' + "key\n\tbefore\n";
  keep_bytes(earlier, "");
  const std::string earlier_name = kept_name("");
  EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
  EXPECT_EQ(zt::read_text(file), now);
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string newer = "key\n\tnewer\n";
  const char* why = nullptr;
  EXPECT_TRUE(rewrite_in_place(file, fd, newer.data(), newer.size(), &why)) << (why ? why : "");
  close(fd);
  EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
  EXPECT_EQ(zt::read_text(file), newer);
  EXPECT_EQ(kept_names(), earlier_name + "\n");
  EXPECT_EQ(zt::read_text(kept_folder + "/" + earlier_name), earlier);
}

// The file a read judges is the one it opened: a file renamed onto the path
// between the look and the open is judged against its own copy (it has
// none), never another's. The copy of the file renamed over, whose path now
// names another file, goes when the folder is next visited; not while a
// rewrite holds it.
std::string g_swap_from, g_swap_to;
int swapping_open(const char* path, int flags) {
  if (!g_swap_from.empty()) {
    rename(g_swap_from.c_str(), g_swap_to.c_str());
    g_swap_from.clear();
  }
  return open(path, flags);
}

TEST_F(ConfigRewrite, AFileRenamedOntoThePathIsJudgedByItsOwnCopy) {
  zt::SeamRestore<int (*)(const char*, int)> restore(config_rewrite_open);
  zt::GlobalsRestore globals(g_swap_from, g_swap_to);
  const std::string old = "key\n\tbefore\n", fresh = "KEY\n\tnew\n";
  const std::string now = "K" + old.substr(1);  // what a cut left: judged, the old text goes back
  zt::write_text(file, now);
  keep(old, fresh);
  const std::string copy = kept_name();
  // Another file holding the same bytes takes the name as the read opens it.
  const std::string other = folder + "/other";
  zt::write_text(other, now);
  g_swap_from = other;
  g_swap_to = file;
  config_rewrite_open = swapping_open;
  EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
  EXPECT_EQ(zt::read_text(file), now);
  EXPECT_EQ(kept_names(), copy + "\n");
  // Held by a rewrite under way, it stays; let go, the next visit drops it.
  const int held = open((kept_folder + "/" + copy).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
  EXPECT_EQ(kept_names(), copy + "\n");
  close(held);
  EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
  EXPECT_EQ(kept_names(), "");
  EXPECT_EQ(zt::read_text(file), now);
  // A copy whose path names nothing goes too, at a rewrite of another file.
  keep(old, fresh);
  const std::string gone = kept_name();
  ASSERT_EQ(rename(file.c_str(), other.c_str()), 0);
  zt::write_text(file, "k\n\t1\n");
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(unlink(other.c_str()), 0);
  const char* why = nullptr;
  EXPECT_TRUE(rewrite_in_place(file, fd, fresh.data(), fresh.size(), &why)) << (why ? why : "");
  close(fd);
  EXPECT_EQ(kept_names(), "");
  EXPECT_NE(gone, kept_name());
}

// A failed write of a rewrite in place leaves the errno of its first
// failure, the reason the caller gives, whatever later calls (the put-back's
// writes) meet; and the old text, at once or at the next read.
int g_writes;
ssize_t full_disk_write(int, const void*, size_t, off_t) {
  ++g_writes;
  errno = ENOSPC;
  return -1;
}
ssize_t full_disk_then_failing_write(int, const void*, size_t, off_t) {
  errno = ++g_writes == 1 ? ENOSPC : EIO;
  return -1;
}
ssize_t full_disk_once_write(int fd, const void* data, size_t size, off_t at) {
  if (++g_writes > 1) return pwrite(fd, data, size, at);
  errno = ENOSPC;
  return -1;
}

TEST_F(ConfigRewrite, AFailedRewriteLeavesItsReasonAndTheOldText) {
  zt::SeamRestore<ssize_t (*)(int, const void*, size_t, off_t)> restore(config_rewrite_write);
  zt::GlobalsRestore globals(g_writes);
  const std::string old = "key\n\tbefore\n", fresh = "KEY\n\tnew\n";
  const struct {
    const char* what;
    ssize_t (*write)(int, const void*, size_t, off_t);
    bool copy_waits;  // the put-back failed too
  } cases[] = {{"every write finds the disk full", full_disk_write, true},
               {"the put-back's write fails otherwise", full_disk_then_failing_write, true},
               {"the put-back's write succeeds", full_disk_once_write, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::write_text(file, old);
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    config_rewrite_write = c.write;
    g_writes = 0;
    const char* why = nullptr;
    errno = 0;
    EXPECT_FALSE(rewrite_in_place(file, fd, fresh.data(), fresh.size(), &why));
    EXPECT_EQ(errno, ENOSPC) << strerror(errno);
    EXPECT_EQ(why, nullptr);
    EXPECT_EQ(g_writes, 2);  // the rewrite's, then the put-back's
    close(fd);
    config_rewrite_write = restore.saved;
    EXPECT_EQ(zt::read_text(file), old);
    EXPECT_EQ(kept_names(), c.copy_waits ? kept_name() + "\n" : "");
    EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
    EXPECT_EQ(zt::read_text(file), old);
    EXPECT_EQ(kept_names(), "");
  }
}

// Kill points in the writes to the file and in the syncs, driven through the
// seams: a child dies at the given call (counted from 1), before or after
// the real call.
enum SEAM { SEAM_WRITE, SEAM_TRUNCATE, SEAM_SYNC, SEAM_COUNT };
const char* const kSeamNames[] = {"write", "truncate", "sync"};
struct KILL_AT {
  SEAM seam = SEAM_COUNT;
  int call = 0;
  bool after = false;
};
KILL_AT kill_at;
int seam_calls[SEAM_COUNT];
ssize_t (*real_write)(int, const void*, size_t, off_t);
int (*real_truncate)(int, off_t);
int (*real_sync)(int, bool);

void kill_if_planned(SEAM seam, bool after) {
  if (kill_at.seam == seam && seam_calls[seam] == kill_at.call && kill_at.after == after) raise(SIGKILL);
}
// One call of a seam: counted, and killed before or after it as planned.
template <typename CALL>
auto planned_call(SEAM seam, CALL call) {
  ++seam_calls[seam];
  kill_if_planned(seam, false);
  const auto r = call();
  kill_if_planned(seam, true);
  return r;
}
ssize_t planned_write(int fd, const void* data, size_t size, off_t at) {
  return planned_call(SEAM_WRITE, [&] { return real_write(fd, data, size, at); });
}
int planned_truncate(int fd, off_t size) {
  return planned_call(SEAM_TRUNCATE, [&] { return real_truncate(fd, size); });
}
int planned_sync(int fd, bool file_system) {
  return planned_call(SEAM_SYNC, [&] { return real_sync(fd, file_system); });
}

// In a child: the seams, killing as planned.
void follow(const KILL_AT& k) {
  kill_at = k;
  for (int& c : seam_calls) c = 0;
  real_write = config_rewrite_write;
  real_truncate = config_rewrite_truncate;
  real_sync = output_file_sync;
  config_rewrite_write = planned_write;
  config_rewrite_truncate = planned_truncate;
  output_file_sync = planned_sync;
}

// Runs body in a child that follows the kill plan; its status, and the
// calls of each seam it made when it was not killed ("w t s").
zt::ChildResult run_killed(const KILL_AT& k, const std::function<bool()>& body) {
  return zt::run_in_child([&] {
    follow(k);
    const bool ok = body();
    printf("%d %d %d", seam_calls[SEAM_WRITE], seam_calls[SEAM_TRUNCATE], seam_calls[SEAM_SYNC]);
    fflush(stdout);
    _exit(ok ? 0 : 1);
  });
}

// Every kill point of a run that makes the given calls of each seam.
std::vector<KILL_AT> kill_points(const std::string& counts) {
  int n[SEAM_COUNT] = {0, 0, 0};
  std::vector<KILL_AT> out;
  if (sscanf(counts.c_str(), "%d %d %d", &n[0], &n[1], &n[2]) != 3) return out;
  for (int s = 0; s < SEAM_COUNT; s++)
    for (int call = 1; call <= n[s]; call++)
      for (bool after : {false, true}) out.push_back({static_cast<SEAM>(s), call, after});
  return out;
}

std::string said(const KILL_AT& k) {
  return std::string("killed ") + (k.after ? "after " : "at ") + kSeamNames[k.seam] + " " + std::to_string(k.call);
}

// A rewrite in place killed at any of its calls: the next read finds the old
// text or, once the new one is whole, the new one; nothing stays aside. The
// copy kept meanwhile is the user's alone whatever the umask.
TEST_F(ConfigRewrite, ARewriteKilledAtAnyCallLeavesTheOldTextOrTheWholeNew) {
  for (const SHAPE& shape : kShapes) {
    auto rewrite = [&] {
      umask(0);
      const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
      const char* why = nullptr;
      return fd >= 0 && rewrite_in_place(file, fd, shape.new_text.data(), shape.new_text.size(), &why);
    };
    zt::write_text(file, shape.old_text);
    const zt::ChildResult whole = run_killed(KILL_AT(), rewrite);
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The copy's sync and name, then the rewrite's write, truncation and sync.
    EXPECT_EQ(whole.out, "1 1 2");
    EXPECT_EQ(zt::read_text(file), shape.new_text);
    EXPECT_EQ(kept_names(), "");
    for (const KILL_AT& k : kill_points(whole.out)) {
      SCOPED_TRACE(std::string(shape.what) + ", " + said(k));
      zt::write_text(file, shape.old_text);
      const zt::ChildResult killed = run_killed(k, rewrite);
      ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
      // Aside from the copy's sync on, the copy is there, mode 0600.
      const bool aside = !(k.seam == SEAM_SYNC && k.call == 1);
      struct stat st;
      const bool kept = stat((kept_folder + "/" + kept_name()).c_str(), &st) == 0;
      EXPECT_EQ(kept, aside);
      if (kept) {
        EXPECT_EQ(st.st_mode & 07777, 0600u);
      }
      // Between the write and the truncation, a shorter old text is wholly
      // written over.
      const bool written = (k.seam == SEAM_WRITE && k.after) || (k.seam == SEAM_TRUNCATE && !k.after);
      const bool new_whole = written ? shape.new_text.size() >= shape.old_text.size()
                                     : (k.seam == SEAM_TRUNCATE && k.after) || (k.seam == SEAM_SYNC && k.call == 2);
      EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
      EXPECT_EQ(zt::read_text(file), new_whole ? shape.new_text : shape.old_text);
      EXPECT_EQ(kept_names(), "");
    }
  }
}

// A reader of the writer's own user who comes the moment the kept copy
// takes its name finds it held by the live rewrite: the reader takes the
// old text and leaves the copy, which a kill of the writer amid its write
// then leaves to the next read to put the old text back from.
std::function<void()> at_naming;
bool (*real_name_copy)(OUTPUT_FILE*, int*);
bool name_copy_then(OUTPUT_FILE* copy, int* fd) {
  const bool named = real_name_copy(copy, fd);
  if (at_naming) std::exchange(at_naming, nullptr)();
  return named;
}

TEST_F(ConfigRewrite, AReaderTheMomentTheCopyTakesItsNameLeavesItToTheRewrite) {
  FOLDER in{FOLDER::UNSET()};
  ASSERT_TRUE(in.set_if_directory(folder.c_str()));
  auto key0 = [&] {
    CONFIG_FILE c("s.cfg", 1);
    char value[CONFIG_VALUE_SIZE] = "";
    return c.get_string(&in, "key0", value) ? std::string(value) : "<" + std::string(last_error_argument) + ">";
  };
  // Killed once it has written the shorter new text over the old.
  const std::string &o = kLong, &n = kShort;
  const std::string old_value = o.substr(6, 100);
  ASSERT_NE(n.substr(6, 100), old_value);
  zt::write_text(file, o);
  KILL_AT after_write;
  after_write.seam = SEAM_WRITE;
  after_write.call = 1;
  after_write.after = true;
  const zt::ChildResult killed = run_killed(after_write, [&] {
    real_name_copy = config_rewrite_name_copy;
    config_rewrite_name_copy = name_copy_then;
    at_naming = [&] {
      printf("%s", key0().c_str());
      fflush(stdout);
    };
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    const char* why = nullptr;
    return fd >= 0 && rewrite_in_place(file, fd, n.data(), n.size(), &why);
  });
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  EXPECT_EQ(killed.out, old_value);
  EXPECT_EQ(zt::read_text(file), n + o.substr(n.size()));
  EXPECT_EQ(kept_names(), kept_name() + "\n");
  EXPECT_EQ(key0(), old_value);
  EXPECT_EQ(zt::read_text(file), o);
  EXPECT_EQ(kept_names(), "");
}

// A rewrite whose new text cannot be synced puts the old text back, says
// why, and keeps nothing aside.
int sync_calls = 0;
int second_sync_fails(int fd, bool file_system) {
  if (++sync_calls == 2) {
    errno = EIO;
    return -1;
  }
  return real_sync(fd, file_system);
}

TEST_F(ConfigRewrite, ARewriteWhoseNewTextCannotBeSyncedPutsTheOldTextBack) {
  zt::SeamRestore<int (*)(int, bool)> restore_sync(output_file_sync);
  for (const SHAPE& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    zt::write_text(file, shape.old_text);
    real_sync = restore_sync.saved;
    output_file_sync = second_sync_fails;
    sync_calls = 0;
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    const char* why = nullptr;
    errno = 0;
    EXPECT_FALSE(rewrite_in_place(file, fd, shape.new_text.data(), shape.new_text.size(), &why));
    EXPECT_EQ(errno, EIO);
    close(fd);
    // The copy's sync, the new text's, and the old text's once it is back.
    EXPECT_EQ(sync_calls, 3);
    EXPECT_EQ(zt::read_text(file), shape.old_text);
    EXPECT_EQ(kept_names(), "");
  }
}

// A rewrite in place holds the bytes' lock from its first write until its
// new text is on the disk or its old one back. Stopped at every call it
// makes to write, cut or sync the file, with that call failing or not: no
// reader can take the lock there, and a read then gives the old text; once
// the rewrite returns, a read gives the new text where it said success, the
// old one where it failed, and the file then holds that text alone.
int moment_fd = -1, moment_calls = 0, moment_fail_at = 0;
std::function<void()> at_moment;
int (*real_moment_sync)(int, bool);
// Counts a call on the file; true when it is the one to fail.
bool file_moment(int fd) {
  if (fd != moment_fd) return false;
  at_moment();
  return ++moment_calls == moment_fail_at;
}
ssize_t moment_write(int fd, const void* data, size_t size, off_t at) {
  if (file_moment(fd)) return errno = EIO, -1;
  return pwrite(fd, data, size, at);
}
int moment_truncate(int fd, off_t size) {
  if (file_moment(fd)) return errno = EIO, -1;
  return ftruncate(fd, size);
}
int moment_sync(int fd, bool file_system) {
  if (file_moment(fd)) return errno = EIO, -1;
  return real_moment_sync(fd, file_system);
}
void no_pause(unsigned) {}

TEST_F(ConfigRewrite, NoReaderTakesATextBeforeItIsOnTheDiskOrBack) {
  zt::SeamRestore<int (*)(int, bool)> restore_sync(output_file_sync);
  zt::SeamRestore<ssize_t (*)(int, const void*, size_t, off_t)> restore_write(config_rewrite_write);
  zt::SeamRestore<int (*)(int, off_t)> restore_truncate(config_rewrite_truncate);
  zt::SeamRestore<void (*)(unsigned)> restore_pause(config_lock_pause);
  zt::GlobalsRestore restore_moment(moment_fd, moment_calls, moment_fail_at, at_moment);
  real_moment_sync = restore_sync.saved;
  output_file_sync = moment_sync;
  config_rewrite_write = moment_write;
  config_rewrite_truncate = moment_truncate;
  config_lock_pause = no_pause;
  FOLDER in{FOLDER::UNSET()};
  ASSERT_TRUE(in.set_if_directory(folder.c_str()));
  auto key0 = [&](INT_U8 cached) {
    CONFIG_FILE c("s.cfg", cached);
    char value[CONFIG_VALUE_SIZE] = "";
    return c.get_string(&in, "key0", value) ? std::string(value) : "<" + std::string(last_error_argument) + ">";
  };
  int moments = 0;
  for (const SHAPE& shape : kShapes) {
    const std::string old_value = shape.old_text.substr(6, 100), new_value = shape.new_text.substr(6, 100);
    for (int fail_at = 0;; fail_at++) {
      SCOPED_TRACE(std::string(shape.what) + (fail_at ? ", call " + std::to_string(fail_at) + " fails" : ""));
      zt::write_text(file, shape.old_text);
      const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
      moment_fd = fd;
      moment_calls = 0;
      moment_fail_at = fail_at;
      at_moment = [&] {
        ++moments;
        const int reader = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_NE(fcntl(reader, F_OFD_SETLK, &lock), 0) << "a reader took the lock at call " << moment_calls + 1;
        close(reader);
        EXPECT_EQ(key0(moments % 2), old_value);
      };
      const char* why = nullptr;
      const bool ok = rewrite_in_place(file, fd, shape.new_text.data(), shape.new_text.size(), &why);
      at_moment = [] {};
      const int calls = moment_calls;
      moment_fd = -1;
      close(fd);
      EXPECT_EQ(ok, fail_at == 0 || fail_at > calls);
      EXPECT_EQ(key0(1), ok ? new_value : old_value);
      EXPECT_EQ(zt::read_text(file), ok ? shape.new_text : shape.old_text);
      EXPECT_EQ(kept_names(), "");
      if (fail_at > calls) break;
    }
  }
  // Writes, cuts and syncs of the new text and of the old one put back.
  EXPECT_GT(moments, 20);
}

// The kept copy's name reaches the disk (its folder synced) before the file
// is touched; a folder that cannot be synced refuses the rewrite and leaves
// the file and the folder as they were.
std::vector<std::string> events;
int noted_folder_sync(int fd) {
  events.push_back("folder sync");
  return events.size() == 1 && moment_fail_at ? (errno = EIO, -1) : fsync(fd);
}
ssize_t noted_write(int fd, const void* data, size_t size, off_t at) {
  events.push_back("write");
  return pwrite(fd, data, size, at);
}

TEST_F(ConfigRewrite, TheKeptCopyIsOnTheDiskBeforeTheFileIsTouched) {
  zt::SeamRestore<int (*)(int)> restore_folder_sync(config_rewrite_sync_folder);
  zt::SeamRestore<ssize_t (*)(int, const void*, size_t, off_t)> restore_write(config_rewrite_write);
  zt::GlobalsRestore restore_events(events, moment_fail_at);
  config_rewrite_sync_folder = noted_folder_sync;
  config_rewrite_write = noted_write;
  for (int fails : {0, 1}) {
    SCOPED_TRACE(fails ? "the folder cannot be synced" : "synced");
    events.clear();
    moment_fail_at = fails;
    zt::write_text(file, kShort);
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    const char* why = nullptr;
    EXPECT_EQ(rewrite_in_place(file, fd, kLong.data(), kLong.size(), &why), !fails);
    close(fd);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "folder sync");
    if (fails) {
      EXPECT_EQ(events.size(), 1u);
      EXPECT_STREQ(why, "its old text could not be kept aside; nothing is written");
    }
    EXPECT_EQ(zt::read_text(file), fails ? kShort : kLong);
    EXPECT_EQ(kept_names(), "");
  }
}

// A writer that finds a cut rewrite's copy but cannot read the file to judge
// it says so, and changes nothing: the copy waits for the next read, which
// puts the old text back.
TEST_F(ConfigRewrite, AWriterThatCannotJudgeACutRewriteSaysSo) {
  zt::SeamRestore<ssize_t (*)(int, void*, size_t, off_t)> restore_read(config_rewrite_read);
  zt::GlobalsRestore restore_inode(ct::unread_inode);
  FOLDER in{FOLDER::UNSET()};
  ASSERT_TRUE(in.set_if_directory(folder.c_str()));
  const std::string o = "alpha\n\tone\n", n = "alpha\n\tONE!\n";
  const std::string cut = n.substr(0, 9) + o.substr(9);
  for (INT_U8 cached : {1, 0}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    zt::write_text(file, cut);
    keep(o, n);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    ct::unread_inode = st.st_ino;
    config_rewrite_read = ct::unreadable_file;
    CONFIG_FILE c("s.cfg", cached);
    EXPECT_FALSE(c.set_string(&in, "alpha", "two"));
    EXPECT_STREQ(last_error_argument, "s.cfg: a rewrite of it cut short could not be settled; nothing is written");
    EXPECT_EQ(zt::read_text(file), cut);
    EXPECT_EQ(kept_names(), kept_name() + "\n");
    config_rewrite_read = restore_read.saved;
    char value[CONFIG_VALUE_SIZE] = "";
    CONFIG_FILE reader("s.cfg", cached);
    EXPECT_TRUE(reader.get_string(&in, "alpha", value));
    EXPECT_STREQ(value, "one");
    EXPECT_EQ(zt::read_text(file), o);
    EXPECT_EQ(kept_names(), "");
  }
}

// The sweep of stray copies takes the lock of a stray alone: a file's own
// copy, held even for a moment, would tell that file's readers that a live
// rewrite keeps it. Every read of a copy that no rewrite holds finds it
// free, while a read settles a cut file beside a stray copy.
std::string looked_copies_folder;
std::string copies_read_held;
ssize_t copy_read_watched(int fd, void* data, size_t size, off_t at) {
  char link[PATH_MAX + 1];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, PATH_MAX);
  const std::string path = n > 0 ? std::string(link, static_cast<size_t>(n)) : "";
  if (at == 0 && path.compare(0, looked_copies_folder.size() + 1, looked_copies_folder + "/") == 0) {
    const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (other >= 0 && flock(other, LOCK_SH | LOCK_NB) != 0) copies_read_held += path + " ";
    if (other >= 0) close(other);
  }
  return pread(fd, data, size, at);
}

TEST_F(ConfigRewrite, TheSweepNeverHoldsAFilesOwnCopy) {
  zt::SeamRestore<ssize_t (*)(int, void*, size_t, off_t)> restore_read(config_rewrite_read);
  zt::GlobalsRestore restore_watch(looked_copies_folder, copies_read_held);
  FOLDER in{FOLDER::UNSET()};
  ASSERT_TRUE(in.set_if_directory(folder.c_str()));
  const std::string o = "alpha\n\tone\n", n = "alpha\n\tONE!\n";
  zt::write_text(file, n.substr(0, 9) + o.substr(9));
  keep(o, n);
  // A stray: the copy of a file whose path now names nothing.
  keep_bytes(std::string("zorv kept text 2\n") + folder + "/gone.cfg" + '\0' + "2\nab", ".stray.kept");
  looked_copies_folder = kept_folder;
  config_rewrite_read = copy_read_watched;
  for (INT_U8 cached : {1, 0}) {
    CONFIG_FILE c("s.cfg", cached);
    char value[CONFIG_VALUE_SIZE] = "";
    EXPECT_TRUE(c.get_string(&in, "alpha", value));
    EXPECT_STREQ(value, "one");
  }
  EXPECT_EQ(copies_read_held, "");
  EXPECT_EQ(zt::read_text(file), o);
  EXPECT_EQ(kept_names(), "");
}

// Putting the old text back is itself safe against a kill: every step
// leaves again a text that the next read puts the old one back over.
TEST_F(ConfigRewrite, APutBackKilledAtAnyCallIsFinishedByTheNextRead) {
  const struct {
    const char* what;
    const std::string& old_text;
    const std::string& new_text;
    size_t cut;  // bytes of the new text written over the old
  } shapes[] = {{"past the old text's end", kShort, kLong, 5000},
                {"within the old text", kLong, kShort, 2500},
                {"over pages of the old text", kLong, kLonger, 8000},
                {"the whole new text with the old one's tail", kLong, kShort, kShort.size()}};
  auto cut_text = [](const std::string& o, const std::string& n, size_t k) {
    return n.substr(0, k) + (k < o.size() ? o.substr(k) : "");
  };
  auto read = [&] { return restore_cut_rewrite(file.c_str()); };
  for (const auto& shape : shapes) {
    const std::string left = cut_text(shape.old_text, shape.new_text, shape.cut);
    zt::write_text(file, left);
    keep(shape.old_text, shape.new_text);
    const zt::ChildResult whole = run_killed(KILL_AT(), read);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(zt::read_text(file), shape.old_text) << shape.what;
    const std::vector<KILL_AT> points = kill_points(whole.out);
    // The old text goes back a page at a time.
    EXPECT_GE(points.size(), 2 * (shape.old_text.size() / 4096 + 2)) << shape.what << whole.out;
    for (const KILL_AT& k : points) {
      SCOPED_TRACE(std::string(shape.what) + ", " + said(k));
      zt::write_text(file, left);
      keep(shape.old_text, shape.new_text);
      const zt::ChildResult killed = run_killed(k, read);
      ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
      EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
      EXPECT_EQ(zt::read_text(file), shape.old_text);
      EXPECT_EQ(kept_names(), "");
    }
  }
}

// A rewrite that finds an earlier cut rewrite's copy settles it first, as
// a read would, and keeps aside what the file then holds: cut in its turn,
// it leaves that text to the next read.
TEST_F(ConfigRewrite, ARewriteSettlesAnEarlierCutOneFirst) {
  const std::string by_hand = "key\n\tby hand\n";
  const struct {
    const char* what;
    std::string text;
    const std::string& then;  // what the file holds once the copy is settled
  } cases[] = {
      {"the new text's start over the old", kLonger.substr(0, 5000) + kLong.substr(5000), kLong},
      {"the whole new text", kLonger, kLonger},
      {"an edit by hand", by_hand, by_hand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::write_text(file, c.text);
    keep(kLong, kLonger);
    KILL_AT at_write;
    at_write.seam = SEAM_WRITE;
    at_write.call = 1;
    const zt::ChildResult killed = run_killed(at_write, [&] {
      const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
      const char* why = nullptr;
      return fd >= 0 && rewrite_in_place(file, fd, kShort.data(), kShort.size(), &why);
    });
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
    EXPECT_EQ(zt::read_text(file), c.then);
    EXPECT_EQ(kept_names(), "");
  }
}

// Every identifier and value a read of `file` gives, in the mode's order,
// one "id=value" a line.
void add_entry(const char* id, const char* value, INT_WORD arg) {
  *reinterpret_cast<std::string*>(arg) += std::string(id) + "=" + value + "\n";
}
std::string entries_read(FOLDER* in, const char* name, INT_U8 cached) {
  std::string out;
  CONFIG_FILE config(name, cached);
  config.for_each_entry(in, add_entry, reinterpret_cast<INT_WORD>(&out));
  return out + (last_error_code ? "error " + std::to_string(last_error_code) : "");
}

// Bytes a text file gives to its end.
std::string bytes_of(TEXT_FILE* text) {
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, text->stream)) > 0;) out.append(buffer, n);
  return out;
}

// A copy whose lock another holds while no one changes the file's bytes is
// a live rewrite's: a read neither waits for it nor drops it, and never
// writes the file from it. Both stay as they are; beside the old text, or a
// cut text (which only a program stopped holding the copy could leave), the
// old text is read from the copy.
int held_copy_pauses = 0;
void count_held_copy_pause(unsigned) { ++held_copy_pauses; }

TEST_F(ConfigRewrite, ACopyHeldByAnotherIsNeverDroppedNorPutBackFrom) {
  zt::SeamRestore<void (*)(unsigned)> restore_pause(config_lock_pause);
  zt::GlobalsRestore restore_pauses(held_copy_pauses);
  config_lock_pause = count_held_copy_pause;
  const std::string o = "alpha\n\tone\n", n = "alpha\n\tONE!\n";
  const struct {
    const char* what;
    std::string text;
    bool read_from_copy;
  } cases[] = {{"the whole old text", o, true},
               {"the whole new text", n, false},
               {"a cut text", n.substr(0, 9) + o.substr(9), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::write_text(file, c.text);
    keep(o, n);
    const std::string copy = kept_folder + "/" + kept_name();
    const int holder = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    held_copy_pauses = 0;
    TEXT_FILE* waiting = nullptr;
    EXPECT_TRUE(restore_cut_rewrite(file.c_str(), &waiting));
    EXPECT_EQ(waiting != nullptr, c.read_from_copy);
    if (waiting) {
      EXPECT_EQ(bytes_of(waiting), o);
      close_text_file(&waiting);
    }
    EXPECT_EQ(held_copy_pauses, 0);
    EXPECT_EQ(zt::read_text(file), c.text);
    EXPECT_EQ(kept_names(), kept_name() + "\n");
    close(holder);
    unlink(copy.c_str());
  }
}


// A reader who may only read the file judges a copy all the same. Where the
// file holds what a cut left and the old text cannot go back, the copy
// waits, on disk as it was, and reads take its old text, with a line on the
// debug stream each; a write, which builds on the old text, fails. Whatever
// else the file holds, the copy goes. The waiting copy is settled by the
// next read once the file may be written, and goes when another user (root,
// whose own reads never see it) writes the file in place or by rename.
TEST_F(ConfigRewrite, AReaderWhoMayNotWriteTheFileReadsTheOldTextWhileTheCopyWaits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  const uid_t kNobody = 65534;
  chmod(zt::sandbox().c_str(), 0755);
  chmod(box.c_str(), 0755);
  chmod(folder.c_str(), 0755);
  const std::string home = zt::make_temp_dir("reader-home");
  ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
  kept_folder = home + "/.zorv-rewrites";
  FOLDER in{FOLDER::UNSET()};
  ASSERT_TRUE(in.set_if_directory(folder.c_str()));
  const std::string ref_folder = zt::make_temp_dir("reference");
  FOLDER ref{FOLDER::UNSET()};
  ASSERT_TRUE(ref.set_if_directory(ref_folder.c_str()));
  // What reads of a file holding `text` give, in both modes.
  auto reads_of = [&](const std::string& text) {
    zt::write_text(ref_folder + "/r.cfg", text);
    return entries_read(&ref, "r.cfg", 1) + "|" + entries_read(&ref, "r.cfg", 0);
  };
  const std::string waits_line = "s.cfg: the old text of a rewrite cut short cannot go back into it yet";
  auto lines_said = [&](const zt::ChildResult& r) {
    int n = 0;
    for (size_t at = 0; (at = r.out.find(waits_line, at)) != std::string::npos; at += waits_line.size()) n++;
    return n;
  };
  // In a child, as the user 65534: body's failures fail the child.
  auto as_reader = [&](const std::function<void()>& body) {
    return zt::run_in_child([&] {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
      setenv("HOME", home.c_str(), 1);
      platform_debug_stream()->flags = DEBUG_TO_CONSOLE;
      body();
      fflush(stdout);
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    });
  };
  // Texts a rewrite of one entry by several replaces, and the reverse: a
  // cut leaves the new text's first k bytes over the old, for every k.
  const std::string a = "alpha\n\tone\nbeta\n\ttwo\n", b = "alpha\n\tONE!\nbeta\n\t2\ngamma\n\tthree\n";
  const std::string by_root = "alpha\n\tby root\n";
  const struct {
    const char* what;
    const std::string& old_text;
    const std::string& new_text;
  } shapes[] = {{"a longer new text", a, b}, {"a shorter new text", b, a}};
  enum THEN { WRITABLE, ROOT_IN_PLACE, ROOT_BY_RENAME, THEN_COUNT };
  const char* const then_said[] = {"then the file may be written", "then root writes it in place",
                                   "then root renames a file over it"};
  for (const auto& shape : shapes) {
    const std::string& o = shape.old_text;
    const std::string& n = shape.new_text;
    struct STATE {
      std::string what, text;
      bool cut;
    };
    std::vector<STATE> states;
    for (size_t k = 0; k <= n.size(); k++)
      states.push_back({"the new text's first " + std::to_string(k) + " bytes over the old",
                        n.substr(0, k) + (k < o.size() ? o.substr(k) : ""), true});
    states.push_back({"an edit by hand", "alpha\n\tby hand\n", false});
    states.push_back({"nothing", "", false});
    states.push_back({"longer than either", o + n, false});
    const std::string old_reads = reads_of(o), root_reads = reads_of(by_root);
    for (const STATE& state : states) {
      const std::string& text = state.text;
      // Only what the cut left, short of either whole text, needs a write.
      const bool waits = state.cut && text != o && text != n;
      for (int then = 0; then < (waits ? THEN_COUNT : 1); then++) {
        SCOPED_TRACE(std::string(shape.what) + ", " + state.what + (waits ? std::string(", ") + then_said[then] : ""));
        zt::write_text(file, text);
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        keep(o, n);
        const std::string copy = kept_folder + "/" + kept_name();
        const std::string copy_bytes = zt::read_text(copy);
        ASSERT_EQ(chown(kept_folder.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod(kept_folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(copy.c_str(), kNobody, kNobody), 0);
        const zt::ChildResult reader = as_reader([&] {
          EXPECT_EQ(restore_cut_rewrite(file.c_str()), !waits);
          TEXT_FILE* waiting = nullptr;
          EXPECT_TRUE(restore_cut_rewrite(file.c_str(), &waiting));
          ASSERT_EQ(waiting != nullptr, waits);
          if (!waiting) return;
          EXPECT_EQ(bytes_of(waiting), o);
          close_text_file(&waiting);
          EXPECT_EQ(entries_read(&in, "s.cfg", 1) + "|" + entries_read(&in, "s.cfg", 0), old_reads);
          CONFIG_FILE config("s.cfg", 1);
          EXPECT_FALSE(config.set_string(&in, "alpha", "new"));
          EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
        });
        EXPECT_EQ(reader.status, 0) << reader.out << reader.err;
        // One line a read: the waiting reader's, and the two modes' reads.
        EXPECT_EQ(lines_said(reader), waits ? 3 : 0) << reader.out;
        EXPECT_EQ(zt::read_text(file), text);
        EXPECT_EQ(zt::read_text(copy), waits ? copy_bytes : "");
        EXPECT_EQ(kept_names(), waits ? kept_name() + "\n" : "");
        if (!waits) continue;
        std::string then_text = o, then_reads = old_reads;
        if (then != WRITABLE) then_reads = root_reads;
        if (then == WRITABLE) {
          ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        } else if (then == ROOT_IN_PLACE) {
          then_text = by_root;
          zt::write_text(file, by_root);
        } else {
          then_text = by_root;
          const std::string fresh = folder + "/fresh";
          zt::write_text(fresh, by_root);
          ASSERT_EQ(chmod(fresh.c_str(), 0644), 0);
          ASSERT_EQ(rename(fresh.c_str(), file.c_str()), 0);
        }
        const zt::ChildResult later = as_reader(
            [&] { EXPECT_EQ(entries_read(&in, "s.cfg", 1) + "|" + entries_read(&in, "s.cfg", 0), then_reads); });
        EXPECT_EQ(later.status, 0) << later.out << later.err;
        EXPECT_EQ(lines_said(later), 0) << later.out;
        EXPECT_EQ(zt::read_text(file), then_text);
        EXPECT_EQ(kept_names(), "");
      }
    }
  }
}

// Wherever the old text cannot go back (a file system mounted read-only, a
// put-back's write or truncation that fails), reads take it from the copy,
// which waits on disk as it was; a write fails. Once the file takes writes
// again, the next read puts the old text back and the copy goes.
int refusing_open(const char* path, int flags) {
  if ((flags & O_ACCMODE) != O_RDONLY) {
    errno = EROFS;
    return -1;
  }
  return open(path, flags);
}
ssize_t failing_write(int, const void*, size_t, off_t) {
  errno = EIO;
  return -1;
}
int failing_truncate(int, off_t) {
  errno = EIO;
  return -1;
}

TEST_F(ConfigRewrite, AnOldTextThatCannotGoBackIsReadFromItsWaitingCopy) {
  zt::SeamRestore<int (*)(const char*, int)> restore_open(config_rewrite_open);
  zt::SeamRestore<ssize_t (*)(int, const void*, size_t, off_t)> restore_write(config_rewrite_write);
  zt::SeamRestore<int (*)(int, off_t)> restore_truncate(config_rewrite_truncate);
  FOLDER in{FOLDER::UNSET()};
  ASSERT_TRUE(in.set_if_directory(folder.c_str()));
  // The new text's start over the old: longer than the old text, or not.
  const std::string o = "alpha\n\tone\nbeta\n\ttwo\n", n = "alpha\n\tONE!\nbeta\n\t2\ngamma\n\tthree\n";
  const std::string within = n.substr(0, 9) + o.substr(9), past = n.substr(0, o.size() + 3);
  const struct {
    const char* what;
    const std::string& text;
    void (*fail)();
  } cases[] = {
      {"a read-only file system", within, [] { config_rewrite_open = refusing_open; }},
      {"a failing write", within, [] { config_rewrite_write = failing_write; }},
      {"a failing truncation", past, [] { config_rewrite_truncate = failing_truncate; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::write_text(file, c.text);
    keep(o, n);
    const std::string copy = kept_folder + "/" + kept_name();
    const std::string copy_bytes = zt::read_text(copy);
    c.fail();
    EXPECT_FALSE(restore_cut_rewrite(file.c_str()));
    TEXT_FILE* waiting = nullptr;
    EXPECT_TRUE(restore_cut_rewrite(file.c_str(), &waiting));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(bytes_of(waiting), o);
    close_text_file(&waiting);
    CONFIG_FILE config("s.cfg", 0);
    char value[CONFIG_VALUE_SIZE] = "";
    EXPECT_TRUE(config.get_string(&in, "alpha", value));
    EXPECT_STREQ(value, "one");
    EXPECT_FALSE(config.set_string(&in, "alpha", "new"));
    EXPECT_STREQ(last_error_argument,
                 "s.cfg: the old text of a rewrite of it cut short cannot go back into it yet; nothing is written");
    EXPECT_EQ(zt::read_text(file), c.text);
    EXPECT_EQ(zt::read_text(copy), copy_bytes);
    config_rewrite_open = restore_open.saved;
    config_rewrite_write = restore_write.saved;
    config_rewrite_truncate = restore_truncate.saved;
    EXPECT_TRUE(config.get_string(&in, "alpha", value));
    EXPECT_STREQ(value, "one");
    EXPECT_EQ(zt::read_text(file), o);
    EXPECT_EQ(kept_names(), "");
  }
}

// The copies' folder is used only while it is the user's own and closed to
// everyone else: another's, or one others may enter, read or write, is never
// written to nor read from. A rewrite in place then fails and says why, and
// a copy found there puts nothing back.
TEST_F(ConfigRewrite, ACopyFolderNotTheUsersAloneIsNeverUsed) {
  const std::string o = "alpha\n\tone\nbeta\n\ttwo\n", n = "alpha\n\tONE!\nbeta\n\t2\n";
  const std::string cut = n.substr(0, 9) + o.substr(9);
  const struct {
    const char* what;
    mode_t mode;
    bool another_user;
  } cases[] = {
      {"open to its group", 0770, false}, {"readable by all", 0744, false}, {"enterable by others", 0701, false},
      {"writable by others", 0702, false}, {"another user's", 0700, true},
  };
  for (const auto& c : cases) {
    if (c.another_user && geteuid() != 0) continue;  // only root gives a folder away
    SCOPED_TRACE(c.what);
    ASSERT_EQ(mkdir(kept_folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(kept_folder.c_str(), c.mode), 0);
    if (c.another_user) {
      ASSERT_EQ(chown(kept_folder.c_str(), 65534, 65534), 0);
    }
    zt::write_text(file, o);
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const char* why = nullptr;
    EXPECT_FALSE(rewrite_in_place(file, fd, n.data(), n.size(), &why));
    close(fd);
    EXPECT_STREQ(why, "its old text could not be kept aside; nothing is written");
    EXPECT_EQ(zt::read_text(file), o);
    EXPECT_EQ(kept_names(), "");
    // A copy put there by whoever could: the cut text stays as it is.
    zt::write_text(file, cut);
    keep(o, n);
    const std::string copy = kept_folder + "/" + kept_name();
    const std::string copy_bytes = zt::read_text(copy);
    EXPECT_TRUE(restore_cut_rewrite(file.c_str()));
    EXPECT_EQ(zt::read_text(file), cut);
    EXPECT_EQ(zt::read_text(copy), copy_bytes);
    ASSERT_EQ(zt::sh("rm -rf '" + kept_folder + "'"), 0);
  }
}

// The descriptors this process has open.
int open_descriptors() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    for (const struct dirent* e = readdir(dir); e; e = readdir(dir)) n += e->d_name[0] != '.';
    closedir(dir);
  }
  return n - 1;  // the listing's own
}

// Every way through a read, a rewrite in place and a replacement, however
// it ends, leaves no descriptor open.
TEST_F(ConfigRewrite, NoWayThroughLeavesADescriptorOpen) {
  zt::SeamRestore<int (*)(const char*, int)> restore_open(config_rewrite_open);
  zt::SeamRestore<ssize_t (*)(int, const void*, size_t, off_t)> restore_write(config_rewrite_write);
  FOLDER in{FOLDER::UNSET()};
  ASSERT_TRUE(in.set_if_directory(folder.c_str()));
  const std::string o = "alpha\n\tone\n", n = "alpha\n\tONE!\n", cut = "alpha\n\tOne\n";
  auto rewrite = [&] {
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    const char* why = nullptr;
    const bool ok = rewrite_in_place(file, fd, n.data(), n.size(), &why);
    close(fd);
    return ok;
  };
  auto replace = [&](bool ok) {
    REPLACEMENT replacement;
    const bool begun = replacement.begin(&in, "s.cfg");
    return begun && replacement.commit(ok);
  };
  const struct {
    const char* what;
    std::function<void()> set_up;
    std::function<bool()> run;
    bool ok;
  } ways[] = {
      {"a read with no copy", [&] { zt::write_text(file, o); }, [&] { return restore_cut_rewrite(file.c_str()); },
       true},
      {"a read that puts the old text back", [&] { zt::write_text(file, cut); keep(o, n); },
       [&] { return restore_cut_rewrite(file.c_str()); }, true},
      {"a read that drops a stray copy",
       [&] { zt::write_text(file, cut); keep(o, n); rename(file.c_str(), (folder + "/gone").c_str()); },
       [&] { return restore_cut_rewrite(file.c_str()); }, true},
      {"a read of a waiting copy", [&] { zt::write_text(file, cut); keep(o, n); config_rewrite_open = refusing_open; },
       [&] {
         TEXT_FILE* waiting = nullptr;
         const bool ok = restore_cut_rewrite(file.c_str(), &waiting) && waiting;
         close_text_file(&waiting);
         config_rewrite_open = restore_open.saved;
         return ok;
       },
       true},
      {"a rewrite in place", [&] { zt::write_text(file, o); }, rewrite, true},
      {"a rewrite in place that fails", [&] { zt::write_text(file, o); config_rewrite_write = failing_write; },
       [&] {
         const bool ok = rewrite();
         config_rewrite_write = restore_write.saved;
         return ok;
       },
       false},
      {"a replacement", [&] { zt::write_text(file, o); }, [&] { return replace(true); }, true},
      {"a new file", [&] { unlink(file.c_str()); }, [&] { return replace(true); }, true},
      {"a replacement given up", [&] { zt::write_text(file, o); }, [&] { return replace(false); }, false},
      {"a replacement never committed", [&] { zt::write_text(file, o); },
       [&] {
         REPLACEMENT replacement;
         return replacement.begin(&in, "s.cfg");
       },
       true},
      {"a folder at the name", [&] { unlink(file.c_str()); mkdir(file.c_str(), 0755); },
       [&] { return replace(true); }, false},
      {"a FIFO at the name", [&] { rmdir(file.c_str()); mkfifo(file.c_str(), 0644); },
       [&] { return replace(true); }, false},
      {"a link to nothing, another's where it may be",
       [&] {
         unlink(file.c_str());
         EXPECT_EQ(symlink("nothing", file.c_str()), 0);
         if (geteuid() == 0) {
           EXPECT_EQ(lchown(file.c_str(), 65534, 65534), 0);
         }
       },
       [&] { return replace(true); }, geteuid() != 0},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    way.set_up();
    const int before = open_descriptors();
    EXPECT_EQ(way.run(), way.ok);
    EXPECT_EQ(open_descriptors(), before);
  }
  unlink(file.c_str());
}

}  // namespace
