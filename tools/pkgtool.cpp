// pkgtool: creates packages, adds files to them, lists and extracts entries.
// Paths are taken literally, never as path variables.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errors.h"
#include "folder.h"
#include "package.h"

namespace {

const char USAGE[] =
    "usage: pkgtool create PKG [--block-size N] | add PKG FILE [NAME] | list PKG | extract PKG NAME OUTFILE";

// Prints the message after a "pkgtool:" prefix on stderr and returns 1, so every command can
// return its result directly as the exit status.
int fail(const std::string& message) {
  fprintf(stderr, "pkgtool: %s\n", message.c_str());
  return 1;
}

// Reports whatever error text errors.h last recorded.
int fail_soft() { return fail(get_last_error_text()); }

// A package that could not be read (4103) is said to be damaged when it is a
// regular file this user can read: what failed then is its content.
int fail_package(const char* path, const std::string& name) {
  struct stat st;
  if (last_error_code == ERROR_FILE_READ && stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0)
    return fail(name + " is damaged: " + get_last_error_text());
  // Otherwise the path is missing, is not a regular file or cannot be read by this user, and the
  // recorded error text is shown unchanged.
  return fail_soft();
}

// Splits a literal path into its folder and its last component.
bool locate(const char* path, FOLDER* folder, std::string* name) {
  std::string text = path;
  // An empty path or one ending in '/' has no last component to name an entry by.
  if (text.empty() || text.back() == '/') return false;
  size_t slash = text.rfind('/');
  // Examples: "a/b" gives folder "a" and name "b", "/x" gives "/" and "x", and a bare "x" gives
  // "." and "x".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  *name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (*name == "." || *name == "..") return false;
  char resolved[PATH_MAX];
  // Only the folder part is resolved, following links. The last component stays literal and need
  // not exist, which lets create name a new file.
  if (!realpath(dir.c_str(), resolved)) return false;
  return folder->set_if_directory(resolved);
}

// A tab, newline or backslash in a name is written as \t, \n or \\.
std::string escaped(const char* name) {
  std::string out;
  for (const char* p = name; *p; p++) {
    if (*p == '\t')
      out += "\\t";
    else if (*p == '\n')
      out += "\\n";
    else if (*p == '\\')
      out += "\\\\";
    else
      out += *p;
  }
  return out;
}

bool parse_block_size(const char* text, INT_S32* out) {
  char* end = nullptr;
  errno = 0;
  long long value = strtoll(text, &end, 10);
  // Rejects overflow (errno), trailing text such as "12k", an empty string and any value outside 1
  // to DATA_FILE_MAX_BUFFER.
  if (errno || !end || *end || end == text || value < 1 || value > DATA_FILE_MAX_BUFFER) return false;
  *out = static_cast<INT_S32>(value);
  return true;
}

int create(int argc, char** argv) {
  // Stays -1 when no --block-size is given and is passed to PACKAGE unchanged.
  INT_S32 block_size = -1;
  if (argc == 5 && strcmp(argv[3], "--block-size") == 0) {
    if (!parse_block_size(argv[4], &block_size))
      return fail(std::string("block size must be a number from 1 to ") + std::to_string(DATA_FILE_MAX_BUFFER));
  } else if (argc != 3) {
    return fail(USAGE);
  }
  FOLDER folder{FOLDER::UNSET()};
  std::string name;
  if (!locate(argv[2], &folder, &name)) return fail(std::string("cannot use ") + argv[2]);
  struct stat st;
  // lstat is used, so even a dangling symbolic link counts as existing and is never replaced.
  if (lstat(argv[2], &st) == 0) return fail(std::string(argv[2]) + " already exists");
  PACKAGE package(&folder, name.c_str(), 1, block_size);
  // Success is judged only by package.file being set.
  if (!package.file) return fail_soft();
  return 0;
}

int add(int argc, char** argv) {
  if (argc != 4 && argc != 5) return fail(USAGE);
  FOLDER package_folder{FOLDER::UNSET()}, source_folder{FOLDER::UNSET()};
  std::string package_name, source_name;
  if (!locate(argv[2], &package_folder, &package_name)) return fail(std::string("cannot use ") + argv[2]);
  if (!locate(argv[3], &source_folder, &source_name)) return fail(std::string("cannot use ") + argv[3]);
  struct stat st;
  if (stat(argv[3], &st) != 0) return fail(std::string("cannot read ") + argv[3]);
  // Sizes above 4294967295 bytes are refused before the package is opened.
  if (static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFFull)
    return fail(std::string(argv[3]) + " is too large for a package (4 GiB at most)");
  // Without a NAME argument the entry is named after the source's last component, so "dir/a.txt"
  // is stored as "a.txt".
  const char* entry = argc == 5 ? argv[4] : source_name.c_str();
  if (!*entry) return fail("an entry name cannot be empty");
  PACKAGE package(&package_folder, package_name.c_str());
  if (!package.file) return fail_package(argv[2], package_name);
  if (!package.store_file(&source_folder, source_name.c_str(), entry, 1)) return fail_package(argv[2], package_name);
  return 0;
}

int list(int argc, char** argv) {
  if (argc != 3) return fail(USAGE);
  FOLDER folder{FOLDER::UNSET()};
  std::string name;
  if (!locate(argv[2], &folder, &name)) return fail(std::string("cannot use ") + argv[2]);
  PACKAGE package(&folder, name.c_str(), 0, -1, 1);
  if (!package.file) return fail_package(argv[2], name);
  // Walks the cached entries as a linked list and prints "size<tab>name" for each. Names are
  // escaped so a tab or newline in a name cannot break the two columns or the one-line-per-entry
  // layout.
  for (PACKAGE_ENTRY* e = package.first_cached_entry; e; e = e->next_cached)
    printf("%lu\t%s\n", static_cast<unsigned long>(e->size), escaped(e->name).c_str());
  // A failed write is reported before any damage, since the list itself is then incomplete.
  if (fflush(stdout) != 0 || ferror(stdout)) return fail("cannot write the list");
  // The entries are printed before this check, so a package with a directory cut short still lists
  // what was read and then exits with status 1.
  if (package.directory_damaged) return fail(name + " is damaged: its directory is cut short");
  return 0;
}

int extract(int argc, char** argv) {
  if (argc != 5) return fail(USAGE);
  FOLDER package_folder{FOLDER::UNSET()}, out_folder{FOLDER::UNSET()};
  std::string package_name, out_name;
  if (!locate(argv[2], &package_folder, &package_name)) return fail(std::string("cannot use ") + argv[2]);
  if (!locate(argv[4], &out_folder, &out_name)) return fail(std::string("cannot use ") + argv[4]);
  PACKAGE package(&package_folder, package_name.c_str(), 0, -1, 1);
  if (!package.file) return fail_package(argv[2], package_name);
  if (!package.extract(&out_folder, out_name.c_str(), argv[3])) {
    // The package has already opened here, so a read failure is put down to its content without
    // the stat checks that fail_package makes.
    if (last_error_code == ERROR_FILE_READ) return fail(package_name + " is damaged: " + get_last_error_text());
    return fail_soft();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every command takes at least PKG, so fewer than three arguments cannot be valid.
  if (argc < 3) return fail(USAGE);
  std::string command = argv[1];
  if (command == "create") return create(argc, argv);
  if (command == "add") return add(argc, argv);
  if (command == "list") return list(argc, argv);
  if (command == "extract") return extract(argc, argv);
  // Any command word other than the four above gets the usage text.
  return fail(USAGE);
}
