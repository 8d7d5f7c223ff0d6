// Puts the installer's program-wide state back as the program starts: the
// page manager's page, the database, the install page and run, and the look
// a loaded record changes. Shared by the headless fixtures and the X tests'
// mirror of the program's pages.
#ifndef INSTALLER_STATE_H
#define INSTALLER_STATE_H

#include "app_installer.h"
#include "database.h"
#include "install_run.h"
#include "output_file.h"
#include "package.h"
#include "style_set.h"
#include "window.h"
#include "wm_button.h"
#include "wm_dialog.h"

namespace inst {

// The program's page manager, database, install page, installation run and
// look are globals that outlive a case: this puts them back as the program
// starts, with no page (the page manager accepts a request by itself only
// into an empty history), whichever case ran before in this process.
inline void reset_installer_state() {
  // Boxes (a failure box, the quit box) are on the pop-up list, which
  // resetting the page area leaves alone.
  page_manager.areas[0].manager.release_children(1, 0, 0);
  page_manager.areas[0].reset();  // releases the install page and its strip
  page_manager.fade_in_first_page = 0;
  DATABASE& d = installer_database;
  d.reset();
  d.automatic = 0;
  d.target_platform = 0;
  d.background.init(-1, -1);
  delete d.package;
  d.package = nullptr;
  animation_start_ms = 0;
  // A run a case left unfinished is let go of as leaving the page lets go of
  // it, and what it leaves goes now: the next run starts from nothing.
  leave_install_run();
  remove_waiting_fresh_files();
  install_step_count = 0;
  install_step_limit = 0;
  install_error_count = 0;
  reset_base_path();
  set_idle_wait(50);
  // A loaded record replaces the dialogs' effects and the default styles.
  wm_dialog_effects = {0x047C, 300, 1000, 192};
  wm_dialog_styles_ready = 0;
  wm_button_hint_style_ready = 0;
  wm_style_image_cache_flags = 1;
}

}  // namespace inst

#endif
