// The installation run: one step per frame on the installation page.
#ifndef INSTALLER_INSTALL_RUN_H
#define INSTALLER_INSTALL_RUN_H

#include <string>

#include "folder.h"
#include "zorv_types.h"

// The next step: 0 = not started; 1 .. limit - 1 = file steps; limit = the
// shortcut step; limit + 1 = completion; above = finished. 32-bit, so an item
// of 32,767 files cannot wrap them.
extern INT_S32 install_step_count;
extern INT_S32 install_step_limit;  // the item's file count + 1, set by step 0
extern INT_U16 install_error_count;
// Abandons a run that has not finished (the page left, or the program
// quitting): files not yet in place go and the earlier ones under their names
// stay, what is in place keeps its line, and the log is closed. Lines of the
// log that could not be written are said on the debug stream, and in a box
// when a page is up (page_up: the run's page was left for another).
void leave_install_run(bool page_up = false);
// A path text of a record as the run accepts it: a leading '$' segment naming
// a known variable, or a leading "..", and no ".." segment climbing above the
// folder where the text starts. Later '$' segments are folder names.
bool is_install_folder_text(const char* text);
// One path component: not empty, not "." or "..", no '/', no control character.
bool is_install_file_name(const char* name);

#endif
