// Files written safely into folders that others may write to: a new name
// made exclusively, an existing one replaced by a fresh name that is synced
// and renamed over it; batches of such files; the sweep of what killed
// writers left.
#ifndef ZORV_OUTPUT_FILE_H
#define ZORV_OUTPUT_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include "folder.h"
#include "zorv_types.h"

// Room for a fresh name ".zorv-<pid>-<16 hex digits>.part" and its end.
enum { OUTPUT_FRESH_NAME_SIZE = 40 };

// A file written into a folder that others may write to. A new name is
// created exclusively and never through a link; an existing name (a file or
// a link) is never opened: the content goes to a fresh name in the same
// folder, which is renamed over the old name once it is whole. Until then
// the old file stays as it was. The fresh name carries the writer's pid, so
// that a later run can tell the leftovers of a killed one (see
// queue_fresh_leftovers).
class OUTPUT_FILE {
 public:
  OUTPUT_FILE() = default;
  ~OUTPUT_FILE();  // an unfinished file is abandoned
  OUTPUT_FILE(const OUTPUT_FILE&) = delete;
  OUTPUT_FILE& operator=(const OUTPUT_FILE&) = delete;

  // `name` (one path component) in the folder open as folder_fd, which must
  // stay open until the file is finished. A new name is created with mode
  // 0666, a fresh file that replaces an earlier one with fresh_mode (both
  // less the umask): a caller that gives it the earlier file's owner and mode
  // keeps it private until then. False with errno set: EISDIR for a folder
  // at the name, EEXIST for anything else that is neither a file nor a link
  // (a FIFO, a socket, a device); see output_file_error_text.
  bool open_at(int folder_fd, const char* name, mode_t fresh_mode = 0666);
  // As open_at, but a free name gets a fresh name too: finish() puts the
  // file there only while the name is still free (EEXIST otherwise), so that
  // a file read back as data reaches its name whole or not at all.
  bool open_whole_at(int folder_fd, const char* name, mode_t fresh_mode = 0666);
  // The file, open for writing (close-on-exec); -1 when none is open.
  int descriptor() const { return fd_; }
  // The file replaces an existing name.
  bool replacing() const { return fresh_[0] != 0 && !new_name_; }
  // Puts the whole file in place under its name. With keep_open the
  // descriptor stays open for the caller (who then closes it), otherwise it
  // is closed first. A file that replaces an earlier one (or any of
  // open_whole_at) reaches the disk before it takes the name, so that a
  // crash leaves one or the other whole.
  // False with errno set when it could not be closed or put in place: the
  // file is removed then (only while its name is still this object's file),
  // and an old one stays.
  bool finish(int* keep_open = nullptr);
  // Closes and removes the file written; an old one stays.
  void abandon();

 private:
  friend class OUTPUT_BATCH;
  int folder_fd_ = -1;
  int fd_ = -1;
  char name_[FOLDER_SEGMENT_MAX + 1] = {0};
  char fresh_[OUTPUT_FRESH_NAME_SIZE] = {0};
  bool new_name_ = false;  // the fresh file goes to a name that was free
  void release_folder();
  // Creates the file under a fresh name in the folder: false with errno set
  // once no name could be had.
  bool open_fresh(mode_t mode);
};

// Finds in the folder open as folder_fd (O_PATH will do) the fresh files of
// outputs that runs now ended left there (a run killed before it could
// rename or remove them), and queues them for removal: they go with
// remove_fresh_share or remove_waiting_fresh_files, each then only when it
// is this user's regular file (not followed if a link) whose name is exactly
// a fresh name whose pid no longer runs. Anything else stays: a live run's
// (this one's too), another user's file, a link, a folder, a FIFO, a name of
// another form or of an older one without a pid. The folder is held open
// (a descriptor of its own) until its removals are done. Each folder (by
// device and inode) is read at most once until forget_swept_folders(); a
// folder that cannot be read, or fd -1, is left alone without a word.
void queue_fresh_leftovers(int folder_fd);
// The same sweep for a writer outside the frames' work (one file, written
// once): what it finds goes now, not through the queue.
void remove_fresh_leftovers_now(int folder_fd);
// The next run sweeps every folder it opens again.
void forget_swept_folders();

// The text that tells the user why an output failed, for an errno that
// OUTPUT_FILE left: EEXIST says that the name is held by something that is
// not a regular file; any other error reads as strerror has it.
const char* output_file_error_text(int error);

// Fresh files queued for removal (by a sweep, or abandoned by a batch), in a
// queue of their own: a batch's counts and descriptors never include them.
size_t fresh_removals_waiting();
// Removes queued files, one at least, until past_deadline() says the
// caller's share of the frame is spent (the caller keeps the clock); true
// when none waits.
bool remove_fresh_share(const std::function<bool()>& past_deadline);
// Removes every queued file now. Also done when the process exits.
void remove_waiting_fresh_files();

// Writes all `size` bytes to fd, going on after a signal; false on an error.
bool write_whole(int fd, const void* data, size_t size);

// Puts the whole file `from` in the folder open as folder_fd in place as
// `to` only while no `to` exists (EEXIST otherwise): a rename that replaces
// nothing, or on a file system without one, a hard link and the removal of
// `from`. Where there is neither, `to` is made empty exclusively, with
// `from`'s mode, and `from` renamed over it, so that a crash in between
// leaves an empty file of that mode, never a part of one; the empty file's
// flock is held until then, and where another took it first the name is
// that one's (EEXIST). A call that a filter refuses (EPERM, EACCES, ENOSYS
// ...) is taken as missing. Returns 0, or -1 with errno set.
int place_new_file(int folder_fd, const char* from, const char* to);

