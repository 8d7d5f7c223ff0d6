// Folders named by path variables, their file-system operations, the
// platform's default folders, drives and the text forms of a folder.
#ifndef ZORV_FOLDER_H
#define ZORV_FOLDER_H

#include <sys/types.h>

#include <cstdio>
#include <deque>
#include <vector>

#include "data_device.h"
#include "lists.h"
#include "zorv_string.h"
#include "zorv_types.h"

// Size of every path buffer: a path holds at most 2047 characters.
enum { FOLDER_PATH_SIZE = 2048, FOLDER_SEGMENT_MAX = 255, DIR_SCAN_PATTERN_MAX = 258 };

struct FILE_INFO {
  INT_U8 is_folder;
  INT_U8 hidden;        // the name begins with '.'
  INT_U16 permissions;  // owner bits: mode & 0700
  INT_U32 size;
  INT_U32 modified;  // seconds since 1970
};

struct DIR_SCAN;
struct DIR_SCAN_ITEM;
struct DIR_ENTRY;

class FOLDER : public DATA_DEVICE_CLIENT {
 public:
  char path[FOLDER_PATH_SIZE];

  // Every folder starts as "$APP".
  FOLDER();
  // Copies only the path: no variable is resolved.
  FOLDER(const FOLDER& other);
  // A scratch folder holding the empty (root) path; nothing is resolved.
  struct UNSET {};
  explicit FOLDER(UNSET);
  FOLDER& operator=(const FOLDER& other);
  virtual ~FOLDER();

  // Folder records on a data device.
  bool get_from_data_device(DATA_DEVICE* device) override;
  bool put_to_data_device(DATA_DEVICE* device) override;

  // Path texts: "$VARIABLE/rest" or "../rest" relative to the current path.
  bool set(const char* text, INT_U8 create = 0, const FOLDER* here = nullptr,
           INT_U8 create_variable_folder = 0, INT_U8 no_fallback = 0);
  bool resolve_variable(const char* name, INT_U8 create, const FOLDER* here, INT_U8 no_fallback);
  // Default folder kinds 0 ($APP) to 6 ($TEMP).
  bool set_platform_default(INT_U32 kind, const char* name, INT_U8 create);

  // File-system operations; names are relative to the folder.
  const char* native_path_text(const char* name = nullptr) const;
  bool equals(const FOLDER* other) const;
  bool go_up();
  bool enter(const char* name, INT_U8 create);
  bool set_if_directory(const char* path_text);
  bool get_file_info(const char* name, FILE_INFO* out) const;
  FILE* open_file(const char* name, const char* mode) const;
  // As open_file (modes "rb", "r+b", "wb"), for a regular file only and
  // without ever waiting in the open (a FIFO's open waits for a writer). With
  // "wb" only a new name is made: exclusively, never through a link. Null
  // with errno set otherwise.
  FILE* open_regular_file(const char* name, const char* mode) const;
  bool rename_file(const char* name, const FOLDER* to, const char* new_name = nullptr) const;
  bool remove_file(const char* name) const;
  bool remove_folder(const char* name, INT_U8 recursive) const;
  bool empty_sub_folder(const char* name) const;
  DIR_SCAN* open_scan(const char* pattern, INT_U8 show_hidden, INT_U32 match_mode,
                      INT_U8 filter_folders);
  void list(INT_U8 folders, INT_U8 show_hidden, INT_U8 append, DIR_ENTRY** array, INT_S32* count,
            const char* pattern, INT_U32 match_mode, INT_S32 first_capacity, INT_S32 growth);
  bool set_file_mode(const char* name, INT_U16 mode) const;
  INT_S32 execute(const char* name) const;

  // Drives.
  bool set_to_drive(INT_U16 n);
  INT_U16 drive_index() const;
  const char* display_name() const;

  // Text forms (out holds FOLDER_PATH_SIZE bytes).
  void to_variable_form(char* out) const;
  static void get_relative_path_text(const FOLDER* base, const FOLDER* folder, char* out);
  void get_path_text(char* out, const FOLDER* base) const;
  // Finds an unused "%08X<suffix>" name and reserves it: the file is created
  // empty, exclusively and without following links.
  bool unique_file_name(char* out, INT_S16 size, const char* suffix) const;

};

bool is_directory(const char* path);
void close_file(FILE* stream);

