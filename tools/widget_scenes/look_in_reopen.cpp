// A folder selector filling the window, browsing the folder named by
// WIDGET_DEMO_FOLDER, for the opening of its "Look in" menu. It prints
// "folder <path>" after every rebuild and "look <x> <y>" for the "Look in"
// button; once an opened location menu stands drawn at its place, "menu
// <first>" with the index of its first row shown, "row <x> <y> <text>" for
// every row it shows, top down ("^" and "v" for the scroll arrows), and
// "menu done"; then "first <i>" whenever it scrolls, and "closed" when it
// goes.

#include "folder.h"
#include "widget_demo.h"
#include "wm_button.h"
#include "wm_file_select.h"
#include "wm_floating_menu.h"
#include "wm_globals.h"
#include "wm_grid.h"
#include "wm_menu.h"
#include "wm_script.h"

namespace {

const DIALOG_EFFECTS kNoEffects = {0, 300, 1000, 192};

INT_S32 on_answer(WM_SCREEN_OBJECT*, INT_WORD, INT_WORD answer) {
  return answer ? PAGE_ACTION_END : 0;
}

class REOPEN_SELECT : public WM_FILE_SELECT {
 public:
  using WM_FILE_SELECT::WM_FILE_SELECT;
  INT_S32 handle_input() override {
    // Cells are placed by the frame's painting: reported a frame later.
    if (!refresh_needed && list->cell_generation() != said_generation_) {
      said_generation_ = list->cell_generation();
      widget_demo_say("folder %s", folder.path);
      widget_demo_say("look %d %d", centre_x(location_menu), centre_y(location_menu));
    }
    return WM_FILE_SELECT::handle_input();
  }
  // The open menu takes all input: it is reported from the tick.
  INT_S32 update(INT_U8 popups) override {
    report_menu();
    return WM_FILE_SELECT::update(popups);
  }

 private:
  void report_menu() {
    WM_FLOATING_MENU* m = location_menu->menu;
    const bool settled = location_menu->open && m->visible && m->drawn &&
                         m->alpha == m->target_alpha && m->x == m->to_x && m->y == m->to_y;
    if (!settled) {
      if (said_) widget_demo_say("closed");
      said_ = false;
      return;
    }
    if (said_) {
      if (m->first_visible != first_) widget_demo_say("first %d", m->first_visible);
      first_ = m->first_visible;
      return;
    }
    said_ = true;
    first_ = m->first_visible;
    widget_demo_say("menu %d", first_);
    for (INT_S16 r = m->first_visible; r <= m->last_visible; ++r) {
      WM_SCREEN_OBJECT* o = m->grid->get_cell(0, r);
      if (!o || !(o->kind & WM_KIND_BUTTON)) continue;
      const char* text = static_cast<WM_BUTTON*>(o)->text;
      widget_demo_say("row %d %d %s", centre_x(o), centre_y(o), text ? text : "");
    }
    widget_demo_say("menu done");
  }
  unsigned said_generation_ = ~0u;
  bool said_ = false;
  INT_S16 first_ = 0;
};

void build(PAGE_MANAGER* pm) {
  WM_DIALOG::init_default_styles();
  wm_dialog_effects = kNoEffects;
  REOPEN_SELECT* s = new REOPEN_SELECT(0, 0, 1, on_answer, 0, nullptr, nullptr, nullptr);
  s->my_computer_text.set("Drives");
  s->location_label->set_text_value("Look in:", 0);
  FOLDER start;
  s->set_mode(FILE_SELECT_FOLDER, widget_demo_start_folder(&start) ? &start : nullptr, nullptr,
              nullptr);
  pm->current_manager->add_popup(s, 0);
}

}  // namespace

WIDGET_DEMO_SCENE("look_in_reopen", build);
