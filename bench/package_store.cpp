// Storing into a package opened without its directory held, as `pkgtool add`
// opens it, against a baseline build in alternating paired rounds:
//   1. one `pkgtool add` of a small file into a package of many entries, as
//      a process: its processor time (user + system, from wait4) and wall time;
//   2. many stores in a row into one package through one PACKAGE object
//      without the directory held, new names and replaced ones: the
//      processor time of a child process of each build that makes them;
//   3. the same with the directory held.
// Every side of every round works on a fresh copy of the same package, made
// before the timing. Figures are ours, the baseline's and ours / baseline,
// min / median / max over the rounds.
//
//   bench_package_store --baseline-bench BASE/build/bench/bench_package_store
//       [--pkgtool PATH] [--baseline-pkgtool PATH] [--folder DIR] [--rounds 7]
//       [--entries 10000,50000] [--store-entries 10000] [--stores 200]
//       [--block-sizes 1024,4096,524288] [--parts 123]
//
// Block sizes: at 1 KiB the records of small entries lie close enough for a
// walk to read dozens at once, at 4 KiB one at a time, at 512 KiB (the
// default) far apart; large blocks hold fewer entries, the package staying
// below 2 GiB.
// The pkgtools default to ../pkgtool beside each bench binary. Packages are
// made by this build's library in a fresh folder under --folder (default
// $TMPDIR or /tmp; a tmpfs is reported, since the store is meant for a disk),
// removed at the end.
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/falloc.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "errors.h"
#include "folder.h"
#include "package.h"
#include "paired.h"

namespace {

const char kPackage[] = "master.pkg";
const int kSources = 16;  // small source files, 200 to 700 bytes
// The data file seeks to signed 32-bit positions: a package with its stores
// must stay below 2 GiB.
const double kPositionLimit = 0.9 * 2147483647.0;

std::string source_name(int i) { return "source" + std::to_string(i % kSources) + ".txt"; }

std::string entry_name(int i) {
  char name[32];
  snprintf(name, sizeof name, "entry-%06d", i);
  return name;
}

bool split_path(const std::string& path, FOLDER* folder, std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  *name = path.substr(slash + 1);
  return folder->set_if_directory(path.substr(0, slash).c_str());
}

// The child's side of parts 2 and 3: `count` stores into the package at
// `package_path` through one object, of new names or of names the package
// holds (`entries` of them, taken evenly from its whole directory).
int run_stores(const char* package_path, const char* sources, int count, bool held, bool replace, int entries) {
  FOLDER package_folder{FOLDER::UNSET()}, source_folder{FOLDER::UNSET()};
  std::string name;
  if (!split_path(package_path, &package_folder, &name) || !source_folder.set_if_directory(sources)) return 2;
  PACKAGE package(&package_folder, name.c_str(), 0, -1, held ? 1 : 0);
  if (!package.file) {
    fprintf(stderr, "open: %s\n", get_last_error_text());
    return 1;
  }
  for (int i = 0; i < count; i++) {
    const std::string entry =
        replace ? entry_name(static_cast<int>(static_cast<long long>(i) * entries / count)) : "new-" + entry_name(i);
    if (!package.store_file(&source_folder, source_name(i).c_str(), entry.c_str(), 1)) {
      fprintf(stderr, "store %s: %s\n", entry.c_str(), get_last_error_text());
      return 1;
    }
  }
  return 0;
}

// The all-zero pages of [from, to) become holes: a package of large blocks
// holding small entries is mostly zeros, and without the holes every copy of
// it would write gigabytes. The reads a store makes are the same system calls.
void dig_holes(int fd, off_t from, off_t to) {
  const off_t page = 4096;
  std::vector<char> bytes(1 << 20);
  from = (from + page - 1) / page * page;
  off_t run = -1;  // start of the zero pages met so far
  auto punch = [&](off_t end) {
    if (run >= 0 && end > run) fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, run, end - run);
    run = -1;
  };
  for (off_t at = from; at + page <= to;) {
    const size_t want = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(bytes.size()), (to - at) / page * page));
    const ssize_t got = pread(fd, bytes.data(), want, at);
    if (got <= 0) break;
    for (ssize_t p = 0; p + page <= got; p += page) {
      const char* q = bytes.data() + p;
      const bool zero = q[0] == 0 && memcmp(q, q + 1, page - 1) == 0;
      if (zero && run < 0) run = at + p;
      if (!zero) punch(at + p);
    }
    at += got / page * page;
    if (got < static_cast<ssize_t>(want)) break;
  }
  punch(to / page * page);
}