// Room for a fresh name ".zorv-<pid>-<16 hex digits>.part" and its end.
enum { OUTPUT_FRESH_NAME_SIZE = 40 };

// A file written into a folder that others may write to. A new name is
// created exclusively and never through a link; an existing name (a file or
// a link) is never opened: the content goes to a fresh name in the same
// folder, which is renamed over the old name once it is whole. Until then
// the old file stays as it was. The fresh name carries the writer's pid, so
// that a later run can tell the leftovers of a killed one (see
// remove_fresh_leftovers).
class OUTPUT_FILE {
 public:
  OUTPUT_FILE() = default;
  ~OUTPUT_FILE();  // an unfinished file is abandoned
  OUTPUT_FILE(const OUTPUT_FILE&) = delete;
  OUTPUT_FILE& operator=(const OUTPUT_FILE&) = delete;

  // `name` (one path component) in the folder open as folder_fd, which must
  // stay open until the file is finished. False with errno set.
  bool open_at(int folder_fd, const char* name);
  // The file, open for writing (close-on-exec); -1 when none is open.
  int descriptor() const { return fd_; }
  // The file replaces an existing name.
  bool replacing() const { return fresh_[0] != 0; }
  // Puts the whole file in place under its name. With keep_open the
  // descriptor stays open for the caller (who then closes it), otherwise it
  // is closed first. A file that replaces an earlier one reaches the disk
  // before it takes the name, so that a crash leaves one or the other whole.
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
  void release_folder();
};

// Removes from the folder open as folder_fd (O_PATH will do) the fresh files
// of outputs that runs now ended left there (a run killed before it could
// rename or remove them): this user's regular files whose name is exactly a
// fresh name whose pid no longer runs. Anything else stays: a live run's
// (this one's too), another user's file, a link, a folder, a FIFO, a name
// of another form or of an older one without a pid. Each folder (by device
// and inode) is read at most once until forget_swept_folders(); a folder
// that cannot be read, or fd -1, is left alone without a word.
void remove_fresh_leftovers(int folder_fd);
// The next run sweeps every folder it opens again.
void forget_swept_folders();

// Writes all `size` bytes to fd, going on after a signal; false on an error.
bool write_whole(int fd, const void* data, size_t size);

// Files that replace earlier ones, put in place in the order added: their
// bytes reach the disk with one sync of the file system for all the files
// added since the last sync (a sync per file costs far more), then each fresh
// name is renamed over its name. The renames may be spread out (place_next),
// and files may be added while earlier ones wait. Until its rename every
// earlier file stays as it was; what is not put in place goes with the batch
// (abandon, or the destructor).
class OUTPUT_BATCH {
 public:
  OUTPUT_BATCH() = default;
  ~OUTPUT_BATCH();
  OUTPUT_BATCH(const OUTPUT_BATCH&) = delete;
  OUTPUT_BATCH& operator=(const OUTPUT_BATCH&) = delete;

  // Takes a replacing file (replacing()) whose bytes are all written: it is
  // closed and waits for place(); `file` is left empty. A file that replaces
  // nothing is not taken (false, EINVAL). False with errno set when it could
  // not be closed: it is removed then, and the old one stays. The folder's
  // descriptor must stay open until the file is placed or abandoned: see
  // hold().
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
  // Renames the next synced file in, in the order added; false when no
  // synced file waits. *error (when given) is 0 for a file now in place, else
  // the errno of its failure: it is removed then, and its old one stays.
  bool place_next(int* error = nullptr);
  // Syncs, then renames every file in. errors (when given) gets one errno
  // per file in the order added, 0 for a file now in place. True when all
  // are in place.
  bool place(std::vector<int>* errors = nullptr);
  // Removes every file not placed; the old ones stay.
  void abandon();

