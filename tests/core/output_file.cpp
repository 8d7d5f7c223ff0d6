// The safe write into folders that others may write to, batches of such
// files and the sweep of what killed writers left, in temporary trees.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "folder.h"
#include "output_file.h"
#include "folder_test_util.h"
#include "test_support.h"

namespace {

// Writing into a folder that others may write to.
class OutputFile : public ft::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    root = zt::make_temp_dir("fs");
    outside = zt::make_temp_dir("outside");
    zt::write_text(outside + "/theirs", "theirs\n");
    ASSERT_EQ(chmod((outside + "/theirs").c_str(), 0600), 0);
    folder_fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_fd, 0);
    umask(022);
  }
  void TearDown() override {
    close(folder_fd);
    SandboxTest::TearDown();
  }
  std::string at(const std::string& name) const { return root + "/" + name; }
  std::string kind(const std::string& name) const {
    struct stat st;
    if (lstat(at(name).c_str(), &st) != 0) return "none";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISSOCK(st.st_mode)) return "socket";
    if (S_ISCHR(st.st_mode)) return "device";
    char mode[8];
    snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("file ") + mode + " '" + zt::read_text(at(name)) + "'";
  }
  static bool put(const OUTPUT_FILE& out, const std::string& text) {
    return write(out.descriptor(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // The fresh names in the folder, one a line in their order (read here, not
  // by a shell: the generated cases ask after every write).
  std::string fresh_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".zorv-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) out += name + "\n";
    return out;
  }
  std::string root;
  std::string outside;
  int folder_fd = -1;
  zt::UmaskRestore umask_restore;
};

// What stands at the name before, while the file is written, and after it
// is finished or abandoned: a new name holds the file from its exclusive
// creation on; an existing file or link (one leading nowhere too) is
// replaced only once the file is finished, and what a link led to is never
// touched.
TEST_F(OutputFile, ANameIsCreatedOrReplacedOnlyOnceTheFileIsWhole) {
  const struct {
    const char* what;
    std::string make;
    bool replacing;
    std::string while_written, abandoned;
  } cases[] = {
      {"new", "true", false, "file 644 'new'", "none"},
      {"file", "printf old > n && chmod 0600 n", true, "file 600 'old'", "file 600 'old'"},
      {"link", "ln -s '" + outside + "/theirs' n", true, "link", "link"},
      {"link to nothing", "ln -s '" + outside + "/absent' n", true, "link", "link"},
  };
  for (bool finished : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (finished ? ", finished" : ", abandoned"));
      ASSERT_EQ(zt::sh("cd '" + root + "' && rm -f n && " + c.make), 0);
      OUTPUT_FILE out;
      ASSERT_TRUE(out.open_at(folder_fd, "n"));
      EXPECT_EQ(out.replacing(), c.replacing);
      EXPECT_TRUE(fcntl(out.descriptor(), F_GETFD) & FD_CLOEXEC);
      ASSERT_TRUE(put(out, "new"));
      EXPECT_EQ(kind("n"), c.while_written);
      if (finished) {
        ASSERT_TRUE(out.finish());
        EXPECT_EQ(kind("n"), "file 644 'new'");
      } else {
        out.abandon();
        EXPECT_EQ(kind("n"), c.abandoned);
      }
      EXPECT_EQ(out.descriptor(), -1);
      EXPECT_EQ(fresh_names(), "");
      EXPECT_EQ(zt::read_text(outside + "/theirs"), "theirs\n");
      EXPECT_FALSE(zt::file_exists(outside + "/absent"));
    }
  }
}

int rename_new_unsupported(int, const char*, const char*) {
  errno = EINVAL;
  return -1;
}
int link_unsupported(int, const char*, const char*) {
  errno = EPERM;
  return -1;
}

// A file read back as data reaches a free name only whole: it is written
// under a fresh name and put in place only while the name is still free, by
// a rename that replaces nothing, a hard link where there is no such rename,
// or a rename over an empty file made exclusively where there is neither.
// What took the name meanwhile stays, and the fresh file goes.
TEST_F(OutputFile, AWholeFileTakesAFreeNameOnlyWhileItIsFree) {
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_rename(output_file_rename_new);
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_link(output_file_link);
  const struct {
    const char* what;
    bool rename_new, link;
  } ways[] = {{"renamed", true, true}, {"linked", false, true}, {"renamed over an empty file", false, false}};
  for (const auto& w : ways) {
    output_file_rename_new = w.rename_new ? keep_rename.saved : rename_new_unsupported;
    output_file_link = w.link ? keep_link.saved : link_unsupported;
    for (bool taken : {false, true}) {
      SCOPED_TRACE(std::string(w.what) + (taken ? ", the name taken meanwhile" : ""));
      ASSERT_EQ(zt::sh("cd '" + root + "' && rm -f n"), 0);
      OUTPUT_FILE out;
      ASSERT_TRUE(out.open_whole_at(folder_fd, "n", 0600));
      EXPECT_FALSE(out.replacing());
      ASSERT_TRUE(put(out, "new"));
      EXPECT_EQ(kind("n"), "none");
      EXPECT_NE(fresh_names(), "");
      if (taken) zt::write_text(at("n"), "theirs");
      errno = 0;
      EXPECT_EQ(out.finish(), !taken);
      if (taken) {
        EXPECT_EQ(errno, EEXIST);
      }
      EXPECT_EQ(kind("n"), taken ? "file 644 'theirs'" : "file 644 'new'");
      EXPECT_EQ(fresh_names(), "");
    }
  }
  // A name taken already is replaced as open_at replaces it.
  OUTPUT_FILE out;
  ASSERT_TRUE(out.open_whole_at(folder_fd, "n", 0600));
  EXPECT_TRUE(out.replacing());
  ASSERT_TRUE(put(out, "newer"));
  ASSERT_TRUE(out.finish());
  EXPECT_EQ(kind("n"), "file 600 'newer'");
}

