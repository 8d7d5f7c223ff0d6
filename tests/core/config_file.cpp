// Configuration files: exact bytes in both modes, encodings, numbers, and
// files that must not be lost.
#include "config_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "errors.h"
#include "folder_test_util.h"
#include "output_file.h"
#include "test_support.h"

namespace {

struct Dir {
  std::string path;
  FOLDER folder{FOLDER::UNSET()};
  Dir() : path(zt::make_temp_dir("cfg")) { EXPECT_TRUE(folder.set_if_directory(path.c_str())); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::vector<std::string> names() const {
    std::string out;
    zt::sh("ls -A '" + path + "'", &out);
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
      result.push_back(out.substr(start, nl - start));
    return result;
  }
};

std::string get(CONFIG_FILE& c, Dir& d, const char* id) {
  char value[CONFIG_VALUE_SIZE] = "untouched";
  if (!c.get_string(&d.folder, id, value)) return "<" + std::to_string(last_error_code) + ">";
  return value;
}

TEST(ConfigFile, CachedModeWritesEntriesInFileOrder) {
  Dir d;
  zt::write_text(d / "s.cfg", "# comment\n\nzeta\n\tlast\nalpha\n   first\n");
  CONFIG_FILE c("s.cfg");
  EXPECT_TRUE(c.set_string(&d.folder, "beta", "new"));
  EXPECT_TRUE(c.set_string(&d.folder, "alpha", "changed"));
  EXPECT_TRUE(c.set_string(&d.folder, "empty", nullptr));
  EXPECT_EQ(zt::read_text(d / "s.cfg"), "zeta\n\tlast\nalpha\n\tchanged\nbeta\n\tnew\nempty\n\t\n");
  EXPECT_EQ(get(c, d, "empty"), "");
  EXPECT_EQ(d.names(), std::vector<std::string>{"s.cfg"});
}

TEST(ConfigFile, FourLineFileInBothModes) {
  const std::string original = "# comment\n\n  key\n   value\n";
  for (INT_U8 cached : {1, 0}) {
    Dir d;
    zt::write_text(d / "f.cfg", original);
    CONFIG_FILE c("f.cfg", cached);
    EXPECT_EQ(get(c, d, "key"), "value");
    EXPECT_TRUE(c.set_string(&d.folder, "key", "new"));
    EXPECT_EQ(zt::read_text(d / "f.cfg"), cached ? "key\n\tnew\n" : "# comment\n\nkey\n\tnew\n");
    EXPECT_EQ(d.names(), std::vector<std::string>{"f.cfg"});
  }
}

TEST(ConfigFile, ReadsCrLfAndSixteenBitFiles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"CR LF", {'a', '\r', '\n', '\t', 'x', '\r', '\n', 'b', '\r', '\n', ' ', 'y', 'z', '\r', '\n'}},
      {"UTF-16 host order", {0xFF, 0xFE, 'a', 0, '\n', 0, '\t', 0, 'x', 0, '\n', 0, 'b', 0, '\n', 0, 'y', 0, 'z', 0}},
      {"UTF-16 swapped", {0xFE, 0xFF, 0, 'a', 0, '\r', 0, '\n', 0, 'x', 0, '\r', 0, '\n', 0, 'b', 0, '\r', 0, '\n', 0, 'y', 0, 'z'}},
  };
  for (const Case& k : cases) {
    for (INT_U8 cached : {1, 0}) {
      Dir d;
      zt::write_bytes(d / "u.cfg", k.bytes);
      CONFIG_FILE c("u.cfg", cached);
      EXPECT_EQ(get(c, d, "a"), "x") << k.what;
      EXPECT_EQ(get(c, d, "b"), "yz") << k.what;
      // Written back as UTF-8 without a mark.
      EXPECT_TRUE(c.set_string(&d.folder, "a", "\x01,0416"));
      std::string expected = cached ? "a\n\t\xD0\x96\nb\n\tyz\n" : "a\n\t\xD0\x96\nb\n\tyz\n";
      EXPECT_EQ(zt::read_text(d / "u.cfg"), expected) << k.what;
    }
  }
}

// A 16-bit file is written in UTF-8, every character it held kept: one
// above U+FFFF (a pair of surrogates) in four bytes, a lone surrogate in
// three, each line with its own line end.
TEST(ConfigFile, ASixteenBitFileKeepsEveryCharacter) {
  const std::vector<uint8_t> units = {0xFF, 0xFE, 'w', 0, '\r', 0, '\t', 0, 0x3D, 0xD8, 0x00, 0xDE, '\r', 0, '\n', 0,
                                      'l', 0, '\n', 0, ' ', 0, 0x00, 0xD8, 'x', 0, '\r', 0, 'a', 0, '\n', 0, '\t', 0, 'b', 0};
  for (INT_U8 cached : {1, 0}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    Dir d;
    zt::write_bytes(d / "s.cfg", units);
    CONFIG_FILE c("s.cfg", cached);
    EXPECT_EQ(get(c, d, "w"), "\x01,FFFD");
    EXPECT_EQ(get(c, d, "l"), "\x01,D800\x01x");
    ASSERT_TRUE(c.set_string(&d.folder, "a", "c"));
    EXPECT_EQ(zt::read_text(d / "s.cfg"), "w\r\t\xF0\x9F\x98\x80\r\nl\n\t\xED\xA0\x80x\na\n\tc\n");
  }
}

TEST(ConfigFile, WideFirstCharacterOfAValueKeepsItsEscape) {
  Dir d;
  zt::write_text(d / "w.cfg", "one\n\t\xD0\x96x\ntwo\n  \xD0\x96\xD0\x96\nthree\n\xD0\x96\n");
  for (INT_U8 cached : {1, 0}) {
    CONFIG_FILE c("w.cfg", cached);
    EXPECT_EQ(get(c, d, "one"), "\x01,0416\x01x");
    EXPECT_EQ(get(c, d, "two"), "\x01,0416,0416");
    EXPECT_EQ(get(c, d, "three"), "\x01,0416");
  }
}

TEST(ConfigFile, NumbersAreThirtyTwoBit) {
  Dir d;
  CONFIG_FILE c("n.cfg");
  struct Case {
    INT_S32 value;
    INT_U8 hex;
    const char* text;
  } cases[] = {{-1, 1, "FFFFFFFF"}, {255, 1, "FF"}, {-1, 0, "-1"}, {2147483647, 0, "2147483647"},
               {INT32_MIN, 1, "80000000"}, {0, 1, "0"}};
  for (const Case& k : cases) {
    ASSERT_TRUE(c.set_long(&d.folder, "n", k.value, k.hex));
    EXPECT_EQ(get(c, d, "n"), k.text);
    INT_S32 back = 12345;
    EXPECT_TRUE(c.get_long(&d.folder, "n", &back, k.hex));
    EXPECT_EQ(back, k.value) << k.text;
  }
  // Hex text read as decimal is no number: success, output unchanged.
  ASSERT_TRUE(c.set_long(&d.folder, "h", 255, 1));
  INT_S32 out = 77;
  EXPECT_TRUE(c.get_long(&d.folder, "h", &out, 0));
  EXPECT_EQ(out, 77);
  EXPECT_FALSE(c.get_long(&d.folder, "missing", &out, 0));
  EXPECT_EQ(out, 77);
}

TEST(ConfigFile, LookupErrors) {
  Dir d;
  std::string long_id(100, 'i');
  zt::write_text(d / "e.cfg", "good\n\tyes\n" + long_id + "\n\tv\nlast_without_value\n");
  for (INT_U8 cached : {1, 0}) {
    CONFIG_FILE c("e.cfg", cached);
    EXPECT_EQ(get(c, d, "good"), "yes");
    EXPECT_EQ(get(c, d, long_id.c_str()), cached ? "<256>" : "<257>");
    EXPECT_EQ(get(c, d, long_id.substr(0, 79).c_str()), "v");
    EXPECT_EQ(get(c, d, ""), "<4097>");
    EXPECT_EQ(get(c, d, nullptr), "<4097>");
    EXPECT_EQ(get(c, d, "nope"), cached ? "<256>" : "<257>");
    EXPECT_EQ(get(c, d, "last_without_value"), cached ? "<256>" : "<257>");
  }
}

// Identifiers that could never be read back are refused, in both modes,
// and nothing is added: the file reads back exactly as it was.
TEST(ConfigFile, IdentifiersThatCannotBeReadBackAreRefused) {
  const std::string original = "a\n\t1\nb\n\t2\n";
  for (INT_U8 cached : {1, 0}) {
    Dir d;
    zt::write_text(d / "r.cfg", original);
    CONFIG_FILE c("r.cfg", cached);
    for (const std::string& id : {std::string(80, 'i'), std::string(200, 'j'), std::string("#a"),
                                  std::string(" a"), std::string("\ta"), std::string("a\nb"),
                                  std::string("a\r"), std::string(""), std::string("a\x01,000A\x01b"),
                                  std::string("a\x01,0000\x01b")}) {
      for (int call = 0; call < 2; call++) {
        EXPECT_FALSE(c.set_string(&d.folder, id.c_str(), "x")) << id.size() << " " << int(cached);
        EXPECT_EQ(last_error_code, 4097);
      }
    }
    EXPECT_FALSE(c.set_long(&d.folder, "#n", 5, 0));
    EXPECT_EQ(zt::read_text(d / "r.cfg"), original);
    // The longest identifier that fits still works.
    const std::string longest(79, 'k');
    EXPECT_TRUE(c.set_string(&d.folder, longest.c_str(), "v"));
    CONFIG_FILE fresh("r.cfg", cached);
    EXPECT_EQ(get(fresh, d, longest.c_str()), "v");
    EXPECT_EQ(get(fresh, d, "b"), "2");
  }
}

TEST(ConfigFile, MissingFiles) {
  Dir d;
  CONFIG_FILE cached("c.cfg", 1);
  EXPECT_EQ(get(cached, d, "x"), "<4098>");
  EXPECT_STREQ(last_error_argument, "c.cfg");
  EXPECT_FALSE(cached.exists(&d.folder));
  EXPECT_TRUE(cached.set_string(&d.folder, "x", "1"));
  EXPECT_EQ(zt::read_text(d / "c.cfg"), "x\n\t1\n");
  EXPECT_TRUE(cached.exists(&d.folder));

  CONFIG_FILE direct("d.cfg", 0);
  EXPECT_EQ(get(direct, d, "x"), "<4098>");
  EXPECT_TRUE(direct.set_string(&d.folder, "x", "2"));
  EXPECT_EQ(zt::read_text(d / "d.cfg"), "x\n\t2\n");
  EXPECT_EQ(d.names(), (std::vector<std::string>{"c.cfg", "d.cfg"}));
}

TEST(ConfigFile, DuplicateIdentifiersInDirectMode) {
  Dir d;
  zt::write_text(d / "dup.cfg", "k\n\tfirst\nother\n\to\nk\n\tsecond\n");
  CONFIG_FILE c("dup.cfg", 0);
  EXPECT_EQ(get(c, d, "k"), "first");
  EXPECT_TRUE(c.set_string(&d.folder, "k", "both"));
  EXPECT_EQ(zt::read_text(d / "dup.cfg"), "k\n\tboth\nother\n\to\nk\n\tboth\n");
}

