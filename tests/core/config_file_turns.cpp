// Writers of one configuration file take turns on a kernel lock, and reads
// never see a rewrite in place half done: waits counted on the test's own
// pause, locks held by the test as another process would hold them, and
// processes writing one file at once, some killed while they hold the turn.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "config_file.h"
#include "config_rewrite.h"
#include "config_test_seams.h"
#include "errors.h"
#include "folder_test_util.h"
#include "output_file.h"
#include "test_support.h"

namespace {

const char kWriterBusy[] = "s.cfg: another program holds it; nothing is written";
const char kCopyHeld[] = "another program holds the copy kept of a rewrite of it cut short; nothing is written";
const char kReadersBusy[] = "another program keeps reading it; nothing is written";
const char kRewriteUnderWay[] = "s.cfg: a rewrite of it in place has not ended within a second; nothing is read";

// The pause between tries, counted instead of slept; `during` runs at each
// pause (the other holder's moves).
int pauses = 0;
unsigned paused_ms = 0;
std::function<void(int)> during;
void counted_pause(unsigned ms) {
  ++pauses;
  paused_ms += ms;
  if (during) during(pauses);
}

class ConfigTurns : public ft::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    dir = zt::make_temp_dir("turns");
    file = dir + "/s.cfg";
    ASSERT_TRUE(in.set_if_directory(dir.c_str()));
    config_lock_pause = counted_pause;
    pauses = 0;
    paused_ms = 0;
    during = nullptr;
  }
  void TearDown() override {
    during = nullptr;
    SandboxTest::TearDown();
  }
  // The file's real path, as a kept copy names it, and the copy's name.
  std::string kept_copy() const {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return "<no file>";
    char name[64];
    snprintf(name, sizeof name, "%llx-%llx.kept", static_cast<unsigned long long>(st.st_dev),
             static_cast<unsigned long long>(st.st_ino));
    return ft::home() + "/.zorv-rewrites/" + name;
  }
  // A kept copy as a rewrite in place of the file writes it.
  void keep(const std::string& old_text, const std::string& new_text) const {
    char* real = realpath(file.c_str(), nullptr);
    const std::string path = real ? real : "";
    free(real);
    mkdir((ft::home() + "/.zorv-rewrites").c_str(), 0700);
    zt::write_text(kept_copy(), std::string("zorv kept text 2\n") + path + '\0' + std::to_string(old_text.size()) +
                                    "\n" + old_text + new_text);
  }
  // A write of "alpha": `text` written over the file by a rewrite in place,
  // or the value "two" set by an object in the given mode. *why says why it
  // failed.
  bool write_alpha(bool in_place, const std::string& text, INT_U8 cached, const char** why) {
    if (in_place) {
      const int target = open(file.c_str(), O_RDWR | O_CLOEXEC);
      const bool ok = rewrite_in_place(file, target, text.data(), text.size(), why);
      close(target);
      return ok;
    }
    CONFIG_FILE c("s.cfg", cached);
    const bool ok = c.set_string(&in, "alpha", "two");
    *why = last_error_argument;
    return ok;
  }
  std::string get(CONFIG_FILE& c, const char* id) {
    char value[CONFIG_VALUE_SIZE] = "untouched";
    if (!c.get_string(&in, id, value)) return "<" + std::to_string(last_error_code) + ">";
    return value;
  }
  std::string dir, file;
  FOLDER in{FOLDER::UNSET()};
  zt::SeamRestore<void (*)(unsigned)> restore_pause{config_lock_pause};
  zt::GlobalsRestore soft_error{last_error_code, last_error_argument};
};

