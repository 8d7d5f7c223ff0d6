// Readers of a configuration file beside a writer that saves one entry of it
// in a loop, for a few seconds: how many reads each reader makes (a read
// every millisecond at most), how many fail, and its longest single read.
// Run over a file replaced by rename and one rewritten in place (the writer
// may write the file but not its folder), against the same of another build
// (--other, this program built at the base) in alternating paired rounds;
// ratios are this build's reads over the other's.
//
//   bench_config_readers --other /path/to/base/bench_config_readers
//                        [--rounds 5] [--seconds 3] [--folder DIR]
//
// As root the writer and one reader are the user 65534 (whose kept copies a
// rewrite in place leaves in a home of its own) and the other reader is
// root: readers of both users. Otherwise all three are this user. The files
// live in a fresh folder under --folder (default $TMPDIR or /tmp), so that
// the run can be timed on a disk, removed at the end.
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config_file.h"
#include "config_text.h"
#include "folder.h"
#include "paired.h"

namespace {

const int kEntries = 1000;
const char kName[] = "s.cfg";
const char kId[] = "setting_00500";
const uid_t kOtherUser = 65534;

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The writer's loop: prints its writes and failed writes.
int run_writer(const char* folder_path, double seconds) {
  FOLDER folder{FOLDER::UNSET()};
  if (!folder.set_if_directory(folder_path)) return 1;
  CONFIG_FILE held(kName, 1);
  long writes = 0, failed = 0;
  for (const double end = now_s() + seconds; now_s() < end;) {
    char text[32];
    snprintf(text, sizeof text, "changed %ld", writes % 2);
    if (held.set_string(&folder, kId, text))
      writes++;
    else
      failed++;
  }
  printf("%ld %ld\n", writes, failed);
  return 0;
}

// A reader's loop: prints its reads, failed reads and longest read (ms).
int run_reader(const char* folder_path, double seconds) {
  FOLDER folder{FOLDER::UNSET()};
  if (!folder.set_if_directory(folder_path)) return 1;
  long reads = 0, failed = 0;
  double longest = 0;
  for (const double end = now_s() + seconds; now_s() < end;) {
    char value[CONFIG_VALUE_SIZE];
    const double start = now_s();
    CONFIG_FILE config(kName, 1);
    if (!config.get_string(&folder, kId, value)) failed++;
    reads++;
    longest = std::max(longest, now_s() - start);
    usleep(1000);
  }
  printf("%ld %ld %.3f\n", reads, failed, longest * 1e3);
  return 0;
}

struct ROLE {
  pid_t pid = -1;
  FILE* out = nullptr;
};

// Starts `program --role <role> <folder> <seconds>` as `uid` with HOME at
// `home`, its output read through a pipe.
ROLE start_role(const std::string& program, const char* role, const std::string& folder, double seconds, uid_t uid,
                const std::string& home) {
  ROLE r;
  int out[2];
  if (pipe(out) != 0) return r;
  r.pid = fork();
  if (r.pid == 0) {
    close(out[0]);
    dup2(out[1], 1);
    if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(3);
    setenv("HOME", home.c_str(), 1);
    const std::string s = std::to_string(seconds);
    execl(program.c_str(), program.c_str(), "--role", role, folder.c_str(), s.c_str(), static_cast<char*>(nullptr));
    _exit(4);
  }
  close(out[1]);
  r.out = fdopen(out[0], "r");
  return r;
}

bool end_role(ROLE* r, std::vector<double>* figures, int count) {
  bool ok = r->out != nullptr;
  for (int i = 0; i < count && ok; i++) {
    double v;
    ok = fscanf(r->out, "%lf", &v) == 1;
    if (ok) figures->push_back(v);
  }
  if (r->out) fclose(r->out);
  int status = 0;
  if (r->pid > 0) waitpid(r->pid, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One side of one round, run by `program` in a fresh folder below `base`:
// prints writes, failed writes, then for each reader (the writer's user,
// then the other) reads, failed reads and the longest read.
int run_side(const std::string& program, const std::string& base, bool in_place, double seconds) {
  std::string folder = base + "/side.XXXXXX";
  if (!mkdtemp(&folder[0])) return 1;
  const bool root = geteuid() == 0;
  const uid_t writer_uid = root ? kOtherUser : geteuid();
  const std::string writer_home = folder + "/home-writer", other_home = folder + "/home-other";
  const std::string files = folder + "/files";
  if (mkdir(writer_home.c_str(), 0700) != 0 || mkdir(other_home.c_str(), 0700) != 0 ||
      mkdir(files.c_str(), 0755) != 0 || chmod(folder.c_str(), 0755) != 0)
    return 1;
  const std::string text = config_entries_text(kEntries), file = files + "/" + kName;
  FILE* f = fopen(file.c_str(), "wb");
  if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) return 1;
  chmod(file.c_str(), 0644);
  if (root && (chown(writer_home.c_str(), writer_uid, writer_uid) != 0 ||
               chown(file.c_str(), writer_uid, writer_uid) != 0 ||
               (!in_place && chown(files.c_str(), writer_uid, writer_uid) != 0)))
    return 1;
  // Not root: the folder is closed to writes instead, and the readers' home
  // is the writer's too, since they are one user.
  if (!root && in_place && chmod(files.c_str(), 0555) != 0) return 1;
  ROLE writer = start_role(program, "writer", files, seconds, writer_uid, writer_home);
  ROLE own = start_role(program, "reader", files, seconds, writer_uid, writer_home);
  ROLE other = start_role(program, "reader", files, seconds, geteuid(), root ? other_home : writer_home);
  std::vector<double> figures;
  bool ok = end_role(&writer, &figures, 2);
  ok = end_role(&own, &figures, 3) && ok;
  ok = end_role(&other, &figures, 3) && ok;
  chmod(files.c_str(), 0755);
  const std::string cleanup = "rm -rf '" + folder + "'";
  if (system(cleanup.c_str()) != 0 || !ok) return 1;
  for (double v : figures) printf("%.3f ", v);
  printf("\n");
  return 0;
}

// A side run by `program` in a child: its figures, empty on a failure.
std::vector<double> child_side(const std::string& program, const std::string& base, bool in_place, double seconds) {
  const std::string command = "'" + program + "' --side " + (in_place ? "in-place" : "rename") + " '" + base + "' " +
                              std::to_string(seconds);
  std::vector<double> figures;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return figures;
  double v;
  while (fscanf(pipe, "%lf", &v) == 1) figures.push_back(v);
  if (pclose(pipe) != 0 || figures.size() != 8) figures.clear();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "--role") == 0) {
    const double seconds = atof(argv[4]);
    return strcmp(argv[2], "writer") == 0 ? run_writer(argv[3], seconds) : run_reader(argv[3], seconds);
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  if (argc == 5 && strcmp(argv[1], "--side") == 0)
    return run_side(self, argv[3], strcmp(argv[2], "in-place") == 0, atof(argv[4]));
  std::string other;
  int rounds = 5;
  double seconds = 3;
  const char* tmp = getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--other") == 0) other = argv[i + 1];
    if (strcmp(argv[i], "--rounds") == 0) rounds = atoi(argv[i + 1]);
    if (strcmp(argv[i], "--seconds") == 0) seconds = atof(argv[i + 1]);
    if (strcmp(argv[i], "--folder") == 0) base = argv[i + 1];
  }
  if (other.empty()) {
    fprintf(stderr, "usage: %s --other <bench_config_readers of the base> [--rounds N] [--seconds S] [--folder DIR]\n",
            argv[0]);
    return 2;
  }
  base += "/bench-readers.XXXXXX";
  if (!mkdtemp(&base[0]) || chmod(base.c_str(), 0755) != 0) {
    perror("mkdtemp");
    return 1;
  }
  printf("%d entries; a writer saving one in a loop, two readers (%s), %.1f s a side; %d paired rounds in %s\n",
         kEntries, geteuid() == 0 ? "its user and root" : "both this user", seconds, rounds, base.c_str());
  print_load();
  int failed = 0;
  for (bool in_place : {false, true}) {
    // Per round: ours, then the other's figures.
    std::vector<std::vector<double>> ours, theirs;
    for (int r = 0; r < rounds && !failed; r++) {
      std::vector<double> a, b;
      if (r % 2) {
        b = child_side(other, base, in_place, seconds);
        a = child_side(self, base, in_place, seconds);
      } else {
        a = child_side(self, base, in_place, seconds);
        b = child_side(other, base, in_place, seconds);
      }
      if (a.empty() || b.empty()) failed = 1;
      ours.push_back(a);
      theirs.push_back(b);
    }
    if (failed) break;
    printf("%s\n", in_place ? "rewritten in place" : "replaced by rename");
    const char* const labels[] = {"writes",        "failed writes",          "reads, writer's user",
                                  "failed reads, writer's user", "longest read (ms), writer's user",
                                  "reads, other user",           "failed reads, other user",
                                  "longest read (ms), other user"};
    for (size_t k = 0; k < 8; k++) {
      std::vector<double> a, b, ratio;
      for (size_t r = 0; r < ours.size(); r++) {
        a.push_back(ours[r][k]);
        b.push_back(theirs[r][k]);
        if (theirs[r][k] > 0) ratio.push_back(ours[r][k] / theirs[r][k]);
      }
      printf(" %s\n", labels[k]);
      print_spread("ours", a);
      print_spread("other", b);
      if (k == 2 || k == 5) print_spread("ratio ours/other", ratio);
    }
  }
  print_load();
  const std::string cleanup = "rm -rf '" + base + "'";
  if (system(cleanup.c_str()) != 0) failed = 1;
  if (failed) fprintf(stderr, "a side failed\n");
  return failed;
}