// The ways of putting a whole file at a free name, answering as the system
// (or a filter of system calls in front of it) may answer: 0 is the real
// call. Each notes that it was tried.
int rename_new_answer = 0, link_answer = 0;
std::string ways_tried;
int (*real_rename_new)(int, const char*, const char*);
int (*real_link)(int, const char*, const char*);
int (*real_make_empty)(int, const char*, mode_t);
int rename_new_answering(int folder, const char* from, const char* to) {
  ways_tried += "rename ";
  if (rename_new_answer == 0) return real_rename_new(folder, from, to);
  errno = rename_new_answer;
  return -1;
}
int link_answering(int folder, const char* from, const char* to) {
  ways_tried += "link ";
  if (link_answer == 0) return real_link(folder, from, to);
  errno = link_answer;
  return -1;
}
int make_empty_noted(int folder, const char* name, mode_t mode) {
  ways_tried += "empty ";
  return real_make_empty(folder, name, mode);
}
std::string answer_name(int error) {
  const char* name = error ? strerrorname_np(error) : "success";
  return name ? name : std::to_string(error);
}

// Whatever the rename that replaces nothing and the link answer, a free
// name gets the whole file (its bytes, a new file's mode) or stays free
// with the reason of the first answer that a filter of calls does not give;
// no fresh name is left either way. A filter's answer (EINVAL, ENOSYS,
// EOPNOTSUPP, EPERM, EACCES; for the link EMLINK too) means the call is not
// there: the next way is tried, down to the rename over an empty file made
// exclusively. Every pair of answers, for a file finished alone and for one
// placed by a batch (as an installation places its files), with bytes of a
// seeded random length and value.
TEST_F(OutputFile, AFiltersAnswerTakesTheNextWayAndAnyOtherIsTheReason) {
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_rename(output_file_rename_new);
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_link(output_file_link);
  zt::SeamRestore<int (*)(int, const char*, mode_t)> keep_empty(output_file_make_empty);
  real_rename_new = keep_rename.saved;
  real_link = keep_link.saved;
  real_make_empty = keep_empty.saved;
  // Syncs are not the point here, and cost the most on a loaded machine.
  zt::SeamRestore<int (*)(int, bool)> keep_sync(output_file_sync);
  output_file_sync = [](int, bool) { return 0; };
  output_file_rename_new = rename_new_answering;
  output_file_link = link_answering;
  output_file_make_empty = make_empty_noted;
  const std::set<int> filters = {EINVAL, ENOSYS, EOPNOTSUPP, EPERM, EACCES};
  const std::vector<int> rename_answers = {0,   EINVAL, ENOSYS, EOPNOTSUPP, EPERM, EACCES,
                                           EIO, EROFS,  ENOSPC, EEXIST,     EDQUOT};
  std::vector<int> link_answers = rename_answers;
  link_answers.push_back(EMLINK);
  const unsigned seed = static_cast<unsigned>(std::random_device()());
  std::mt19937 random(seed);
  for (int rename_answer : rename_answers) {
    for (int answer : link_answers) {
      for (bool batched : {false, true}) {
        rename_new_answer = rename_answer;
        link_answer = answer;
        std::string bytes(random() % 20000, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        SCOPED_TRACE("seed " + std::to_string(seed) + ": the rename answers " + answer_name(rename_answer) +
                     ", the link " + answer_name(answer) + (batched ? ", batched" : "") + ", " +
                     std::to_string(bytes.size()) + " bytes");
        // The oracle: which ways are tried, and the reason of a failure.
        const bool linked = filters.count(rename_answer) > 0;
        const bool emptied = linked && (filters.count(answer) > 0 || answer == EMLINK);
        const int reason = rename_answer == 0 || emptied ? 0 : linked ? answer : rename_answer;
        const std::string tried = std::string("rename ") + (linked ? "link " : "") + (emptied ? "empty " : "");
        ASSERT_TRUE(unlink(at("n").c_str()) == 0 || errno == ENOENT);
        ways_tried.clear();
        OUTPUT_FILE out;
        ASSERT_TRUE(out.open_whole_at(folder_fd, "n", 0600));
        ASSERT_TRUE(put(out, bytes));
        errno = 0;
        int error = 0;
        if (batched) {
          OUTPUT_BATCH batch;
          ASSERT_TRUE(batch.add(&out));
          std::vector<int> errors;
          EXPECT_EQ(batch.place(&errors), reason == 0);
          ASSERT_EQ(errors.size(), 1u);
          error = errors[0];
        } else if (!out.finish()) {
          error = errno;
        }
        EXPECT_EQ(ways_tried, tried);
        EXPECT_EQ(answer_name(error), answer_name(reason));
        struct stat st;
        if (reason == 0) {
          EXPECT_EQ(lstat(at("n").c_str(), &st) == 0 ? st.st_mode : 0, S_IFREG | 0644u);
          EXPECT_TRUE(zt::read_text(at("n")) == bytes) << zt::read_text(at("n")).size() << " bytes at the name";
        } else {
          EXPECT_EQ(kind("n"), "none");
        }
        EXPECT_EQ(fresh_names(), "");
        if (HasFailure()) return;  // one case that fails, with its seed, says enough
      }
    }
  }
}

// A real refusal still shows, in the last way's own words: an ordinary
// user in a folder it cannot write gets "Permission denied" from the
// exclusive create, whatever the rename and the link answered before it (the
// real calls, or a filter's EPERM), and nothing is made there; the file to
// be placed stays for its writer to remove.
TEST_F(OutputFile, ARealRefusalShowsInTheLastWaysOwnError) {
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_rename(output_file_rename_new);
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_link(output_file_link);
  real_rename_new = keep_rename.saved;
  real_link = keep_link.saved;
  const bool as_root = geteuid() == 0;
  if (as_root) ft::nobody_home();
  zt::write_text(at("whole"), "whole");
  // The folder is root's (or left without write for this user); the file in
  // it is the user's own.
  if (as_root) {
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chown(at("whole").c_str(), ft::kNobody, ft::kNobody), 0);
  } else {
    ASSERT_EQ(chmod(root.c_str(), 0555), 0);
  }
  for (int rename_answer : {0, EPERM}) {
    for (int answer : {0, EPERM}) {
      SCOPED_TRACE("the rename answers " + answer_name(rename_answer) + ", the link " + answer_name(answer));
      const zt::ChildResult child = zt::run_in_child([&] {
        if (as_root) ft::become_nobody();
        rename_new_answer = rename_answer;
        link_answer = answer;
        output_file_rename_new = rename_new_answering;
        output_file_link = link_answering;
        errno = 0;
        const int placed = place_new_file(folder_fd, "whole", "n");
        printf("%d %s", placed, answer_name(errno).c_str());
      });
      EXPECT_EQ(child.status, 0) << child.err;
      EXPECT_EQ(child.out, "-1 EACCES");
      EXPECT_EQ(kind("n"), "none");
      EXPECT_EQ(zt::read_text(at("whole")), "whole");
      EXPECT_EQ(fresh_names(), "");
    }
  }
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
}

