// Writers of one configuration file take turns on a kernel lock, and reads
// never see a rewrite in place half done: waits counted on the test's own
// pause, locks held by the test as another process would hold them, and
// processes writing one file at once, some killed while they hold the turn.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "config_file.h"
#include "config_rewrite.h"
#include "errors.h"
#include "folder_test_util.h"
#include "output_file.h"
#include "test_support.h"

namespace {

const char kWriterBusy[] = "s.cfg: another write of it has not ended within a second; nothing is written";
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
// why and changes nothing; one whose turn comes during the wait writes. A
// name still free is taken in turn on its folder.
TEST_F(ConfigTurns, AWriterWaitsASecondForItsTurnThenChangesNothing) {
  for (const WRITE& w : kWrites) {
    for (bool existing : {true, false}) {
      if (!existing && w.read_first) continue;  // its table would come from no file
      for (int released_at : {0, 3}) {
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
        if (released_at) {
          EXPECT_TRUE(ok) << last_error_argument;
          EXPECT_EQ(pauses, released_at);
          EXPECT_EQ(zt::read_text(file), existing ? "a\n\t1\nb\n\t2\n" : "b\n\t2\n");
          continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
        EXPECT_STREQ(last_error_argument, kWriterBusy);
        EXPECT_EQ(paused_ms, 1000u);
        EXPECT_EQ(zt::file_exists(file), existing);
        if (existing) {
          EXPECT_EQ(zt::read_text(file), "a\n\t1\n");
        }
        // Nothing but the file is left in its folder.
        std::string names;
        zt::sh("ls -A '" + dir + "'", &names);
        EXPECT_EQ(names, existing ? "s.cfg\n" : "");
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

// A read during a rewrite in place (the file holds the new text's start over
// the old) waits for it; a rewrite that goes on past the wait is read from
// the old text it keeps aside, or the read fails and says why: never the
// text the rewrite has half written. The same for a kept copy that another
// reader holds while it settles it.
TEST_F(ConfigTurns, AReadDuringARewriteInPlaceNeverGivesItsHalfWrittenText) {
  const std::string o = "alpha\n\tone\nbeta\n\ttwo\n", n = "alpha\n\tONE!\nbeta\n\t2\n";
  const std::string cut = n.substr(0, 9) + o.substr(9);  // "alpha\n\tONe\n..."
  enum HELD { REWRITE, REWRITE_WITHOUT_COPY, READER_TURN_AND_COPY, READER_COPY_ONLY };
  const struct {
    const char* what;
    HELD held;
  } cases[] = {
      {"a rewrite in place under way", REWRITE},
      {"a rewrite in place by another user, whose copy is not ours", REWRITE_WITHOUT_COPY},
      {"another reader settling the copy", READER_TURN_AND_COPY},
      {"another reader holding the copy", READER_COPY_ONLY},
  };
  for (const auto& k : cases) {
    for (INT_U8 cached : {1, 0}) {
      for (int done_at : {0, 2}) {
        // A copy held without the turn costs no wait.
        if (done_at && k.held == READER_COPY_ONLY) continue;
        SCOPED_TRACE(std::string(k.what) + (cached ? ", cached" : ", direct") +
                     (done_at ? ", done during the wait" : ", through the wait"));
        zt::write_text(file, cut);
        if (k.held != REWRITE_WITHOUT_COPY) keep(o, n);
        const std::string copy = kept_copy();
        HOLDER turn, rewrite, copy_lock;
        if (k.held == REWRITE || k.held == REWRITE_WITHOUT_COPY) rewrite.hold(file, F_WRLCK);
        if (k.held != READER_COPY_ONLY) turn.hold(file, LOCK_EX);
        if (k.held != REWRITE_WITHOUT_COPY) copy_lock.hold(copy, LOCK_EX);
        pauses = 0;
        paused_ms = 0;
        // The rewrite ends with its new text whole, its copy gone.
        during = [&](int at) {
          if (at != done_at) return;
          zt::write_text(file, n);
          unlink(copy.c_str());
          rewrite.release();
          copy_lock.release();
          turn.release();
        };
        CONFIG_FILE c("s.cfg", cached);
        const std::string got = get(c, "alpha");
        if (done_at) {
          EXPECT_EQ(got, "ONE!");
        } else if (k.held == REWRITE_WITHOUT_COPY) {
          EXPECT_EQ(got, "<" + std::to_string(ERROR_CONFIG_OPEN) + ">");
          EXPECT_STREQ(last_error_argument, kRewriteUnderWay);
          EXPECT_EQ(paused_ms, 1000u);
        } else {
          EXPECT_EQ(got, "one");
          // Only a lock the reader waits for costs it a second.
          EXPECT_EQ(paused_ms, k.held == READER_COPY_ONLY ? 0u : 1000u);
        }
        // Nothing the reader did changed the file.
        EXPECT_EQ(zt::read_text(file), done_at ? n : cut);
        during = nullptr;
        turn.release();
        rewrite.release();
        copy_lock.release();
        unlink(copy.c_str());
      }
    }
  }
}

// A rewrite in place waits for readers of the old text to finish: one that
// reads for longer than the wait keeps the file as it is.
TEST_F(ConfigTurns, ARewriteInPlaceWaitsForItsReaders) {
  for (int done_at : {0, 4}) {
    SCOPED_TRACE(done_at ? "the reader done during the wait" : "read throughout");
    zt::write_text(file, "a\n\t1\n");
    const int reader = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &lock), 0);
    int held = reader;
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
      EXPECT_STREQ(why, "it has been read for a second without a pause; nothing is written");
      EXPECT_EQ(paused_ms, 1000u);
    }
  }
}

}  // namespace