// A descriptor holding a lock the way another process would: its own open
// of the file or folder.
struct HOLDER {
  int fd = -1;
  HOLDER() = default;
  HOLDER(const std::string& path, int how) { hold(path, how); }
  // LOCK_EX: the turn of writers (flock); F_WRLCK: a rewrite in place under
  // way (an open-file-description lock).
  void hold(const std::string& path, int how) {
    release();
    fd = open(path.c_str(), (how == LOCK_EX ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    if (how == LOCK_EX) {
      EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << path;
      return;
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0) << path;
  }
  void release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ~HOLDER() { release(); }
  HOLDER(const HOLDER&) = delete;
  HOLDER& operator=(const HOLDER&) = delete;
};

// The ways a write goes: each holds the turn from before it reads the old
// text until the new text has its name.
struct WRITE {
  const char* what;
  std::function<bool(CONFIG_FILE*, FOLDER*)> run;
  INT_U8 cached;
  bool read_first;  // the object reads the file before the turn is taken
};
const WRITE kWrites[] = {
    {"a fresh cached object", [](CONFIG_FILE* c, FOLDER* f) { return c->set_string(f, "b", "2"); }, 1, false},
    {"a held cached object", [](CONFIG_FILE* c, FOLDER* f) { return c->set_string(f, "b", "2"); }, 1, true},
    {"direct mode", [](CONFIG_FILE* c, FOLDER* f) { return c->set_string(f, "b", "2"); }, 0, false},
    {"write_all",
     [](CONFIG_FILE* c, FOLDER* f) {
       CONFIG_ENTRY* e = new CONFIG_ENTRY;
       e->index = c->entries.size();
       snprintf(e->id, sizeof e->id, "b");
       snprintf(e->value, sizeof e->value, "2");
       c->entries.push_back(e);
       return c->write_all(f);
     },
     1, true},
};

// A writer that cannot have its turn within about a second of pauses says
// that another program holds the file, and changes nothing; one whose turn
// comes during the wait writes. A name still free takes no turn: a folder
// held by another program delays no new file.
TEST_F(ConfigTurns, AWriterWaitsASecondForItsTurnThenChangesNothing) {
  for (const WRITE& w : kWrites) {
    for (bool existing : {true, false}) {
      if (!existing && w.read_first) continue;  // its table would come from no file
      for (int released_at : {0, 3}) {
        if (!existing && released_at) continue;
        SCOPED_TRACE(std::string(w.what) + (existing ? ", over a file" : ", a new file") +
                     (released_at ? ", the other writer done during the wait" : ", held throughout"));
        unlink(file.c_str());
        if (existing) zt::write_text(file, "a\n\t1\n");
        CONFIG_FILE c("s.cfg", w.cached);
        if (w.read_first) {
      ASSERT_TRUE(c.load_all(&in, 1));
    }
        HOLDER other(existing ? file : dir, LOCK_EX);
        pauses = 0;
        paused_ms = 0;
        during = [&](int n) {
          if (n == released_at) other.release();
        };
        const bool ok = w.run(&c, &in);
        if (released_at || !existing) {
          EXPECT_TRUE(ok) << last_error_argument;
          EXPECT_EQ(pauses, released_at);
          EXPECT_EQ(zt::read_text(file), existing ? "a\n\t1\nb\n\t2\n" : "b\n\t2\n");
          continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
        EXPECT_STREQ(last_error_argument, kWriterBusy);
        EXPECT_EQ(paused_ms, 1000u);
        EXPECT_EQ(zt::read_text(file), "a\n\t1\n");
        // Nothing but the file is left in its folder.
        std::string names;
        zt::sh("ls -A '" + dir + "'", &names);
        EXPECT_EQ(names, "s.cfg\n");
      }
    }
  }
}

// A file renamed over the name while a writer waited (the writer before it
// saved so) is the file the writer then takes its turn on and builds on.
TEST_F(ConfigTurns, AWriterBuildsOnTheFileTheWriterBeforeItPutInPlace) {
  for (const WRITE& w : kWrites) {
    SCOPED_TRACE(w.what);
    zt::write_text(file, "a\n\t1\n");
    CONFIG_FILE c("s.cfg", w.cached);
    if (w.read_first) {
      ASSERT_TRUE(c.load_all(&in, 1));
    }
    HOLDER other(file, LOCK_EX);
    pauses = 0;
    during = [&](int n) {
      if (n != 2) return;
      zt::write_text(dir + "/fresh", "a\n\t1\nc\n\t3\n");
      ASSERT_EQ(rename((dir + "/fresh").c_str(), file.c_str()), 0);
      other.release();
    };
    const bool ok = w.run(&c, &in);
    if (std::string(w.what) == "write_all") {
      // A table is never written over a file it has not read.
      EXPECT_FALSE(ok);
      EXPECT_STREQ(last_error_argument, "s.cfg: it is no longer the file that was read; nothing is written");
      EXPECT_EQ(zt::read_text(file), "a\n\t1\nc\n\t3\n");
      continue;
    }
    EXPECT_TRUE(ok) << last_error_argument;
    EXPECT_EQ(zt::read_text(file), "a\n\t1\nc\n\t3\nb\n\t2\n");
  }
}

// A name still free when a writer looked, made by another writer before
// the new file could take it (at each way a new file is put in place), is
// the file the writer then takes its turn on and builds on.
std::string made_at;  // the path a file is made at as the new one is put in place
int (*real_rename_new)(int, const char*, const char*);
int (*real_link)(int, const char*, const char*);
void make_at_the_name() {
  if (made_at.empty()) return;
  zt::write_text(made_at, "a\n\t1\n");
  made_at.clear();
}
int rename_new_after_another(int folder, const char* from, const char* to) {
  make_at_the_name();
  return real_rename_new(folder, from, to);
}
int no_rename_new(int, const char*, const char*) {
  errno = ENOSYS;
  return -1;
}
int link_after_another(int folder, const char* from, const char* to) {
  make_at_the_name();
  return real_link(folder, from, to);
}
int no_link_after_another(int, const char*, const char*) {
  make_at_the_name();
  errno = EPERM;
  return -1;
}

TEST_F(ConfigTurns, AWriterBuildsOnAFileMadeAtTheFreeNameBeforeItsOwn) {
  zt::SeamRestore<int (*)(int, const char*, const char*)> restore_rename(output_file_rename_new);
  zt::SeamRestore<int (*)(int, const char*, const char*)> restore_link(output_file_link);
  zt::GlobalsRestore restore_made(made_at);
  real_rename_new = output_file_rename_new;
  real_link = output_file_link;
  const struct {
    const char* what;
    int (*rename_new)(int, const char*, const char*);
    int (*link)(int, const char*, const char*);
  } ways[] = {
      {"a rename that replaces nothing", rename_new_after_another, real_link},
      {"a link", no_rename_new, link_after_another},
      {"an empty file made exclusively", no_rename_new, no_link_after_another},
  };
  for (const auto& way : ways) {
    for (const WRITE& w : kWrites) {
      if (w.read_first) continue;
      SCOPED_TRACE(std::string(way.what) + ", " + w.what);
      unlink(file.c_str());
      output_file_rename_new = way.rename_new;
      output_file_link = way.link;
      made_at = file;
      CONFIG_FILE c("s.cfg", w.cached);
      pauses = 0;
      EXPECT_TRUE(w.run(&c, &in)) << last_error_argument;
      EXPECT_TRUE(made_at.empty()) << "no file was made at the name";
      EXPECT_EQ(pauses, 0);
      EXPECT_EQ(zt::read_text(file), "a\n\t1\nb\n\t2\n");
      std::string names;
      zt::sh("ls -A '" + dir + "'", &names);
      EXPECT_EQ(names, "s.cfg\n");
    }
  }
}

// A name a writer looked at and found free, taken before its new file was
// opened, is judged as a taken name: the write begins again on that file
// and builds on it (a table read from no file is refused with its reason).
// Where the name is taken at every try, the write gives up after ten, says
// why, and leaves the file as it is.
int (*real_look)(int, const char*, struct stat*);
int looks = 0;
bool always_free = false;  // the look says the name is free while a file is there
int look_then_make(int folder, const char* name, struct stat* st) {
  ++looks;
  if (always_free && looks <= 50) return errno = ENOENT, -1;
  const int r = real_look(folder, name, st);
  if (r != 0 && errno == ENOENT) make_at_the_name();
  return r;
}

TEST_F(ConfigTurns, ANameTakenBetweenTheLookAndTheOpenIsBuiltOn) {
  zt::SeamRestore<int (*)(int, const char*, struct stat*)> restore_look(config_rewrite_look);
  zt::GlobalsRestore restore_made(made_at, looks, always_free);
  real_look = config_rewrite_look;
  config_rewrite_look = look_then_make;
  for (bool every_try : {false, true}) {
    for (const WRITE& w : kWrites) {
      SCOPED_TRACE(std::string(w.what) + (every_try ? ", taken at every try" : ""));
      unlink(file.c_str());
      CONFIG_FILE c("s.cfg", w.cached);
      if (w.read_first) {
        ASSERT_TRUE(c.load_all(&in, 0));
      }
      always_free = every_try;
      if (every_try) zt::write_text(file, "a\n\t1\n");
      made_at = every_try ? "" : file;
      looks = 0;
      set_last_error(ERROR_NONE, nullptr);
      const bool ok = w.run(&c, &in);
      EXPECT_TRUE(made_at.empty());
      if (every_try) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(looks, 10);
        EXPECT_STREQ(last_error_argument, "s.cfg: another file took its name meanwhile; nothing is written");
        EXPECT_EQ(zt::read_text(file), "a\n\t1\n");
      } else if (std::string(w.what) == "write_all") {
        // A table is never written over a file it has not read.
        EXPECT_FALSE(ok);
        EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
        EXPECT_STREQ(last_error_argument, "s.cfg: it is no longer the file that was read; nothing is written");
        EXPECT_EQ(zt::read_text(file), "a\n\t1\n");
      } else {
        EXPECT_TRUE(ok) << last_error_argument;
        EXPECT_EQ(zt::read_text(file), "a\n\t1\nb\n\t2\n");
      }
      std::string names;
      zt::sh("ls -A '" + dir + "'", &names);
      EXPECT_EQ(names, "s.cfg\n");
    }
  }
}

// A table read from no file, written whole where another file took the free
// name as the new one was put in place, is refused and says why; that file
// stays as it was.
TEST_F(ConfigTurns, ATableWrittenWholeIsNeverPutOverAFileMadeMeanwhile) {
  zt::SeamRestore<int (*)(int, const char*, const char*)> restore_rename(output_file_rename_new);
  zt::GlobalsRestore restore_made(made_at);
  real_rename_new = output_file_rename_new;
  output_file_rename_new = rename_new_after_another;
  unlink(file.c_str());
  CONFIG_FILE c("s.cfg", 1);
  ASSERT_TRUE(c.load_all(&in, 0));
  made_at = file;
  set_last_error(ERROR_NONE, nullptr);
  EXPECT_FALSE(kWrites[3].run(&c, &in));
  EXPECT_TRUE(made_at.empty());
  EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
  EXPECT_STREQ(last_error_argument, "s.cfg: it is no longer the file that was read; nothing is written");
  EXPECT_EQ(zt::read_text(file), "a\n\t1\n");
}

// Where a new file can be put in place only over an empty one made
// exclusively (neither a rename that replaces nothing nor a link is
// offered), the empty file's turn is held until the whole one is there: a
// writer that finds the empty file waits for it, then builds on the whole
// file, and both writes that said success are in it.
int turn_say = -1, turn_go = -1;
char other_said = 0;  // 'p' once the other writer waits for its turn
pid_t other_writer = -1;
INT_U8 other_cached = 1;
FOLDER* other_in = nullptr;
int (*real_place_rename)(int, const char*, int, const char*);
// The other writer's first pause tells the test that it waits, and waits
// for the test's word.
void tell_and_wait(unsigned) {
  if (turn_say < 0) return;
  char go = 0;
  if (write(turn_say, "p", 1) != 1 || read(turn_go, &go, 1) != 1) _exit(6);
  close(turn_say);
  turn_say = -1;
}
// Closes every descriptor but the standard ones and `keep`: the other
// writer holds nothing of this one's.
void close_all_but(int keep_a, int keep_b) {
  std::vector<int> open_fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    for (const struct dirent* e = readdir(d); e; e = readdir(d)) open_fds.push_back(atoi(e->d_name));
    closedir(d);
  }
  for (int fd : open_fds)
    if (fd > 2 && fd != keep_a && fd != keep_b) close(fd);
}
int rename_beside_another_writer(int from_folder, const char* from, int to_folder, const char* to) {
  if (other_writer < 0 && strcmp(to, "s.cfg") == 0) {
    int say[2], go[2];
    if (pipe(say) != 0 || pipe(go) != 0) return errno = EIO, -1;
    other_writer = fork();
    if (other_writer == 0) {
      close_all_but(say[1], go[0]);
      turn_say = say[1];
      turn_go = go[0];
      config_lock_pause = tell_and_wait;
      during = nullptr;
      CONFIG_FILE c("s.cfg", other_cached);
      _exit(c.set_string(other_in, "b", "2") ? 0 : 1);
    }
    close(say[1]);
    close(go[0]);
    // Nothing comes if it ended without waiting.
    if (read(say[0], &other_said, 1) != 1) other_said = 0;
    close(say[0]);
    turn_go = go[1];
  }
  return real_place_rename(from_folder, from, to_folder, to);
}

TEST_F(ConfigTurns, AWriterThatFindsTheEmptyFileOfANewOneBuildsOnTheWholeOne) {
  zt::SeamRestore<int (*)(int, const char*, const char*)> restore_rename_new(output_file_rename_new);
  zt::SeamRestore<int (*)(int, const char*, const char*)> restore_link(output_file_link);
  zt::SeamRestore<int (*)(int, const char*, int, const char*)> restore_rename(output_file_rename);
  zt::GlobalsRestore restore_turn(turn_say, turn_go, other_said, other_writer, other_cached, other_in);
  output_file_rename_new = no_rename_new;
  output_file_link = [](int, const char*, const char*) { return errno = EPERM, -1; };
  real_place_rename = output_file_rename;
  output_file_rename = rename_beside_another_writer;
  other_in = &in;
  for (INT_U8 ours : {1, 0}) {
    for (INT_U8 other : {1, 0}) {
      SCOPED_TRACE(std::string(ours ? "cached" : "direct") + ", the other " + (other ? "cached" : "direct"));
      unlink(file.c_str());
      other_writer = -1;
      other_cached = other;
      other_said = 0;
      CONFIG_FILE c("s.cfg", ours);
      const bool ok = c.set_string(&in, "a", "1");
      ASSERT_GT(other_writer, 0) << "no new file was put in place";
      const bool waited = other_said == 'p';
      // One that did not wait has ended: no one reads the word.
      if (waited && write(turn_go, "g", 1) != 1) ADD_FAILURE() << "the other writer is gone";
      close(turn_go);
      int status = 0;
      ASSERT_EQ(waitpid(other_writer, &status, 0), other_writer);
      EXPECT_TRUE(waited) << "the other writer built on the empty file at once";
      EXPECT_TRUE(ok) << last_error_argument;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(zt::read_text(file), "a\n\t1\nb\n\t2\n");
    }
  }
}

// The library holds every folder of "$TEMP" it uses, and its private
// temporary folder, for the whole run: a new file is made in each at once,
// by a cached object, in direct mode and by a table written whole.
TEST_F(ConfigTurns, ANewFileIsMadeAtOnceInTheFoldersTheLibraryHolds) {
  const struct {
    const char* what;
    bool (*reach)(FOLDER*);
  } folders[] = {
      {"the temporary folder", [](FOLDER* f) { return f->set("$TEMP") != 0; }},
      {"a folder below it", [](FOLDER* f) { return f->set("$TEMP") && f->enter("below", 1); }},
      {"a level of its own below it", [](FOLDER* f) { return f->set("$TEMP/level", 1) != 0; }},
      {"the private temporary folder", [](FOLDER* f) { return get_private_temp_folder(f); }},
  };
  for (const auto& held : folders) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(std::string(held.what) + (cached ? ", cached" : ", direct"));
      const zt::ChildResult r = zt::run_in_child([&] {
        FOLDER base;
        set_base_path(&base, "Turns Run");
        FOLDER at;
        if (!held.reach(&at)) _exit(3);
        // Each row makes its files anew.
        at.remove_file("s.cfg");
        at.remove_file("t.cfg");
        pauses = 0;
        CONFIG_FILE c("s.cfg", cached);
        const bool ok = c.set_string(&at, "b", "2");
        CONFIG_FILE whole("t.cfg", 1);
        CONFIG_ENTRY* e = new CONFIG_ENTRY;
        e->index = 0;
        snprintf(e->id, sizeof e->id, "c");
        snprintf(e->value, sizeof e->value, "3");
        whole.entries.push_back(e);
        const bool whole_ok = whole.write_all(&at);
        printf("%d %d %d %s\n", ok, whole_ok, pauses, last_error_argument);
        printf("%s", (zt::read_text(std::string(at.path) + "/s.cfg") + zt::read_text(std::string(at.path) + "/t.cfg")).c_str());
        fflush(stdout);
        remove_private_temp_folder();
        _exit(0);
      });
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "1 1 0 \nb\n\t2\nc\n\t3\n") << r.err;
    }
  }
}

