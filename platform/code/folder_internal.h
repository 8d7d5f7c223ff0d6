// Helpers shared by the folder modules.
#ifndef ZORV_FOLDER_INTERNAL_H
#define ZORV_FOLDER_INTERNAL_H

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/types.h>

#include "folder.h"

namespace folder_detail {

// folder path + '/' + name into out (FOLDER_PATH_SIZE bytes). The '/' is left
// out when the path already ends with one, unless always_slash. False when
// the result does not fit.
bool join(char* out, const char* path, const char* name, bool always_slash = false);
// Copies text into out when it fits in FOLDER_PATH_SIZE bytes.
bool copy_path(char* out, const char* text);
// The value of HOME, or null when it is unset, empty or too long.
const char* home();
// path equals HOME, ignoring one trailing '/' on either side.
bool is_home(const char* path);
// The "$TEMP" folder, which need not exist yet.
void temp_folder(FOLDER* out);
// Name part of the running executable (empty text when unknown).
bool executable_path(char* out);

// Removes a folder and everything below it, links as links, with calls a
// signal handler may make; a name that is no folder is only unlinked.
void remove_tree(const char* path);
// Removes the stand-in for the shared temporary folder that this process
// made, if any (safe in a signal handler).
void remove_temp_stand_in();
// A level of a "$TEMP" folder: made (mode) when missing and `make`, then
// held by this run until it ends, so that no other run removes it meanwhile.
// A private level must be a directory of this user that others cannot
// write, and is never reached through a link. False when it is missing and
// not made, or is no such folder.
bool hold_temp_folder(const char* path, mode_t mode, bool private_level, bool make);
// Makes and holds the level `path` when `parent` is a "$TEMP" level this run
// holds; false, doing nothing, when it is not.
bool hold_temp_folder_below(const char* parent, const char* path);
// Removes the levels that runs made (this one, or one that ended without
// taking its own away) that are empty and that no other run holds, with the
// like levels left below every level it held; lets go of the others (safe in
// a signal handler).
void remove_empty_temp_folders();

// Termination signals wait while this lives, so their handler never sees a
// folder made but not yet recorded.
class TERMINATION_SIGNALS_HELD {
 public:
  TERMINATION_SIGNALS_HELD();
  ~TERMINATION_SIGNALS_HELD();
  TERMINATION_SIGNALS_HELD(const TERMINATION_SIGNALS_HELD&) = delete;
  TERMINATION_SIGNALS_HELD& operator=(const TERMINATION_SIGNALS_HELD&) = delete;

 private:
  sigset_t previous;
};


// Calls remove(name, type) for each entry of the folder open on dir_fd but
// "." and "..", with no allocation (the exit path runs it in a signal
// handler). Removing while reading may hide entries from the read, so the
// folder is read again until a pass in which remove answered false for all.
template <class F>
void remove_entries_until_settled(int dir_fd, F&& remove) {
  alignas(struct dirent64) char buffer[512];  // room for the longest entry: a small frame per level
  for (bool removed = true; removed;) {
    removed = false;
    if (lseek(dir_fd, 0, SEEK_SET) != 0) return;
    for (;;) {
      const long n = syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        if (remove(name, entry->d_type)) removed = true;
      }
    }
  }
}

// Whether the process of this pid still runs; one of another user's
// (EPERM) does too. What a run left is judged by it.
bool process_runs(pid_t pid);
// One path component: not empty, no '/', not "." or "..", and not too long.
bool is_component(const char* name);

}  // namespace folder_detail

// Test seam: called while a run is taking the hold of a "$TEMP" level that
// exists, before its lock; null outside tests.
extern void (*temp_folder_hold_step)(const char* path);
// Test seam: the flock of "$TEMP" levels and private folders; flock itself
// outside tests.
extern int (*temp_folder_flock)(int fd, int operation);

#endif