// A value is written whole or not at all: a line break (raw or escaped) or
// an escaped NUL would end its line, cutting it or making entries of its
// rest. Nothing changes, in either mode, over a file or none.
TEST(ConfigFile, AValueWithALineBreakIsRefusedWhole) {
  zt::GlobalsRestore soft_error{last_error_code, last_error_argument};
  const char* const values[] = {"/home/a\nb/c", "v\ninjected\n\tevil", "a\rb", "a\r\nb", "\n",
                                "a\x01" "000A\x01", "a\x01" "000D\x01" "b", "a\x01" "0000\x01" "b",
                                "v\x01,000A\x01injected\n\tevil", "v\x01,0000\x01w"};
  for (INT_U8 cached : {1, 0}) {
    for (const char* before : {"", "k\n\told\n"}) {
      for (const char* value : values) {
        SCOPED_TRACE(std::string(cached ? "cached" : "direct") + (*before ? ", over a file" : ", no file"));
        Dir d;
        if (*before) zt::write_text(d / "s.cfg", before);
        CONFIG_FILE c("s.cfg", cached);
        EXPECT_FALSE(c.set_string(&d.folder, "k", value));
        EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
        EXPECT_STREQ(last_error_argument,
                     "s.cfg: its value holds a line break, which no value line can hold; nothing is written");
        EXPECT_EQ(d.names(), *before ? std::vector<std::string>{"s.cfg"} : std::vector<std::string>{});
        if (*before) {
          EXPECT_EQ(zt::read_text(d / "s.cfg"), before);
        }
        EXPECT_TRUE(c.set_string(&d.folder, "k", "a\tb c"));
        EXPECT_EQ(zt::read_text(d / "s.cfg"), "k\n\ta\tb c\n");
      }
    }
  }
  // A table filled by hand: write_all refuses it and leaves the file.
  for (const char* value : values) {
    Dir d;
    zt::write_text(d / "s.cfg", "k\n\told\n");
    CONFIG_FILE c("s.cfg");
    ASSERT_TRUE(c.load_all(&d.folder, 1));
    CONFIG_ENTRY* e = new CONFIG_ENTRY;
    e->index = 1;
    snprintf(e->id, sizeof e->id, "m");
    snprintf(e->value, sizeof e->value, "%s", value);
    c.entries.push_back(e);
    EXPECT_FALSE(c.write_all(&d.folder));
    EXPECT_STREQ(last_error_argument,
                 "s.cfg: its value holds a line break, which no value line can hold; nothing is written");
    EXPECT_EQ(zt::read_text(d / "s.cfg"), "k\n\told\n");
  }
}

std::vector<std::string> visited;
void visit(const char* id, const char* value, INT_WORD arg) {
  visited.push_back(std::string(id) + "=" + value + "/" + std::to_string(word_to_s32(arg)));
}

TEST(ConfigFile, ForEachEntry) {
  Dir d;
  zt::write_text(d / "v.cfg", "b\n\t2\na\n\t1\n");
  visited.clear();
  CONFIG_FILE cached("v.cfg", 1);
  cached.for_each_entry(&d.folder, visit, 5);
  EXPECT_EQ(visited, (std::vector<std::string>{"a=1/5", "b=2/5"}));
  visited.clear();
  CONFIG_FILE direct("v.cfg", 0);
  direct.for_each_entry(&d.folder, visit, 6);
  EXPECT_EQ(visited, (std::vector<std::string>{"b=2/6", "a=1/6"}));
  direct.for_each_entry(&d.folder, nullptr, 0);
  EXPECT_EQ(last_error_code, 4099);
}

// Runs fn in a child that may write at most `limit` bytes to any file.
void with_file_size_limit(rlim_t limit, const std::function<void()>& fn) {
  zt::ChildResult r = zt::run_in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    fn();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(ConfigFile, AFullDiskKeepsTheOldFile) {
  std::string original;
  for (int i = 0; i < 20; i++) original += "key" + std::to_string(i) + "\n\tvalue " + std::to_string(i) + "\n";
  for (INT_U8 cached : {1, 0}) {
    // A table read before the refused write, or read by it.
    for (bool read_first : {false, true}) {
      SCOPED_TRACE(std::string(cached ? "cached" : "direct") + (read_first ? ", read first" : ""));
      Dir d;
      zt::write_text(d / "big.cfg", original);
      with_file_size_limit(64, [&] {
        CONFIG_FILE c("big.cfg", cached);
        if (read_first) {
          EXPECT_EQ(get(c, d, "key3"), "value 3");
        }
        EXPECT_FALSE(c.set_string(&d.folder, "key3", "changed"));
        EXPECT_EQ(last_error_code, 4098);
        EXPECT_STREQ(last_error_argument, "big.cfg: File too large");
        EXPECT_FALSE(c.set_long(&d.folder, "added", 7, 0));
        // The table holds what the file holds: no refused change.
        EXPECT_EQ(get(c, d, "key3"), "value 3");
        EXPECT_EQ(get(c, d, "added"), "<256>");
      });
      EXPECT_EQ(zt::read_text(d / "big.cfg"), original);
      EXPECT_EQ(d.names(), std::vector<std::string>{"big.cfg"});
    }
  }
}

// A write that fails at its last step says why, as every refusal does.
int g_sync_error = 0;
std::string g_folder_at;  // the name a folder takes before the file is put in place
int failing_sync(int, bool) {
  if (!g_folder_at.empty()) {
    unlink(g_folder_at.c_str());
    mkdir(g_folder_at.c_str(), 0700);
    return 0;
  }
  errno = g_sync_error;
  return -1;
}

TEST(ConfigFile, AWriteFailedAtItsLastStepSaysWhy) {
  zt::SeamRestore<int (*)(int, bool)> restore(output_file_sync);
  zt::GlobalsRestore globals(g_sync_error, g_folder_at);
  output_file_sync = failing_sync;
  const struct {
    int error;
    const char* why;
  } cases[] = {{ENOSPC, "No space left on device"}, {EDQUOT, "Disk quota exceeded"}, {EROFS, "Read-only file system"}};
  for (const auto& k : cases) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(k.why) + (existing ? ", existing" : ", new"));
      Dir d;
      if (existing) zt::write_text(d / "s.cfg", "a\n\t1\n");
      g_sync_error = k.error;
      CONFIG_FILE c("s.cfg");
      EXPECT_FALSE(c.set_string(&d.folder, "a", "2"));
      EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
      EXPECT_EQ(std::string(last_error_argument), std::string("s.cfg: ") + k.why);
      EXPECT_EQ(d.names(), existing ? std::vector<std::string>{"s.cfg"} : std::vector<std::string>{});
    }
  }
  // A folder put at the name after every check.
  for (bool existing : {false, true}) {
    Dir d;
    if (existing) zt::write_text(d / "s.cfg", "a\n\t1\n");
    g_folder_at = d / "s.cfg";
    CONFIG_FILE c("s.cfg", 0);
    EXPECT_FALSE(c.set_string(&d.folder, "a", "2"));
    // A new file that finds its name taken judges what took it.
    EXPECT_STREQ(last_error_argument, "s.cfg: Is a directory");
    g_folder_at.clear();
  }
}