// A name that others keep taking, a new file each time the writer opens
// the one there, is given up after a bounded number of tries.
int (*real_open_at)(int, const char*, int);
std::string replaced_path;
int opens = 0;
int replacing_open_at(int folder, const char* name, int flags) {
  const int fd = real_open_at(folder, name, flags);
  ++opens;
  const std::string fresh = replaced_path + ".new";
  zt::write_text(fresh, "a\n\t" + std::to_string(opens) + "\n");
  if (rename(fresh.c_str(), replaced_path.c_str()) != 0) ADD_FAILURE() << "cannot rename over " << replaced_path;
  return fd;
}

TEST_F(ConfigTurns, ANameOthersKeepTakingIsGivenUp) {
  zt::SeamRestore<int (*)(int, const char*, int)> restore(config_file_open_at);
  real_open_at = config_file_open_at;
  config_file_open_at = replacing_open_at;
  replaced_path = file;
  opens = 0;
  zt::write_text(file, "a\n\t0\n");
  CONFIG_FILE c("s.cfg", 1);
  EXPECT_FALSE(c.set_string(&in, "b", "2"));
  EXPECT_STREQ(last_error_argument, "s.cfg: other files kept taking its name; nothing is written");
  EXPECT_EQ(opens, 100);
  EXPECT_EQ(zt::read_text(file), "a\n\t100\n");
}

// The file open for reading with the read lock the library's readers take;
// -1 when it cannot be had.
int read_locked(const std::string& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A cut rewrite goes back only once its readers are done: a read of the
// cut text by another user (whose reads never see this user's copy) that
// goes on past the wait leaves the file as it is, and this read takes the
// old text from the copy meanwhile.
TEST_F(ConfigTurns, AnOldTextGoesBackOnlyOnceTheReadersOfTheCutOneAreDone) {
  const std::string o = "alpha\n\tone\nbeta\n\ttwo\n", n = "alpha\n\tONE!\nbeta\n\t2\n";
  const std::string cut = n.substr(0, 9) + o.substr(9);
  for (int done_at : {0, 3}) {
    SCOPED_TRACE(done_at ? "the reader done during the wait" : "read throughout");
    zt::write_text(file, cut);
    keep(o, n);
    const std::string copy = kept_copy();
    int held = read_locked(file);
    ASSERT_GE(held, 0);
    pauses = 0;
    paused_ms = 0;
    during = [&](int at) {
      if (at == done_at) {
        close(held);
        held = -1;
      }
    };
    CONFIG_FILE c("s.cfg", 0);
    EXPECT_EQ(get(c, "alpha"), "one");
    if (held >= 0) close(held);
    EXPECT_EQ(zt::read_text(file), done_at ? o : cut);
    EXPECT_EQ(zt::file_exists(copy), !done_at);
    if (!done_at) {
      EXPECT_EQ(paused_ms, 1000u);
    }
    unlink(copy.c_str());
  }
}

// A writer killed while it holds its turn holds up no one: the kernel lets
// the lock go with it. Until then another writer waits its second and
// changes nothing; after, it writes at once, over the old text, which the
// killed write left as it was.
int held_signal = -1;
int signalling_sync(int, bool) {
  if (write(held_signal, "h", 1) != 1) _exit(5);
  for (;;) pause();
}

TEST_F(ConfigTurns, AWriterKilledInItsTurnHoldsUpNoOne) {
  for (INT_U8 cached : {1, 0}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    zt::write_text(file, "a\n\t1\n");
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      close(held[0]);
      held_signal = held[1];
      output_file_sync = signalling_sync;
      CONFIG_FILE c("s.cfg", cached);
      c.set_string(&in, "killed", "k");
      _exit(0);
    }
    close(held[1]);
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);  // at its sync, in its turn
    close(held[0]);
    CONFIG_FILE c("s.cfg", cached);
    pauses = 0;
    paused_ms = 0;
    EXPECT_FALSE(c.set_string(&in, "b", "2"));
    EXPECT_STREQ(last_error_argument, kWriterBusy);
    EXPECT_EQ(paused_ms, 1000u);
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    pauses = 0;
    EXPECT_TRUE(c.set_string(&in, "b", "2")) << last_error_argument;
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(zt::read_text(file), "a\n\t1\nb\n\t2\n");
  }
}