 private:
  struct ITEM {
    INT_U64 number;  // in the order added
    int folder_fd;
    int fd;  // kept open for the sync of its file system; -1 after close
    int error;  // its file system could not be synced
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
  void release_held(INT_U64 gone_below);
};

// Opens the folder `name` (one component) below the folder open as
// folder_fd, made first (mode 0777) when missing and `create` is set. A link
// there is followed only when it belongs to this user or to root: another
// user's link fails with *foreign_link set. The new descriptor (O_PATH,
// close-on-exec), or -1 with errno set.
int open_sub_folder_at(int folder_fd, const char* name, INT_U8 create, bool* foreign_link);

// Match modes of scan patterns.
enum {
  MATCH_ENDS = 0,
  MATCH_ENDS_NOCASE = 1,
  MATCH_BEGINS = 2,
  MATCH_BEGINS_NOCASE = 3,
  MATCH_CONTAINS = 4,
  MATCH_CONTAINS_NOCASE = 5,
  MATCH_EQUALS = 6,
  MATCH_EQUALS_NOCASE = 7
};

struct DIR_SCAN {
  struct dirent** entries;
  INT_S32 count;
  INT_S32 next;
  INT_U8 show_hidden;
  char pattern[DIR_SCAN_PATTERN_MAX + 1];
  INT_U32 match_mode;
  const FOLDER* folder;
  INT_U8 filter_folders;
};

struct DIR_SCAN_ITEM {
  const FOLDER* folder;
  const char* name;  // valid until the scan is closed
  INT_U8 is_folder;
  INT_U8 hidden;
  INT_U16 permissions;
  INT_U32 size;
  INT_U32 modified;
};

// One record of a listing. Listings are realloc'ed arrays that callers
// release with free(); the records' folders own nothing.
struct DIR_ENTRY {
  FOLDER folder;
  char name[FOLDER_SEGMENT_MAX + 1];
  INT_U8 is_folder;
  INT_U8 hidden;
  INT_U8 read_only;
  INT_U32 size;
  INT_U32 modified;
  DIR_ENTRY(const FOLDER& listed) : folder(listed) {}
};

bool read_dir_scan(DIR_SCAN* scan, DIR_SCAN_ITEM* out);
void close_dir_scan(DIR_SCAN* scan);
bool copy_file(const FOLDER* from, const char* name, const FOLDER* to, const char* new_name);
void get_executable_location(FOLDER* out, char* name_out);
void free_and_clear(void** pointer);

// User path variables and the overrides.
struct PATH_VARIABLE {
  ZORV_STRING name;  // full name, '$' included
  FOLDER folder;
};
bool define_variable(const char* name, const FOLDER* folder);
void undefine_variable(const char* name);
void delete_path_variable(PATH_VARIABLE* variable);
void set_base_path(const FOLDER* folder, const char* name);
void reset_base_path();
void get_base_path(FOLDER* out, char* name_out, INT_U16 size);
void set_icon_path(const FOLDER* folder);
void reset_icon_path();
void get_icon_folder(FOLDER* out);
void print_default_paths();

// Drives.
enum DRIVE_TYPE {
  DRIVE_DISK = 0,
  DRIVE_CDROM = 1,
  DRIVE_FLOPPY = 2,
  DRIVE_NETWORK = 3,
  DRIVE_LINUX = 4,
  DRIVE_UNIX = 5,
  DRIVE_MAC = 6,
  DRIVE_OS2 = 7,
  DRIVE_DOS = 8,
  DRIVE_WINDOWS = 9
};
INT_U16 count_drives();
const char* get_drive_name(INT_U16 n);
DRIVE_TYPE get_drive_type(INT_U16 n);

// A built-in or user-defined variable name, '$' included (so a stored text
// can be checked before it is resolved).
bool is_known_path_variable(const char* name);

// The process's private folder in "$TEMP": made on first use, exclusively,
// mode 0700, one per process. Removing it takes its content with it, and a
// stand-in for "$TEMP" this process made; it is safe in a signal handler.
bool get_private_temp_folder(FOLDER* out);
void remove_private_temp_folder();

// The native path of a path text with an optional file name, for display.
const char* expand_path_text(const char* text, const char* name);

// Seams. Defaults are the real places; only tests change them.
extern const char* default_folder_system_root;  // "/opt"
extern const char* shared_temp_root;            // "/tmp"
extern const char* mount_table_path;            // "/proc/mounts"
extern INT_U32 (*unique_name_clock)();          // null: the millisecond clock
extern INT_U8 (*folder_fonts_ready)();          // null: is_font_system_ready
// Closes an output file's descriptor; tests reach the moment of a failed close.
extern int (*output_file_close)(int fd);          // ::close
// Syncs a replacing output file's data (fdatasync), or with file_system set
// the whole file system it lies on (syncfs).
extern int (*output_file_sync)(int fd, bool file_system);
// Puts a batch's file in place (renameat); tests give a rename its cost.
extern int (*output_file_rename)(int from_folder, const char* from, int to_folder, const char* to);

#endif
