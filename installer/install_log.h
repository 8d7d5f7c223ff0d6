// The installation run's log "install_log.txt".
#ifndef INSTALLER_INSTALL_LOG_H
#define INSTALLER_INSTALL_LOG_H

#include <sys/stat.h>

#include <cstddef>
#include <string>

struct open_how;

extern const char INSTALL_LOG_NAME[];  // "install_log.txt"

// A record text made safe for one log line: every control character written
// as "\n" or "\xHH", a backslash as "\x5C" (so that each text reads back
// as the one written), everything else byte for byte.
std::string install_log_text(const char* text);

// The run's log. Whatever ends the run (completion, the page left, the run
// cut off, the process killed), the log at its name holds the header, the
// earlier log's lines of what an earlier installation still has in place
// (its "Installed" lines of regular files still below the target, reached
// through no link, and its shortcut lines), then this run's lines that do
// not repeat one of those, each written within a frame interval of its file
// taking its name. So the log names every file in place once at every
// moment, nothing is added at the end, and a complete reinstallation writes
// the log a first one writes. An earlier log is carried only when it is a
// regular file of this log's form at the name, of this user or root, at
// most INSTALL_EARLIER_LOG_LIMIT long; its last line counts without its end.
// A line that cannot be written, or a log that cannot take the earlier
// log's name (its sync refused), ends the run as a log taken away does; what
// it says is its error and what it leaves named nowhere. The earlier log
// then stays as it was.

// Creates the log afresh in the folder at folder_path (open as folder_fd),
// for the target at target_path (open as target_fd), with its header (the
// language name, control characters escaped), and holds it open for the
// run. An existing name is never written through: the log waits under a
// fresh name until place_install_log puts it in the earlier log's place.
// False with errno's text in *reason when it could not be created or
// written.
bool create_install_log(int folder_fd, const std::string& folder_path, int target_fd, const std::string& target_path,
                        const char* language_name, std::string* reason);
// Reads a frame's share of the earlier log into the log (see above); true
// once it is read whole, or there is none to read. Files of the run may be
// written under fresh names meanwhile, but none may take its name, new or
// replacing, nor may the log take the earlier log's: the log could not name
// it with the earlier files then, and the earlier log at the name does not
// name a new one. The run's lines appended meanwhile wait, and follow the
// earlier log's.
bool read_earlier_install_log_share();
// A file of the run is in place (or the run goes on to its shortcuts): the
// lines that wait are written, then the log takes the earlier log's name,
// if it waits for that. Lines that could not be written yet keep it from
// the name until a later frame writes them. False when it could not (its
// sync or rename refused, or a write it could not cut back): it is gone
// then, no line goes anywhere, and install_log_error says why.
bool place_install_log();
// What a log that could not be written leaves unsaid.
struct INSTALL_LOG_LOSS {
  int error = 0;       // the errno of the lines lost; 0: none was
  std::string path;    // the log's path
  long files = 0;      // files placed since its last good write, named nowhere
  long shortcuts = 0;  // shortcuts made since then, named nowhere
};
// Writes the lines that wait (a write that failed once is tried again at
// once, no frame follows), then lets go of the log: no line goes anywhere
// afterwards. A log that failed for good is not tried again. A log that
// still waits for its name goes, and the earlier log stays as it was. What
// the lines that could not be written leave unsaid.
INSTALL_LOG_LOSS close_install_log();
// The run's own lines a log that could not be written lost, in a few words.
std::string install_log_loss_text(const INSTALL_LOG_LOSS& loss);
// The run holds a log (created, and neither closed nor lost at its rename).
bool install_log_held();
// The path of the log the run holds: "install_log.txt" in its folder; empty
// when the run holds none (no log folder could be made, the log could not be
// created, was lost at its rename, or was closed).
std::string install_log_path();
// The log's path in the folder at folder_path.
std::string install_log_path_in(const std::string& folder_path);
// Appends one whole line (it ends in "\n") byte for byte to the log the run
// holds, unless it repeats a line carried from the earlier log; nothing
// without a log. No log is opened or created here: a log taken away during
// the run does not start again without its header, and a file made in its
// place is not written. Lines wait and go in one write a frame interval, so
// a run of small files costs no write per file.
void append_install_log(const std::string& line);
// Appends a file's line: "Installed" for a file in place under its name,
// "failed to unpack" with failed_entry for one that is not.
void append_install_file_line(const std::string& path, const char* failed_entry = nullptr);
// An earlier log larger than this gives no lines.
extern const size_t INSTALL_EARLIER_LOG_LIMIT;
// Writes the lines that wait now (before the run shows a box or blocks);
// true when none waits. A write that fails keeps its lines for the next
// frame.
bool write_waiting_install_log();
// Called once at the start of each frame: writes the lines that wait when a
// frame interval has passed since the last write, or when the last write
// failed, so that no line waits longer than a frame interval and the frame
// after it.
void write_install_log_when_due();
// The errno of a log that cannot be written (a write failed, and failed
// again at the next frame; or it could not take its name once its lines
// were written), or 0. The run shows it as for a log taken away.
int install_log_error();
// A write of the log failed and its lines wait for the next frame, or the
// log cannot be written at all: no file may take its name (nor a shortcut
// be made) until they are written, since a log that fails for good would
// name it nowhere.
bool install_log_failing();
// Writes the log's waiting lines (write_whole); tests count the writes.
extern bool (*install_log_write)(int fd, const void* data, size_t size);
// Finds the log's end before a write (lseek), and cuts a failed write back
// (ftruncate); only tests change them.
extern off_t (*install_log_seek)(int fd, off_t offset, int whence);
extern int (*install_log_truncate)(int fd, off_t length);
// The log the run holds still has a name, and its folder's
// "install_log.txt" is that name.
bool install_log_intact();
// openat2 as the earlier log's paths are judged with; only tests change it.
// Where it cannot open the target itself (a kernel without it, a system-call
// filter that refuses it, flags the kernel does not know), the paths are
// walked a name at a time instead.
extern long (*install_path_openat2)(int folder_fd, const char* path, struct open_how* how, size_t size);
// Looks up the target and the log by their paths (stat); only tests change it.
extern int (*install_path_stat)(const char* path, struct stat* out);

#endif