// A writer in its turn that finds a cut rewrite's copy held (by a reader
// looking it over, as any read of the folder does) waits for it: no other
// rewrite of the file can be under way. Only a hold through the wait fails
// the write, and then nothing changes. Both ways a writer meets the copy:
// settling it before it reads the old text, and keeping its own text aside.
TEST_F(ConfigTurns, AWriterWaitsForAReaderLookingACutRewritesCopyOver) {
  const std::string o = "alpha\n\tone\n", n = "alpha\n\tONE!\n";
  const std::string cut = n.substr(0, 9) + o.substr(9);
  const std::string text = "alpha\n\ttwo\n";
  for (bool in_place : {false, true}) {
    for (int done_at : {0, 3}) {
      SCOPED_TRACE(std::string(in_place ? "its own text kept aside" : "the copy settled first") +
                   (done_at ? ", the reader done during the wait" : ", held throughout"));
      zt::write_text(file, cut);
      keep(o, n);
      const std::string copy = kept_copy();
      HOLDER reader(copy, LOCK_EX);
      pauses = 0;
      paused_ms = 0;
      during = [&](int at) {
        if (at == done_at) reader.release();
      };
      const char* why = nullptr;
      const bool ok = write_alpha(in_place, text, 0, &why);
      reader.release();
      EXPECT_EQ(ok, done_at != 0) << why;
      if (done_at) {
        EXPECT_EQ(zt::read_text(file), text);
        EXPECT_EQ(pauses, done_at);
        EXPECT_FALSE(zt::file_exists(copy));
      } else {
        EXPECT_STREQ(why, in_place ? kCopyHeld : (std::string("s.cfg: ") + kCopyHeld).c_str());
        EXPECT_EQ(paused_ms, 1000u);
        EXPECT_EQ(zt::read_text(file), cut);
        EXPECT_TRUE(zt::file_exists(copy));
      }
      during = nullptr;
      unlink(copy.c_str());
    }
  }
}

// A read during a rewrite in place (the file holds the new text's start over
// the old) or during a put-back of a cut one's old text waits for it; one
// that goes on past the wait is read from the old text kept aside, or the
// read fails and says why: never the text half written. A copy that a live
// rewrite holds while no one changes the bytes lies beside a whole text,
// which is read at once, as it is.
TEST_F(ConfigTurns, AReadDuringARewriteInPlaceNeverGivesItsHalfWrittenText) {
  const std::string o = "alpha\n\tone\nbeta\n\ttwo\n", n = "alpha\n\tONE!\nbeta\n\t2\n";
  const std::string cut = n.substr(0, 9) + o.substr(9);  // "alpha\n\tONe\n..."
  enum HELD { REWRITE, REWRITE_COPY_LATER, REWRITE_WITHOUT_COPY, PUT_BACK_IN_TURN, PUT_BACK, LIVE_COPY, LIVE_COPY_NEW };
  const struct {
    const char* what;
    HELD held;
  } cases[] = {
      {"a rewrite in place under way", REWRITE},
      {"a rewrite in place whose copy is made once the read has looked", REWRITE_COPY_LATER},
      {"a rewrite in place by another user, whose copy is not ours", REWRITE_WITHOUT_COPY},
      {"a writer putting a cut rewrite's old text back in its turn", PUT_BACK_IN_TURN},
      {"a reader putting a cut rewrite's old text back", PUT_BACK},
      {"a rewrite in place whose bytes do not change yet", LIVE_COPY},
      {"a rewrite in place whose new text is on the disk", LIVE_COPY_NEW},
  };
  for (const auto& k : cases) {
    for (INT_U8 cached : {1, 0}) {
      for (int done_at : {0, 2}) {
        // Nothing is waited for beside a whole text.
        const bool live = k.held == LIVE_COPY || k.held == LIVE_COPY_NEW;
        if (done_at && live) continue;
        SCOPED_TRACE(std::string(k.what) + (cached ? ", cached" : ", direct") +
                     (done_at ? ", done during the wait" : ", through the wait"));
        const bool put_back = k.held == PUT_BACK_IN_TURN || k.held == PUT_BACK;
        const std::string whole = k.held == LIVE_COPY ? o : n;
        zt::write_text(file, live ? whole : cut);
        const bool copy_now = k.held != REWRITE_WITHOUT_COPY && k.held != REWRITE_COPY_LATER;
        if (copy_now) keep(o, n);
        const std::string copy = kept_copy();
        HOLDER turn, rewrite, copy_lock;
        if (!live) rewrite.hold(file, F_WRLCK);
        if (k.held != PUT_BACK) turn.hold(file, LOCK_EX);
        if (copy_now) copy_lock.hold(copy, LOCK_EX);
        pauses = 0;
        paused_ms = 0;
        // The rewrite ends with its new text whole, a put-back with the old
        // one; the copy goes.
        during = [&](int at) {
          if (at == 1 && k.held == REWRITE_COPY_LATER) {
            keep(o, n);
            copy_lock.hold(copy, LOCK_EX);
          }
          if (at != done_at) return;
          zt::write_text(file, put_back ? o : n);
          unlink(copy.c_str());
          rewrite.release();
          copy_lock.release();
          turn.release();
        };
        CONFIG_FILE c("s.cfg", cached);
        const std::string got = get(c, "alpha");
        if (done_at) {
          EXPECT_EQ(got, put_back ? "one" : "ONE!");
        } else if (k.held == REWRITE_WITHOUT_COPY) {
          EXPECT_EQ(got, "<" + std::to_string(ERROR_CONFIG_OPEN) + ">");
          EXPECT_STREQ(last_error_argument, kRewriteUnderWay);
          EXPECT_EQ(paused_ms, 1000u);
        } else {
          EXPECT_EQ(got, k.held == LIVE_COPY_NEW ? "ONE!" : "one");
          // Only the bytes' lock costs the reader a wait.
          EXPECT_EQ(paused_ms, live ? 0u : 1000u);
        }
        // Nothing the reader did changed the file or the copy.
        EXPECT_EQ(zt::read_text(file), done_at ? (put_back ? o : n) : live ? whole : cut);
        EXPECT_EQ(zt::file_exists(copy), !done_at && k.held != REWRITE_WITHOUT_COPY);
        during = nullptr;
        turn.release();
        rewrite.release();
        copy_lock.release();
        unlink(copy.c_str());
      }
    }
  }
}

// A put-back judges the file and writes under one hold of the bytes' lock.
// A reader of this user's finds a cut rewrite's copy while another reads
// the cut text; meanwhile another user, who never sees this user's copy,
// writes the file in place and is told success: the put-back then finds a
// text written since, which stays whole, and the copy goes.
TEST_F(ConfigTurns, APutBackNeverUndoesAWriteThatCameWhileItWaited) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to write as another user";
  ft::nobody_home();
  const std::string o = "alpha\n\tone\nbeta\n\ttwo\n", n = "alpha\n\tONE!\nbeta\n\t2\n";
  const std::string cut = n.substr(0, 9) + o.substr(9);
  // The other user's write, built on the cut text, which it cannot tell from
  // a whole one.
  const std::string theirs = "alpha\n\ttwo\nbeta\n\ttwo\n";
  // It may write the file, but make no file beside it: it writes in place.
  struct stat folder_was;
  ASSERT_EQ(stat(dir.c_str(), &folder_was), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  for (INT_U8 cached : {1, 0}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    zt::write_text(file, cut);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    keep(o, n);
    const std::string copy = kept_copy();
    int reader = read_locked(file);
    ASSERT_GE(reader, 0);
    zt::ChildResult other;
    pauses = 0;
    during = [&](int at) {
      if (at != 1) return;
      close(reader);
      reader = -1;
      other = zt::run_in_child([&] {
        during = nullptr;
        ft::become_nobody();
        CONFIG_FILE c("s.cfg", 0);
        if (!c.set_string(&in, "alpha", "two")) {
          printf("%s", last_error_argument);
          _exit(1);
        }
      });
    };
    CONFIG_FILE c("s.cfg", cached);
    const std::string got = get(c, "alpha");
    during = nullptr;
    if (reader >= 0) close(reader);
    EXPECT_GE(pauses, 1);
    EXPECT_EQ(other.status, 0) << other.out << other.err;
    EXPECT_EQ(zt::read_text(file), theirs);
    EXPECT_EQ(got, "two");
    EXPECT_FALSE(zt::file_exists(copy));
  }
  chmod(dir.c_str(), folder_was.st_mode & 07777);
}