TEST(ConfigFile, UnreadableFileIsNeverRewritten) {
  Dir d;
  zt::write_text(d / "locked.cfg", "a\n\t1\nb\n\t2\n");
  chmod((d / "locked.cfg").c_str(), 0200);
  auto body = [&] {
    for (INT_U8 cached : {1, 0}) {
      CONFIG_FILE c("locked.cfg", cached);
      EXPECT_FALSE(c.set_string(&d.folder, "a", "lost?"));
      EXPECT_EQ(last_error_code, 4098);
    }
  };
  if (geteuid() == 0) {
    chmod(zt::sandbox().c_str(), 0755);
    chmod(d.path.c_str(), 0777);
    zt::ChildResult r = zt::run_in_child([&] {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      body();
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  } else {
    body();
  }
  chmod((d / "locked.cfg").c_str(), 0600);
  EXPECT_EQ(zt::read_text(d / "locked.cfg"), "a\n\t1\nb\n\t2\n");
}

TEST(ConfigFile, AFolderInPlaceOfTheFileIsAnErrorNotAHang) {
  Dir d;
  ASSERT_EQ(mkdir((d / "dir.cfg").c_str(), 0755), 0);
  zt::ChildResult r = zt::run_in_child(
      [&] {
        for (INT_U8 cached : {1, 0}) {
          CONFIG_FILE c("dir.cfg", cached);
          char value[CONFIG_VALUE_SIZE];
          EXPECT_FALSE(c.get_string(&d.folder, "a", value));
          EXPECT_FALSE(c.set_string(&d.folder, "a", "1"));
        }
        _exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      10);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  struct stat st;
  ASSERT_EQ(stat((d / "dir.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(ConfigFile, ReplacementKeepsTheFileMode) {
  Dir d;
  zt::write_text(d / "m.cfg", "a\n\t1\n");
  chmod((d / "m.cfg").c_str(), 0640);
  CONFIG_FILE c("m.cfg");
  ASSERT_TRUE(c.set_string(&d.folder, "a", "2"));
  struct stat st;
  ASSERT_EQ(stat((d / "m.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}


// Runs body as the unprivileged user 65534 when the tests run as root.
void as_nobody(const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return;
  }
  ft::nobody_home();
  zt::ChildResult r = zt::run_in_child([&] {
    ft::become_nobody();
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

struct Owner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Owner& o) const { return uid == o.uid && gid == o.gid && mode == o.mode; }
};
Owner owner_of(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {0, 0, 0};
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// Whoever rewrites a settings file, it stays its owner's, in both modes.
TEST(ConfigFile, RewriteKeepsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  for (INT_U8 cached : {1, 0}) {
    Dir d;
    zt::write_text(d / "user.cfg", "a\n\t1\n");
    ASSERT_EQ(chown((d / "user.cfg").c_str(), 65534, 65534), 0);
    chmod((d / "user.cfg").c_str(), 0640);
    CONFIG_FILE c("user.cfg", cached);
    ASSERT_TRUE(c.set_string(&d.folder, "a", "2"));
    EXPECT_EQ(owner_of(d / "user.cfg"), (Owner{65534, 65534, 0640})) << int(cached);
    EXPECT_EQ(zt::read_text(d / "user.cfg"), "a\n\t2\n");
    EXPECT_EQ(d.names(), std::vector<std::string>{"user.cfg"});
  }
}

// A file the user may write keeps working where no file can be added beside
// it, or where a new file would not be the old one's owner's: it is rewritten
// in place.
TEST(ConfigFile, WritableFileWithoutAReplacementIsRewrittenInPlace) {
  chmod(zt::sandbox().c_str(), 0755);
  struct Case {
    mode_t folder_mode;
    uid_t file_owner;
  } cases[] = {{0755, 65534}, {0777, 0}};
  for (const Case& k : cases) {
    Dir d;
    chmod(d.path.c_str(), k.folder_mode);
    zt::write_text(d / "s.cfg", "# keep\na\n\t1\nb\n\t2\n");
    chmod((d / "s.cfg").c_str(), 0666);
    if (geteuid() == 0) {
      ASSERT_EQ(chown((d / "s.cfg").c_str(), k.file_owner, k.file_owner), 0);
    }
    const Owner before = owner_of(d / "s.cfg");
    as_nobody([&] {
      CONFIG_FILE direct("s.cfg", 0);
      EXPECT_TRUE(direct.set_string(&d.folder, "b", "changed")) << last_error_code;
      CONFIG_FILE cached("s.cfg", 1);
      EXPECT_TRUE(cached.set_string(&d.folder, "c", "3")) << last_error_code;
    });
    EXPECT_EQ(zt::read_text(d / "s.cfg"), "a\n\t1\nb\n\tchanged\nc\n\t3\n") << k.folder_mode;
    EXPECT_EQ(owner_of(d / "s.cfg"), before);
    EXPECT_EQ(d.names(), std::vector<std::string>{"s.cfg"});
  }
}

TEST(ConfigFile, ALinkStaysALinkAndItsFileIsReplaced) {
  Dir d, elsewhere;
  zt::write_text(elsewhere / "real.cfg", "a\n\t1\n");
  ASSERT_EQ(symlink((elsewhere / "real.cfg").c_str(), (d / "link.cfg").c_str()), 0);
  for (INT_U8 cached : {1, 0}) {
    CONFIG_FILE c("link.cfg", cached);
    ASSERT_TRUE(c.set_string(&d.folder, "a", cached ? "2" : "3"));
    struct stat st;
    ASSERT_EQ(lstat((d / "link.cfg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(zt::read_text(elsewhere / "real.cfg"), cached ? "a\n\t2\n" : "a\n\t3\n");
  }
  EXPECT_EQ(d.names(), std::vector<std::string>{"link.cfg"});
  EXPECT_EQ(elsewhere.names(), std::vector<std::string>{"real.cfg"});
}

// What the sync of a replacement saw: the file it synced, what the name
// held then, and the fresh names beside it.
struct SYNC_SEEN {
  std::string synced, at_name, fresh;
  bool named;  // the name existed
};
std::vector<SYNC_SEEN> syncs_seen;
std::string sync_name;  // the file replaced, by its path

// The fresh names in a folder, one a line.
std::string fresh_names(const std::string& folder) {
  std::string out;
  zt::sh("ls -A '" + folder + "' | grep '^\\.zorv-'", &out);
  return out;
}

int record_sync(int fd, bool) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  const std::string synced = n > 0 ? std::string(path, static_cast<size_t>(n)) : "?";
  const std::string folder = sync_name.substr(0, sync_name.rfind('/'));
  syncs_seen.push_back({synced.substr(synced.rfind('/') + 1), zt::read_text(sync_name), fresh_names(folder),
                        zt::file_exists(sync_name)});
  return 0;
}

// A file written in either mode is written under a fresh name of the run's
// own form beside its name (the one a link leads to), synced while the old
// file still holds the name, or while the name is still free, then put in
// place. Modes: a new file's comes from the umask, a replaced one's is kept.
TEST(ConfigFile, AReplacementIsSyncedWhileTheOldFileHoldsTheName) {
  zt::SeamRestore<int (*)(int, bool)> restore(output_file_sync);
  output_file_sync = record_sync;
  zt::UmaskRestore umask_restore;
  umask(027);
  const std::string old_text = "# note\na\n\t1\n";
  const struct {
    const char* what;
    bool earlier, link;
    mode_t mode_before, mode_after;
  } cases[] = {
      {"new file", false, false, 0, 0640},
      {"replaced", true, false, 0604, 0604},
      {"through a link", true, true, 0600, 0600},
      // The user's own link to nothing: the file it names is made.
      {"through a link to nothing", false, true, 0, 0640},
  };
  for (const auto& c : cases) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(std::string(c.what) + (cached ? ", cached" : ", direct"));
      Dir d, elsewhere;
      const std::string real = (c.link ? elsewhere : d) / "s.cfg";
      if (c.earlier) {
        zt::write_text(real, old_text);
        ASSERT_EQ(chmod(real.c_str(), c.mode_before), 0);
      }
      if (c.link) {
        ASSERT_EQ(symlink(real.c_str(), (d / "s.cfg").c_str()), 0);
      }
      sync_name = real;
      syncs_seen.clear();
      CONFIG_FILE file("s.cfg", cached);
      ASSERT_TRUE(file.set_string(&d.folder, "a", "2"));
      const std::string pid = std::to_string(getpid());
      ASSERT_EQ(syncs_seen.size(), 1u);
      const std::string& synced = syncs_seen[0].synced;
      EXPECT_EQ(synced.rfind(".zorv-" + pid + "-", 0), 0u) << synced;
      EXPECT_EQ(synced.size(), std::string(".zorv-" + pid + "-0123456789abcdef.part").size()) << synced;
      EXPECT_EQ(syncs_seen[0].fresh, synced + "\n");
      EXPECT_EQ(syncs_seen[0].named, c.earlier);
      EXPECT_EQ(syncs_seen[0].at_name, c.earlier ? old_text : "");
      EXPECT_EQ(zt::read_text(real), cached || !c.earlier ? "a\n\t2\n" : "# note\na\n\t2\n");
      EXPECT_EQ(owner_of(real).mode, c.mode_after);
      struct stat st;
      ASSERT_EQ(lstat((d / "s.cfg").c_str(), &st), 0);
      EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
      EXPECT_EQ(d.names(), std::vector<std::string>{"s.cfg"});
      EXPECT_EQ(elsewhere.names(), c.link ? std::vector<std::string>{"s.cfg"} : std::vector<std::string>{});
    }
  }
}

int kill_at_sync(int, bool) {
  raise(SIGKILL);
  return 0;
}

// A write killed at its sync, before its rename, leaves the old file whole
// and its fresh file beside it (beside the file a link leads to); the next
// write into that folder takes the fresh file away.
TEST(ConfigFile, AWriteKilledBeforeItsRenameLeavesTheOldFileUntilTheNextWrite) {
  const std::string old_text = "a\n\t1\nb\n\t1\n";
  for (bool link : {false, true}) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(std::string(link ? "through a link, " : "") + (cached ? "cached" : "direct"));
      Dir d, elsewhere;
      const Dir& holder = link ? elsewhere : d;
      zt::write_text(holder / "s.cfg", old_text);
      if (link) {
        ASSERT_EQ(symlink((elsewhere / "s.cfg").c_str(), (d / "s.cfg").c_str()), 0);
      }
      const zt::ChildResult child = zt::run_in_child([&] {
        output_file_sync = kill_at_sync;
        CONFIG_FILE file("s.cfg", cached);
        file.set_string(&d.folder, "a", "2");
        _exit(0);
      });
      EXPECT_EQ(child.status, 128 + SIGKILL) << child.out << child.err;
      EXPECT_EQ(zt::read_text(holder / "s.cfg"), old_text);
      const std::string left = fresh_names(holder.path);
      EXPECT_EQ(holder.names().size(), 2u) << left;
      EXPECT_EQ(left.rfind(".zorv-", 0), 0u) << left;
      EXPECT_EQ(left.find(".zorv-" + std::to_string(getpid()) + "-"), std::string::npos) << left;
      // This run may have swept a folder of the same device and inode before.
      forget_swept_folders();
      CONFIG_FILE file("s.cfg", cached);
      ASSERT_TRUE(file.set_string(&d.folder, "b", "2"));
      EXPECT_EQ(zt::read_text(holder / "s.cfg"), "a\n\t1\nb\n\t2\n");
      EXPECT_EQ(holder.names(), std::vector<std::string>{"s.cfg"});
      EXPECT_EQ(d.names(), std::vector<std::string>{"s.cfg"});
    }
  }
}

// A FIFO put at the name after the table was read is neither written
// through nor replaced: the write fails at once.
// Nor read: its open would wait for a writer that never comes.
TEST(ConfigFile, AFifoAtTheNameIsNotReadNorWaitedFor) {
  Dir d;
  ASSERT_EQ(mkfifo((d / "s.cfg").c_str(), 0644), 0);
  const zt::ChildResult child = zt::run_in_child(
      [&] {
        for (INT_U8 cached : {0, 1}) {
          CONFIG_FILE file("s.cfg", cached);
          EXPECT_EQ(get(file, d, "a"), "<" + std::to_string(ERROR_CONFIG_OPEN) + ">");
        }
        _exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      10);
  EXPECT_EQ(child.status, 0) << child.out << child.err;
}

TEST(ConfigFile, AFifoAtTheNameIsNotWritten) {
  Dir d;
  zt::write_text(d / "s.cfg", "a\n\t1\n");
  const zt::ChildResult child = zt::run_in_child(
      [&] {
        CONFIG_FILE file("s.cfg", 1);
        EXPECT_EQ(get(file, d, "a"), "1");
        if (unlink((d / "s.cfg").c_str()) != 0 || mkfifo((d / "s.cfg").c_str(), 0644) != 0) _exit(3);
        EXPECT_FALSE(file.set_string(&d.folder, "a", "2"));
        EXPECT_EQ(last_error_code, 4098);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      10);
  EXPECT_EQ(child.status, 0) << child.out << child.err;
  struct stat st;
  ASSERT_EQ(lstat((d / "s.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(d.names(), std::vector<std::string>{"s.cfg"});
}

// Kill points of a write, driven through the seams: the child dies at the
// given call of one of them (counted from 1), before or after the real call,
// or at the first write past a file size.
enum STEP { STEP_NONE, STEP_SYNC, STEP_RENAME_NEW, STEP_LINK, STEP_RENAME, STEP_COUNT };
struct KILL_PLAN {
  STEP step = STEP_NONE;
  int call = 1;
  bool after = false;
  long size_limit = -1;  // bytes a file may have; -1: no limit
  int limit_from_sync = 0;  // the limit holds once this sync call returns; 0: from the start
  bool no_rename_new = false;  // a file system without a rename that replaces nothing
  bool no_link = false;        // nor hard links
};
KILL_PLAN plan;
int calls[STEP_COUNT];
int (*real_sync)(int, bool);
int (*real_rename_new)(int, const char*, const char*);
int (*real_link)(int, const char*, const char*);
int (*real_rename)(int, const char*, int, const char*);

void kill_if_planned(STEP step, bool after) {
  if (plan.step == step && calls[step] == plan.call && plan.after == after) raise(SIGKILL);
}
void killed_past_the_size(int) { raise(SIGKILL); }
void limit_the_size(long limit) {
  signal(SIGXFSZ, killed_past_the_size);
  struct rlimit rl = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  setrlimit(RLIMIT_FSIZE, &rl);
}
// One call of a seam: counted, and killed before or after it as planned.
template <typename CALL>
int planned_call(STEP step, CALL call) {
  ++calls[step];
  kill_if_planned(step, false);
  const int r = call();
  kill_if_planned(step, true);
  return r;
}
int planned_sync(int fd, bool file_system) {
  const int r = planned_call(STEP_SYNC, [&] { return real_sync(fd, file_system); });
  if (plan.size_limit >= 0 && plan.limit_from_sync == calls[STEP_SYNC]) limit_the_size(plan.size_limit);
  return r;
}
int planned_rename_new(int folder, const char* from, const char* to) {
  return planned_call(STEP_RENAME_NEW, [&] {
    errno = EINVAL;
    return plan.no_rename_new ? -1 : real_rename_new(folder, from, to);
  });
}
int planned_link(int folder, const char* from, const char* to) {
  return planned_call(STEP_LINK, [&] {
    errno = EPERM;
    return plan.no_link ? -1 : real_link(folder, from, to);
  });
}
int planned_rename(int from_folder, const char* from, int to_folder, const char* to) {
  return planned_call(STEP_RENAME, [&] { return real_rename(from_folder, from, to_folder, to); });
}
// In a child: the seams and the size limit of the plan.
void follow_plan(const KILL_PLAN& p) {
  plan = p;
  for (int& c : calls) c = 0;
  real_sync = output_file_sync;
  real_rename_new = output_file_rename_new;
  real_link = output_file_link;
  real_rename = output_file_rename;
  output_file_sync = planned_sync;
  output_file_rename_new = planned_rename_new;
  output_file_link = planned_link;
  output_file_rename = planned_rename;
  if (p.size_limit >= 0 && p.limit_from_sync == 0) limit_the_size(p.size_limit);
}

// Leaves a new file's mode apart from 0600 and 0644.
const mode_t kUmask = 027;

// A table of about 7,200 bytes, written in one go, and its bytes.
const int kBigEntries = 30;
void fill_big_table(CONFIG_FILE& c) {
  for (int i = 0; i < kBigEntries; i++) {
    CONFIG_ENTRY* e = new CONFIG_ENTRY;
    e->index = static_cast<INT_U64>(i);
    snprintf(e->id, sizeof e->id, "key%02d", i);
    snprintf(e->value, sizeof e->value, "%s", std::string(230, static_cast<char>('a' + i % 26)).c_str());
    c.entries.push_back(e);
  }
}
std::string big_text() {
  std::string text;
  for (int i = 0; i < kBigEntries; i++) {
    char id[16];
    snprintf(id, sizeof id, "key%02d", i);
    text += std::string(id) + "\n\t" + std::string(230, static_cast<char>('a' + i % 26)) + "\n";
  }
  return text;
}

// A new file is written under a fresh name, synced, and put in place only
// while its name is free: killed at any point, it is at its name whole or
// not at all (on a file system with neither a rename that replaces nothing
// nor hard links, an empty file of a new file's mode may stand there: no
// entry, never part of one). The next write sweeps what a killed one left.
TEST(ConfigFile, ANewFileReachesItsNameWholeOrNotAtAll) {
  zt::UmaskRestore umask_restore;
  umask(kUmask);
  const std::string whole = big_text();
  ASSERT_GT(whole.size(), 7000u);
  KILL_PLAN at_first_byte, halfway, at_sync, at_rename, after_rename, at_link, after_link, at_held_rename,
      without_rename, without_either;
  at_first_byte.size_limit = 0;
  halfway.size_limit = 4096;
  at_sync.step = STEP_SYNC;
  at_rename.step = after_rename.step = STEP_RENAME_NEW;
  after_rename.after = true;
  at_link.step = after_link.step = STEP_LINK;
  after_link.after = true;
  at_held_rename.step = STEP_RENAME;
  for (KILL_PLAN* p : {&at_link, &after_link, &at_held_rename, &without_rename, &without_either})
    p->no_rename_new = true;
  at_held_rename.no_link = without_either.no_link = true;
  const struct {
    const char* what;
    const KILL_PLAN& plan;
    const char* left;  // "none", "whole" or "empty"
  } cases[] = {
      {"cut at its first byte", at_first_byte, "none"},
      {"cut halfway", halfway, "none"},
      {"killed at its sync", at_sync, "none"},
      {"killed as it takes its name", at_rename, "none"},
      {"killed once it has its name", after_rename, "whole"},
      {"without that rename, killed at the link", at_link, "none"},
      {"without that rename, killed after the link", after_link, "whole"},
      {"without either, killed at the rename over the empty file", at_held_rename, "empty"},
      {"without that rename", without_rename, "whole"},
      {"without either", without_either, "whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Dir d;
    const bool killed = c.plan.step != STEP_NONE || c.plan.size_limit >= 0;
    const zt::ChildResult child = zt::run_in_child([&] {
      follow_plan(c.plan);
      CONFIG_FILE file("probe.cfg");
      fill_big_table(file);
      _exit(file.write_all(&d.folder) ? 0 : 1);
    });
    ASSERT_EQ(child.status, killed ? 128 + SIGKILL : 0) << child.out << child.err;
    const std::string left = c.left;
    EXPECT_EQ(zt::file_exists(d / "probe.cfg"), left != "none");
    EXPECT_EQ(zt::read_text(d / "probe.cfg"), left == "whole" ? whole : "");
    CONFIG_FILE reader("probe.cfg");
    EXPECT_EQ(get(reader, d, "key07"),
              left == "whole" ? std::string(230, 'h') : left == "none" ? "<4098>" : "<256>");
    // This run may have swept a folder of the same device and inode before.
    forget_swept_folders();
    CONFIG_FILE writer("probe.cfg");
    ASSERT_TRUE(writer.set_string(&d.folder, "key07", "again"));
    EXPECT_EQ(get(reader, d, "key07"), left == "whole" ? std::string(230, 'h') : "again");
    EXPECT_EQ(d.names(), std::vector<std::string>{"probe.cfg"});
    // Whatever was left, the file has a new file's mode.
    EXPECT_EQ(owner_of(d / "probe.cfg").mode, 0666u & ~kUmask);
  }
}

// A container's filter of system calls that does not know the rename that
// replaces nothing answers it EPERM or EACCES (and maybe the link as well):
// the call is as good as missing, and a new file still reaches its name by
// the next way, whole, with a new file's mode, nothing beside it.
int filter_answer = 0;
int refused_by_filter(int, const char*, const char*) {
  errno = filter_answer;
  return -1;
}

TEST(ConfigFile, ANewFileIsMadeWhereAFilterRefusesTheRename) {
  zt::UmaskRestore umask_restore;
  umask(kUmask);
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_rename(output_file_rename_new);
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_link(output_file_link);
  for (int answer : {EPERM, EACCES}) {
    for (bool link_too : {false, true}) {
      for (INT_U8 cached : {1, 0}) {
        SCOPED_TRACE(std::string(strerrorname_np(answer)) + (link_too ? ", the link too" : "") +
                     (cached ? ", cached" : ", direct"));
        filter_answer = answer;
        output_file_rename_new = refused_by_filter;
        output_file_link = link_too ? refused_by_filter : keep_link.saved;
        Dir d;
        CONFIG_FILE c("s.cfg", cached);
        EXPECT_TRUE(c.set_string(&d.folder, "alpha", "two")) << get_last_error_text();
        EXPECT_EQ(zt::read_text(d / "s.cfg"), "alpha\n\ttwo\n");
        EXPECT_EQ(owner_of(d / "s.cfg").mode, 0666u & ~kUmask);
        EXPECT_EQ(d.names(), std::vector<std::string>{"s.cfg"});
      }
    }
  }
}

// A file the user made private stays private through a write, empty or not.
TEST(ConfigFile, APrivateFileStaysPrivate) {
  zt::UmaskRestore umask_restore;
  umask(kUmask);
  for (const char* text : {"key\n\tvalue\n", ""}) {
    SCOPED_TRACE(text);
    Dir d;
    zt::write_text(d / "p.cfg", text);
    ASSERT_EQ(chmod((d / "p.cfg").c_str(), 0600), 0);
    CONFIG_FILE c("p.cfg");
    ASSERT_TRUE(c.set_string(&d.folder, "key", "changed"));
    EXPECT_EQ(zt::read_text(d / "p.cfg"), "key\n\tchanged\n");
    EXPECT_EQ(owner_of(d / "p.cfg").mode, 0600u);
  }
}

// Where no new file can be made beside the old one, the old file is
// rewritten in place: its old text is kept in the user's own folder, with
// the new one, synced, until the rewrite is synced. Killed at any point, the
// next read finds the old text put back or the whole new one, and a text
// written after the kill (by hand, or by another process's write) stays as
// it is. Nothing stays kept aside.
TEST(ConfigFile, ARewriteInPlaceCutShortLeavesTheOldTextOrTheNewest) {
  // Longer than where the cut falls: the new text's start is left over it.
  std::string old_text = "key07\n\told\n";
  for (int i = 0; i < 25; i++) old_text += "pad" + std::to_string(10 + i) + "\n\t" + std::string(200, 'p') + "\n";
  const std::string whole = big_text();
  const long kCut = 4096;
  ASSERT_GT(old_text.size(), static_cast<size_t>(kCut));
  KILL_PLAN aside_synced, aside_named, aside, halfway, rewrite_synced, after_rewrite_synced, none;
  aside_synced.step = STEP_SYNC;
  aside_named.step = aside.step = STEP_RENAME_NEW;
  aside.after = true;
  halfway.size_limit = kCut;
  halfway.limit_from_sync = 1;  // once the old text is aside
  rewrite_synced.step = after_rewrite_synced.step = STEP_SYNC;
  rewrite_synced.call = after_rewrite_synced.call = 2;
  after_rewrite_synced.after = true;
  const struct {
    const char* what;
    const KILL_PLAN& plan;
    bool new_text;  // the whole new text is in the file, else the old one
  } cases[] = {
      {"killed as the old text is synced aside", aside_synced, false},
      {"killed as the old text takes its name", aside_named, false},
      {"killed once the old text is aside", aside, false},
      {"cut halfway through the rewrite", halfway, false},
      {"killed as the rewrite is synced", rewrite_synced, true},
      {"killed once the rewrite is synced", after_rewrite_synced, true},
      {"not killed", none, true},
  };
  enum THEN { NOTHING, BY_HAND, ANOTHER_WRITE };
  const char* then_said[] = {"", ", then an edit by hand", ", then another process's write"};
  const bool root = geteuid() == 0;
  const std::string home = root ? ft::nobody_home() : getenv("HOME");
  // Runs body as the user the file belongs to; what it prints comes back.
  auto as_user = [&](const std::function<void()>& body) {
    const zt::ChildResult r = zt::run_in_child([&] {
      if (root) ft::become_nobody();
      body();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  for (const auto& c : cases) {
    for (THEN then : {NOTHING, BY_HAND, ANOTHER_WRITE}) {
      SCOPED_TRACE(std::string(c.what) + then_said[then]);
      Dir d;
      zt::write_text(d / "s.cfg", old_text);
      // No new file can be made in the folder: the user may write the file only.
      if (root) {
        ASSERT_EQ(chmod(d.path.c_str(), 0755), 0);
        ASSERT_EQ(chown((d / "s.cfg").c_str(), ft::kNobody, ft::kNobody), 0);
      } else {
        ASSERT_EQ(chmod(d.path.c_str(), 0555), 0);
      }
      const bool killed = c.plan.step != STEP_NONE || c.plan.size_limit >= 0;
      const zt::ChildResult writer = zt::run_in_child([&] {
        if (root) ft::become_nobody();
        follow_plan(c.plan);
        // A table of the file read, its entries then replaced.
        CONFIG_FILE file("s.cfg");
        if (!file.load_all(&d.folder, 1)) _exit(2);
        for (CONFIG_ENTRY* e : file.entries) delete e;
        file.entries.clear();
        fill_big_table(file);
        _exit(file.write_all(&d.folder) ? 0 : 1);
      });
      ASSERT_EQ(writer.status, killed ? 128 + SIGKILL : 0) << writer.out << writer.err;
      std::string newest = c.new_text ? whole : old_text;
      std::string value = c.new_text ? std::string(230, 'h') : "old";
      if (then == BY_HAND) {
        newest = "key07\n\tby hand\n";
        value = "by hand";
        zt::write_text(d / "s.cfg", newest);  // in place: the folder takes no new file
      } else if (then == ANOTHER_WRITE) {
        EXPECT_EQ(as_user([&] {
                    CONFIG_FILE other("s.cfg");
                    printf("%d", other.set_string(&d.folder, "key07", "another"));
                  }),
                  "1");
        const std::string line = "key07\n\t" + value + "\n";
        newest.replace(newest.find(line), line.size(), "key07\n\tanother\n");
        value = "another";
      }
      EXPECT_EQ(as_user([&] {
                  CONFIG_FILE reader("s.cfg");
                  printf("%s", get(reader, d, "key07").c_str());
                }),
                value);
      EXPECT_EQ(zt::read_text(d / "s.cfg"), newest);
      EXPECT_EQ(as_user([&] {
                  CONFIG_FILE next("s.cfg");
                  printf("%d", next.set_string(&d.folder, "added", "v"));
                }),
                "1");
      EXPECT_EQ(zt::read_text(d / "s.cfg"), newest + "added\n\tv\n");
      // Nothing is kept aside once it is settled (a fresh name a kill left
      // goes with the next rewrite's sweep).
      std::string kept;
      zt::sh("ls -A '" + home + "/.zorv-rewrites' | grep -v '^\\.zorv-'", &kept);
      EXPECT_EQ(kept, "");
      chmod(d.path.c_str(), 0755);
    }
  }
}

// A link at the name is followed only when it is the user's or root's, and a
// file is made through a link to nothing only when the link is the user's:
// another user's link in a folder they share changes nothing, and says why.
TEST(ConfigFile, ALinkAtTheNameIsFollowedOnlyWhenTheUsersOrRoots) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant links of another user";
  const uid_t kOther = 65533;
  const struct {
    const char* what;
    uid_t owner;
    bool to_nothing, followed;
  } cases[] = {
      {"the user's link", ft::kNobody, false, true},
      {"root's link", 0, false, true},
      {"another user's link", kOther, false, false},
      {"the user's link to nothing", ft::kNobody, true, true},
      {"root's link to nothing", 0, true, false},
      {"another user's link to nothing", kOther, true, false},
  };
  const std::string own = "my own line\n";
  for (INT_U8 cached : {1, 0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (cached ? ", cached" : ", direct"));
      Dir shared, home;
      // A folder the user shares with a group, and the user's own.
      ASSERT_EQ(chmod(shared.path.c_str(), 02777), 0);
      ASSERT_EQ(chown(home.path.c_str(), ft::kNobody, ft::kNobody), 0);
      const std::string target = home / (c.to_nothing ? "made_by_link" : "notes.txt");
      if (!c.to_nothing) {
        zt::write_text(target, own);
        ASSERT_EQ(chown(target.c_str(), ft::kNobody, ft::kNobody), 0);
      }
      ASSERT_EQ(symlink(target.c_str(), (shared / "probe.cfg").c_str()), 0);
      ASSERT_EQ(lchown((shared / "probe.cfg").c_str(), c.owner, c.owner), 0);
      const zt::ChildResult child = zt::run_in_child([&] {
        ft::become_nobody();
        CONFIG_FILE file("probe.cfg", cached);
        EXPECT_EQ(file.set_string(&shared.folder, "colour", "red"), c.followed);
        if (!c.followed) {
          EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
          EXPECT_STREQ(last_error_argument, "probe.cfg: a link owned by another user; nothing is written there");
        }
        _exit(::testing::Test::HasFailure() ? 1 : 0);
      });
      EXPECT_EQ(child.status, 0) << child.out << child.err;
      struct stat st;
      ASSERT_EQ(lstat((shared / "probe.cfg").c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_EQ(st.st_uid, c.owner);
      EXPECT_EQ(shared.names(), std::vector<std::string>{"probe.cfg"});
      if (c.followed) {
        // The user's own line is no entry: it is kept after the entries.
        EXPECT_EQ(zt::read_text(target), c.to_nothing ? "colour\n\tred\n" : "colour\n\tred\n" + own);
      } else {
        EXPECT_EQ(zt::file_exists(target), !c.to_nothing);
        EXPECT_EQ(zt::read_text(target), c.to_nothing ? "" : own);
      }
      EXPECT_EQ(home.names().size(), c.to_nothing && !c.followed ? 0u : 1u);
    }
  }
}

// An identifier that the file ends after has no value line and gives no
// entry; a write keeps its lines as they were, at the end, where the next
// read still cannot take a line after them for their value.
TEST(ConfigFile, AnEntryWithoutAValueStaysAtTheEnd) {
  const struct {
    std::string before, after;
  } cases[] = {
      {"colour\n\tred\nlonely\n", "colour\n\tred\nother\n\tX\nlonely\n"},
      {"colour\n\tred\nlonely", "colour\n\tred\nother\n\tX\nlonely"},
      {"colour\n\tred\n  lonely\n \t", "colour\n\tred\nother\n\tX\n  lonely\n \t"},
      {"one line of my own text\n", "other\n\tX\none line of my own text\n"},
  };
  for (const auto& k : cases) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(k.before + (cached ? " (cached)" : " (direct)"));
      Dir d;
      zt::write_text(d / "u.cfg", k.before);
      for (const char* value : {"1", "2"}) {
        CONFIG_FILE c("u.cfg", cached);
        EXPECT_TRUE(c.set_string(&d.folder, "other", value));
        std::string expected = k.after;
        expected.replace(expected.find('X'), 1, value);
        EXPECT_EQ(zt::read_text(d / "u.cfg"), expected);
        CONFIG_FILE fresh("u.cfg", cached);
        EXPECT_EQ(get(fresh, d, "other"), value);
      }
      CONFIG_FILE fresh("u.cfg", cached);
      if (k.before.find("colour") != std::string::npos) {
        EXPECT_EQ(get(fresh, d, "colour"), "red");
      }
    }
  }
}

// The name exchanged with another at a given call of the seam that opens
// the file a write replaces: as a group member's loop of exchanges might
// leave it between the judging of the links and the open.
int (*real_open_at)(int, const char*, int);
std::string exchange_name, exchange_with;
int exchange_at_call, open_calls;
int exchanging_open_at(int folder, const char* name, int flags) {
  if (++open_calls == exchange_at_call &&
      renameat2(AT_FDCWD, exchange_name.c_str(), AT_FDCWD, exchange_with.c_str(), RENAME_EXCHANGE) != 0)
    ADD_FAILURE() << "cannot exchange " << exchange_name;
  return real_open_at(folder, name, flags);
}

// Tells whether a file was opened since the watch began.
class OPEN_WATCH {
 public:
  explicit OPEN_WATCH(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
  }
  ~OPEN_WATCH() { close(fd_); }
  OPEN_WATCH(const OPEN_WATCH&) = delete;
  OPEN_WATCH& operator=(const OPEN_WATCH&) = delete;
  bool opened() {
    char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

// A write reads the old text from the very file it replaces: a link to the
// user's private file put at the name after its links were judged is
// neither opened nor copied, and the write changes nothing and says why.
// Another file put there (as the writer before would put its text) is
// judged anew: it is the file read and replaced.
TEST(ConfigFile, AWriteReadsTheOldTextFromTheFileItReplaces) {
  zt::SeamRestore<int (*)(int, const char*, int)> restore(config_file_open_at);
  real_open_at = config_file_open_at;
  config_file_open_at = exchanging_open_at;
  const std::string config = "colour\n\tred\n";
  const std::string secret = "pin\n\t1234\n";
  for (INT_U8 cached : {1, 0}) {
    for (bool link : {true, false}) {
      SCOPED_TRACE(std::string(link ? "a link" : "another file") + (cached ? ", cached" : ", direct"));
      Dir shared, own;
      zt::write_text(shared / "s.cfg", config);
      zt::write_text(own / "private.txt", secret);
      if (link) {
        ASSERT_EQ(symlink((own / "private.txt").c_str(), (shared / "other").c_str()), 0);
      } else {
        zt::write_text(shared / "other", secret);
      }
      exchange_name = shared / "s.cfg";
      exchange_with = shared / "other";
      exchange_at_call = 1;
      open_calls = 0;
      OPEN_WATCH watch(own / "private.txt");
      CONFIG_FILE file("s.cfg", cached);
      // A link put at the name is refused; a file is judged anew and is
      // the file written, as one another writer put there.
      EXPECT_EQ(file.set_string(&shared.folder, "colour", "blue"), !link);
      if (link) {
        EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
        EXPECT_STREQ(last_error_argument, "s.cfg: another file took its name meanwhile; nothing is written");
      }
      EXPECT_EQ(open_calls, link ? 1 : 2);
      EXPECT_FALSE(watch.opened());
      // Nothing else changed: the configuration (now under the other name)
      // and the private file.
      EXPECT_EQ(zt::read_text(shared / "other"), config);
      EXPECT_EQ(zt::read_text(shared / "s.cfg"), link ? secret : secret + "colour\n\tblue\n");
      EXPECT_EQ(zt::read_text(own / "private.txt"), secret);
      EXPECT_EQ(shared.names(), (std::vector<std::string>{"other", "s.cfg"}));
    }
  }
}

// A cached table read through a link that has gone since is not the old
// text of the file at the name: that file's own text is.
TEST(ConfigFile, ACachedTableReadFromAnotherFileIsNotWrittenOverTheConfiguration) {
  Dir shared, own;
  zt::write_text(shared / "config", "colour\n\tred\n");
  zt::write_text(own / "private.txt", "pin\n\t1234\nlong\n\t" + std::string(300, 'p') + "\nlonely\n");
  ASSERT_EQ(symlink((own / "private.txt").c_str(), (shared / "s.cfg").c_str()), 0);
  CONFIG_FILE file("s.cfg");
  EXPECT_EQ(get(file, shared, "pin"), "1234");
  ASSERT_EQ(rename((shared / "config").c_str(), (shared / "s.cfg").c_str()), 0);
  ASSERT_TRUE(file.set_string(&shared.folder, "colour", "blue"));
  EXPECT_EQ(zt::read_text(shared / "s.cfg"), "colour\n\tblue\n");
  EXPECT_EQ(get(file, shared, "pin"), "<256>");
  // Nor does the table, written as it is, go over another file.
  ASSERT_EQ(rename((own / "private.txt").c_str(), (shared / "s.cfg").c_str()), 0);
  EXPECT_FALSE(file.write_all(&shared.folder));
  EXPECT_STREQ(last_error_argument, "s.cfg: it is no longer the file that was read; nothing is written");
  EXPECT_EQ(zt::read_text(shared / "s.cfg"), "pin\n\t1234\nlong\n\t" + std::string(300, 'p') + "\nlonely\n");
}

// Where the file is rewritten in place, the file opened for the rewrite is
// the one whose text was read, or nothing is written.
TEST(ConfigFile, ARewriteInPlaceWritesOnlyTheFileRead) {
  zt::SeamRestore<int (*)(int, const char*, int)> restore(config_file_open_at);
  chmod(zt::sandbox().c_str(), 0755);
  const std::string config = "colour\n\tred\n";
  const std::string other = "pin\n\t1234\n";
  for (INT_U8 cached : {1, 0}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    Dir shared;
    // A file of root's that the user may write, in a folder all may write:
    // no new file of root's can be made beside it.
    ASSERT_EQ(chmod(shared.path.c_str(), 0777), 0);
    zt::write_text(shared / "s.cfg", config);
    zt::write_text(shared / "other", other);
    chmod((shared / "s.cfg").c_str(), 0666);
    chmod((shared / "other").c_str(), 0666);
    as_nobody([&] {
      real_open_at = config_file_open_at;
      config_file_open_at = exchanging_open_at;
      exchange_name = shared / "s.cfg";
      exchange_with = shared / "other";
      exchange_at_call = 2;
      open_calls = 0;
      CONFIG_FILE file("s.cfg", cached);
      EXPECT_FALSE(file.set_string(&shared.folder, "colour", "blue"));
      EXPECT_EQ(open_calls, 2);
      EXPECT_STREQ(last_error_argument, "s.cfg: another file took its name meanwhile; nothing is written");
    });
    EXPECT_EQ(zt::read_text(shared / "other"), config);
    EXPECT_EQ(zt::read_text(shared / "s.cfg"), other);
    EXPECT_EQ(shared.names(), (std::vector<std::string>{"other", "s.cfg"}));
  }
}

// A line longer than the reader's is read whole: what follows it is never
// taken for a line of its own. Its entry is read cut to its fields, and a
// write of another entry keeps its lines as they were, where they were.
TEST(ConfigFile, ALineLongerThanItsFieldStaysAsItWas) {
  const std::string v255(255, 'v'), v256(256, 'w'), v300(300, 'x'), id300(300, 'i');
  std::string wide, wide_read = "\x01";
  for (int i = 0; i < 60; i++) wide += "\xD0\x96";
  for (int i = 0; i < 50; i++) wide_read += ",0416";
  const std::string rest = "size\n\t12\n";
  const std::string other = "other\n\tv\n";
  const struct {
    const char* what;
    std::string before;
    std::string colour;  // what a lookup of colour (or of the first 79 i) gives
    std::string after;   // the file after a write of another entry; empty: before, then the entry
    std::string cached_after;  // the same in cached mode, where it differs
  } cases[] = {
      {"a value of 255", "colour\n\t" + v255 + "\n" + rest, v255, "", ""},
      {"a value of 256", "colour\n\t" + v256 + "\n" + rest, std::string(255, 'w'), "", ""},
      {"a value of 300", "colour\n  " + v300 + "\n" + rest, std::string(255, 'x'), "", ""},
      {"60 wide characters", "colour\n\t" + wide + "\n" + rest, wide_read, "", ""},
      {"an identifier line of 300", id300 + "\n\tred\n" + rest, "red", "", ""},
      {"an identifier line of 1 MiB", std::string(1 << 20, 'i') + "\n\tred\n" + rest, "red", "", ""},
      {"in the middle", "a\n\t1\ncolour\n\t" + v300 + "\nb\n\t2\n" + rest, std::string(255, 'x'), "", ""},
      {"a comment of 300", "#" + v300 + "\ncolour\n\tred\n" + rest, "red", "", "colour\n\tred\n" + rest + other},
      {"at the end without a value", "colour\n\tred\n" + rest + "colour" + v300 + "\n", "red",
       "colour\n\tred\n" + rest + other + "colour" + v300 + "\n", ""},
  };
  for (const auto& k : cases) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(std::string(k.what) + (cached ? ", cached" : ", direct"));
      Dir d;
      zt::write_text(d / "l.cfg", k.before);
      CONFIG_FILE reader("l.cfg", cached);
      const bool long_id = k.before.compare(0, 300, id300) == 0;
      EXPECT_EQ(get(reader, d, long_id ? id300.substr(0, 79).c_str() : "colour"), k.colour);
      EXPECT_EQ(get(reader, d, "size"), "12");
      CONFIG_FILE writer("l.cfg", cached);
      for (int write = 0; write < 2; write++) EXPECT_TRUE(writer.set_string(&d.folder, "other", "v"));
      const std::string& after = cached && !k.cached_after.empty() ? k.cached_after : k.after;
      EXPECT_EQ(zt::read_text(d / "l.cfg"), after.empty() ? k.before + other : after);
      CONFIG_FILE fresh("l.cfg", cached);
      EXPECT_EQ(get(fresh, d, long_id ? id300.substr(0, 79).c_str() : "colour"), k.colour);
      EXPECT_EQ(get(fresh, d, "size"), "12");
      EXPECT_EQ(get(fresh, d, "other"), "v");
    }
  }
}

// An identifier longer than its field is read cut, and its lines stay as
// they were through a write of another entry; a write of the identifier it is cut
// to is refused and says why, so that no two entries ever become one. One of
// 79 bytes is read whole, and written as any other.
TEST(ConfigFile, AnIdentifierLongerThanItsFieldIsNeverTakenForAnother) {
  const std::string shared(79, 's');
  const std::string before = shared + std::string(21, 'a') + "\n\t1\n" + shared + "b\n  2\n";
  for (INT_U8 cached : {1, 0}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    Dir d;
    zt::write_text(d / "i.cfg", before);
    CONFIG_FILE c("i.cfg", cached);
    EXPECT_TRUE(c.set_string(&d.folder, "other", "v"));
    EXPECT_EQ(zt::read_text(d / "i.cfg"), before + "other\n\tv\n");
    for (const std::string& write : {std::string("fresh"), std::string("held")}) {
      CONFIG_FILE fresh("i.cfg", cached);
      CONFIG_FILE& w = write == "held" ? c : fresh;
      EXPECT_FALSE(w.set_string(&d.folder, shared.c_str(), "x"));
      EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
      EXPECT_STREQ(last_error_argument, "i.cfg: it holds a longer identifier that reads as this one; nothing is written");
      EXPECT_EQ(zt::read_text(d / "i.cfg"), before + "other\n\tv\n");
    }
    const std::string id79(79, 'w');
    zt::write_text(d / "i.cfg", id79 + "\n  1\n");
    CONFIG_FILE whole("i.cfg", cached);
    EXPECT_TRUE(whole.set_string(&d.folder, id79.c_str(), "2"));
    EXPECT_EQ(zt::read_text(d / "i.cfg"), id79 + "\n\t2\n");
  }
}

// An identifier whose identifier begins with '#' once its blanks are gone
// gives an entry no write can name, whose written form would read back as
// no entry at all: its lines stay as they were. A line of blanks only where
// an identifier is expected is an empty line: skipped, and kept in direct
// mode, never taken for an identifier whose value is the next line.
TEST(ConfigFile, AnEntryNoWriteCanNameStaysAsItWas) {
  const std::string rest = "size\n\t12\n";
  const struct {
    std::string lines, cached, direct;  // the lines, and what a cached or a direct write keeps of them
  } cases[] = {
      {"  #x\n\tv\n", "  #x\n\tv\n", "  #x\n\tv\n"},
      {"   \ncolour\n\tred\n", "colour\n\tred\n", "   \ncolour\n\tred\n"},
      {"\t\r\n  y\n\tv\n", "y\n\tv\n", "\t\r\ny\n\tv\n"},
      {" \t \r \rk\r\tv\r", "k\n\tv\n", " \t \r \rk\n\tv\n"},
  };
  for (const auto& k : cases) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(k.lines + (cached ? "cached" : "direct"));
      const std::string& kept = cached ? k.cached : k.direct;
      Dir d;
      zt::write_text(d / "b.cfg", k.lines + rest);
      CONFIG_FILE c("b.cfg", cached);
      EXPECT_EQ(get(c, d, "size"), "12");
      EXPECT_TRUE(c.set_string(&d.folder, "other", "v"));
      EXPECT_EQ(zt::read_text(d / "b.cfg"), kept + rest + "other\n\tv\n");
      EXPECT_TRUE(c.set_string(&d.folder, "size", "13"));
      EXPECT_EQ(zt::read_text(d / "b.cfg"), kept + "size\n\t13\nother\n\tv\n");
    }
  }
}

// More entries than 16 bits count: a cached write keeps every one, and a
// long line once, where it was.
TEST(ConfigFile, EntriesPastSixteenBitsAreAllWritten) {
  std::string before;
  for (int i = 0; i < 70000; i++) {
    char entry[32];
    snprintf(entry, sizeof entry, "k%05d\n\tv\n", i);
    before += entry;
    if (i == 5) before += "long\n\t" + std::string(300, 'x') + "\n";
  }
  Dir d;
  zt::write_text(d / "n.cfg", before);
  CONFIG_FILE c("n.cfg");
  EXPECT_EQ(get(c, d, "k69999"), "v");
  ASSERT_TRUE(c.set_string(&d.folder, "other", "x"));
  EXPECT_TRUE(zt::read_text(d / "n.cfg") == before + "other\n\tx\n");
}

// A write of the identifier of an entry read from a line too long replaces
// its lines, in place.
TEST(ConfigFile, AnEntryWithALongLineIsReplacedByAWriteOfItsIdentifier) {
  const std::string before = "a\n\t1\ncolour\n\t" + std::string(300, 'x') + "\nb\n\t2\n";
  for (INT_U8 cached : {1, 0}) {
    Dir d;
    zt::write_text(d / "r.cfg", before);
    CONFIG_FILE c("r.cfg", cached);
    ASSERT_TRUE(c.set_string(&d.folder, "colour", "red"));
    EXPECT_EQ(zt::read_text(d / "r.cfg"), "a\n\t1\ncolour\n\tred\nb\n\t2\n");
    ASSERT_TRUE(c.set_string(&d.folder, "b", "3"));
    EXPECT_EQ(zt::read_text(d / "r.cfg"), "a\n\t1\ncolour\n\tred\nb\n\t3\n");
    EXPECT_EQ(get(c, d, "colour"), "red");
  }
}

// Every value is written as the reader reads it back: cut to its 255-byte
// field (escapes counted as the reader writes them, cut between
// characters).
TEST(ConfigFile, EveryWriteCutsTheValueToItsField) {
  std::string wide_in = "\x01";
  std::string wide_out;
  for (int i = 0; i < 60; i++) wide_in += ",0416";
  for (int i = 0; i < 50; i++) wide_out += "\xD0\x96";
  std::string wide_read = "\x01";
  for (int i = 0; i < 50; i++) wide_read += ",0416";
  const struct {
    const char* what;
    std::string value, line, read;
  } cases[] = {
      {"605 characters", std::string(605, 'y'), std::string(255, 'y'), std::string(255, 'y')},
      {"60 wide characters", wide_in, wide_out, wide_read},
      {"a narrow character in an escape", "\x01,00E9\x01", "\xC3\xA9", "\xE9"},
      {"an escaped escape byte", "a\x01,0001\x01" "bc", "abc", "abc"},
  };
  for (const auto& k : cases) {
    for (INT_U8 cached : {1, 0}) {
      for (bool existing : {false, true}) {
        SCOPED_TRACE(std::string(k.what) + (cached ? ", cached" : ", direct") + (existing ? ", existing" : ", new"));
        Dir d;
        if (existing) zt::write_text(d / "c.cfg", "k\n\tshort\n");
        CONFIG_FILE c("c.cfg", cached);
        ASSERT_TRUE(c.set_string(&d.folder, "k", k.value.c_str()));
        ASSERT_TRUE(c.set_string(&d.folder, "yellow", "1"));
        EXPECT_EQ(zt::read_text(d / "c.cfg"), "k\n\t" + k.line + "\nyellow\n\t1\n");
        EXPECT_EQ(get(c, d, "k"), k.read);
        CONFIG_FILE fresh("c.cfg", cached);
        EXPECT_EQ(get(fresh, d, "k"), k.read);
        EXPECT_EQ(get(fresh, d, "yellow"), "1");
      }
    }
  }
  // A table filled by hand too: escapes without commas fit the field as
  // given, but not as the reader writes them.
  Dir d;
  CONFIG_FILE c("h.cfg");
  CONFIG_ENTRY* e = new CONFIG_ENTRY;
  e->index = 0;
  snprintf(e->id, sizeof e->id, "k");
  std::string tight = "\x01";
  for (int i = 0; i < 63; i++) tight += "0416";
  snprintf(e->value, sizeof e->value, "%s", tight.c_str());
  c.entries.push_back(e);
  ASSERT_TRUE(c.write_all(&d.folder));
  EXPECT_EQ(zt::read_text(d / "h.cfg"), "k\n\t" + wide_out + "\n");
}

// A line too long even to hold is read past, never rewritten: a write fails
// and says why, and the file stays as it was. In cached mode comment lines
// are dropped anyway, so they do not count.
TEST(ConfigFile, ALineTooLongToHoldFailsAWrite) {
  const std::string huge(CONFIG_LINE_LIMIT, 'x');
  const std::string rest = "size\n\t12\n";
  const char* too_long = "h.cfg: it holds a line too long to keep; nothing is written";
  const struct {
    const char* what;
    std::string before;
    bool cached_writes;
  } cases[] = {
      {"a value", "colour\n\t" + huge + "\n" + rest, false},
      {"an identifier line", huge + "\n\tred\n" + rest, false},
      {"a comment", "#" + huge + "\n" + rest, true},
      {"a last line without a value", rest + huge + "\n", false},
  };
  for (const auto& k : cases) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(std::string(k.what) + (cached ? ", cached" : ", direct"));
      Dir d;
      zt::write_text(d / "h.cfg", k.before);
      CONFIG_FILE c("h.cfg", cached);
      EXPECT_EQ(get(c, d, "size"), "12");
      if (cached && k.cached_writes) {
        EXPECT_TRUE(c.set_string(&d.folder, "other", "v"));
        EXPECT_EQ(zt::read_text(d / "h.cfg"), rest + "other\n\tv\n");
        continue;
      }
      EXPECT_FALSE(c.set_string(&d.folder, "other", "v"));
      EXPECT_STREQ(last_error_argument, too_long);
      EXPECT_TRUE(zt::read_text(d / "h.cfg") == k.before);
      EXPECT_EQ(d.names(), std::vector<std::string>{"h.cfg"});
    }
  }
}

// Whether the written form gives back what a line holds, told the long
// way: UTF-8 in its one form, of characters 2 to U+FFFF.
bool writes_back(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : 0;
    if (c < 2 || length == 0 || i + length > text.size()) return false;
    uint32_t value = length == 1 ? c : length == 2 ? (c & 0x1F) : (c & 0x0F);
    for (size_t k = 1; k < length; k++) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    if (length == 3 && value < 0x800) return false;
    i += length;
  }
  return true;
}

// Every line a write does not target keeps its bytes, whatever they are:
// an entry is written in its written form only when that form gives back
// the very bytes it was read from (its leading blanks and line end aside);
// every other entry, and in direct mode every comment and empty line, is
// written back as read. Over every byte value and every pair of bytes after
// a lead byte, in identifiers, values and comments, with each line end; and
// a write of an identifier the written form would change is refused.
TEST(ConfigFile, EveryLineAWriteDoesNotTargetKeepsItsBytes) {
  std::vector<std::string> insides;
  for (int b = 0; b < 256; b++)
    if (b != '\n' && b != '\r') insides.push_back(std::string(1, static_cast<char>(b)));
  // After each lead byte, continuation bytes, or not, up to the line end.
  for (int lead : {0xC1, 0xC3, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5})
    for (int second = 0x7F; second <= 0xC0; second += 0x41 - 0x3F + 0x3F)
      for (const char* rest : {"", "\x80", "\xBF\xBF", "\x80\x80\x80"})
        insides.push_back(std::string(1, static_cast<char>(lead)) + static_cast<char>(second) + rest);
  insides.push_back("\xF0\x9F\x98\x80");  // above U+FFFF
  insides.push_back("\xE2\x82");            // cut at the line end
  insides.push_back("\xC3\xA9\xE2\x82\xAC,");
  // Each line end and each mode in turn: over the bytes, every pairing.
  const char* ends[] = {"\n", "\r", "\r\n"};
  for (size_t n = 0; n < insides.size(); n++) {
    const std::string& inside = insides[n];
    for (int place = 0; place < 3; place++) {
      {
        const char* end = ends[(n + static_cast<size_t>(place)) % 3];
        {
          const INT_U8 cached = (n / 3 + static_cast<size_t>(place)) % 2;
          std::string hex;
          for (unsigned char c : inside) hex += " " + std::to_string(c);
          SCOPED_TRACE("bytes" + hex + ", place " + std::to_string(place) + ", end " + std::to_string(strlen(end)) +
                       (cached ? ", cached" : ", direct"));
          const std::string id = place == 0 ? "na" + inside + "me" : "name";
          const std::string value = place == 1 ? "va" + inside + "lue" : "value";
          const std::string comment = "# co" + inside + "mment" + end;
          const std::string entry = "  " + id + end + " \t" + value + end;
          const std::string before = comment + "colour" + end + "\tred" + end + entry + "size" + end + "\t12";
          Dir d;
          zt::write_text(d / "k.cfg", before);
          CONFIG_FILE c("k.cfg", cached);
          ASSERT_TRUE(c.set_string(&d.folder, "other", "v")) << last_error_argument;
          const bool whole = writes_back(id) && writes_back(value);
          const std::string expected = (cached ? "" : comment) + "colour\n\tred\n" +
                                       (whole ? id + "\n\t" + value + "\n" : entry) + "size\n\t12\nother\n\tv\n";
          ASSERT_EQ(zt::read_text(d / "k.cfg"), expected);
          // A write of that entry's identifier: its characters stay, or the
          // write is refused.
          char read_id[CONFIG_ID_SIZE];
          struct FIRST {
            static void take(const char* got, const char*, INT_WORD arg) {
              if (strcmp(got, "colour") && strcmp(got, "size") && strcmp(got, "other"))
                snprintf(reinterpret_cast<char*>(arg), CONFIG_ID_SIZE, "%s", got);
            }
          };
          read_id[0] = 0;
          CONFIG_FILE fresh("k.cfg", cached);
          fresh.for_each_entry(&d.folder, FIRST::take, reinterpret_cast<INT_WORD>(read_id));
          if (!read_id[0]) continue;
          const bool id_whole = writes_back(id);
          EXPECT_EQ(fresh.set_string(&d.folder, read_id, "w"), id_whole) << last_error_argument;
          if (id_whole) continue;
          EXPECT_STREQ(last_error_argument,
                       "k.cfg: it holds an identifier whose characters a write would change; nothing is written");
          EXPECT_EQ(zt::read_text(d / "k.cfg"), expected);
        }
      }
    }
  }
}

// A kept line whose bytes read as a 16-bit mark would begin the file once
// the lines before it are gone (cached mode drops them): it keeps the line
// before it, and every write goes on.
TEST(ConfigFile, AKeptLineNeverBecomesTheMarkOfA16BitFile) {
  const struct {
    const char* what;
    std::string before;
    const char* id;
    std::string cached_after;  // what a cached write leaves; direct mode keeps every line
  } cases[] = {
      {"after a comment, another entry written", "# c\n\xFF\xFE x\n\tv\ncolour\n\tred\n", "colour",
       "# c\n\xFF\xFE x\n\tv\ncolour\n\tW\n"},
      {"after a comment, an entry added", "# c\n\xFF\xFE x\n\tv\ncolour\n\tred\n", "added",
       "# c\n\xFF\xFE x\n\tv\ncolour\n\tred\nadded\n\tW\n"},
      {"after an empty line", "\n\xFE\xFFk\n\tv\n", "other", "\n\xFE\xFFk\n\tv\nother\n\tW\n"},
      {"after comments, the last one kept", "# a\n#b\r\n\xFF\xFEk\n\tv\n", "other",
       "#b\r\n\xFF\xFEk\n\tv\nother\n\tW\n"},
      {"after an entry", "a\n\t1\n# c\n\xFF\xFEk\n\tv\n", "a", "a\n\tW\n# c\n\xFF\xFEk\n\tv\n"},
      {"a last line without a value", "# c\n\xFF\xFEk\n", "other", "other\n\tW\n# c\n\xFF\xFEk\n"},
  };
  for (const auto& k : cases) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(std::string(k.what) + (cached ? ", cached" : ", direct"));
      Dir d;
      zt::write_text(d / "m.cfg", k.before);
      CONFIG_FILE c("m.cfg", cached);
      ASSERT_TRUE(c.set_string(&d.folder, k.id, "W"));
      const std::string after = zt::read_text(d / "m.cfg");
      if (cached) {
        EXPECT_EQ(after, k.cached_after);
      } else {
        EXPECT_NE(after.find(std::string(k.id) + "\n\tW\n"), std::string::npos);
      }
      // Never read as a 16-bit file: the kept entry reads as it did.
      CONFIG_FILE fresh("m.cfg", cached);
      EXPECT_EQ(get(fresh, d, k.id), "W");
    }
  }
  // A comment too long to hold whole is never kept cut in front of it: a
  // cached write is refused, and the file stays as it is.
  {
    Dir d;
    const std::string before = "#" + std::string(CONFIG_LINE_LIMIT, 'c') + "\n\xFF\xFEk\n\tv\n";
    zt::write_text(d / "m.cfg", before);
    CONFIG_FILE c("m.cfg");
    EXPECT_FALSE(c.set_string(&d.folder, "other", "W"));
    EXPECT_STREQ(last_error_argument,
                 "m.cfg: its first line would read as the mark of a 16-bit file; nothing is written");
    EXPECT_EQ(zt::read_text(d / "m.cfg"), before);
  }
  // A table that holds nothing but such a last line writes it after its
  // comment.
  Dir d;
  zt::write_text(d / "t.cfg", "# c\n\xFF\xFEk\n");
  CONFIG_FILE c("t.cfg");
  ASSERT_TRUE(c.load_all(&d.folder, 1));
  ASSERT_TRUE(c.write_all(&d.folder));
  EXPECT_EQ(zt::read_text(d / "t.cfg"), "# c\n\xFF\xFEk\n");
}

// Each of CR LF, LF and CR ends a line, whatever the lines before ended
// in, and so does the end of the file; lines kept as they were keep their
// own line ends. Every mixture of three line ends over a file's lines.
TEST(ConfigFile, EveryLineEndsAtItsOwnLineEnd) {
  const char* ends[] = {"\n", "\r", "\r\n", ""};
  const std::vector<std::string> lines = {"# note", "  colour", "\tred", "wide", "\t\xF0\x9F\x98\x80"};
  const size_t count = lines.size();
  size_t mixtures = 1;
  for (size_t i = 0; i < count; i++) mixtures *= 3;
  for (size_t mix = 0; mix < mixtures; mix++) {
    for (bool last_end : {true, false}) {
      {
        const INT_U8 cached = (mix + last_end) % 2;
        std::string before, code;
        std::vector<std::string> line_ends;
        for (size_t i = 0, m = mix; i < count; i++, m /= 3) {
          const char* end = i + 1 == count && !last_end ? ends[3] : ends[m % 3];
          line_ends.push_back(end);
          before += lines[i] + end;
          code += std::to_string(strlen(end) + (end[0] == '\r' && !end[1] ? 2 : 0));
        }
        SCOPED_TRACE("line ends " + code + (cached ? ", cached" : ", direct"));
        Dir d;
        zt::write_text(d / "e.cfg", before);
        CONFIG_FILE c("e.cfg", cached);
        EXPECT_EQ(get(c, d, "colour"), "red");
        ASSERT_TRUE(c.set_string(&d.folder, "colour", "blue"));
        // The kept entry's last line gets a line end only when one follows.
        const std::string expected =
            (cached ? "" : lines[0] + line_ends[0]) + "colour\n\tblue\n" + lines[3] + line_ends[3] + lines[4] + line_ends[4];
        ASSERT_EQ(zt::read_text(d / "e.cfg"), expected);
        ASSERT_TRUE(c.set_string(&d.folder, "added", "1"));
        ASSERT_EQ(zt::read_text(d / "e.cfg"), expected + (last_end ? "" : "\n") + "added\n\t1\n");
        CONFIG_FILE fresh("e.cfg", cached);
        EXPECT_EQ(get(fresh, d, "colour"), "blue");
        EXPECT_EQ(get(fresh, d, "added"), "1");
      }
    }
  }
}

// A file is read a block at a time: a CR LF whose two bytes lie in two
// blocks is one line end all the same, wherever the blocks part.
TEST(ConfigFile, ALineEndAcrossTheReadersBlocksIsOne) {
  for (size_t length = 16370; length < 16390; length++) {
    for (INT_U8 cached : {1, 0}) {
      SCOPED_TRACE(std::to_string(length) + (cached ? " cached" : " direct"));
      const std::string before = "k\n\t" + std::string(length, 'x') + "\r\n\r\nsize\n\t1\n";
      Dir d;
      zt::write_text(d / "b.cfg", before);
      CONFIG_FILE c("b.cfg", cached);
      ASSERT_TRUE(c.set_string(&d.folder, "other", "v"));
      EXPECT_EQ(zt::read_text(d / "b.cfg"), "k\n\t" + std::string(length, 'x') + (cached ? "\r\n" : "\r\n\r\n") +
                                               "size\n\t1\nother\n\tv\n");
    }
  }
}

// A table that came from no file (no read yet, a load of a missing file, a
// failed lookup, or init) has read none of a file made since: write_all
// leaves that file as it is and says why, and a change reads it first.
TEST(ConfigFile, ATableReadFromNoFileWritesOverNoFile) {
  zt::GlobalsRestore soft_error{last_error_code, last_error_argument};
  const struct {
    const char* what;
    std::function<void(CONFIG_FILE*, Dir*)> before;
  } cases[] = {
      {"no read at all", [](CONFIG_FILE*, Dir*) {}},
      {"a load of the missing file", [](CONFIG_FILE* c, Dir* d) { EXPECT_TRUE(c->load_all(&d->folder, 0)); }},
      {"a failed lookup", [](CONFIG_FILE* c, Dir* d) { EXPECT_EQ(get(*c, *d, "a"), "<4098>"); }},
      {"init after a read", [](CONFIG_FILE* c, Dir* d) {
         zt::write_text(*d / "s.cfg", "old\n\t0\n");
         EXPECT_TRUE(c->load_all(&d->folder, 1));
         unlink((*d / "s.cfg").c_str());
         c->init("s.cfg", 1);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Dir d;
    CONFIG_FILE c("s.cfg");
    k.before(&c, &d);
    zt::write_text(d / "s.cfg", "a\n\t1\n");  // made by someone since
    EXPECT_FALSE(c.write_all(&d.folder));
    EXPECT_STREQ(last_error_argument, "s.cfg: it is no longer the file that was read; nothing is written");
    EXPECT_EQ(zt::read_text(d / "s.cfg"), "a\n\t1\n");
    EXPECT_TRUE(c.set_string(&d.folder, "b", "2"));
    EXPECT_EQ(zt::read_text(d / "s.cfg"), "a\n\t1\nb\n\t2\n");
  }
  // With no file made since, write_all makes one from the table.
  Dir d;
  CONFIG_FILE c("s.cfg");
  EXPECT_TRUE(c.load_all(&d.folder, 0));
  EXPECT_TRUE(c.write_all(&d.folder));
  EXPECT_EQ(zt::read_text(d / "s.cfg"), "");
  EXPECT_TRUE(zt::file_exists(d / "s.cfg"));
}

// A held cached object never writes its table over entries it has not
// read: another writer's save, in place or by rename, once or many times,
// is read before the next write; lookups between writes keep the table.
// The table written as it stands goes over no such save.
TEST(ConfigFile, AHeldTableIsReadAgainOnceTheFileChanged) {
  for (bool in_place : {true, false}) {
    for (int saves : {1, 2, 5}) {
      SCOPED_TRACE(std::string(in_place ? "in place" : "by rename") + ", saves " + std::to_string(saves));
      Dir d;
      zt::write_text(d / "h.cfg", "colour\n\tred\nsize\n\t10\n");
      CONFIG_FILE held("h.cfg");
      EXPECT_EQ(get(held, d, "colour"), "red");
      std::string text;
      for (int n = 0; n < saves; n++) {
        // Same size each time, as an editor changing one digit leaves it.
        text = "colour\n\tred\nsize\n\t1" + std::to_string(n + 1) + "\n";
        if (in_place) {
          FILE* f = fopen((d / "h.cfg").c_str(), "r+");
          ASSERT_TRUE(f);
          fputs(text.c_str(), f);
          fclose(f);
        } else {
          zt::write_text(d / "edit", text);
          ASSERT_EQ(rename((d / "edit").c_str(), (d / "h.cfg").c_str()), 0);
        }
      }
      EXPECT_EQ(get(held, d, "size"), "10");  // the table is kept for lookups
      EXPECT_FALSE(held.write_all(&d.folder));
      EXPECT_STREQ(last_error_argument, "h.cfg: it is no longer the file that was read; nothing is written");
      EXPECT_EQ(zt::read_text(d / "h.cfg"), text);
      ASSERT_TRUE(held.set_string(&d.folder, "colour", "blue"));
      EXPECT_EQ(zt::read_text(d / "h.cfg"), "colour\n\tblue\n" + text.substr(text.find("size")));
      EXPECT_EQ(get(held, d, "size"), text.substr(text.find("\t1") + 1, 2));
      // Its own write is the file it read: written as it stands, it changes
      // nothing.
      EXPECT_TRUE(held.write_all(&d.folder));
      EXPECT_EQ(zt::read_text(d / "h.cfg"), "colour\n\tblue\n" + text.substr(text.find("size")));
    }
  }
}

// A link to a device at the name is not written through, and the error
// says why.
TEST(ConfigFile, ALinkToADeviceIsRefusedWithItsReason) {
  Dir d;
  ASSERT_EQ(symlink("/dev/null", (d / "d.cfg").c_str()), 0);
  for (INT_U8 cached : {1, 0}) {
    CONFIG_FILE c("d.cfg", cached);
    EXPECT_FALSE(c.set_string(&d.folder, "a", "1"));
    EXPECT_EQ(last_error_code, ERROR_CONFIG_OPEN);
    EXPECT_STREQ(last_error_argument, "d.cfg: the name is taken by something that is not a regular file");
  }
  struct stat st;
  ASSERT_EQ(lstat((d / "d.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(d.names(), std::vector<std::string>{"d.cfg"});
}

TEST(ConfigFile, DefaultsAndInit) {
  FOLDER prefs{FOLDER::UNSET()};
  ASSERT_TRUE(prefs.set("$USERPREFS", 0, nullptr, 1));
  CONFIG_FILE c;
  EXPECT_STREQ(c.name, "settings");
  EXPECT_EQ(c.cached, 1);
  EXPECT_TRUE(c.folder.equals(&prefs));
  Dir d;
  zt::write_text(d / "one.cfg", "k\n\t1\n");
  zt::write_text(d / "two.cfg", "k\n\t2\n");
  c.init("one.cfg", 1);
  EXPECT_EQ(get(c, d, "k"), "1");
  c.init("two.cfg", 0);
  EXPECT_EQ(get(c, d, "k"), "2");
}

}  // namespace