// Why a write did not follow a link.
extern const char output_file_foreign_link_text[];  // "a link owned by another user; nothing is written there"

// Follows the links at `name` in the folder open as folder_fd as a write
// into a folder that others may write to may follow them: a link only when
// it belongs to this user or to root, and a file is made through a link to
// nothing only when every link on the way is this user's own. *target_fd
// gets the folder of the name reached (O_PATH, close-on-exec; the caller
// closes it) and target_name that name, which is no link (or was none when
// looked at). False with errno set: EPERM with *foreign set for a link not
// followed, ELOOP for too many links, EISDIR for a link to a folder.
bool follow_own_links(int folder_fd, const char* name, int* target_fd, char (&target_name)[FOLDER_SEGMENT_MAX + 1],
                      bool* foreign);

// Files that replace earlier ones, put in place in the order added: their
// bytes reach the disk with one sync of the file system for all the files
// added since the last sync (a sync per file costs far more), then each fresh
// name is renamed over its name. The renames may be spread out (place_next),
// and files may be added while earlier ones wait. Until its rename every
// earlier file stays as it was; what is not put in place goes with the batch
// (abandon queues the removals, the destructor removes at once). A new name
// written whole under a fresh name (open_whole_at) may wait in the order
// too: it replaces nothing, so it needs no sync, and takes its name only
// while the name is still free.
class OUTPUT_BATCH {
 public:
  OUTPUT_BATCH() = default;
  ~OUTPUT_BATCH();
  OUTPUT_BATCH(const OUTPUT_BATCH&) = delete;
  OUTPUT_BATCH& operator=(const OUTPUT_BATCH&) = delete;

  // Takes a file under a fresh name (one that replaces, or a new name of
  // open_whole_at) whose bytes are all written: it is closed and waits for
  // place(); `file` is left empty. A file made at its name at once is not
  // taken (false, EINVAL). False with errno set when it could not be closed:
  // it is removed then, and the old one stays. The folder's descriptor must
  // stay open until the file is placed or abandoned: see hold().
  bool add(OUTPUT_FILE* file);
  // The batch closes this descriptor once every file added so far is placed
  // or abandoned.
  void hold(int descriptor);
  // Files waiting for their rename.
  size_t size() const { return items_.size(); }
  // Files added since the last sync, and the descriptors held for them.
  size_t unsynced() const { return items_.size() - synced_; }
  size_t held() const;
  // Syncs the file systems of the files added since the last sync. A file
  // whose file system could not be synced will not replace its earlier file.
  void sync();
  // Renames the next file in, in the order added, when it is synced or is a
  // new name; false when none such is next. *error (when given) is 0 for a
  // file now in place, else the errno of its failure (EEXIST for a new name
  // taken meanwhile): it is removed then, and its old one stays.
  bool place_next(int* error = nullptr);
  // Syncs, then renames every file in. errors (when given) gets one errno
  // per file in the order added, 0 for a file now in place. True when all
  // are in place.
  bool place(std::vector<int>* errors = nullptr);
  // Lets go of every file not placed at once: their removals are queued
  // (see remove_fresh_share), each for the file this batch made only. The
  // old ones stay.
  void abandon();

 private:
  struct ITEM {
    INT_U64 number;  // in the order added
    int folder_fd;
    int fd;  // kept open for the sync of its file system; -1 after close
    int error;  // its file system could not be synced
    bool new_name;  // takes a free name: needs no sync, replaces nothing
    dev_t device;
    ino_t inode;
    char name[FOLDER_SEGMENT_MAX + 1];
    char fresh[OUTPUT_FRESH_NAME_SIZE];
  };
  struct HELD {
    int fd;
    INT_U64 until;  // closed once the files numbered below this are gone
  };
  std::deque<ITEM> items_;
  std::deque<HELD> held_;
  size_t synced_ = 0;  // the first items, synced and waiting for their rename
  INT_U64 added_ = 0;
  // The file systems with a file held open for the next sync: one each.
  std::vector<dev_t> open_devices_;
  void release_held(INT_U64 gone_below);
  void drop(bool queued);
};

// Seams. Defaults are the real calls; only tests change them.
// Closes an output file's descriptor; tests reach the moment of a failed close.
extern int (*output_file_close)(int fd);          // ::close
// Syncs a replacing output file's data (fdatasync), or with file_system set
// the whole file system it lies on (syncfs).
extern int (*output_file_sync)(int fd, bool file_system);
// Puts a batch's file in place (renameat); tests give a rename its cost.
extern int (*output_file_rename)(int from_folder, const char* from, int to_folder, const char* to);
// Removes a queued fresh file (unlinkat); tests give a removal its cost.
extern int (*output_file_unlink)(int folder, const char* name, int flags);
// The two ways place_new_file puts a file in place without replacing:
// renameat2 with RENAME_NOREPLACE, and linkat; tests take either away.
extern int (*output_file_rename_new)(int folder, const char* from, const char* to);
extern int (*output_file_link)(int folder, const char* from, const char* to);
// Makes the empty file of the third way (openat, exclusively, no link
// followed); tests reach the moment just after it.
extern int (*output_file_make_empty)(int folder, const char* name, mode_t mode);

#endif
