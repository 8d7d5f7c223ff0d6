// The installation run: one step per frame on the installation page. Step 0
// checks and creates the target folder and starts the log; each file step
// unpacks one file; one step makes the shortcuts and menu entries; the last
// writes the completion line. Failures are counted and shown in a box that
// lets the user go on or go back to the target page.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app_installer.h"
#include "clock.h"
#include "database.h"
#include "debug_stream.h"
#include "desktop.h"
#include "errors.h"
#include "install_dialog.h"
#include "install_log.h"
#include "install_run.h"
#include "output_file.h"
#include "package.h"
#include "wm_button.h"
#include "wm_confirm.h"
#include "wm_globals.h"
#include "wm_text_win.h"
#include "window.h"

INT_S32 install_step_count = 0;
INT_S32 install_step_limit = 0;
INT_U16 install_error_count = 0;

namespace {

const char kPackageName[] = "installer.pkg";
const INT_U32 kWorkingIdleWait = 0;
const INT_U32 kRestingIdleWait = 50;
const INT_S16 kFailureBoxLines = 100;
const INT_U16 kExecutableMode = 0755;

const char kFolderFailed[] = "cannot create the folder";
const char kNameRefused[] = "name refused";
const char kForeignLink[] = "a folder of its path is a link owned by another user";

// Whether set_base_path ran for the run now going: an abandoned run gives
// "$APP" back to the program.
bool base_path_moved = false;

// The target folder as step 0 found it: a folder removed (or put back anew)
// during the run would otherwise be made again by the next file step, and the
// run would end without errors while the earlier files are gone. The path is
// empty until step 0 has found the target. Its descriptor, held from step 0
// on, is where every folder of the run inside the target is reached from:
// whatever is put at the target's path later, nothing is written there.
struct TARGET_IDENTITY {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;
};
TARGET_IDENTITY run_target;

// The folder of the last file step, held for the next file of the same
// folder text: folders are walked and made once, not once per file.
struct HELD_FOLDER {
  std::string text;
  bool second = false;
  std::string path;
  int fd = -1;
};
HELD_FOLDER held_folder;

// Files copied over earlier ones wait in replaced_files to be put in place:
// one sync of the file system for each batch of them, then their renames, a
// frame's share at a time while the file steps go on. So do new names copied
// while the earlier log is read (under fresh names, taking their names only
// while still free): the log names no file before it names the earlier
// files. A file's "Installed" line is written once it is in place under its
// name (a new name's at its step), and a failure's line and box only once
// every file before it is: from the first waiting file on, the waiting and
// the failed wait here in file order.
OUTPUT_BATCH replaced_files;
enum PENDING_KIND { PENDING_REPLACED, PENDING_FAILED };
struct PENDING_FILE {
  PENDING_KIND kind;
  std::string path;
  std::string entry;
  std::string reason;  // why it failed
};
std::deque<PENDING_FILE> pending_files;
size_t pending_failures = 0;  // the PENDING_FAILED among them
// A batch is synced at this many files, or at this many folders it keeps
// open.
const size_t kBatchFiles = 2000;
const size_t kBatchFolders = 64;
// A frame renames for this long at most, then lets the window have its turn.
const INT_U32 kPlacingShareMs = 5;
// A frame removes queued fresh files (what ended runs left, the files of a
// run that was left) for this long at most, beside its renames.
const INT_U32 kRemovingShareMs = 3;
// The line the bar shows beside its percent, kept while files are put in
// place.
std::string progress_line;

// The shortcut step's place, kept while it waits a frame for the log: the
// next shortcut, and the first one not created, for the step's one box.
struct SHORTCUT_STEP {
  INT_S16 next = 0;
  std::string first_path, first_reason;
};
SHORTCUT_STEP shortcut_step;

// The last file step's copy passed the package check (and the target's, when
// that was due) and the run showed no box since: the next file step does not
// repeat them before its own copy, which checks both again.
bool checks_just_passed = false;

// The target's and the log's names are looked up once a frame interval, not
// once a file: a run of small files puts hundreds of files in place between
// two frames, and a look by path costs as much as a small file's write. Lines
// reach the log once a frame interval too, and every file goes through the
// target's own descriptor, never through its path: a target or log taken
// away is found within a frame, and nothing is ever written at a path that
// no longer names the run's own. The package is still looked at after every
// copy: a copy that met a rewrite is a mix, which only that look can tell.
const INT_U32 kPathCheckEveryMs = 16;
struct PATH_CHECK {
  bool done = false;
  INT_U32 at_ms = 0;
};
PATH_CHECK target_check, log_check;

// True (and noted) when the check is due: once a frame interval on the run's
// clock.
bool check_due(PATH_CHECK* check) {
  const INT_U32 now = get_time_ms();
  if (check->done && now - check->at_ms < kPathCheckEveryMs) return false;
  check->done = true;
  check->at_ms = now;
  return true;
}

void release_held_folder() {
  // A folder of files still waiting for their renames stays open for them;
  // the batch closes it at once when none waits.
  replaced_files.hold(held_folder.fd);
  held_folder = HELD_FOLDER();
}

// The files not yet in place go and their earlier files stay. A failure
// keeps its line and count, in file order; no box opens for a run that is
// left or cut off. What is in place has its line already.
void drop_pending() {
  replaced_files.abandon();
  for (const PENDING_FILE& p : pending_files) {
    if (p.kind == PENDING_FAILED) {
      append_install_file_line(p.path, p.entry.c_str());
      ++install_error_count;
    }
  }
  pending_files.clear();
  pending_failures = 0;
}

// Lets go of the target and the folders reached through it.
void release_target() {
  release_held_folder();
  if (run_target.fd >= 0) close(run_target.fd);
  run_target = TARGET_IDENTITY();
}

bool same_folder(const TARGET_IDENTITY& known) {
  struct stat st;
  return install_path_stat(known.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == known.device &&
         st.st_ino == known.inode;
}

// The run found its target or its log taken away: counted once, and the run
// writes nothing more (see cut_off_run).
bool run_cut_off = false;

const char kTargetRemoved[] = "the target folder was removed";
const char kLogRemoved[] = "the log was removed";
const char kPackageChanged[] = "the package changed during the installation";
// A package rewritten during an entry's copy: the step copies the entry
// again from the package as it is now, this many times at most.
const int kCopyAttempts = 3;

DATABASE& db() { return installer_database; }
char* text(int n) { return const_cast<char*>(installer_database.language_text(n)); }

// The percent the bar was last given, and whether the run ended before it
// went through (see skip_to_completion): such a run's end page keeps the bar
// where the run stopped, and does not show files it never tried as done.
INT_S32 shown_percent = 0;
bool run_ended_early = false;

void show_progress(INSTALL_DIALOG* dialog, INT_S32 percent, char* line) {
  shown_percent = percent;
  if (dialog) dialog->set_progress(percent, line);
}

// A line of the failure box: the path concerned and why.
std::string failure_line(const std::string& path, const std::string& reason) {
  return install_log_text(path.c_str()) + ": " + reason;
}

// The failure box: its lines, under text 8 when a file of the run failed. A
// box over a run already left (the page it was on is gone) only closes.
enum FAILURE_KIND { FILE_FAILURE, RUN_FAILURE, LEFT_RUN_FAILURE };
void open_failure_box(const std::vector<std::string>& lines, FAILURE_KIND kind) {
  DATABASE& d = db();
  WM_CONFIRM* box = new WM_CONFIRM(d.error_box.width, d.error_box.height, text(TEXT_FAILURE_TITLE),
                                   text(TEXT_FAILURE_GO_ON), text(TEXT_FAILURE_GO_BACK), 1,
                                   handle_install_dialog_command, word_from_s32(INSTALL_CMD_CONTINUE), 0,
                                   handle_install_dialog_command, word_from_s32(INSTALL_CMD_GO_TO_PAGE),
                                   word_from_s32(d.previous_page()), d.error_box.x, d.error_box.y,
                                   kind == LEFT_RUN_FAILURE ? 1 : 0, kFailureBoxLines, nullptr);
  if (box->text_window) {
    const COLOUR* colour = (wm_default_colour >> 24) ? &wm_default_colour : &box->style.fg_colour;
    // A run cut off lost no single file: "A file could not be installed"
    // would send the user looking for one.
    if (kind == FILE_FAILURE) box->text_window->add_text(text(TEXT_FAILURE_MESSAGE), "", colour, box->visible, 1);
    for (const std::string& line : lines) box->text_window->add_text(line.c_str(), "", colour, box->visible, 1);
    box->text_window->flags = 0;
  }
  box->draggable = d.error_box_draggable;
  checks_just_passed = false;
  // The log holds every line before the failure while the run waits.
  write_waiting_install_log();
  if (box->first_button && d.icons[ICON_YES].width != 0) box->first_button->set_icon(&d.icons[ICON_YES]);
  if (box->second_button && d.icons[ICON_NO].width != 0) box->second_button->set_icon(&d.icons[ICON_NO]);
  page_manager.current_manager->add_popup(box, 0);
}

void open_failure_box(const std::string& path, const std::string& reason, FAILURE_KIND kind = FILE_FAILURE) {
  open_failure_box(std::vector<std::string>{failure_line(path, reason)}, kind);
}

// A log that could not be written: the log and its error, and what it
// leaves unnamed.
std::vector<std::string> log_loss_lines(const INSTALL_LOG_LOSS& loss) {
  return {failure_line(loss.path, std::strerror(loss.error)), install_log_loss_text(loss)};
}

// Said on the debug stream in one line however the run ends, also where no
// page is left to show it.
void report_log_loss(const INSTALL_LOG_LOSS& loss) {
  if (DEBUG_STREAM* stream = platform_debug_stream()) {
    const std::string line = failure_line(loss.path, std::strerror(loss.error)) + "; " + install_log_loss_text(loss);
    stream->report(__FILE__, __LINE__, line.c_str());
  }
}

void count_failure(const std::string& path, const std::string& reason, FAILURE_KIND kind = FILE_FAILURE) {
  ++install_error_count;
  open_failure_box(path, reason, kind);
}

// The bar counts a file once it is in place under its name: it moves on
// while the waiting files are put in place, and never goes back.
INT_S32 progress_percent() {
  const INT_S64 done = install_step_count - static_cast<INT_S64>(replaced_files.size());
  return static_cast<INT_S32>(std::max<INT_S64>(done, 0) * 100 / install_step_limit);
}

bool box_on_top() {
  WM_SCREEN_OBJECT* top = find_popup(0);
  return top && (top->kind & WM_KIND_CONFIRM);
}

void cut_off_run(const std::string& path, const char* reason);
bool target_lost();
bool place_log_or_cut_off_run();

// Works through the waiting files in file order: the renames of synced files
// for a frame's share of time, the lines of files in place, and a failure,
// whose box ends the share (the run waits while it is open; the next failure
// shows after Go on).
void place_share() {
  const INT_U32 start = get_time_ms();
  // After a failed write of the log no file takes its name before the
  // lines that wait are written.
  while (!pending_files.empty() && !install_log_failing()) {
    PENDING_FILE& p = pending_files.front();
    std::string reason = p.reason;
    const bool renamed = p.kind == PENDING_REPLACED;
    if (renamed) {
      int error = 0;
      if (!replaced_files.place_next(&error)) return;  // waits for its sync
      if (error) reason = std::strerror(error);
    }
    const PENDING_FILE done = std::move(p);
    pending_files.pop_front();
    if (done.kind == PENDING_FAILED) --pending_failures;
    // A rename that failed because the target went is the target's failure,
    // counted once, as a file step's is.
    if (renamed && !reason.empty() && target_lost()) {
      cut_off_run(run_target.path, kTargetRemoved);
      return;
    }
    if (reason.empty()) {
      // The file is in place: its line goes into the log before the log
      // takes its name, so that a run killed after the rename names it.
      append_install_file_line(done.path);
      if (!place_log_or_cut_off_run()) return;
    } else {
      append_install_file_line(done.path, done.entry.c_str());
      count_failure(done.path, reason);
      return;
    }
    if (renamed && get_time_ms() - start >= kPlacingShareMs) return;
  }
}

// A frame's work on the waiting files: a sync of its own when one is due,
// else a share of the renames. While draining, every file waiting is synced
// and placed before the run goes on. True when the frame may go on to its
// step: nothing waits that must come first, and no box is open. Until the
// log may name them (may_place), the files only wait, unsynced.
bool work_on_pending(INSTALL_DIALOG* dialog, bool draining, bool may_place = true) {
  if (pending_files.empty()) return true;
  if (!may_place) return !draining;
  const size_t unsynced = replaced_files.unsynced();
  if (unsynced > 0 && (draining || unsynced >= kBatchFiles || replaced_files.held() >= kBatchFolders)) {
    replaced_files.sync();
    return false;
  }
  const size_t waiting = replaced_files.size();
  place_share();
  if (replaced_files.size() != waiting && !progress_line.empty())
    show_progress(dialog, progress_percent(), &progress_line[0]);
  if (box_on_top()) return false;
  return draining ? pending_files.empty() : pending_failures == 0;
}

// The folder A of the run from the target text: known variable, reached
// whole, writable and enterable. On failure *path and *reason say why.
bool set_target_folder(FOLDER* a, std::string* path, std::string* reason) {
  const char* target = db().target_folder;
  *path = target;
  if (target[0] != '$' || !is_usable_path_text(target)) {
    *reason = kNameRefused;
    return false;
  }
  const bool reached = a->set(target, 1, nullptr, 1);
  *path = a->native_path_text(nullptr);
  if (!reached) {
    *path = expand_path_text(target, nullptr);
    *reason = kFolderFailed;
    return false;
  }
  if (access(a->native_path_text(nullptr), W_OK | X_OK) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  return true;
}

std::string joined_path(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// A folder of the run from a record's text (checked with
// is_install_folder_text) relative to A, made where missing. The text's
// variable is resolved as FOLDER::set resolves it; every level after it is
// walked from an open folder, the target's own descriptor wherever the path
// lies in the target, and a link is followed only when it is this user's
// or root's. *path is the folder's path (also when a level failed, then with
// *reason); the result is its descriptor (the caller closes it), or -1.
int open_run_folder(const char* text, bool second, const FOLDER& a, std::string* path, std::string* reason) {
  FOLDER base(a);
  const char* rest = text;
  if (text[0] == '$') {
    const size_t n = std::strcspn(text, "/");
    if (!base.set(std::string(text, n).c_str(), 1, &a, second ? 1 : 0)) {
      *path = expand_path_text(text, nullptr);
      *reason = kFolderFailed;
      return -1;
    }
    rest = text + n;
  }
  std::vector<std::string> levels;
  std::string base_path = base.path;
  while (base_path.size() > 1 && base_path.back() == '/') base_path.pop_back();
  int start = -1;
  const std::string& target = run_target.path;
  const std::string below_target = joined_path(target, "");
  if (run_target.fd >= 0 &&
      (base_path == target || base_path.compare(0, below_target.size(), below_target) == 0)) {
    start = run_target.fd;
    const std::string inside = base_path.substr(std::min(base_path.size(), below_target.size()));
    for (size_t at = 0; at < inside.size();) {
      const size_t n = inside.find('/', at);
      const std::string level = inside.substr(at, n == std::string::npos ? std::string::npos : n - at);
      if (!level.empty()) levels.push_back(level);
      at = n == std::string::npos ? inside.size() : n + 1;
    }
    base_path = target;
  }
  // The text's levels, as FOLDER::set takes them: ".." goes up one level.
  for (const char* p = rest; *p;) {
    const size_t n = std::strcspn(p, "/");
    const std::string level(p, n);
    if (level == "..") {
      if (levels.empty()) {
        *path = joined_path(base_path, rest);
        *reason = kNameRefused;
        return -1;
      }
      levels.pop_back();
    } else if (!level.empty() && level != ".") {
      levels.push_back(level);
    }
    p += n;
    while (*p == '/') ++p;
  }
  *path = base_path.empty() ? "/" : base_path;
  for (const std::string& level : levels) *path = joined_path(*path, level);
  int fd = start >= 0 ? fcntl(start, F_DUPFD_CLOEXEC, 0)
                      : open(base_path.empty() ? "/" : base_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  for (const std::string& level : levels) {
    bool foreign = false;
    const int next = open_sub_folder_at(fd, level.c_str(), 1, &foreign);
    close(fd);
    fd = next;
    if (fd < 0) {
      *reason = foreign ? kForeignLink : kFolderFailed;
      return -1;
    }
  }
  queue_fresh_leftovers(fd);
  return fd;
}

// The log folder relative to A; A itself when its text is refused or cannot
// be set. The folder's descriptor (the caller closes it), or -1; its path in
// *log_folder.
int set_log_folder(const FOLDER& a, std::string* log_folder) {
  DATABASE& d = db();
  const bool second = d.second_log_folder[0] && d.use_second_folders;
  const char* folder_text = second ? d.second_log_folder : d.log_folder;
  std::string path, reason;
  int fd = is_install_folder_text(folder_text) ? open_run_folder(folder_text, second, a, &path, &reason) : -1;
  if (fd >= 0 && path.size() < FOLDER_PATH_SIZE) {
    *log_folder = path;
    return fd;
  }
  if (fd >= 0) close(fd);
  *log_folder = run_target.path;
  return fcntl(run_target.fd, F_DUPFD_CLOEXEC, 0);
}

// Ends the run without files or shortcuts: the next step is the completion,
// which leaves the bar where it stands.
void skip_to_completion() {
  run_ended_early = true;
  install_step_count = install_step_limit + 1;
}

void start_run(INSTALL_DIALOG* dialog) {
  DATABASE& d = db();
  install_error_count = 0;
  close_install_log();
  base_path_moved = false;
  checks_just_passed = false;
  target_check = log_check = PATH_CHECK();
  run_cut_off = false;
  run_ended_early = false;
  release_target();
  progress_line.clear();
  shortcut_step = SHORTCUT_STEP();
  // Each run looks once more into the folders it opens for what killed runs
  // left.
  forget_swept_folders();
  const INSTALL_ITEM& item = d.items[d.selected_item];
  if (!d.system_info.has_drive_list || !item.allows_second_folders) d.use_second_folders = 0;
  install_step_limit = static_cast<INT_S32>(item.file_count) + 1;

  // A package that cannot be reopened fails once, like a refused target.
  // The run looks every file up: its directory is held in memory, each
  // record read by the file step that looks it up, none here.
  if (!d.package) {
    d.package = new PACKAGE(&d.config_folder, kPackageName, 0, -1, 0);
    if (!d.package->file) {
      delete d.package;
      d.package = nullptr;
      install_step_count = 1;
      show_progress(dialog, 0, text(TEXT_PROGRESS_START));
      skip_to_completion();
      count_failure(d.config_folder.native_path_text(kPackageName), get_last_error_text());
      return;
    }
  }
  d.package->keep_directory();
  install_step_count = 1;
  show_progress(dialog, 0, text(TEXT_PROGRESS_START));

  FOLDER a;
  std::string path, reason;
  if (!set_target_folder(&a, &path, &reason)) {
    skip_to_completion();
    count_failure(path, reason);
    return;
  }
  struct stat st;
  const std::string target_path = a.native_path_text(nullptr);
  const int target_fd = open(target_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (target_fd < 0 || fstat(target_fd, &st) != 0) {
    const int error = errno;
    if (target_fd >= 0) close(target_fd);
    skip_to_completion();
    count_failure(target_path, std::strerror(error));
    return;
  }
  run_target.path = target_path;
  run_target.device = st.st_dev;
  run_target.inode = st.st_ino;
  run_target.fd = target_fd;
  // The target holds the log when no log folder is named: a run killed at
  // the log's rename left its fresh file here.
  queue_fresh_leftovers(target_fd);
  set_base_path(&a, d.application_name);
  base_path_moved = true;
  std::string log_folder;
  const int log_folder_fd = set_log_folder(a, &log_folder);
  if (log_folder_fd >= 0 && create_install_log(log_folder_fd, log_folder, run_target.fd, run_target.path,
                                               d.language_text(TEXT_LANGUAGE_NAME), &reason)) {
    // An earlier log of a few lines is read at once.
    read_earlier_install_log_share();
  } else {
    if (log_folder_fd < 0) reason = std::strerror(errno);
    open_failure_box(install_log_path_in(log_folder), reason);
  }
  if (log_folder_fd >= 0) close(log_folder_fd);
}

// The reason an unpack failed: the system's text for a failed write, else
// the library's message.
std::string unpack_failure_reason(int saved_errno) {
  if ((last_error_code == ERROR_FILE_WRITE || last_error_code == ERROR_FILE_CREATE) && saved_errno != 0)
    return std::strerror(saved_errno);
  return get_last_error_text();
}

// Ends the run for a target or log taken away, or for a log that cannot be
// written (no path: the log says why itself). The log tells only what is
// true: the files already in place under their names keep their lines, and a
// failure met before its line, in file order; a replacement still waiting
// for its rename goes without one. Then the log is let go, so no later line
// goes anywhere, and one failure is counted. Its box says what cut the run
// off, and when the log's last lines could not be written, what they leave
// unnamed.
void cut_off_run(const std::string& path, const char* reason) {
  run_cut_off = true;
  drop_pending();
  release_held_folder();
  const INSTALL_LOG_LOSS loss = close_install_log();
  skip_to_completion();
  ++install_error_count;
  std::vector<std::string> lines;
  if (!path.empty()) lines.push_back(failure_line(path, reason));
  if (loss.error) {
    report_log_loss(loss);
    for (const std::string& line : log_loss_lines(loss)) lines.push_back(line);
  }
  open_failure_box(lines, RUN_FAILURE);
}

// The log cannot be written: the run ends, and its box says so.
void cut_off_for_log() { cut_off_run("", nullptr); }

bool target_lost() { return !run_cut_off && !run_target.path.empty() && !same_folder(run_target); }

// A file of the run is in place, or the run goes on to what it changes
// outside the target: the log takes its name now if it waits for that (a
// reinstallation's does, so that a run left before leaves the earlier log as
// it was). One that cannot (its sync refused, say) is a log that cannot be
// written: the run is cut off, and its box gives the error and what is
// named nowhere.
bool place_log_or_cut_off_run() {
  if (place_install_log()) return true;
  cut_off_for_log();
  return false;
}

// The target or the log taken away (an rm -rf of the target that lost its
// race with the run leaves the folder, so only the log shows it): nothing
// more goes into the target, the log gets no line but those cut_off_run
// gives it, and the run counts one failure and ends.
bool run_lost(bool target_just_checked = false, bool log_due = true) {
  if (!target_just_checked && target_lost()) {
    cut_off_run(run_target.path, kTargetRemoved);
    return true;
  }
  // A log that cannot be written is shown as one taken away.
  if (install_log_error()) {
    cut_off_for_log();
    return true;
  }
  if (!log_due || run_cut_off || !install_log_held() || install_log_intact()) return false;
  // A log gone with its whole target is the target's failure.
  if (target_just_checked && target_lost())
    cut_off_run(run_target.path, kTargetRemoved);
  else
    cut_off_run(install_log_path(), kLogRemoved);
  return true;
}

// A file's path for the log and the box when its folder could not be set:
// resolved where the text is one the run accepts, as it stands otherwise.
std::string unreached_path(const char* folder_text, bool text_ok, const FOLDER& a, const char* name) {
  if (!text_ok) return std::string(folder_text) + "/" + name;
  if (folder_text[0] == '$') return expand_path_text(folder_text, name);
  return std::string(a.native_path_text(nullptr)) + "/" + folder_text + "/" + name;
}

// The file's name and percent drawn before its copy wait for their turn:
// a large file shows them while it is copied, not after.
void show_due_frame_between_chunks(PACKAGE*, INT_U32, INT_U32, INT_WORD) { present_due_frame(); }

// What a file step knows of its file as it goes.
struct FILE_STEP {
  FILE_STEP(const INSTALL_FILE& f, const char* n) : file(f), name(n) {}
  const INSTALL_FILE& file;
  const char* name;
  std::string path;    // for the log and the box
  std::string reason;  // why it failed
  bool installed = false;
  bool replaced = false;  // waits in replaced_files for its rename (or its new name)
  bool target_moved = false;
};

// Reaches the file's folder (held from the last file step when it has the
// same text, else walked and made), and sets the file's path. False when the
// folder could not be reached; *reason says why where the walk knew.
bool reach_file_folder(FILE_STEP* step, const char* folder_text, bool second, bool text_ok) {
  // "$APP" is the target folder A now; B starts there.
  const FOLDER a;
  std::string folder_path;
  bool folder_ok = false;
  if (text_ok) {
    if (held_folder.fd >= 0 && held_folder.text == folder_text && held_folder.second == second) {
      folder_ok = true;
    } else {
      release_held_folder();
      const int fd = open_run_folder(folder_text, second, a, &folder_path, &step->reason);
      folder_ok = fd >= 0;
      if (folder_ok) {
        held_folder.text = folder_text;
        held_folder.second = second;
        held_folder.path = folder_path;
        held_folder.fd = fd;
      }
    }
    if (folder_ok) folder_path = held_folder.path;
  }
  step->path = folder_ok || !folder_path.empty() ? joined_path(folder_path, step->name)
                                                 : unreached_path(folder_text, text_ok, a, step->name);
  return folder_ok;
}

// Copies the file's entry into the held folder, again while the package is
// rewritten under the copy, and puts it in place (or in replaced_files). A
// copy made before the earlier log is read (log_read false) waits in
// replaced_files under a fresh name, a new name as well.
void copy_file(FILE_STEP* step, bool text_ok, bool name_ok, bool folder_ok, bool package_just_checked,
               bool log_read) {
  DATABASE& d = db();
  const INSTALL_FILE& file = step->file;
  const char* name = step->name;
  const bool executable = file.platform == PLATFORM_LINUX_I86;
  PACKAGE_ENTRY entry;
  // A package rewritten since its directory was read: each name must reach
  // its own blocks, not whatever now lies where its blocks were. (A package
  // rewritten after the last copy's check is caught by this copy's.)
  if (d.package && !package_just_checked) d.package->refresh_directory();
  if (!text_ok || !name_ok) {
    step->reason = kNameRefused;
  } else if (!folder_ok) {
    if (step->reason.empty()) step->reason = kFolderFailed;
  } else if (!d.package) {
    step->reason = get_error_code_text(ERROR_PACKAGE_ENTRY_NOT_FOUND, file.package_entry);
  } else if (!d.package->look_up_entry(file.package_entry, &entry)) {
    // Looked up first: a missing entry never touches a file of that name.
    step->reason = get_last_error_text();
  } else {
    for (int attempt = 1;; ++attempt) {
      // A new name is created exclusively; an existing one is written under
      // a fresh name and replaced once the copy is whole, so a failed copy
      // leaves the earlier file as it was.
      OUTPUT_FILE output;
      if (!(log_read ? output.open_at(held_folder.fd, name) : output.open_whole_at(held_folder.fd, name))) {
        step->reason = output_file_error_text(errno);
        break;
      }
      errno = 0;
      step->installed = d.package->copy_entry(entry, output.descriptor(), name, show_due_frame_between_chunks);
      const int saved_errno = errno;
      // Made executable before it takes its name: it is never there
      // without its mode, and the mode goes to this file only.
      if (step->installed && executable && fchmod(output.descriptor(), kExecutableMode) != 0) {
        if (DEBUG_STREAM* stream = platform_debug_stream())
          stream->report(__FILE__, __LINE__, ("cannot make executable: " + step->path).c_str());
      }
      // The package is checked again once the copy is done: one rewritten
      // during the copy leaves a mix of its old and new bytes in the output,
      // which the copy itself cannot see.
      if (!d.package->refresh_directory()) {
        if (!step->installed) {
          step->reason = unpack_failure_reason(saved_errno);
          output.abandon();
        } else if (check_due(&target_check) && target_lost()) {
          // The target was swapped during the copy: the file does not stay
          // where it went, and the run ends at this step.
          output.abandon();
          step->installed = false;
          step->target_moved = true;
        } else if (output.replacing() || !log_read) {
          // Synced with the rest of the batch before it replaces the
          // earlier file, which stays whole until then; a new name waits
          // there only for the log.
          step->replaced = replaced_files.add(&output);
          if (!step->replaced) {
            step->reason = std::strerror(errno);
            step->installed = false;
          }
        } else if (!output.finish()) {
          step->reason = std::strerror(errno);
          step->installed = false;
        }
        break;
      }
      // The output is a mix and goes; the entry is copied again as the
      // package now holds it.
      output.abandon();
      step->installed = false;
      if (attempt == kCopyAttempts) {
        step->reason = kPackageChanged;
        break;
      }
      if (!d.package->look_up_entry(file.package_entry, &entry)) {
        step->reason = get_last_error_text();
        break;
      }
    }
  }
}

// The file's line in the log, now or once the files before it are in place,
// and its failure counted. False when the step ended the run instead.
bool record_file_result(const FILE_STEP& step) {
  // A step that failed because the target went is the target's failure,
  // counted once; its file's line goes nowhere.
  if (!step.installed && (step.target_moved || target_lost())) {
    cut_off_run(run_target.path, kTargetRemoved);
    return false;
  }

  const INSTALL_FILE& file = step.file;
  if (step.installed) {
    if (!step.replaced) {
      // A new name is in place once its copy is done: the log names it now
      // (before it takes its name), also while replaced files before it
      // wait for their renames, so that a run killed then names it.
      append_install_file_line(step.path);
      if (!place_log_or_cut_off_run()) return false;
    } else {
      // Its line, and the log's name with it, wait for its rename.
      pending_files.push_back({PENDING_REPLACED, step.path, file.package_entry, ""});
    }
    checks_just_passed = true;
    return true;
  }
  if (pending_files.empty()) {
    append_install_file_line(step.path, file.package_entry);
    count_failure(step.path, step.reason);
  } else {
    // Its line and box come after those of the files before it: the file
    // steps wait while the run puts those in place.
    pending_files.push_back({PENDING_FAILED, step.path, file.package_entry, step.reason});
    ++pending_failures;
  }
  return true;
}

// One file step: its folder, its copy, its result. False when it ended the
// run instead: the target was found gone, and the file is not counted on its
// own.
bool install_file(INSTALL_DIALOG* dialog, const INSTALL_FILE& file, bool package_just_checked, bool log_read) {
  DATABASE& d = db();
  if (!file.package_entry[0] || file.platform > PLATFORM_LINUX_I86) return true;

  const bool second = file.second_folder[0] && d.use_second_folders;
  const char* folder_text = second ? file.second_folder : file.folder;
  FILE_STEP step(file, file.install_name[0] ? file.install_name : file.name);

  std::string line = folder_text;
  if (line.empty() || line.back() != '/') line += '/';
  line += step.name;
  if (line[0] == '$') line.erase(0, line.find('/'));
  progress_line = line;
  show_progress(dialog, progress_percent(), &progress_line[0]);

  const bool text_ok = is_install_folder_text(folder_text);
  const bool name_ok = is_install_file_name(step.name);
  const bool folder_ok = reach_file_folder(&step, folder_text, second, text_ok);
  copy_file(&step, text_ok, name_ok, folder_ok, package_just_checked, log_read);
  return record_file_result(step);
}

// A shortcut's folder: from its second text when the second folders are used,
// else its first; none when both are empty. False when the chosen text is
// refused (*refused names it). *chosen is the text chosen.
bool shortcut_folder(const char* first, const char* second_text, FOLDER* out, bool* set, std::string* chosen,
                     const FOLDER& a, std::string* refused) {
  *set = false;
  const bool second = second_text[0] && db().use_second_folders;
  const char* folder_text = second ? second_text : first;
  *chosen = folder_text;
  if (!folder_text[0]) return true;
  if (!is_install_folder_text(folder_text)) {
    *refused = folder_text;
    return false;
  }
  // Walked as a file's folder is: made where missing, never through
  // another user's link.
  std::string path, reason;
  const int fd = open_run_folder(folder_text, second, a, &path, &reason);
  *set = fd >= 0 && path.size() < FOLDER_PATH_SIZE;
  if (fd >= 0) close(fd);
  if (*set) std::snprintf(out->path, FOLDER_PATH_SIZE, "%s", path.c_str());
  return true;
}

std::string quoted_folder(const FOLDER& folder, bool set) {
  return set ? install_log_text(folder.native_path_text(nullptr)) : "null";
}

// A shortcut to a file (any kind but a web link) is made only when the file
// is there after the file steps: a launcher of a file that failed to unpack
// cannot start, and would replace a good one of the same title. A bare name
// without a folder may be a program found on the PATH, and is left alone.
// False with the path and the reason when the file is missing.
bool shortcut_target_present(const INSTALL_SHORTCUT& s, const FOLDER& t, const std::string& t_text, bool t_set,
                             std::string* path, std::string* reason) {
  if (s.kind == SHORTCUT_WEB_LINK) return true;
  if (!t_text.empty() && !t_set) {
    *path = t_text + "/" + s.target;
    *reason = kFolderFailed;
    return false;
  }
  if (t_set) {
    *path = t.native_path_text(nullptr);
    if (path->empty() || path->back() != '/') *path += '/';
    *path += s.target;
  } else if (s.target[0] == '/') {
    *path = s.target;
  } else {
    return true;
  }
  struct stat st;
  if (stat(path->c_str(), &st) == 0) return true;
  *reason = std::strerror(errno);
  return false;
}

// Makes the shortcuts from where the step stands; false when it stopped
// after a write of the log failed: the next shortcut waits for the next
// frame's try, since a log that then fails for good would name it nowhere.
bool make_shortcuts(INSTALL_DIALOG* dialog) {
  DATABASE& d = db();
  const INSTALL_ITEM& item = d.items[d.selected_item];
  FOLDER a;  // "$APP": the target folder
  std::string& first_path = shortcut_step.first_path;
  std::string& first_reason = shortcut_step.first_reason;
  // One line and one counted failure per shortcut; one box for all of them.
  auto not_created = [&](const INSTALL_SHORTCUT& s, const std::string& why, const std::string& path,
                         const std::string& reason) {
    ++install_error_count;
    append_install_log("Shortcut \"" + install_log_text(s.title) + "\" not created (" +
                       install_log_text(why.c_str()) + ")\n");
    if (first_path.empty()) {
      first_path = path;
      first_reason = reason;
    }
  };
  for (; shortcut_step.next < item.shortcut_count; ++shortcut_step.next) {
    if (install_log_failing()) return false;
    const INSTALL_SHORTCUT& s = item.shortcuts[shortcut_step.next];
    if (s.platform > PLATFORM_LINUX_I86) continue;
    FOLDER t, icon;
    bool t_set = false, icon_set = false;
    std::string refused, t_chosen, icon_chosen;
    if (!shortcut_folder(s.target_location, s.second_target_location, &t, &t_set, &t_chosen, a, &refused) ||
        !shortcut_folder(s.icon_folder, s.second_icon_folder, &icon, &icon_set, &icon_chosen, a, &refused)) {
      not_created(s, refused, refused, kNameRefused);
      continue;
    }
    const bool desktop = !s.menu_section[0];
    if (desktop ? !(d.desktop_shortcuts && d.system_info.can_desktop_shortcut)
                : !(d.menu_entries && d.system_info.can_menu_entry))
      continue;
    std::string missing, reason;
    if (!shortcut_target_present(s, t, t_chosen, t_set, &missing, &reason)) {
      not_created(s, missing + ": " + reason, missing, reason);
      continue;
    }
    // native_path_text shares one buffer: each folder's text is copied first.
    const std::string t_text = quoted_folder(t, t_set), icon_text = quoted_folder(icon, icon_set);
    const std::string common = std::to_string(s.kind) + ", \"" + install_log_text(s.target) + "\", \"" +
                               install_log_text(s.arguments) + "\", \"" + install_log_text(s.title) + "\", \"";
    const std::string tail = icon_text + "\", \"" + install_log_text(s.icon_name) + "\", \"" + t_text + "\" );\n";
    if (desktop) {
      show_progress(dialog, 100, text(TEXT_PROGRESS_SHORTCUTS));
      create_desktop_shortcut(s.kind, s.target, s.arguments, s.title, icon_set ? &icon : nullptr, s.icon_name,
                              t_set ? &t : nullptr);
      append_install_log("create_desktop_shortcut( " + common + tail);
      // The shortcut is there: so is its line.
      write_waiting_install_log();
    } else {
      show_progress(dialog, 100, text(TEXT_PROGRESS_MENU_ENTRIES));
      create_os_menu_shortcut(s.kind, s.target, s.arguments, s.title, s.menu_section, icon_set ? &icon : nullptr,
                              s.icon_name, t_set ? &t : nullptr);
      append_install_log("create_os_menu_shortcut( " + common + install_log_text(s.menu_section) + "\", \"" +
                         tail);
      write_waiting_install_log();
    }
  }
  if (!first_path.empty()) open_failure_box(first_path, first_reason);
  return true;
}

void complete_run(INSTALL_DIALOG* dialog) {
  release_target();
  if (base_path_moved) reset_base_path();
  base_path_moved = false;
  if (dialog) dialog->update_buttons();
  // A run that counted failures says so where a good one says it is done.
  // Only a run that tried every file fills the bar.
  const INT_S32 percent = run_ended_early ? shown_percent : 100;
  auto show_done = [dialog, percent] {
    std::string line = text(TEXT_PROGRESS_DONE);
    if (install_error_count != 0)
      line = std::string(text(TEXT_FAILURE_TITLE)) + " (" + std::to_string(install_error_count) + ")";
    show_progress(dialog, percent, &line[0]);
  };
  show_done();
  if (install_error_count == 0)
    append_install_log("Installation completed without any errors.\n");
  else
    append_install_log("Installation completed with " + std::to_string(install_error_count) + " errors.\n");
  // The completion line lost is a failure of its own.
  const INSTALL_LOG_LOSS loss = close_install_log();
  if (loss.error) {
    ++install_error_count;
    show_done();
    report_log_loss(loss);
    open_failure_box(log_loss_lines(loss), RUN_FAILURE);
  }
}

// A frame's share of the queued removals, on every page: a run that was left
// is answered at once and its files go over the frames that follow.
void remove_share() {
  if (fresh_removals_waiting() == 0) return;
  const INT_U32 start = get_time_ms();
  remove_fresh_share([start] { return get_time_ms() - start >= kRemovingShareMs; });
}

// The run's next step, one a frame.
void next_step(INSTALL_DIALOG* dialog) {
  DATABASE& d = db();
  if (install_step_count == 0) {
    start_run(dialog);
  } else if (install_step_count < install_step_limit) {
    // Nothing more goes into a folder that is no longer the one chosen, nor
    // into a log that is no longer the run's. Each is looked at once a frame
    // interval; the target not at all when the last step's copy passed its
    // checks.
    const bool just_checked = checks_just_passed;
    checks_just_passed = false;
    if (run_lost(just_checked || !check_due(&target_check), check_due(&log_check))) return;
    // The log names the earlier files before the first file of the run
    // may take its name; the files are copied meanwhile, and wait, no more
    // than a batch of them.
    const bool log_read = read_earlier_install_log_share();
    if (!work_on_pending(dialog, pending_failures > 0, log_read)) return;
    // A failed write of the log is tried again at the next frame before a
    // file of the run takes its name.
    if (install_log_failing()) return;
    if (!log_read && (replaced_files.size() >= kBatchFiles || replaced_files.held() >= kBatchFolders)) return;
    if (install_file(dialog, d.items[d.selected_item].files[install_step_count - 1], just_checked, log_read))
      ++install_step_count;
  } else if (install_step_count == install_step_limit) {
    checks_just_passed = false;
    if (run_lost()) return;
    if (!read_earlier_install_log_share()) return;
    // Every file is in place before its shortcut is looked for; a file that
    // could not take its name shows its box first, and the step comes again.
    if (!work_on_pending(dialog, true)) return;
    // A run none of whose files took its name (none to install, or every
    // one failed) has its log placed here, before its shortcut lines; the
    // lines of every file in place are written before a shortcut is made.
    if (!place_log_or_cut_off_run()) return;
    // Lines whose write failed are tried again at the next frame first.
    if (!write_waiting_install_log()) return;
    if (!make_shortcuts(dialog)) return;
    ++install_step_count;
  } else if (install_step_count == install_step_limit + 1) {
    // The completion line too goes only into the run's own log, which has
    // its name by now: the shortcut step put it there, and every way around
    // that step lets the log go first.
    if (run_lost()) return;
    complete_run(dialog);
    ++install_step_count;
  }
}

// The frames' idle wait, chosen here alone, before every step and after it,
// from what is left to do: none while the run has a step to take or removals
// wait, so that frames follow each other; the resting wait once neither is
// left, as while a box is up and waits for the user (the window still
// answers at once, and the box's own transitions do not wait). A wait set
// elsewhere is left alone while there is nothing to do. Chosen before the
// step too, since a step pumps the platform itself (its progress line): the
// first step after the page change, or after a box was answered, must not
// rest on the wait that the frames before it had. The resting wait given back
// is the one the frames had when the run took them, so that a run ended at
// once (a refused target) leaves a wait set elsewhere as it found it.
INT_U32 found_idle_wait = kRestingIdleWait;
void choose_idle_wait() {
  const DATABASE& d = db();
  const bool run_goes_on = d.current_page == INSTALL_PAGE_PROGRESS && d.item_count >= 1 && d.language_count >= 1 &&
                           install_step_count <= install_step_limit + 1 && !box_on_top();
  const INT_U32 wait = get_idle_wait();
  if (run_goes_on || fresh_removals_waiting() > 0) {
    if (wait != kWorkingIdleWait) found_idle_wait = wait;
    set_idle_wait(kWorkingIdleWait);
  } else if (wait == kWorkingIdleWait) {
    set_idle_wait(found_idle_wait);
  }
}

}  // namespace

void leave_install_run(bool page_up) {
  // "$APP" comes back once.
  if (base_path_moved) reset_base_path();
  base_path_moved = false;
  // What is in place has its line; the files not in place are queued for
  // removal.
  drop_pending();
  release_target();
  const INSTALL_LOG_LOSS loss = close_install_log();
  install_step_count = 0;
  // The log's last lines lost are said once, on the page the run was left
  // for; a program that quits has no page left, only its debug stream.
  if (loss.error) {
    report_log_loss(loss);
    if (page_up) open_failure_box(log_loss_lines(loss), LEFT_RUN_FAILURE);
  }
}

void DATABASE::install_step(INSTALL_DIALOG* dialog) {
  // The lines of files the frames before put in place go first.
  write_install_log_when_due();
  // A log that failed for good ends the run at once, also under a box the
  // run waits for: shown before the user can leave, and said only once.
  if (current_page == INSTALL_PAGE_PROGRESS && install_log_error()) cut_off_for_log();
  choose_idle_wait();
  remove_share();
  // The run waits while a message box (the failure box, the quit box) is on top.
  if (!box_on_top()) {
    if (current_page != INSTALL_PAGE_PROGRESS)
      leave_install_run(true);
    else if (item_count >= 1 && language_count >= 1)
      next_step(dialog);
  }
  choose_idle_wait();
}