// A put-back acts only on the copy still at its name once it holds the
// bytes' lock: a copy settled, and replaced by another cut rewrite's with
// another old text, while the put-back waited for readers of the cut text,
// is never judged by nor put back from; the copy now there is.
TEST_F(ConfigTurns, APutBackActsOnlyOnTheCopyStillAtItsName) {
  const std::string first_old = "alpha\n\tone\n", second_old = "alpha\n\tune\n", n = "alpha\n\tONE!\n";
  // What a cut of the new text over either old text leaves.
  const std::string cut = n.substr(0, 9) + first_old.substr(9);
  ASSERT_EQ(cut, n.substr(0, 9) + second_old.substr(9));
  for (INT_U8 cached : {1, 0}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    zt::write_text(file, cut);
    keep(first_old, n);
    const std::string copy = kept_copy();
    int reader = read_locked(file);
    ASSERT_GE(reader, 0);
    pauses = 0;
    during = [&](int at) {
      if (at != 1) return;
      close(reader);
      reader = -1;
      unlink(copy.c_str());
      keep(second_old, n);
    };
    CONFIG_FILE c("s.cfg", cached);
    const std::string got = get(c, "alpha");
    during = nullptr;
    if (reader >= 0) close(reader);
    EXPECT_GE(pauses, 1);
    EXPECT_EQ(got, "une");
    EXPECT_EQ(zt::read_text(file), second_old);
    EXPECT_FALSE(zt::file_exists(copy));
  }
}

// Whoever reads the file's bytes holds a lock on them meanwhile: a reader
// its read lock, a put-back its write lock. Every read of the file's bytes
// by a reader of either mode, and by a reader's or a writer's put-back, is
// looked at as it happens.
ino_t watched_inode = 0;
int watched_reads = 0;
std::string unlocked_reads;
ssize_t watched_read(int fd, void* data, size_t size, off_t at) {
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_ino == watched_inode) {
    ++watched_reads;
    const int other = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (other >= 0 && fcntl(other, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK)
      unlocked_reads += "read " + std::to_string(watched_reads) + " ";
    if (other >= 0) close(other);
  }
  return pread(fd, data, size, at);
}

TEST_F(ConfigTurns, TheFilesBytesAreReadOnlyUnderTheirLock) {
  zt::SeamRestore<ssize_t (*)(int, void*, size_t, off_t)> restore_read(config_rewrite_read);
  zt::GlobalsRestore restore_watch(watched_inode, watched_reads, unlocked_reads);
  config_rewrite_read = watched_read;
  const std::string o = "alpha\n\tone\n", n = "alpha\n\tONE!\n";
  const std::string cut = n.substr(0, 9) + o.substr(9);
  for (bool writer : {false, true}) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(std::string(writer ? "a writer" : "a reader") + (cached ? ", cached" : ", direct"));
      zt::write_text(file, cut);
      keep(o, n);
      struct stat st;
      ASSERT_EQ(stat(file.c_str(), &st), 0);
      watched_inode = st.st_ino;
      watched_reads = 0;
      unlocked_reads.clear();
      CONFIG_FILE c("s.cfg", cached);
      if (writer) {
        // Judged and put back in its turn, then replaced.
        EXPECT_TRUE(c.set_string(&in, "alpha", "two")) << last_error_argument;
        EXPECT_EQ(zt::read_text(file), "alpha\n\ttwo\n");
        EXPECT_GE(watched_reads, 1);
      } else {
        // Taken, judged and put back, taken again.
        EXPECT_EQ(get(c, "alpha"), "one");
        EXPECT_GE(watched_reads, 3);
      }
      EXPECT_EQ(unlocked_reads, "");
    }
  }
}

// The moment a program first lets a lock go (a kept copy's, or a file's
// bytes'): `at_let_go` runs there, once, just after the real call.
std::function<void()> at_let_go;
int (*real_release_copy)(int);
int (*real_unlock_bytes)(int);
int let_go_then(int (*real)(int), int fd) {
  const int r = real(fd);
  if (at_let_go) std::exchange(at_let_go, nullptr)();
  return r;
}
int release_copy_then(int fd) { return let_go_then(real_release_copy, fd); }
int unlock_bytes_then(int fd) { return let_go_then(real_unlock_bytes, fd); }
// Writes that put at most `write_room` bytes more in any file, then fail.
size_t write_room = 0;
ssize_t cut_short_write(int fd, const void* data, size_t size, off_t at) {
  if (write_room == 0) return errno = EIO, -1;
  const size_t n = std::min(size, write_room);
  write_room -= n;
  return pwrite(fd, data, n, at);
}

