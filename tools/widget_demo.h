// The scene registry of widget_demo: each file in tools/widget_scenes adds
// one scene with WIDGET_DEMO_SCENE, so that no two widgets share a file.
#ifndef WIDGET_DEMO_H
#define WIDGET_DEMO_H

#include "folder.h"
#include "page_manager.h"

// Builds the scene's objects on the page (pm->current_manager) or as its
// pop-ups. A callback that returns PAGE_ACTION_END ends the scene; the next
// scene named on the command line follows, and after the last one the
// program ends.
typedef void (*WIDGET_DEMO_BUILD)(PAGE_MANAGER* pm);

bool widget_demo_register(const char* name, WIDGET_DEMO_BUILD build);

// Prints one line to stdout at once: the X tests read what a scene says.
void widget_demo_say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The folder named by WIDGET_DEMO_FOLDER, when it names one: a file
// selector scene starts there (else where the selector starts by itself).
bool widget_demo_start_folder(FOLDER* out);

// The centre of an object, as the X tests aim at it.
inline int centre_x(const WM_SCREEN_OBJECT* o) { return o->x + o->width / 2; }
inline int centre_y(const WM_SCREEN_OBJECT* o) { return o->y + o->height / 2; }

class WM_FILE_SELECT;
// Says a file selector's folder ("folder <path>") and the centre of each row
// of its list ("row <text> <x> <y>").
void widget_demo_say_rows(WM_FILE_SELECT* select);

class WM_STYLE_SET;
// A flat style of one colour with white ink and no gaps: the menu scenes'
// bars, frames and items.
WM_STYLE_SET widget_demo_flat_style(COLOUR bg);

// The demo window's size.
enum { WIDGET_DEMO_WIDTH = 400, WIDGET_DEMO_HEIGHT = 300 };
// The page's background colour.
const COLOUR WIDGET_DEMO_BACKGROUND = 0xFF202020u;

#define WIDGET_DEMO_SCENE(name, build) \
  static const bool widget_demo_registered_##build = widget_demo_register(name, build)

#endif