// A copy of `from`, holes kept, on the disk before it returns: the
// write-back of one round's copy does not fall into the next timing.
bool copy_package(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  struct stat st;
  bool ok = out >= 0 && fstat(in, &st) == 0;
  std::vector<char> buffer;
  for (off_t at = 0; ok && at < st.st_size;) {
    off_t data = lseek(in, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      data = at;
    }
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) hole = st.st_size;
    for (off_t a = data, b = data; ok && a < hole;) {
      ssize_t n = copy_file_range(in, &a, out, &b, static_cast<size_t>(hole - a), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // no copy in the kernel: through memory
        buffer.resize(1 << 20);
        n = pread(in, buffer.data(), std::min<off_t>(static_cast<off_t>(buffer.size()), hole - a), a);
        ok = n > 0 && pwrite(out, buffer.data(), static_cast<size_t>(n), b) == n;
        a += n;
        b += n;
      }
    }
    at = hole;
  }
  ok = ok && ftruncate(out, st.st_size) == 0 && fsync(out) == 0;
  close(in);
  if (out >= 0) ok = close(out) == 0 && ok;
  return ok;
}

// Makes `entries` entries of the small sources with this build's library,
// in batches (each flushed by closing the package, then its zeros dug out).
bool make_package(const std::string& path, const std::string& sources, int entries, INT_S32 block_size) {
  FOLDER folder{FOLDER::UNSET()}, source_folder{FOLDER::UNSET()};
  std::string name;
  if (!split_path(path, &folder, &name) || !source_folder.set_if_directory(sources.c_str())) return false;
  const int batch = 500;
  off_t dug = 0;
  int done = 0;
  do {
    {
      PACKAGE package(&folder, name.c_str(), done == 0 ? 1 : 0, block_size, 1);
      if (!package.file) return false;
      for (int end = std::min(entries, done + batch); done < end; done++)
        if (!package.store_file(&source_folder, source_name(done).c_str(), entry_name(done).c_str(), 1)) {
          fprintf(stderr, "making the package: %s\n", get_last_error_text());
          return false;
        }
    }
    if (block_size >= 64 * 1024) {
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      struct stat st;
      if (fd < 0 || fstat(fd, &st) != 0) return false;
      dig_holes(fd, dug, st.st_size);
      dug = st.st_size;
      close(fd);
    }
  } while (done < entries);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

struct RUN {
  double cpu = -1, wall = -1;  // seconds; negative when it failed
};

// Runs argv[0] with these arguments to its end: its processor time from
// wait4 and the wall time from before the fork to after the wait.
RUN run_process(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  RUN r;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  pid_t got;
  do got = wait4(pid, &status, 0, &usage);
  while (got < 0 && errno == EINTR);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (got != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s %s failed (status %d)\n", args[0].c_str(), args.size() > 1 ? args[1].c_str() : "", status);
    return r;
  }
  r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
  r.wall = wall;
  return r;
}

struct FIGURES {
  std::vector<double> cpu_ours, cpu_base, cpu_ratio, wall_ours, wall_base, wall_ratio;

  void add(const RUN& a, const RUN& b) {
    cpu_ours.push_back(a.cpu);
    cpu_base.push_back(b.cpu);
    cpu_ratio.push_back(a.cpu / b.cpu);
    wall_ours.push_back(a.wall);
    wall_base.push_back(b.wall);
    wall_ratio.push_back(a.wall / b.wall);
  }

  void print(bool wall) const {
    print_spread("processor time, ours (ms)", cpu_ours, 1e3);
    print_spread("processor time, baseline (ms)", cpu_base, 1e3);
    print_spread("processor time, ours / baseline", cpu_ratio);
    if (!wall) return;
    print_spread("wall time, ours (ms)", wall_ours, 1e3);
    print_spread("wall time, baseline (ms)", wall_base, 1e3);
    print_spread("wall time, ours / baseline", wall_ratio);
  }
};

// `rounds` paired rounds after one untimed pair; each side runs `command`
// (ours or the baseline's) on a fresh copy of `master` made before either
// timing, the side going first alternating. False on a failure.
template <class Command>
bool paired_processes(int rounds, const std::string& master, const std::string& work, Command command,
                      FIGURES* figures) {
  const std::string copy_ours = work + "/ours.pkg", copy_base = work + "/base.pkg";
  for (int r = -1; r < rounds; r++) {
    if (!copy_package(master, copy_ours) || !copy_package(master, copy_base)) {
      fprintf(stderr, "cannot copy %s\n", master.c_str());
      return false;
    }
    RUN a, b;
    if (r % 2) {
      b = command(false, copy_base);
      a = command(true, copy_ours);
    } else {
      a = command(true, copy_ours);
      b = command(false, copy_base);
    }
    if (a.cpu < 0 || b.cpu < 0) return false;
    if (r >= 0) figures->add(a, b);
    unlink(copy_ours.c_str());
    unlink(copy_base.c_str());
  }
  return true;
}

std::vector<long> parse_list(const char* text) {
  std::vector<long> out;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const long v = strtol(p, &end, 10);
    if (end == p || v <= 0) return {};
    out.push_back(v);
    p = *end == ',' ? end + 1 : end;
    if (*end && *end != ',') return {};
  }
  return out;
}

