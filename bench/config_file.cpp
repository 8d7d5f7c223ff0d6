// get_string and set_string on a configuration file of 10,000 entries, on the
// disk, against the same calls of another build (--other, this program built
// at the base) in the same run, in alternating paired rounds. Each side runs
// its batch in a child of its own build and times it there; the ratio is
// this build's time over the other's.
//
//   bench_config_file --other /path/to/base/bench_config_file [--rounds 15]
//
// The file lives in a fresh folder under $TMPDIR (or /tmp), removed at the end.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

const int kEntries = 10000;

// One batch, in this process: seconds per call.
double batch(const char* kind, const char* folder_path, const char* name, int calls) {
  FOLDER folder{FOLDER::UNSET()};
  if (!folder.set_if_directory(folder_path)) return -1;
  char value[CONFIG_VALUE_SIZE];
  bool ok = true;
  CONFIG_FILE held(name, strcmp(kind, "set-direct") == 0 ? 0 : 1);
  if (strcmp(kind, "set-held") == 0) ok = held.get_string(&folder, "setting_00000", value);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls && ok; i++) {
    char text[32];
    snprintf(text, sizeof text, "changed %d", i % 2);
    if (strcmp(kind, "get") == 0) {
      CONFIG_FILE config(name);
      ok = config.get_string(&folder, "setting_05000", value);
    } else if (strcmp(kind, "set-fresh") == 0) {
      CONFIG_FILE config(name);
      ok = config.set_string(&folder, "setting_05000", text);
    } else {
      ok = held.set_string(&folder, "setting_05000", text);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? seconds / calls : -1;
}

// Runs a batch in a child of `program`; seconds per call, or -1.
double child_batch(const std::string& program, const char* kind, const std::string& folder, const char* name,
                   int calls) {
  const std::string command = "'" + program + "' --batch " + kind + " '" + folder + "' " + name + " " +
                              std::to_string(calls);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  if (fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  if (pclose(pipe) != 0) seconds = -1;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && strcmp(argv[1], "--batch") == 0) {
    printf("%.9f\n", batch(argv[2], argv[3], argv[4], atoi(argv[5])));
    return 0;
  }
  std::string other;
  int rounds = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--other") == 0) other = argv[i + 1];
    if (strcmp(argv[i], "--rounds") == 0) rounds = atoi(argv[i + 1]);
  }
  if (other.empty()) {
    fprintf(stderr, "usage: %s --other <bench_config_file of the base> [--rounds N]\n", argv[0]);
    return 2;
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  const char* tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-config.XXXXXX";
  if (!mkdtemp(&folder[0])) {
    perror("mkdtemp");
    return 1;
  }
  const std::string text = config_entries_text(kEntries);
  for (const char* name : {"ours.cfg", "base.cfg"}) {
    FILE* f = fopen((folder + "/" + name).c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) return 1;
  }
  printf("configuration file of %d entries (%zu bytes) in %s; %d paired rounds\n", kEntries, text.size(),
         folder.c_str(), rounds);
  print_load();
  const struct {
    const char* kind;
    const char* what;
    int calls;
  } kinds[] = {
      {"get", "get_string, fresh object (read + lookup)", 40},
      {"set-held", "set_string, cached object held", 20},
      {"set-fresh", "set_string, fresh object (read + write)", 20},
      {"set-direct", "set_string, direct mode", 20},
  };
  int failed = 0;
  for (const auto& k : kinds) {
    PAIRED p;
    for (int r = -1; r < rounds; r++) {
      double a, b;
      if (r % 2) {
        b = child_batch(other, k.kind, folder, "base.cfg", k.calls);
        a = child_batch(self, k.kind, folder, "ours.cfg", k.calls);
      } else {
        a = child_batch(self, k.kind, folder, "ours.cfg", k.calls);
        b = child_batch(other, k.kind, folder, "base.cfg", k.calls);
      }
      if (a <= 0 || b <= 0) {
        failed = 1;
        break;
      }
      if (r < 0) continue;  // warms the page cache, untimed
      p.ours.push_back(a);
      p.baseline.push_back(b);
      p.ratio.push_back(a / b);
    }
    printf("%s\n", k.what);
    print_spread("ours (ms per call)", p.ours, 1e3);
    print_spread("other (ms per call)", p.baseline, 1e3);
    print_spread("ratio ours/other", p.ratio);
  }
  print_load();
  const std::string cleanup = "rm -rf '" + folder + "'";
  if (system(cleanup.c_str()) != 0) failed = 1;
  if (failed) fprintf(stderr, "a batch failed\n");
  return failed;
}
