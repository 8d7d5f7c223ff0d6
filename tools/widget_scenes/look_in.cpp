// A folder selector filling the window, browsing the folder named by
// WIDGET_DEMO_FOLDER, with the installer's texts "Look in:" and "Drives". It
// prints its folder and its rows' names with their centres after every
// rebuild, the centre of the "Look in" button and the text it shows, and,
// once the opened location menu has been drawn, the menu's rectangle and each
// item's rectangle and the text it shows.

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
  widget_demo_say("answer %d", word_to_s32(answer));
  return answer ? PAGE_ACTION_END : 0;
}

class LOOK_IN_SELECT : public WM_FILE_SELECT {
 public:
  using WM_FILE_SELECT::WM_FILE_SELECT;
  INT_S32 handle_input() override {
    // Cells are placed by the frame's painting: report them a frame later.
    if (!refresh_needed && list->cell_generation() != said_generation_) {
      said_generation_ = list->cell_generation();
      widget_demo_say_rows(this);
      widget_demo_say("look %d %d", location_menu->x + location_menu->height / 2,
                      centre_y(location_menu));
      widget_demo_say("label %s", location_menu->shown_text().c_str());
      widget_demo_say("rows done");
    }
    return WM_FILE_SELECT::handle_input();
  }
  // The open menu takes all input: it is reported from the tick.
  INT_S32 update(INT_U8 popups) override {
    report_menu();
    return WM_FILE_SELECT::update(popups);
  }

 private:
  // Once per opening, when the menu stands drawn at its place.
  void report_menu() {
    WM_FLOATING_MENU* m = location_menu->menu;
    const bool settled = location_menu->open && m->visible && m->drawn &&
                         m->alpha == m->target_alpha && m->x == m->to_x && m->y == m->to_y;
    if (!settled) {
      menu_said_ = false;
      return;
    }
    if (menu_said_) return;
    menu_said_ = true;
    widget_demo_say("menu %d %d %d %d", m->x, m->y, m->width, m->height);
    for (INT_S16 i = 0; i < m->entry_count; ++i) {
      WM_SCREEN_OBJECT* o = m->grid->get_cell(0, i);
      if (!o || !(o->kind & WM_KIND_BUTTON)) continue;
      widget_demo_say("item %d %d %d %d %s", o->x, o->y, o->width, o->height,
                      static_cast<WM_BUTTON*>(o)->shown_text().c_str());
    }
    widget_demo_say("menu done");
  }
  unsigned said_generation_ = ~0u;
  bool menu_said_ = false;
};

void build(PAGE_MANAGER* pm) {
  WM_DIALOG::init_default_styles();
  wm_dialog_effects = kNoEffects;
  LOOK_IN_SELECT* s = new LOOK_IN_SELECT(0, 0, 1, on_answer, 0, nullptr, nullptr, nullptr);
  s->my_computer_text.set("Drives");
  s->location_label->set_text_value("Look in:", 0);
  FOLDER start;
  s->set_mode(FILE_SELECT_FOLDER, widget_demo_start_folder(&start) ? &start : nullptr, nullptr, nullptr);
  pm->current_manager->add_popup(s, 0);
}

}  // namespace

WIDGET_DEMO_SCENE("look_in", build);