std::string beside(const std::string& program, const char* relative) {
  const size_t slash = program.rfind('/');
  return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/" + relative;
}

// Entries of `block_size` that fit below the position limit with `stores`
// more, in thousands when it has to be cut; 0 when none do.
long entries_that_fit(long wanted, INT_S32 block_size, int stores) {
  const double span = block_size + 8.0 + 40.0;
  const long fit = static_cast<long>(kPositionLimit / span) - stores - kSources;
  if (wanted <= fit) return wanted;
  return fit >= 1000 ? fit / 1000 * 1000 : std::max(fit, 0L);
}

std::string block_text(INT_S32 block_size) {
  return block_size % 1024 ? std::to_string(block_size) + "-byte blocks"
                           : std::to_string(block_size / 1024) + " KiB blocks";
}

int remove_one(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && strcmp(argv[1], "--stores-child") == 0)
    return run_stores(argv[2], argv[3], atoi(argv[4]), strcmp(argv[5], "held") == 0, strcmp(argv[6], "replace") == 0,
                      atoi(argv[7]));
  setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it comes, also into a file
  char self_path[4096];
  const ssize_t n = readlink("/proc/self/exe", self_path, sizeof self_path - 1);
  if (n <= 0) return 1;
  self_path[n] = 0;
  const std::string self = self_path;
  std::string baseline, pkgtool, baseline_pkgtool;
  const char* tmp = getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  int rounds = 7, stores = 200;
  std::vector<long> entries = {10000, 50000}, block_sizes = {1024, 4096, 524288};
  long store_entries = 10000;
  std::string parts = "123";
  bool bad = false;
  for (int i = 1; i < argc; i += 2) {
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) {
      bad = true;
    } else if (strcmp(argv[i], "--baseline-bench") == 0) {
      baseline = value;
    } else if (strcmp(argv[i], "--pkgtool") == 0) {
      pkgtool = value;
    } else if (strcmp(argv[i], "--baseline-pkgtool") == 0) {
      baseline_pkgtool = value;
    } else if (strcmp(argv[i], "--folder") == 0) {
      base = value;
    } else if (strcmp(argv[i], "--rounds") == 0) {
      rounds = atoi(value);
      bad = bad || rounds < 1;
    } else if (strcmp(argv[i], "--stores") == 0) {
      stores = atoi(value);
      bad = bad || stores < 1;
    } else if (strcmp(argv[i], "--store-entries") == 0) {
      store_entries = atol(value);
      bad = bad || store_entries < 1;
    } else if (strcmp(argv[i], "--entries") == 0) {
      entries = parse_list(value);
      bad = bad || entries.empty();
    } else if (strcmp(argv[i], "--parts") == 0) {
      parts = value;
      bad = bad || parts.find_first_not_of("123") != std::string::npos;
    } else if (strcmp(argv[i], "--block-sizes") == 0) {
      block_sizes = parse_list(value);
      bad = bad || block_sizes.empty();
      for (long b : block_sizes) bad = bad || b > DATA_FILE_MAX_BUFFER;
    } else {
      bad = true;
    }
  }
  if (bad || baseline.empty()) {
    fprintf(stderr,
            "usage: %s --baseline-bench PATH [--pkgtool PATH] [--baseline-pkgtool PATH] [--folder DIR]\n"
            "       [--rounds N] [--entries N,N] [--store-entries N] [--stores N] [--block-sizes N,N]\n"
            "       [--parts 123]\n",
            argv[0]);
    return 2;
  }
  if (pkgtool.empty()) pkgtool = beside(self, "../pkgtool");
  if (baseline_pkgtool.empty()) baseline_pkgtool = beside(baseline, "../pkgtool");
  for (const std::string& p : {baseline, pkgtool, baseline_pkgtool})
    if (access(p.c_str(), X_OK) != 0) {
      fprintf(stderr, "cannot run %s\n", p.c_str());
      return 2;
    }

  struct statfs fs;
  if (statfs(base.c_str(), &fs) == 0 && fs.f_type == 0x01021994)
    fprintf(stderr, "note: %s is a tmpfs; --folder DIR on a disk measures the store as it is used\n", base.c_str());
  std::string work = base + "/bench-store.XXXXXX";
  if (!mkdtemp(&work[0])) {
    perror("mkdtemp");
    return 1;
  }
  const std::string sources = work + "/sources";
  mkdir(sources.c_str(), 0755);
  std::mt19937 random(12345);
  for (int i = 0; i < kSources; i++) {
    std::string text;
    for (size_t size = 200 + random() % 500; text.size() < size;) text += static_cast<char>('a' + random() % 26);
    FILE* f = fopen((sources + "/" + source_name(i)).c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) return 1;
  }
  const std::string added = sources + "/" + source_name(3);
  struct stat added_stat;
  const long long added_size = stat(added.c_str(), &added_stat) == 0 ? added_stat.st_size : -1;

  printf("ours:     %s, %s\nbaseline: %s, %s\nin %s; %d paired rounds after one untimed pair, the side going first "
         "alternating;\nentries of 200 to 700 bytes; min / median / max over the rounds\n",
         self.c_str(), pkgtool.c_str(), baseline.c_str(), baseline_pkgtool.c_str(), work.c_str(), rounds);
  int failed = 0;
  const std::string master = work + "/" + kPackage;
  for (long block_size_long : block_sizes) {
    const INT_S32 block_size = static_cast<INT_S32>(block_size_long);
    // Part 1: one `pkgtool add` of a new name.
    std::vector<long> counts;
    for (long e : parts.find('1') == std::string::npos ? std::vector<long>{} : entries) counts.push_back(entries_that_fit(e, block_size, 1));
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    for (long count : counts) {
      if (count < 1) {
        printf("\n%s: no entries fit below 2 GiB\n", block_text(block_size).c_str());
        continue;
      }
      if (!make_package(master, sources, static_cast<int>(count), block_size)) {
        failed = 1;
        break;
      }
      printf("\n`pkgtool add PKG FILE added-new` (%lld bytes), %s, %ld entries:\n", added_size,
             block_text(block_size).c_str(), count);
      print_load();
      FIGURES figures;
      auto command = [&](bool ours, const std::string& copy) {
        return run_process({ours ? pkgtool : baseline_pkgtool, "add", copy, added, "added-new"});
      };
      if (!paired_processes(rounds, master, work, command, &figures)) {
        failed = 1;
        break;
      }
      figures.print(true);
      unlink(master.c_str());
    }
    if (failed) break;

    // Parts 2 and 3: stores in a row through one object.
    const long count = entries_that_fit(store_entries, block_size, stores);
    if (count < 1 || parts.find_first_of("23") == std::string::npos) continue;
    if (!make_package(master, sources, static_cast<int>(count), block_size)) {
      failed = 1;
      break;
    }
    for (const char* held : {"not-held", "held"})
      for (const char* mode : {"new", "replace"}) {
        if (parts.find(strcmp(held, "held") == 0 ? '3' : '2') == std::string::npos) continue;
        printf("\n%d stores in a row by one object, %s names, directory %s, %s, %ld entries:\n", stores,
               strcmp(mode, "new") == 0 ? "new" : "replaced", strcmp(held, "held") == 0 ? "held" : "not held",
               block_text(block_size).c_str(), count);
        print_load();
        FIGURES figures;
        auto command = [&](bool ours, const std::string& copy) {
          return run_process({ours ? self : baseline, "--stores-child", copy, sources, std::to_string(stores), held,
                              mode, std::to_string(count)});
        };
        if (!paired_processes(rounds, master, work, command, &figures)) {
          failed = 1;
          break;
        }
        figures.print(false);
      }
    unlink(master.c_str());
    if (failed) break;
  }
  printf("\n");
  print_load();
  nftw(work.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
  if (failed) fprintf(stderr, "a side failed\n");
  return failed;
}