// The empty file of the third way is the name's file from its creation: a
// writer of configuration files that finds it takes its turn by the file's
// flock, and must then find the whole file, not build on the empty one. So
// its flock is held from its creation until the whole file is renamed over
// it; where another took that turn first (in the instant between the create
// and the flock), the name is that one's (EEXIST) and the whole file is
// not put there.
std::string held_folder;
std::string lock_seen;
int rename_trying_the_lock(int from_folder, const char* from, int to_folder, const char* to) {
  const int other = open((held_folder + "/" + to).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (other < 0 || fstat(other, &st) != 0) {
    lock_seen = "nothing at the name";
  } else if (flock(other, LOCK_EX | LOCK_NB) == 0) {
    lock_seen = "taken by another, " + std::to_string(st.st_size) + " bytes";
  } else {
    lock_seen = std::string("refused ") + answer_name(errno) + ", " + std::to_string(st.st_size) + " bytes";
  }
  if (other >= 0) close(other);
  return renameat(from_folder, from, to_folder, to);
}

TEST_F(OutputFile, TheEmptyFileIsHeldUntilTheWholeOneIsRenamedOverIt) {
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_rename_new(output_file_rename_new);
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_link(output_file_link);
  zt::SeamRestore<int (*)(int, const char*, int, const char*)> keep_rename(output_file_rename);
  rename_new_answer = ENOSYS;
  link_answer = EPERM;
  output_file_rename_new = rename_new_answering;
  output_file_link = link_answering;
  output_file_rename = rename_trying_the_lock;
  held_folder = root;
  lock_seen.clear();
  OUTPUT_FILE out;
  ASSERT_TRUE(out.open_whole_at(folder_fd, "n"));
  ASSERT_TRUE(put(out, "whole"));
  ASSERT_TRUE(out.finish());
  EXPECT_EQ(lock_seen, "refused " + answer_name(EWOULDBLOCK) + ", 0 bytes");
  EXPECT_EQ(kind("n"), "file 644 'whole'");
  EXPECT_EQ(fresh_names(), "");
}

// Another writer takes the empty file's turn just after it is made, and
// keeps it.
int other_writer = -1;
int make_empty_then_another_takes_it(int folder, const char* name, mode_t mode) {
  const int made = real_make_empty(folder, name, mode);
  other_writer = openat(folder, name, O_RDONLY | O_CLOEXEC);
  if (other_writer < 0 || flock(other_writer, LOCK_EX) != 0) ADD_FAILURE() << "the other writer has no turn";
  return made;
}

TEST_F(OutputFile, AnEmptyFileWhoseTurnAnotherTookIsLeftToIt) {
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_rename_new(output_file_rename_new);
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_link(output_file_link);
  zt::SeamRestore<int (*)(int, const char*, mode_t)> keep_empty(output_file_make_empty);
  real_make_empty = keep_empty.saved;
  rename_new_answer = EPERM;
  link_answer = ENOSYS;
  output_file_rename_new = rename_new_answering;
  output_file_link = link_answering;
  output_file_make_empty = make_empty_then_another_takes_it;
  for (bool through_output : {false, true}) {
    SCOPED_TRACE(through_output ? "an output's finish" : "placed by name");
    ASSERT_TRUE(unlink(at("n").c_str()) == 0 || errno == ENOENT);
    other_writer = -1;
    errno = 0;
    bool placed = true;
    if (through_output) {
      OUTPUT_FILE out;
      ASSERT_TRUE(out.open_whole_at(folder_fd, "n"));
      ASSERT_TRUE(put(out, "whole"));
      placed = out.finish();
    } else {
      zt::write_text(at("whole"), "whole");
      placed = place_new_file(folder_fd, "whole", "n") == 0;
    }
    const int error = errno;
    ASSERT_GE(other_writer, 0);
    EXPECT_FALSE(placed);
    EXPECT_EQ(answer_name(error), "EEXIST");
    // The name holds the file the other writer holds, empty.
    struct stat theirs, now;
    ASSERT_EQ(fstat(other_writer, &theirs), 0);
    ASSERT_EQ(lstat(at("n").c_str(), &now), 0);
    EXPECT_TRUE(theirs.st_ino == now.st_ino && theirs.st_dev == now.st_dev);
    EXPECT_EQ(kind("n"), "file 644 ''");
    close(other_writer);
    // The whole file stays for its writer: an output removes its own.
    if (through_output) {
      EXPECT_EQ(fresh_names(), "");
    } else {
      EXPECT_EQ(zt::read_text(at("whole")), "whole");
      unlink(at("whole").c_str());
    }
  }
}

// A folder, a FIFO, a socket or a device at the name stays what it is: the
// open fails at once and nothing is written anywhere. The user is told what
// holds the name: a folder as the system has it, anything else that is no
// regular file as what it is, whatever errno callers test; other errors as
// the system has them.
TEST_F(OutputFile, ANameHeldByWhatIsNoRegularFileIsNotReplacedAndSaidAsSuch) {
  ASSERT_EQ(mkdir(at("d").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(at("f").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(at("s").size(), sizeof address.sun_path);
  strcpy(address.sun_path, at("s").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
  // A device of the machine's own stands in where none can be made.
  const bool device = mknod(at("c").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
  const std::string not_regular = "the name is taken by something that is not a regular file";
  const struct {
    const char* name;
    int error;
    std::string said;
    const char* kind;  // what stays at the name
  } cases[] = {{"d", EISDIR, "Is a directory", "folder"},
               {"f", EEXIST, not_regular, "fifo"},
               {"s", EEXIST, not_regular, "socket"},
               {device ? "c" : "s", EEXIST, not_regular, device ? "device" : "socket"}};
  // Both ways of opening judge the name alike.
  for (bool whole : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (whole ? ", whole" : ""));
      OUTPUT_FILE out;
      errno = 0;
      EXPECT_FALSE(whole ? out.open_whole_at(folder_fd, c.name) : out.open_at(folder_fd, c.name));
      EXPECT_EQ(errno, c.error);
      EXPECT_EQ(output_file_error_text(errno), c.said);
      EXPECT_EQ(out.descriptor(), -1);
      EXPECT_EQ(kind(c.name), c.kind);
    }
    for (const char* name : {"", ".", "..", "a/b"}) {
      OUTPUT_FILE out;
      EXPECT_FALSE(whole ? out.open_whole_at(folder_fd, name) : out.open_at(folder_fd, name)) << name;
    }
  }
  close(sock);
  EXPECT_EQ(fresh_names(), "");
  EXPECT_STREQ(output_file_error_text(EACCES), strerror(EACCES));
  EXPECT_STREQ(output_file_error_text(ENOSPC), strerror(ENOSPC));
}

// The empty file made at a free name where neither a rename that replaces
// nothing nor a link can put a whole file there has the whole file's mode:
// a kill before the rename over it leaves that mode, which the next write
// keeps.
std::string placeholder_mode;
std::string placeholder_folder;
int note_placeholder_then_rename(int from_folder, const char* from, int to_folder, const char* to) {
  struct stat st;
  char mode[16] = "none";
  if (lstat((placeholder_folder + "/" + to).c_str(), &st) == 0)
    snprintf(mode, sizeof mode, "%o %lld", static_cast<unsigned>(st.st_mode & 07777),
             static_cast<long long>(st.st_size));
  placeholder_mode = mode;
  return renameat(from_folder, from, to_folder, to);
}

// Names met in any order, free and taken mixed (an open remembers what the
// last name was): each is judged as it stands when it is met. A free one and
// a file or link get the new bytes, anything else stays and says why.
TEST_F(OutputFile, NamesMetInAnyOrderAreEachJudgedAsTheyStand) {
  const struct {
    std::string make;  // the shell command that puts it at the name n
    int error;         // 0: the name gets the file
    bool replacing;
  } kinds[] = {{"true", 0, false},
               {"printf old > n", 0, true},
               {"ln -s '" + outside + "/theirs' n", 0, true},
               {"ln -s '" + outside + "/absent' n", 0, true},
               {"mkdir n", EISDIR, false},
               {"mkfifo n", EEXIST, false}};
  const unsigned seed = static_cast<unsigned>(time(nullptr));
  std::mt19937 random(seed);
  for (int i = 0; i < 60; ++i) {
    const auto& k = kinds[random() % (sizeof kinds / sizeof kinds[0])];
    SCOPED_TRACE("seed " + std::to_string(seed) + ", open " + std::to_string(i) + ": " + k.make);
    ASSERT_EQ(zt::sh("cd '" + root + "' && rm -rf n && " + k.make), 0);
    const std::string before = kind("n");
    OUTPUT_FILE out;
    errno = 0;
    const bool opened = out.open_at(folder_fd, "n");
    ASSERT_EQ(opened, k.error == 0);
    if (!opened) {
      EXPECT_EQ(errno, k.error);
      EXPECT_EQ(kind("n"), before);
      continue;
    }
    EXPECT_EQ(out.replacing(), k.replacing);
    ASSERT_TRUE(put(out, "new"));
    ASSERT_TRUE(out.finish());
    EXPECT_EQ(kind("n"), "file 644 'new'");
    EXPECT_EQ(fresh_names(), "");
    EXPECT_EQ(zt::read_text(outside + "/theirs"), "theirs\n");
  }
}

// A create refused for another reason than a taken name says that reason,
// after a taken name as after a free one.
TEST_F(OutputFile, ACreateRefusedForWantOfADescriptorSaysSo) {
  struct LIMIT_RESTORE {
    rlimit saved;
    LIMIT_RESTORE() { getrlimit(RLIMIT_NOFILE, &saved); }
    ~LIMIT_RESTORE() { setrlimit(RLIMIT_NOFILE, &saved); }
  } restore;
  ASSERT_EQ(zt::sh("cd '" + root + "' && printf old > taken"), 0);
  for (const char* before : {"free", "taken"}) {
    SCOPED_TRACE(before);
    OUTPUT_FILE earlier;
    ASSERT_TRUE(earlier.open_at(folder_fd, before));
    earlier.abandon();
    const int lowest_free = dup(0);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    rlimit limit = restore.saved;
    limit.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    OUTPUT_FILE out;
    errno = 0;
    EXPECT_FALSE(out.open_at(folder_fd, "new"));
    EXPECT_EQ(errno, EMFILE);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &restore.saved), 0);
  }
  EXPECT_EQ(kind("new"), "none");
  EXPECT_EQ(kind("taken"), "file 644 'old'");
}

TEST_F(OutputFile, TheEmptyFileHeldForAWholeOneHasItsMode) {
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_rename_new(output_file_rename_new);
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_link(output_file_link);
  zt::SeamRestore<int (*)(int, const char*, int, const char*)> keep_rename(output_file_rename);
  output_file_rename_new = rename_new_unsupported;
  output_file_link = link_unsupported;
  output_file_rename = note_placeholder_then_rename;
  placeholder_folder = root;
  const struct {
    mode_t umask_set;
    mode_t chmod_to;  // 0: as made
    const char* mode;  // of the empty file, and of the whole one after it
  } cases[] = {{022, 0, "644"}, {0, 0, "666"}, {027, 0, "640"}, {022, 0600, "600"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.umask_set) + " " + std::to_string(c.chmod_to));
    ASSERT_EQ(zt::sh("cd '" + root + "' && rm -f n"), 0);
    umask(c.umask_set);
    OUTPUT_FILE out;
    ASSERT_TRUE(out.open_whole_at(folder_fd, "n", 0600));
    if (c.chmod_to) {
      ASSERT_EQ(fchmod(out.descriptor(), c.chmod_to), 0);
    }
    ASSERT_TRUE(put(out, "new"));
    placeholder_mode.clear();
    ASSERT_TRUE(out.finish());
    EXPECT_EQ(placeholder_mode, std::string(c.mode) + " 0");
    EXPECT_EQ(kind("n"), std::string("file ") + c.mode + " 'new'");
  }
}

// A fresh file that replaces an earlier one is made with the mode its
// writer gives (less the umask), so that it can stay private until it has
// the earlier file's owner and mode; a new name is made 0666 less the umask.
TEST_F(OutputFile, AFreshFileIsMadeWithTheModeGiven) {
  const struct {
    bool earlier;
    mode_t fresh_mode, made;
  } cases[] = {{false, 0600, 0644}, {true, 0600, 0600}, {true, 0666, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.earlier) + " " + std::to_string(c.fresh_mode));
    ASSERT_EQ(zt::sh("cd '" + root + "' && rm -f n" + (c.earlier ? " && printf old > n" : "")), 0);
    OUTPUT_FILE out;
    ASSERT_TRUE(out.open_at(folder_fd, "n", c.fresh_mode));
    EXPECT_EQ(out.replacing(), c.earlier);
    struct stat st;
    ASSERT_EQ(fstat(out.descriptor(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.made);
    out.abandon();
  }
}

// A file kept open past its finish (the installation log): in place under
// its name, and the caller writes on.
TEST_F(OutputFile, AFileKeptOpenIsInPlaceAndWritable) {
  zt::write_text(at("log"), "an earlier log\n");
  OUTPUT_FILE out;
  ASSERT_TRUE(out.open_at(folder_fd, "log"));
  ASSERT_TRUE(put(out, "header\n"));
  int kept = -1;
  ASSERT_TRUE(out.finish(&kept));
  ASSERT_GE(kept, 0);
  EXPECT_EQ(zt::read_text(at("log")), "header\n");
  EXPECT_EQ(write(kept, "line\n", 5), 5);
  close(kept);
  EXPECT_EQ(zt::read_text(at("log")), "header\nline\n");
}

// Every sync the outputs ask for, with what the name held at that moment.
struct SYNC_SEEN {
  bool file_system;
  std::string at_name;
};
std::vector<SYNC_SEEN> syncs_seen;
std::vector<std::string> synced_names;
std::string sync_folder;
int record_sync(int, bool file_system) {
  std::string held;
  for (const std::string& name : synced_names) held += (held.empty() ? "" : ",") + zt::read_text(sync_folder + "/" + name);
  syncs_seen.push_back({file_system, held});
  return 0;
}

// A file that replaces an earlier one reaches the disk before it takes the
// name, the earlier file whole until then; a new name replaces nothing and
// costs no sync. A batch syncs its file system once for all of its files,
// then renames them; what it does not place goes, and the old files stay.

TEST_F(OutputFile, AReplacingFileIsSyncedBeforeItTakesTheName) {
  sync_folder = root;
  zt::SeamRestore<int (*)(int, bool)> restore(output_file_sync);
  output_file_sync = record_sync;
  const struct {
    const char* what;
    bool earlier;
    bool keep_open;
    size_t syncs;
  } cases[] = {{"new name", false, false, 0}, {"replacing", true, false, 1}, {"replacing, kept open", true, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(zt::sh("cd '" + root + "' && rm -f n" + (c.earlier ? " && printf old > n" : "")), 0);
    syncs_seen.clear();
    synced_names = {"n"};
    OUTPUT_FILE out;
    ASSERT_TRUE(out.open_at(folder_fd, "n"));
    ASSERT_TRUE(put(out, "new"));
    int kept = -1;
    ASSERT_TRUE(out.finish(c.keep_open ? &kept : nullptr));
    if (kept >= 0) close(kept);
    ASSERT_EQ(syncs_seen.size(), c.syncs);
    if (c.syncs) {
      EXPECT_FALSE(syncs_seen[0].file_system);
      EXPECT_EQ(syncs_seen[0].at_name, "old");
    }
    EXPECT_EQ(zt::read_text(at("n")), "new");
  }
  enum END { PLACED, ABANDONED, DESTROYED };
  for (END end : {PLACED, ABANDONED, DESTROYED}) {
    SCOPED_TRACE(end);
    ASSERT_EQ(zt::sh("cd '" + root + "' && printf a > a && printf b > b && printf c > c"), 0);
    syncs_seen.clear();
    synced_names = {"a", "b", "c"};
    {
      OUTPUT_BATCH batch;
      for (const char* name : {"a", "b", "c"}) {
        OUTPUT_FILE out;
        ASSERT_TRUE(out.open_at(folder_fd, name));
        ASSERT_TRUE(put(out, std::string(name) + "2"));
        ASSERT_TRUE(batch.add(&out));
        EXPECT_EQ(out.descriptor(), -1);
      }
      EXPECT_EQ(batch.size(), 3u);
      EXPECT_EQ(zt::read_text(at("b")), "b");
      std::vector<int> errors;
      if (end == PLACED) {
        EXPECT_TRUE(batch.place(&errors));
        EXPECT_EQ(errors, std::vector<int>({0, 0, 0}));
      } else if (end == ABANDONED) {
        batch.abandon();
        remove_waiting_fresh_files();
      }
    }
    const bool placed = end == PLACED;
    ASSERT_EQ(syncs_seen.size(), placed ? 1u : 0u);
    if (placed) {
      EXPECT_TRUE(syncs_seen[0].file_system);
      EXPECT_EQ(syncs_seen[0].at_name, "a,b,c");
    }
    EXPECT_EQ(zt::read_text(at("a")) + zt::read_text(at("b")) + zt::read_text(at("c")),
              placed ? "a2b2c2" : "abc");
    EXPECT_EQ(fresh_names(), "");
  }
  // A new name has nothing to replace: it is finished on its own.
  OUTPUT_BATCH batch;
  OUTPUT_FILE out;
  ASSERT_TRUE(out.open_at(folder_fd, "brand-new"));
  errno = 0;
  EXPECT_FALSE(batch.add(&out));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_TRUE(out.finish());
}

// A batch goes on taking files while earlier ones wait for their renames:
// each sync covers the files added since the last, a file waits for the sync
// that covers it, a held folder closes once its files are gone, and a file
// whose file system could not be synced keeps its earlier file.
int failing_sync(int, bool) {
  errno = EIO;
  return -1;
}

TEST_F(OutputFile, ABatchTakesFilesWhileEarlierOnesWaitForTheirRenames) {
  ASSERT_EQ(zt::sh("cd '" + root + "' && printf a > a && printf b > b && printf c > c"), 0);
  zt::SeamRestore<int (*)(int, bool)> restore(output_file_sync);
  sync_folder = root;
  synced_names = {"a", "b", "c"};
  syncs_seen.clear();
  output_file_sync = record_sync;
  OUTPUT_BATCH batch;
  auto add = [&](const char* name) {
    OUTPUT_FILE out;
    ASSERT_TRUE(out.open_at(folder_fd, name));
    ASSERT_TRUE(put(out, std::string(name) + "2"));
    ASSERT_TRUE(batch.add(&out));
  };
  add("a");
  add("b");
  const int held = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  batch.hold(held);
  EXPECT_EQ(batch.held(), 1u);
  batch.sync();
  EXPECT_EQ(batch.held(), 0u);  // its files are synced: no reason for another sync
  add("c");
  EXPECT_EQ(batch.unsynced(), 1u);
  int error = -1;
  ASSERT_TRUE(batch.place_next(&error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(zt::read_text(at("a")) + zt::read_text(at("b")), "a2b");
  EXPECT_NE(fcntl(held, F_GETFD), -1);  // b still needs its folder
  ASSERT_TRUE(batch.place_next(&error));
  EXPECT_EQ(fcntl(held, F_GETFD), -1);
  EXPECT_FALSE(batch.place_next(&error));  // c waits for its sync
  EXPECT_EQ(zt::read_text(at("c")), "c");
  output_file_sync = failing_sync;
  batch.sync();
  ASSERT_TRUE(batch.place_next(&error));
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(batch.size(), 0u);
  ASSERT_EQ(syncs_seen.size(), 1u);
  EXPECT_EQ(syncs_seen[0].at_name, "a,b,c");
  EXPECT_EQ(zt::read_text(at("a")) + zt::read_text(at("b")) + zt::read_text(at("c")), "a2b2c");
  EXPECT_EQ(fresh_names(), "");
}

// A new name written whole under a fresh name waits in the batch's order
// with the replacing files: it needs no sync, so one at the front takes its
// name at once, one behind a replacing file waits for that file; a sync that
// fails fails only the files it was for; a name taken meanwhile stays as it
// was taken.
int record_then_fail_sync(int fd, bool file_system) {
  record_sync(fd, file_system);
  errno = EIO;
  return -1;
}

TEST_F(OutputFile, ANewNameWaitsInTheBatchsOrderAndTakesOnlyAFreeName) {
  ASSERT_EQ(zt::sh("cd '" + root + "' && printf a > a"), 0);
  zt::SeamRestore<int (*)(int, bool)> restore(output_file_sync);
  sync_folder = root;
  synced_names = {"a"};
  syncs_seen.clear();
  output_file_sync = record_then_fail_sync;
  OUTPUT_BATCH batch;
  auto add = [&](const char* name) {
    OUTPUT_FILE out;
    ASSERT_TRUE(out.open_whole_at(folder_fd, name));
    ASSERT_TRUE(put(out, std::string(name) + "2"));
    ASSERT_TRUE(batch.add(&out));
  };
  add("n");
  int error = -1;
  ASSERT_TRUE(batch.place_next(&error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(kind("n"), "file 644 'n2'");
  add("a");
  add("m");
  add("t");
  EXPECT_FALSE(batch.place_next(&error));  // a waits for its sync, m behind it
  EXPECT_EQ(kind("m"), "none");
  zt::write_text(at("t"), "theirs");
  batch.sync();
  std::vector<int> errors;
  while (batch.place_next(&error)) errors.push_back(error);
  EXPECT_EQ(errors, std::vector<int>({EIO, 0, EEXIST}));
  ASSERT_EQ(syncs_seen.size(), 1u);
  EXPECT_EQ(syncs_seen[0].at_name, "a");
  EXPECT_EQ(kind("a") + ", " + kind("m") + ", " + kind("t"), "file 644 'a', file 644 'm2', file 644 'theirs'");
  EXPECT_EQ(fresh_names(), "");
}

// A close that fails (a network file system that could not write) after
// someone put their own file at the name: that file stays, the call fails.
std::string swap_folder, swap_name;
int swap_then_fail(int fd) {
  zt::sh("cd '" + swap_folder + "' && printf theirs > swapped && mv -f swapped '" + swap_name + "'");
  close(fd);
  errno = EIO;
  return -1;
}

TEST_F(OutputFile, AFailedCloseLeavesAFilePutInItsPlace) {
  swap_folder = root;
  zt::SeamRestore<int (*)(int)> restore(output_file_close);
  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing" : "new name");
    ASSERT_EQ(zt::sh("cd '" + root + "' && rm -f n" + (replacing ? " && printf old > n" : "")), 0);
    OUTPUT_FILE out;
    ASSERT_TRUE(out.open_at(folder_fd, "n"));
    ASSERT_TRUE(put(out, "new"));
    // The name written: the new name itself, or the fresh one.
    swap_name = replacing ? fresh_names() : "n";
    while (!swap_name.empty() && swap_name.back() == '\n') swap_name.pop_back();
    ASSERT_FALSE(swap_name.empty());
    output_file_close = swap_then_fail;
    errno = 0;
    EXPECT_FALSE(out.finish());
    output_file_close = ::close;
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(zt::read_text(at(swap_name)), "theirs");
    if (replacing) {
      EXPECT_EQ(zt::read_text(at("n")), "old");
    }
    unlink(at(swap_name).c_str());
  }
}

// A fresh name tells nothing of the next: the next name is not the one a
// known generator (the one these names once followed) gives after it.
unsigned long long undo_xorshift(unsigned long long y, int k) {
  unsigned long long x = y;
  for (int i = 0; i < 64 / k + 1; ++i) x = y ^ (x >> k);
  return x;
}
unsigned long long inverse_mod_2_64(unsigned long long m) {
  unsigned long long inverse = m;
  for (int i = 0; i < 6; ++i) inverse *= 2 - m * inverse;
  return inverse;
}
unsigned long long mix(unsigned long long z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
unsigned long long unmix(unsigned long long z) {
  z = undo_xorshift(z, 31) * inverse_mod_2_64(0x94D049BB133111EBull);
  z = undo_xorshift(z, 27) * inverse_mod_2_64(0xBF58476D1CE4E5B9ull);
  return undo_xorshift(z, 30);
}

TEST_F(OutputFile, AFreshNameDoesNotForetellTheNext) {
  ASSERT_EQ(unmix(mix(0x0123456789ABCDEFull)), 0x0123456789ABCDEFull);
  for (int round = 0; round < 8; ++round) {
    ASSERT_EQ(zt::sh("cd '" + root + "' && printf old > a && printf old > b"), 0);
    OUTPUT_FILE first, second;
    ASSERT_TRUE(first.open_at(folder_fd, "a"));
    std::string seen = fresh_names();
    unsigned long long number = 0;
    int pid = 0;
    ASSERT_EQ(sscanf(seen.c_str(), ".zorv-%d-%16llx.part", &pid, &number), 2) << seen;
    EXPECT_EQ(pid, static_cast<int>(getpid())) << seen;
    const unsigned long long state = unmix(number);
    char foretold[OUTPUT_FRESH_NAME_SIZE];
    snprintf(foretold, sizeof foretold, ".zorv-%d-%016llx.part", pid, mix(state + 0x9E3779B97F4A7C15ull));
    ASSERT_TRUE(second.open_at(folder_fd, "b"));
    EXPECT_FALSE(zt::file_exists(at(foretold))) << foretold;
  }
}

std::string fresh_name(pid_t pid, const std::string& digits = "0123456789abcdef") {
  return ".zorv-" + std::to_string(pid) + "-" + digits + ".part";
}

// What a killed run left beside what must stay, written out by hand: only
// this user's regular files whose name is exactly a fresh name of a pid that
// no longer runs go; nothing a link leads to is touched.
TEST_F(OutputFile, LeftoversOfEndedRunsGoAndNothingElse) {
  const pid_t dead = zt::ended_pid();
  const std::string d = std::to_string(dead);
  const std::string file = "printf x > \"$N\"";
  const struct {
    std::string name, make;
    bool goes;
  } cases[] = {
      {fresh_name(dead), file, true},
      {fresh_name(dead, "fedcba9876543210"), file, true},
      {fresh_name(1), file, false},        // a run still going
      {fresh_name(getpid()), file, false},  // this run's own
      {fresh_name(dead, "00000000000000aa"), file + " && chown 65534:65534 \"$N\"", false},
      {fresh_name(dead, "00000000000000bb"), "ln -s '" + outside + "/theirs' \"$N\"", false},
      {fresh_name(dead, "00000000000000cc"), "mkdir \"$N\"", false},
      {fresh_name(dead, "00000000000000dd"), "mkfifo \"$N\"", false},
      {".zorv-0123456789abcdef.part", file, false},  // an older version's: no pid to judge by
      {".zorv-" + d + "-0123456789abcde.part", file, false},
      {".zorv-" + d + "-0123456789abcdef0.part", file, false},
      {".zorv-" + d + "-0123456789ABCDEF.part", file, false},
      {".zorv-0" + d + "-0123456789abcdef.part", file, false},
      {".zorv--0123456789abcdef.part", file, false},
      {".zorv-" + d + "-0123456789abcdef.par", file, false},
      {".zorv-" + d + "-0123456789abcdef.part~", file, false},
      {"zorv-" + d + "-0123456789abcdef.part", file, false},
      {".zorv-99999999999-0123456789abcdef.part", file, false},
  };
  for (const auto& c : cases) ASSERT_EQ(zt::sh("cd '" + root + "' && N='" + c.name + "' && " + c.make), 0) << c.name;
  queue_fresh_leftovers(folder_fd);
  remove_waiting_fresh_files();
  for (const auto& c : cases) {
    struct stat st;
    EXPECT_EQ(lstat(at(c.name).c_str(), &st) != 0, c.goes) << c.name;
  }
  EXPECT_EQ(zt::read_text(outside + "/theirs"), "theirs\n");
}

// A folder is read once until the next run begins, whichever descriptor it
// is reached by; the run after that reads it again.
TEST_F(OutputFile, AFolderIsSweptOncePerRun) {
  const pid_t dead = zt::ended_pid();
  queue_fresh_leftovers(folder_fd);
  zt::write_text(at(fresh_name(dead)), "x");
  const int again = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(again, 0);
  queue_fresh_leftovers(again);
  queue_fresh_leftovers(folder_fd);
  remove_waiting_fresh_files();
  EXPECT_EQ(fresh_names(), fresh_name(dead) + "\n");
  forget_swept_folders();
  queue_fresh_leftovers(again);
  remove_waiting_fresh_files();
  EXPECT_EQ(fresh_names(), "");
  close(again);
  queue_fresh_leftovers(-1);
}

// An ordinary user's sweep: a pid of another user's live process (kill
// answers EPERM) is a run still going, and root's file is another user's.
TEST_F(OutputFile, AnOrdinaryUsersSweepKeepsOtherUsersRunsAndFiles) {
  const pid_t dead = zt::ended_pid();
  const std::string mine = fresh_name(dead), roots = fresh_name(dead, "00000000000000ee"),
                    running = fresh_name(getpid());
  ASSERT_EQ(zt::sh("cd '" + root + "' && chmod 0777 . && printf x > '" + mine + "' && printf x > '" + running +
                   "' && chown 65534:65534 '" + mine + "' '" + running + "' && printf x > '" + roots + "'"),
            0);
  const zt::ChildResult child = zt::run_in_child([&] {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(3);
    queue_fresh_leftovers(folder_fd);
    remove_waiting_fresh_files();
    _exit(0);
  });
  ASSERT_EQ(child.status, 0) << child.err;
  EXPECT_FALSE(zt::file_exists(at(mine)));
  EXPECT_TRUE(zt::file_exists(at(roots)));
  EXPECT_TRUE(zt::file_exists(at(running)));
}

// Outputs as the program writes them: a writer that was killed leaves its
// fresh file, which the next sweep takes away; a writer still at work keeps
// its own, and puts it in place afterwards.
TEST_F(OutputFile, AKilledWritersFreshFileGoesALiveWritersStays) {
  // This process has named a fresh file: a child still names its own by its
  // own pid.
  zt::write_text(at("w"), "w");
  OUTPUT_FILE named;
  ASSERT_TRUE(named.open_at(folder_fd, "w"));
  named.abandon();
  for (bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "live");
    forget_swept_folders();
    zt::write_text(at("n"), "old");
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      OUTPUT_FILE out;
      if (!out.open_at(folder_fd, "n") || !put(out, "new")) _exit(3);
      if (killed) raise(SIGKILL);
      char c = 0;
      if (write(up[1], "w", 1) != 1 || read(down[0], &c, 1) != 1) _exit(4);
      _exit(out.finish() ? 0 : 5);
    }
    close(up[1]);
    close(down[0]);
    char c = 0;
    int status = 0;
    if (killed) {
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(fresh_names().rfind(".zorv-" + std::to_string(writer) + "-", 0), 0u) << fresh_names();
    } else {
      ASSERT_EQ(read(up[0], &c, 1), 1);
    }
    queue_fresh_leftovers(folder_fd);
    remove_waiting_fresh_files();
    EXPECT_EQ(fresh_names() == "", killed) << fresh_names();
    EXPECT_EQ(zt::read_text(at("n")), "old");
    if (!killed) {
      ASSERT_EQ(write(down[1], "g", 1), 1);
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_EQ(zt::read_text(at("n")), "new");
      EXPECT_EQ(fresh_names(), "");
    }
    close(up[0]);
    close(down[1]);
  }
}

// Removals of queued fresh files, each a millisecond of a test clock.
INT_U32 removal_clock = 0;
INT_U32 removal_time() { return removal_clock; }
int removals_seen = 0;
int timed_unlink(int folder, const char* name, int flags) {
  removal_clock += 1;
  ++removals_seen;
  return unlinkat(folder, name, flags);
}

// The names in a folder that are fresh names, one a line.
std::string fresh_names_in(const std::string& folder) {
  std::string out;
  zt::sh("ls -A '" + folder + "' | grep '^.zorv-'", &out);
  return out;
}
int line_count(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A batch let go of removes nothing in the call: its files are queued apart
// from it (its counts and held folders are empty at once) and go a share of
// the clock at a time, from a descriptor of their own while the folder's is
// closed; the file this batch made goes, one put at its name meanwhile stays.
TEST_F(OutputFile, AnAbandonedBatchsFilesGoAShareAtATime) {
  const int kFiles = 40;
  const INT_U32 kShare = 5;
  zt::SeamRestore<INT_U32 (*)()> restore_clock(time_ms_source);
  zt::SeamRestore<int (*)(int, const char*, int)> restore_unlink(output_file_unlink);
  time_ms_source = removal_time;
  output_file_unlink = timed_unlink;
  removals_seen = 0;
  const std::string sub = at("sub");
  ASSERT_EQ(zt::sh("mkdir '" + sub + "' && cd '" + sub + "' && for i in $(seq 0 " + std::to_string(kFiles - 1) +
                   "); do printf old > f$i; done"),
            0);
  const int sub_fd = open(sub.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(sub_fd, 0);
  {
    OUTPUT_BATCH batch;
    for (int i = 0; i < kFiles; ++i) {
      OUTPUT_FILE out;
      ASSERT_TRUE(out.open_at(sub_fd, ("f" + std::to_string(i)).c_str()));
      ASSERT_TRUE(put(out, "new"));
      ASSERT_TRUE(batch.add(&out));
    }
    batch.hold(sub_fd);  // the batch closes the folder's descriptor
    batch.sync();
    ASSERT_TRUE(batch.place_next());
    batch.abandon();
    EXPECT_EQ(batch.size(), 0u);
    EXPECT_EQ(batch.unsynced(), 0u);
    EXPECT_EQ(batch.held(), 0u);
  }
  EXPECT_EQ(removals_seen, 0);
  const std::string waiting = fresh_names_in(sub);
  ASSERT_EQ(line_count(waiting), kFiles - 1);
  EXPECT_EQ(fresh_removals_waiting(), static_cast<size_t>(kFiles - 1));
  // Someone's file put at one of the fresh names: not the batch's to remove.
  // Made before the old one goes, so that it cannot take the old inode.
  const std::string taken = waiting.substr(0, waiting.find('\n'));
  ASSERT_EQ(zt::sh("cd '" + sub + "' && printf theirs > theirs && mv theirs '" + taken + "'"), 0);
  int shares = 0;
  bool done = false;
  while (!done && shares < 10 * kFiles) {
    const INT_U32 before = removal_clock;
    done = remove_fresh_share([before] { return removal_clock - before >= kShare; });
    EXPECT_LE(removal_clock - before, kShare);
    EXPECT_GE(removal_clock - before, 1u);
    ++shares;
  }
  EXPECT_TRUE(done);
  // 38 removals (one name is someone else's now) of a millisecond each.
  EXPECT_EQ(shares, (kFiles - 2 + static_cast<int>(kShare) - 1) / static_cast<int>(kShare));
  EXPECT_EQ(removals_seen, kFiles - 2);
  EXPECT_EQ(fresh_names_in(sub), taken + "\n");
  EXPECT_EQ(zt::read_text(sub + "/" + taken), "theirs");
  std::string all;
  for (int i = 0; i < kFiles; ++i) all += zt::read_text(sub + "/f" + std::to_string(i));
  EXPECT_EQ(all.substr(0, 6), "newold");
  EXPECT_EQ(all.size(), 3u * kFiles);
  EXPECT_EQ(fresh_removals_waiting(), 0u);
}

// A sweep only reads the folder: what it found goes later, judged then by
// the same rules (a writer running by then keeps its file), from the folder
// held open. What still waits when the process ends goes before it ends; a
// child's end leaves its parent's waiting removals to the parent.
TEST_F(OutputFile, ASweepsFindsGoLaterAndWhatWaitsGoesAtTheProcessEnd) {
  const pid_t dead = zt::ended_pid();
  const std::string mine = at("mine"), childs = at("childs");
  ASSERT_EQ(zt::sh("mkdir '" + mine + "' '" + childs + "'"), 0);
  for (const std::string& folder : {mine, childs})
    for (const char* digits : {"0000000000000001", "0000000000000002", "0000000000000003"})
      zt::write_text(folder + "/" + fresh_name(dead, digits), "left");
  zt::SeamRestore<int (*)(int, const char*, int)> restore_unlink(output_file_unlink);
  output_file_unlink = timed_unlink;
  removals_seen = 0;
  const int mine_fd = open(mine.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(mine_fd, 0);
  queue_fresh_leftovers(mine_fd);
  close(mine_fd);
  EXPECT_EQ(removals_seen, 0);
  EXPECT_EQ(line_count(fresh_names_in(mine)), 3);
  EXPECT_EQ(fresh_removals_waiting(), 3u);

  const zt::ChildResult ends = zt::run_in_child([&] {
    forget_swept_folders();
    const int fd = open(childs.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    queue_fresh_leftovers(fd);
    close(fd);
    if (fresh_removals_waiting() != 3 || line_count(fresh_names_in(childs)) != 3) _exit(3);
    exit(0);
  });
  ASSERT_EQ(ends.status, 0) << ends.err;
  EXPECT_EQ(fresh_names_in(childs), "");
  EXPECT_EQ(line_count(fresh_names_in(mine)), 3);

  EXPECT_TRUE(remove_fresh_share([] { return false; }));
  EXPECT_EQ(fresh_names_in(mine), "");
  EXPECT_EQ(removals_seen, 3);
}

}  // namespace
