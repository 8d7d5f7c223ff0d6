// Folder selectors filling the window, browsing the folder named by
// WIDGET_DEMO_FOLDER, with the installer's texts "Look in:" and "Drives".
//
// look_in prints its folder and its rows' names with their centres after
// every rebuild, the centre of the "Look in" button and the text it shows,
// and, once the opened location menu has been drawn, the menu's rectangle
// and each item's rectangle and the text it shows.
//
// look_in_reopen, for the opening of its "Look in" menu, prints "folder
// <path>" after every rebuild and "look <x> <y>" for the "Look in" button;
// once an opened location menu stands drawn at its place, "menu <first>"
// with the index of its first row shown, "row <x> <y> <text>" for every row
// it shows, top down ("^" and "v" for the scroll arrows), and "menu done";
// then "first <i>" whenever it scrolls, and "closed" when it goes.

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

// Reports the rebuilt list and the location menu as each scene says them.
class REPORTING_SELECT : public WM_FILE_SELECT {
 public:
  using WM_FILE_SELECT::WM_FILE_SELECT;
  INT_S32 handle_input() override {
    // Cells are placed by the frame's painting: reported a frame later.
    if (!refresh_needed && list->cell_generation() != said_generation_) {
      said_generation_ = list->cell_generation();
      report_list();
    }
    return WM_FILE_SELECT::handle_input();
  }
  // The open menu takes all input: it is reported from the tick.
  INT_S32 update(INT_U8 popups) override {
    WM_FLOATING_MENU* m = location_menu->menu;
    const bool settled = location_menu->open && m->visible && m->drawn && m->alpha == m->target_alpha &&
                         m->x == m->to_x && m->y == m->to_y;
    report_menu(m, settled);
    return WM_FILE_SELECT::update(popups);
  }

 protected:
  virtual void report_list() = 0;
  // Every tick; `settled` while the menu stands drawn at its place.
  virtual void report_menu(WM_FLOATING_MENU* m, bool settled) = 0;
  bool menu_said_ = false;

 private:
  unsigned said_generation_ = ~0u;
};

class LOOK_IN_SELECT : public REPORTING_SELECT {
 public:
  using REPORTING_SELECT::REPORTING_SELECT;

 private:
  void report_list() override {
    widget_demo_say_rows(this);
    widget_demo_say("look %d %d", location_menu->x + location_menu->height / 2, centre_y(location_menu));
    widget_demo_say("label %s", location_menu->shown_text().c_str());
    widget_demo_say("rows done");
  }
  // Once per opening.
  void report_menu(WM_FLOATING_MENU* m, bool settled) override {
    if (!settled || menu_said_) {
      menu_said_ = settled;
      return;
    }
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
};

class REOPEN_SELECT : public REPORTING_SELECT {
 public:
  using REPORTING_SELECT::REPORTING_SELECT;

 private:
  void report_list() override {
    widget_demo_say("folder %s", folder.path);
    widget_demo_say("look %d %d", centre_x(location_menu), centre_y(location_menu));
  }
  void report_menu(WM_FLOATING_MENU* m, bool settled) override {
    if (!settled) {
      if (menu_said_) widget_demo_say("closed");
      menu_said_ = false;
      return;
    }
    if (menu_said_) {
      if (m->first_visible != first_) widget_demo_say("first %d", m->first_visible);
      first_ = m->first_visible;
      return;
    }
    menu_said_ = true;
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
  INT_S16 first_ = 0;
};

template <typename SELECT>
void build(PAGE_MANAGER* pm) {
  WM_DIALOG::init_default_styles();
  wm_dialog_effects = kNoEffects;
  SELECT* s = new SELECT(0, 0, 1, on_answer, 0, nullptr, nullptr, nullptr);
  s->my_computer_text.set("Drives");
  s->location_label->set_text_value("Look in:", 0);
  FOLDER start;
  s->set_mode(FILE_SELECT_FOLDER, widget_demo_start_folder(&start) ? &start : nullptr, nullptr, nullptr);
  pm->current_manager->add_popup(s, 0);
}

void build_look_in(PAGE_MANAGER* pm) { build<LOOK_IN_SELECT>(pm); }
void build_look_in_reopen(PAGE_MANAGER* pm) { build<REOPEN_SELECT>(pm); }

}  // namespace

WIDGET_DEMO_SCENE("look_in", build_look_in);
WIDGET_DEMO_SCENE("look_in_reopen", build_look_in_reopen);