// A read of this user's that comes the moment a program lets its first lock
// go never takes what a cut left: where a rewrite in place or a put-back
// leaves a cut text, the copy's lock goes before the bytes' (the next reader
// finds the copy free and settles it, or waits on the bytes and reads the
// old text from the copy); a reader looks the copy over before its read
// lock goes (a put-back after that may drop the copy, never undo the look).
// Nor does the program itself, when it reads. The other read runs in the
// program's thread, on descriptors of its own, whose locks are as another
// process's would be.
TEST_F(ConfigTurns, AReadTheMomentALockGoesNeverTakesACutText) {
  zt::SeamRestore<int (*)(int)> restore_release(config_rewrite_release_copy);
  zt::SeamRestore<int (*)(int)> restore_unlock(config_rewrite_unlock_bytes);
  zt::SeamRestore<ssize_t (*)(int, const void*, size_t, off_t)> restore_write(config_rewrite_write);
  zt::SeamRestore<ssize_t (*)(int, void*, size_t, off_t)> restore_read(config_rewrite_read);
  zt::GlobalsRestore restore_moment(at_let_go, real_release_copy, real_unlock_bytes, write_room, ct::unread_inode);
  real_release_copy = restore_release.saved;
  real_unlock_bytes = restore_unlock.saved;
  config_rewrite_release_copy = release_copy_then;
  config_rewrite_unlock_bytes = unlock_bytes_then;
  const std::string o = "alpha\n\tone\nbeta\n\ttwo\n", n = "alpha\n\tONE!\nbeta\n\t2\n";
  const std::string cut = n.substr(0, 10) + o.substr(10);  // alpha is "ONE"
  auto read_alpha = [&] {
    CONFIG_FILE c("s.cfg", 1);
    return get(c, "alpha");
  };
  enum ACTOR { REWRITE, PUT_BACK_UNWRITTEN, PUT_BACK_UNREAD, READ };
  const struct {
    const char* what;
    ACTOR actor;
  } cases[] = {
      {"a rewrite in place cut short by its writes, which cannot put the old text back", REWRITE},
      {"a put-back whose writes fail", PUT_BACK_UNWRITTEN},
      {"a put-back that cannot read the file", PUT_BACK_UNREAD},
      {"a reader that finds the cut text and the copy free", READ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::write_text(file, c.actor == REWRITE ? o : cut);
    if (c.actor != REWRITE) keep(o, n);
    const std::string copy = kept_copy();
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    std::string at_moment = "<not read>", own = "one";
    at_let_go = [&] {
      config_rewrite_write = restore_write.saved;
      config_rewrite_read = restore_read.saved;
      at_moment = read_alpha();
    };
    if (c.actor == REWRITE) {
      write_room = 10;
      config_rewrite_write = cut_short_write;
      const char* why = nullptr;
      EXPECT_FALSE(write_alpha(true, n, 1, &why));
    } else if (c.actor == READ) {
      own = read_alpha();
    } else {
      write_room = 0;
      ct::unread_inode = st.st_ino;
      if (c.actor == PUT_BACK_UNWRITTEN) config_rewrite_write = cut_short_write;
      if (c.actor == PUT_BACK_UNREAD) config_rewrite_read = ct::unreadable_file;
      EXPECT_FALSE(restore_cut_rewrite(file.c_str()));
    }
    EXPECT_FALSE(at_let_go) << "no lock was let go";
    at_let_go = nullptr;
    config_rewrite_write = restore_write.saved;
    config_rewrite_read = restore_read.saved;
    EXPECT_EQ(at_moment, "one");
    EXPECT_EQ(own, "one");
    // The cut text goes back at the next read at the latest.
    EXPECT_EQ(read_alpha(), "one");
    EXPECT_EQ(zt::read_text(file), o);
    EXPECT_FALSE(zt::file_exists(copy));
  }
}

// A live rewrite in place, stopped at every moment of it (each call it makes
// to sync, write or cut a file, before the call and after): a read by the
// writer's own user, who finds its kept copy, gives the old text or the new
// one whole, never fails, and waits only while the writer holds the bytes'
// lock: from its first write until the new text is on the disk. The writer
// holds its turn throughout.
enum STOP_KIND : char {
  STOP_SYNC = 'y',
  STOP_FOLDER_SYNC = 'd',
  STOP_FILE_SYNC = 'f',  // the file's own
  STOP_WRITE = 'w',
  STOP_CUT = 't'
};
int stop_at = 0, calls_seen = 0, stop_say = -1, stop_go = -1, stop_target = -1;
int (*real_stop_sync)(int, bool);
void stop_here(STOP_KIND kind) {
  if (++calls_seen != stop_at) return;
  const char said[2] = {'s', kind};
  char go = 0;
  if (write(stop_say, said, 2) != 2 || read(stop_go, &go, 1) != 1) _exit(6);
}
int stopping_sync(int fd, bool file_system) {
  const STOP_KIND kind = fd == stop_target ? STOP_FILE_SYNC : STOP_SYNC;
  stop_here(kind);
  const int r = real_stop_sync(fd, file_system);
  stop_here(kind);
  return r;
}
int stopping_folder_sync(int fd) {
  stop_here(STOP_FOLDER_SYNC);
  const int r = fsync(fd);
  stop_here(STOP_FOLDER_SYNC);
  return r;
}
ssize_t stopping_write(int fd, const void* data, size_t size, off_t at) {
  stop_here(STOP_WRITE);
  const ssize_t r = pwrite(fd, data, size, at);
  stop_here(STOP_WRITE);
  return r;
}
int stopping_truncate(int fd, off_t size) {
  stop_here(STOP_CUT);
  const int r = ftruncate(fd, size);
  stop_here(STOP_CUT);
  return r;
}

TEST_F(ConfigTurns, AReaderBesideALiveRewriteWaitsOnlyWhileTheBytesChange) {
  const std::string o = "alpha\n\tone\nbeta\n\ttwo\n", n = "alpha\n\tONE!\nbeta\n\t2\ngamma\n\t3\n";
  int moments = 0, waited = 0, old_reads = 0, new_reads = 0;
  for (INT_U8 cached : {1, 0}) {
    for (int at = 1;; at++) {
      SCOPED_TRACE(std::string(cached ? "cached" : "direct") + ", stopped at moment " + std::to_string(at));
      zt::write_text(file, o);
      int say[2], go[2];
      ASSERT_EQ(pipe(say), 0);
      ASSERT_EQ(pipe(go), 0);
      const pid_t writer = fork();
      if (writer == 0) {
        close(say[0]);
        close(go[1]);
        stop_say = say[1];
        stop_go = go[0];
        stop_at = at;
        real_stop_sync = output_file_sync;
        output_file_sync = stopping_sync;
        config_rewrite_write = stopping_write;
        config_rewrite_truncate = stopping_truncate;
        config_rewrite_sync_folder = stopping_folder_sync;
        const int target = open(file.c_str(), O_RDWR | O_CLOEXEC);
        stop_target = target;
        const char* why = nullptr;
        const bool ok = target >= 0 && flock(target, LOCK_EX) == 0 &&
                        rewrite_in_place(file, target, n.data(), n.size(), &why);
        const char end[2] = {'e', ok ? '1' : '0'};
        _exit(write(say[1], end, 2) == 2 ? 0 : 7);
      }
      close(say[1]);
      close(go[0]);
      char said[2] = {0, 0};
      ASSERT_EQ(read(say[0], said, 2), 2);
      bool released = said[0] == 'e';
      // Lets the writer run to its end and waits for it.
      auto release = [&] {
        if (released) return;
        released = true;
        char end[2] = {0, 0};
        if (write(go[1], "g", 1) != 1 || read(say[0], end, 2) != 2 || end[0] != 'e' || end[1] != '1')
          ADD_FAILURE() << "the writer did not end well";
      };
      const bool stopped = !released;
      std::string got;
      if (stopped) {
        ++moments;
        pauses = 0;
        during = [&](int) { release(); };
        CONFIG_FILE c("s.cfg", cached);
        got = get(c, "alpha");
        during = nullptr;
        const bool in_lock = said[1] == STOP_WRITE || said[1] == STOP_CUT || said[1] == STOP_FILE_SYNC;
        // Only the bytes' lock is waited for, and only until they are whole.
        EXPECT_EQ(pauses, in_lock ? 1 : 0) << "stopped at " << said[1];
        if (in_lock) {
          ++waited;
          EXPECT_EQ(got, "ONE!");
        }
        EXPECT_TRUE(got == "one" || got == "ONE!") << got << " " << last_error_argument;
        old_reads += got == "one";
        new_reads += got == "ONE!";
      }
      release();
      close(say[0]);
      close(go[1]);
      int status = 0;
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(zt::read_text(file), n);
      if (!stopped) break;
    }
  }
  // Both kinds of moment were met: before the bytes change, and from then
  // until the new text is on the disk. The new text is read only once the
  // writer, let go, has put it there: every moment stopped at comes before
  // the writer lets its lock go.
  EXPECT_GT(moments, 10);
  EXPECT_GT(waited, 0);
  EXPECT_GT(old_reads, 0);
  EXPECT_EQ(new_reads, waited);
}

// A visitor of a direct reading that writes the file it reads: the reading
// goes on over the text it began with, and every write lands, in place and
// by rename alike, in both modes of the writer.
struct VISIT {
  FOLDER* in;
  INT_U8 cached;
  std::string seen;
  int written = 0;
};
void write_what_is_visited(const char* id, const char* value, INT_WORD arg) {
  VISIT* v = reinterpret_cast<VISIT*>(arg);
  v->seen += std::string(id) + "=" + value + ";";
  CONFIG_FILE writer("s.cfg", v->cached);
  if (writer.set_string(v->in, id, (std::string(value) + "+").c_str()))
    v->written++;
  else
    v->seen += std::string("<") + last_error_argument + ">";
}

TEST_F(ConfigTurns, AVisitorWritesTheFileItsReadingVisits) {
  const bool root = geteuid() == 0;
  if (root) ft::nobody_home();
  for (bool in_place : {false, true}) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(std::string(in_place ? "in place" : "by rename") + (cached ? ", a cached writer" : ", a direct writer"));
      zt::write_text(file, "a\n\t1\nb\n\t2\nc\n\t3\n");
      // Held open, so that its inode is given to no file made since.
      const int original = open(file.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat before;
      ASSERT_EQ(fstat(original, &before), 0);
      if (in_place && root) {
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        ASSERT_EQ(chown(file.c_str(), ft::kNobody, ft::kNobody), 0);
      } else if (in_place) {
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
      }
      const zt::ChildResult r = zt::run_in_child([&] {
        if (in_place && root) ft::become_nobody();
        VISIT v{&in, cached, "", 0};
        pauses = 0;
        CONFIG_FILE reader("s.cfg", 0);
        reader.for_each_entry(&in, write_what_is_visited, reinterpret_cast<INT_WORD>(&v));
        printf("%s %d %d\n", v.seen.c_str(), v.written, pauses);
        fflush(stdout);
        _exit(0);
      });
      chmod(dir.c_str(), 0755);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "a=1;b=2;c=3; 3 0\n");
      EXPECT_EQ(zt::read_text(file), "a\n\t1+\nb\n\t2+\nc\n\t3+\n");
      struct stat after;
      ASSERT_EQ(stat(file.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino == before.st_ino, in_place);
      close(original);
    }
  }
}

