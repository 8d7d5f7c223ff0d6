// The installation run headless, as its test programs share it: the real
// install page and dialog, the scripted clocks, a package and a target
// folder in the sandbox.
#ifndef INSTALL_RUN_ENV_H
#define INSTALL_RUN_ENV_H

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "install_dialog_env.h"
#include "install_log.h"
#include "install_run.h"
#include "package_store.h"

namespace inst {

struct SHOWN {
  INT_S32 percent;
  std::string line;
  bool operator==(const SHOWN& o) const { return percent == o.percent && line == o.line; }
};
inline std::ostream& operator<<(std::ostream& out, const SHOWN& s) { return out << s.percent << " '" << s.line << "'"; }

inline std::vector<SHOWN>& shown() {
  static std::vector<SHOWN> v;
  return v;
}
// The progress line runs platform frames (the bar's pump, then one after the
// line is painted): each new state shown is recorded once.
inline void record_progress() {
  if (!install_dialog || !install_dialog->progress_bar) return;
  const SHOWN now = {install_dialog->progress_bar->value, label_of(install_dialog->status_label)};
  if (now.line.empty() || (!shown().empty() && shown().back() == now)) return;
  shown().push_back(now);
}

struct FILE_ROW {
  const char* name;
  const char* folder;
  const char* entry;
  INT_U8 platform;
  const char* install_name;
};

class InstallRunTest : public InstallerTest {
 protected:
  void SetUp() override {
    reset_installer_state();
    InstallerTest::SetUp();
    umask(022);
    home = getenv("HOME");
    // The sandbox home as a fresh run finds it: an earlier case's target,
    // shortcuts and folders would show in this case's files and counts.
    const char* sandbox = getenv("ZORV_TEST_TMP");
    ASSERT_TRUE(sandbox && *sandbox && home.rfind(std::string(sandbox) + "/", 0) == 0) << home;
    for (const auto& entry : std::filesystem::directory_iterator(home))
      if (entry.path().filename() != "tmp") std::filesystem::remove_all(entry.path());
    menu = zt::make_temp_dir("menu");
    std::filesystem::create_directories(home + "/Desktop");
    desktop_programs.xdg_desktop_menu = "/nonexistent/xdg-desktop-menu";
    desktop_programs.update_menus = "true";
    desktop_programs.system_menu_folder = menu.c_str();
    progress_update_platform = record_progress;
    shown().clear();
    make_database(1, 1);
    std::snprintf(installer_database.target_folder, FOLDER_PATH_SIZE, "$ROOT0/target");
    target = home + "/target";
    payload = zt::make_temp_dir("payload");
  }

  INSTALL_ITEM& item() { return installer_database.items[0]; }

  // Adds an entry to the package.
  void store(const std::string& entry, const std::string& body) {
    ASSERT_TRUE(zt::store_package_entry(installer_database.package, payload, entry, body));
  }

  void set_files(const std::vector<FILE_ROW>& rows) {
    INSTALL_ITEM& it = item();
    std::free(it.files);
    it.files = static_cast<INSTALL_FILE*>(std::calloc(rows.size() ? rows.size() : 1, sizeof(INSTALL_FILE)));
    it.file_count = static_cast<INT_S16>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      INSTALL_FILE& f = it.files[i];
      std::snprintf(f.name, DATABASE_TEXT_SIZE, "%s", rows[i].name);
      std::snprintf(f.folder, DATABASE_TEXT_SIZE, "%s", rows[i].folder);
      std::snprintf(f.package_entry, DATABASE_TEXT_SIZE, "%s", rows[i].entry);
      std::snprintf(f.install_name, DATABASE_TEXT_SIZE, "%s", rows[i].install_name ? rows[i].install_name : "");
      f.platform = rows[i].platform;
    }
  }

  INSTALL_SHORTCUT& add_shortcut(INT_U8 kind, const char* target_name, const char* title, const char* section = "") {
    INSTALL_ITEM& it = item();
    it.shortcuts = static_cast<INSTALL_SHORTCUT*>(
        std::realloc(it.shortcuts, sizeof(INSTALL_SHORTCUT) * static_cast<size_t>(it.shortcut_count + 1)));
    INSTALL_SHORTCUT& s = it.shortcuts[it.shortcut_count++];
    std::memset(&s, 0, sizeof s);
    s.kind = kind;
    std::snprintf(s.target, DATABASE_TEXT_SIZE, "%s", target_name);
    std::snprintf(s.title, DATABASE_TEXT_SIZE, "%s", title);
    std::snprintf(s.menu_section, DATABASE_TEXT_SIZE, "%s", section);
    return s;
  }

  WM_CONFIRM* failure_box() {
    WM_SCREEN_OBJECT* top = find_popup(0);
    return top && (top->kind & WM_KIND_CONFIRM) ? dynamic_cast<WM_CONFIRM*>(top) : nullptr;
  }
  static std::string box_text(WM_CONFIRM* box) {
    std::string all;
    WM_TEXT_WIN* w = box ? box->text_window : nullptr;
    for (INT_S16 i = 0; w && i < w->line_count; ++i)
      if (w->paragraphs[i].text) all += std::string(w->paragraphs[i].text) + "|";
    return all;
  }

  void go_on() {
    WM_CONFIRM* box = failure_box();
    ASSERT_TRUE(box);
    click_button(box->first_button);
  }

  // Frames until the run has finished or a failure box is on top.
  bool run(int max_frames = 200) {
    for (int i = 0; i < max_frames; ++i) {
      if (install_step_count > install_step_limit + 1 && install_step_limit > 0) return true;
      if (failure_box()) return false;
      frame();
    }
    return false;
  }
  // The whole run, answering every failure box with "go on"; the boxes seen.
  int run_going_on() {
    int boxes = 0;
    show_page(INSTALL_PAGE_PROGRESS);
    while (!run()) {
      if (!failure_box()) break;
      ++boxes;
      go_on();
    }
    return boxes;
  }

  std::string log() { return zt::read_text(target + "/install_log.txt"); }
  std::string header() { return "Installed Files\n---------------\n\nLanguage: T0\n"; }
  static int mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }

  std::string home, menu, target, payload;
};

}  // namespace inst

#endif