// A write has one budget for every lock it waits for, about a second in
// all: its turn, then a cut rewrite's copy that a reader looks over; or, in
// place, that copy and then readers of the cut text it would put back.
TEST_F(ConfigTurns, AWriteWaitsASecondInAllForItsLocks) {
  const std::string o = "alpha\n\tone\n", n = "alpha\n\tONE!\n";
  const std::string cut = n.substr(0, 9) + o.substr(9);
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "readers of the cut text, then the copy" : "its turn, then the copy");
    zt::write_text(file, cut);
    keep(o, n);
    const std::string copy = kept_copy();
    HOLDER turn, copy_lock;
    int reader = -1;
    if (in_place) {
      reader = read_locked(file);
    } else {
      turn.hold(file, LOCK_EX);
      copy_lock.hold(copy, LOCK_EX);
    }
    pauses = 0;
    paused_ms = 0;
    during = [&](int) {
      if (paused_ms < 500 || (turn.fd < 0 && reader < 0)) return;
      turn.release();
      if (reader >= 0) close(reader);
      reader = -1;
      if (in_place) copy_lock.hold(copy, LOCK_EX);
    };
    const char* why = nullptr;
    const bool ok = write_alpha(in_place, o, 1, &why);
    during = nullptr;
    const bool first_let_go = turn.fd < 0 && reader < 0;
    if (reader >= 0) close(reader);
    copy_lock.release();
    EXPECT_FALSE(ok);
    EXPECT_EQ(paused_ms, 1000u);
    EXPECT_TRUE(first_let_go) << "the first lock was never let go";
    EXPECT_STREQ(why, in_place ? kCopyHeld : (std::string("s.cfg: ") + kCopyHeld).c_str());
    EXPECT_EQ(zt::read_text(file), cut);
    EXPECT_TRUE(zt::file_exists(copy));
    unlink(copy.c_str());
  }
}

// A writer settles only the kept copy of the file whose turn it holds:
// another file renamed onto the name as the writer opens it to settle a
// copy, with a text a cut left and a copy of its own (which a reader held
// while it looked it over), keeps both as they were.
int (*real_rewrite_open)(const char*, int);
std::string swap_from;  // renamed onto the path at the next open
HOLDER* swap_copy_holder = nullptr;
int swapping_open(const char* path, int flags) {
  if (!swap_from.empty()) {
    if (rename(swap_from.c_str(), path) != 0) ADD_FAILURE() << "cannot rename onto " << path;
    swap_from.clear();
    swap_copy_holder->release();
  }
  return real_rewrite_open(path, flags);
}

TEST_F(ConfigTurns, AWriterSettlesOnlyTheCopyOfTheFileWhoseTurnItHolds) {
  zt::SeamRestore<int (*)(const char*, int)> restore_open(config_rewrite_open);
  zt::GlobalsRestore restore_swap(swap_from, swap_copy_holder);
  real_rewrite_open = config_rewrite_open;
  config_rewrite_open = swapping_open;
  const std::string o = "alpha\n\tone\n", n = "alpha\n\tONE!\n";
  const std::string cut = n.substr(0, 9) + o.substr(9);
  for (const WRITE& w : kWrites) {
    SCOPED_TRACE(w.what);
    zt::write_text(file, "a\n\t1\n");
    CONFIG_FILE c("s.cfg", w.cached);
    if (w.read_first) {
      ASSERT_TRUE(c.load_all(&in, 1));
    }
    // The other file, held open so that its inode stays its own, and its
    // copy, named for the path it is renamed to.
    const std::string other = dir + "/other";
    zt::write_text(other, cut);
    const int other_fd = open(other.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other_fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(other_fd, &st), 0);
    char name[64];
    snprintf(name, sizeof name, "%llx-%llx.kept", static_cast<unsigned long long>(st.st_dev),
             static_cast<unsigned long long>(st.st_ino));
    const std::string copy = ft::home() + "/.zorv-rewrites/" + name;
    char* real = realpath(file.c_str(), nullptr);
    const std::string copy_bytes =
        std::string("zorv kept text 2\n") + real + '\0' + std::to_string(o.size()) + "\n" + o + n;
    free(real);
    mkdir((ft::home() + "/.zorv-rewrites").c_str(), 0700);
    zt::write_text(copy, copy_bytes);
    HOLDER looker(copy, LOCK_EX);
    swap_from = other;
    swap_copy_holder = &looker;
    w.run(&c, &in);
    EXPECT_TRUE(swap_from.empty()) << "the writer never opened the file to settle a copy";
    swap_from.clear();
    looker.release();
    EXPECT_EQ(zt::read_text(copy), copy_bytes);
    std::string left;
    char buffer[256];
    for (ssize_t got; (got = pread(other_fd, buffer, sizeof buffer, static_cast<off_t>(left.size()))) > 0;)
      left.append(buffer, static_cast<size_t>(got));
    EXPECT_EQ(left, cut);
    close(other_fd);
    unlink(copy.c_str());
  }
}

// A rewrite in place waits for readers of the old text to finish: one that
// reads for longer than the wait keeps the file as it is.
TEST_F(ConfigTurns, ARewriteInPlaceWaitsForItsReaders) {
  for (int done_at : {0, 4}) {
    SCOPED_TRACE(done_at ? "the reader done during the wait" : "read throughout");
    zt::write_text(file, "a\n\t1\n");
    int held = read_locked(file);
    ASSERT_GE(held, 0);
    pauses = 0;
    paused_ms = 0;
    during = [&](int at) {
      if (at == done_at) {
        close(held);
        held = -1;
      }
    };
    const int target = open(file.c_str(), O_RDWR | O_CLOEXEC);
    const char* why = nullptr;
    const std::string text = "a\n\t2\n";
    const bool ok = rewrite_in_place(file, target, text.data(), text.size(), &why);
    close(target);
    if (held >= 0) close(held);
    EXPECT_EQ(ok, done_at != 0);
    EXPECT_EQ(zt::read_text(file), done_at ? text : "a\n\t1\n");
    if (!done_at) {
      EXPECT_STREQ(why, kReadersBusy);
      EXPECT_EQ(paused_ms, 1000u);
    }
  }
}


// Writers in processes of their own, all at once on one file: a held cached
// object, fresh cached objects, direct mode and write_all, and a reader.
// One writer is killed at a sync, while it holds its turn (write_all, which
// is refused whenever another wrote since its read, may sync too seldom). Every write that
// said success is in the file at the end (or, for its entry, a later write
// of the same writer's, the killed one's included), and no read ever gives
// an entry nobody wrote. Run over a file renamed in and one rewritten in
// place; ZORV_TURNS_SEED and ZORV_TURNS_RUNS widen it.
enum KIND { HELD_CACHED, FRESH_CACHED, DIRECT, WRITE_ALL, KIND_COUNT };
const char* const kKindNames[] = {"a held cached object", "fresh cached objects", "direct mode", "write_all"};
const int kWritesEach = 24;
const int kIdsEach = 6;

std::string id_of(int writer, int k) { return "w" + std::to_string(writer) + "-" + std::to_string(k % kIdsEach); }
std::string value_of(int k) { return "v" + std::to_string(k); }

int kill_at_sync = 0, syncs = 0;
int (*real_sync)(int, bool);
int killing_sync(int fd, bool file_system) {
  if (++syncs == kill_at_sync) raise(SIGKILL);
  return real_sync(fd, file_system);
}


void say(int fd, const std::string& text) {
  if (!write_whole(fd, text.data(), text.size())) _exit(4);
}

// One write of entry k by the writer; write_all reads the file, changes its
// table and writes it whole.
bool write_once(KIND kind, CONFIG_FILE* held, FOLDER* in, int writer, int k) {
  const std::string id = id_of(writer, k), value = value_of(k);
  if (kind == FRESH_CACHED) {
    CONFIG_FILE fresh("s.cfg", 1);
    return fresh.set_string(in, id.c_str(), value.c_str());
  }
  if (kind != WRITE_ALL) return held->set_string(in, id.c_str(), value.c_str());
  if (!held->load_all(in, 1)) return false;
  CONFIG_ENTRY* entry = nullptr;
  for (CONFIG_ENTRY* e : held->entries)
    if (id == e->id) entry = e;
  if (!entry) {
    entry = new CONFIG_ENTRY;
    entry->index = held->entries.size();
    snprintf(entry->id, sizeof entry->id, "%s", id.c_str());
    held->entries.push_back(entry);
  }
  snprintf(entry->value, sizeof entry->value, "%s", value.c_str());
  return held->write_all(in);
}

// An entry some writer wrote: "start", or w<writer>-<j> with a value v<k>,
// k one of that writer's writes of j.
bool written_by_someone(const std::string& id, const std::string& value) {
  if (id == "start") return value == "0";
  int writer, j, k;
  char end;
  if (sscanf(id.c_str(), "w%d-%d%c", &writer, &j, &end) != 2 || sscanf(value.c_str(), "v%d%c", &k, &end) != 1)
    return false;
  return writer >= 0 && writer < KIND_COUNT && id == id_of(writer, j) && value == value_of(k) && k < kWritesEach &&
         k % kIdsEach == j;
}

typedef std::map<std::string, std::string> ENTRIES;
void collect(const char* id, const char* value, INT_WORD arg) { (*reinterpret_cast<ENTRIES*>(arg))[id] = value; }

pid_t start_child(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  return pid;
}

// Waits for the child; its status as run_in_child gives it, -1 past the
// hang limit.
int wait_child(pid_t pid, const std::chrono::steady_clock::time_point& limit) {
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    if (got < 0 || std::chrono::steady_clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(2000);
  }
}

std::string read_pipe(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  return out;
}

TEST_F(ConfigTurns, WritersAtOnceLoseNoWriteThatSaidSuccess) {
  config_lock_pause = restore_pause.saved;  // real pauses: the others are real processes
  const bool root = geteuid() == 0;
  if (root) ft::nobody_home();
  const char* seed_text = getenv("ZORV_TURNS_SEED");
  const char* runs_text = getenv("ZORV_TURNS_RUNS");
  const unsigned first_seed = seed_text ? static_cast<unsigned>(strtoul(seed_text, nullptr, 10))
                                        : static_cast<unsigned>(std::random_device()());
  const int runs = runs_text ? atoi(runs_text) : 2;
  for (int run = 0; run < runs; run++) {
    for (bool in_place : {false, true}) {
      const unsigned seed = first_seed + static_cast<unsigned>(run);
      std::mt19937 random(seed);
      // One that writes at every try, at a sync it surely reaches.
      const int killed = static_cast<int>(random() % WRITE_ALL);
      const int kill_sync = 1 + static_cast<int>(random() % (kWritesEach / 2));
      SCOPED_TRACE("seed " + std::to_string(seed) + (in_place ? ", rewritten in place" : ", renamed in") + ", " +
                   kKindNames[killed] + " killed at sync " + std::to_string(kill_sync));
      const std::string race = zt::make_temp_dir("race");
      const std::string path = race + "/s.cfg";
      FOLDER at{FOLDER::UNSET()};
      ASSERT_TRUE(at.set_if_directory(race.c_str()));
      zt::write_text(path, "start\n\t0\n");
      // No new file can be made in the folder: the writers may write the file only.
      if (in_place && root) {
        ASSERT_EQ(chmod(race.c_str(), 0755), 0);
        ASSERT_EQ(chown(path.c_str(), ft::kNobody, ft::kNobody), 0);
      } else if (in_place) {
        ASSERT_EQ(chmod(race.c_str(), 0555), 0);
      }
      auto as_writer = [&] {
        if (in_place && root) ft::become_nobody();
      };
      int start[2];
      ASSERT_EQ(pipe(start), 0);
      std::vector<pid_t> writers;
      std::vector<int> reports;
      for (int w = 0; w < KIND_COUNT; w++) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        writers.push_back(start_child([&] {
          as_writer();
          close(start[1]);
          close(report[0]);
          char c;
          while (read(start[0], &c, 1) < 0 && errno == EINTR) {
          }
          if (w == killed) {
            syncs = 0;
            kill_at_sync = kill_sync;
            real_sync = output_file_sync;
            output_file_sync = killing_sync;
          }
          CONFIG_FILE held("s.cfg", w != DIRECT);
          for (int k = 0; k < kWritesEach; k++) {
            const bool ok = write_once(static_cast<KIND>(w), &held, &at, w, k);
            say(report[1], std::to_string(k) + (ok ? " ok" : std::string(" ") + last_error_argument) + "\n");
          }
        }));
        close(report[1]);
        reports.push_back(report[0]);
      }
      int read_report[2];
      ASSERT_EQ(pipe(read_report), 0);
      const std::string stop = race + "/../" + "stop-" + std::to_string(seed) + (in_place ? "i" : "r");
      const pid_t reader = start_child([&] {
        as_writer();
        close(start[1]);
        close(read_report[0]);
        int reads = 0, failed = 0;
        for (INT_U8 cached = 0; access(stop.c_str(), F_OK) != 0; cached ^= 1, reads++) {
          ENTRIES seen;
          CONFIG_FILE c("s.cfg", cached);
          c.for_each_entry(&at, collect, reinterpret_cast<INT_WORD>(&seen));
          if (last_error_code != ERROR_NONE) failed++;
          for (const auto& e : seen)
            if (!written_by_someone(e.first, e.second)) say(read_report[1], "read " + e.first + " = " + e.second + "\n");
          usleep(500);
        }
        say(read_report[1], std::to_string(reads) + " reads, " + std::to_string(failed) + " failed\n");
      });
      close(read_report[1]);
      close(start[0]);
      close(start[1]);  // they all start now
      const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(zt::kHangLimitMs);
      std::vector<std::string> said(KIND_COUNT);
      for (int w = 0; w < KIND_COUNT; w++) {
        said[w] = read_pipe(reports[w]);
        close(reports[w]);
        EXPECT_EQ(wait_child(writers[w], limit), w == killed ? 128 + SIGKILL : 0) << kKindNames[w] << "\n" << said[w];
      }
      zt::write_text(stop, "");
      const std::string reads = read_pipe(read_report[0]);
      close(read_report[0]);
      EXPECT_EQ(wait_child(reader, limit), 0) << reads;
      EXPECT_EQ(reads.find("read "), std::string::npos) << reads;
      // What the file holds at the end, read as the writers' user (whose
      // read settles what the killed one left), in both modes.
      const zt::ChildResult end = zt::run_in_child([&] {
        as_writer();
        ENTRIES direct, cached;
        CONFIG_FILE d("s.cfg", 0), c("s.cfg", 1);
        d.for_each_entry(&at, collect, reinterpret_cast<INT_WORD>(&direct));
        c.for_each_entry(&at, collect, reinterpret_cast<INT_WORD>(&cached));
        if (direct != cached) printf("the two modes differ\n");
        for (const auto& e : direct) printf("%s %s\n", e.first.c_str(), e.second.c_str());
      });
      ASSERT_EQ(end.status, 0) << end.err;
      ENTRIES final_entries;
      {
        char id[CONFIG_ID_SIZE], value[CONFIG_VALUE_SIZE];
        std::string rest = end.out;
        for (size_t nl; (nl = rest.find('\n')) != std::string::npos; rest = rest.substr(nl + 1))
          if (sscanf(rest.substr(0, nl).c_str(), "%79s %255s", id, value) == 2) final_entries[id] = value;
      }
      EXPECT_EQ(end.out.find("differ"), std::string::npos) << end.out;
      // Each entry holds its last write that said success, or a later one
      // of the same writer's that was under way when it was killed.
      int successes = 0;
      std::string failures;
      for (int w = 0; w < KIND_COUNT; w++) {
        std::map<std::string, int> last_ok;
        int reported = 0;
        std::string rest = said[w];
        for (size_t nl; (nl = rest.find('\n')) != std::string::npos; rest = rest.substr(nl + 1), reported++) {
          const std::string line = rest.substr(0, nl);
          const int k = atoi(line.c_str());
          if (line.size() > 3 && line.compare(line.size() - 3, 3, " ok") == 0) {
            last_ok[id_of(w, k)] = k;
            successes++;
          } else {
            failures += std::string(kKindNames[w]) + " " + line + "\n";
          }
        }
        const int under_way = w == killed ? reported : -1;
        for (const auto& ok : last_ok) {
          const auto at_end = final_entries.find(ok.first);
          const bool kept = at_end != final_entries.end() &&
                            (at_end->second == value_of(ok.second) ||
                             (under_way > ok.second && id_of(w, under_way) == ok.first &&
                              at_end->second == value_of(under_way)));
          EXPECT_TRUE(kept) << kKindNames[w] << " wrote " << ok.first << " = " << value_of(ok.second)
                            << " and said success; the file ends with "
                            << (at_end == final_entries.end() ? "no such entry" : at_end->second);
        }
      }
      // A write fails only for want of its turn (on a loaded machine a
      // writer may hold it past another's wait), or as write_all, which
      // never writes over a file it has not read.
      std::string other_failures;
      for (size_t at_line = 0, nl; (nl = failures.find('\n', at_line)) != std::string::npos; at_line = nl + 1) {
        const std::string line = failures.substr(at_line, nl - at_line);
        if (line.find("no longer the file that was read") == std::string::npos &&
            line.find(kWriterBusy) == std::string::npos)
          other_failures += line + "\n";
      }
      EXPECT_EQ(other_failures, "");
      EXPECT_GE(successes, kWritesEach) << failures;
      if (in_place) chmod(race.c_str(), 0755);
    }
  }
}

}  // namespace
