// A menu button whose menu is far taller than the window: its first two
// items read "a_b" and "a b", the others "Folder 2" to "Folder 199", all on
// one flat colour. Once the menu is drawn it prints "shown <x> <y> <w> <h>",
// "row <i> <x> <y>" for the centre of every row it shows and "down <x> <y>"
// for the "v" arrow; then "first <i>" whenever it scrolls, "press" and
// "release" for the left pointer button, "item <i>" when an item is chosen
// and "hidden" when the menu goes.
#include <cstdio>

#include "input.h"
#include "widget_demo.h"
#include "wm_button.h"
#include "wm_globals.h"
#include "wm_grid.h"
#include "wm_menu.h"

namespace {

const COLOUR kBar = 0xFF806020u, kFrame = 0xFF404040u, kItems = 0xFF2060C0u;
const DIALOG_EFFECTS kNoEffects = {0, 100, 100, 224};
const int kItemCount = 200;


INT_S32 item(WM_SCREEN_OBJECT*, INT_WORD index, INT_WORD) {
  widget_demo_say("item %d", word_to_s32(index));
  return 0;
}

class WATCHER : public WM_SCREEN_OBJECT {
 public:
  explicit WATCHER(WM_FLOATING_MENU* m) : WM_SCREEN_OBJECT(1, nullptr, 0, 0), menu_(m) {}
  INT_S32 update(INT_U8) override {
    const bool left = (mouse_state.buttons & 1u) != 0;
    if (left != left_) widget_demo_say(left ? "press" : "release");
    left_ = left;
    const bool on = menu_->visible && menu_->drawn && is_popup(menu_);
    if (on && !shown_) {
      widget_demo_say("shown %d %d %d %d", menu_->x, menu_->y, menu_->width, menu_->height);
      for (INT_S16 r = menu_->first_visible; r <= menu_->last_visible; ++r)
        if (WM_SCREEN_OBJECT* o = menu_->grid->get_cell(0, r)) widget_demo_say("row %d %d %d", r, centre_x(o), centre_y(o));
      if (menu_->down_displaced) widget_demo_say("down %d %d", centre_x(menu_->down_button), centre_y(menu_->down_button));
      first_ = menu_->first_visible;
    } else if (on && menu_->first_visible != first_) {
      first_ = menu_->first_visible;
      widget_demo_say("first %d", first_);
    } else if (!on && shown_) {
      widget_demo_say("hidden");
    }
    shown_ = on;
    return 0;
  }

 private:
  WM_FLOATING_MENU* menu_;
  bool shown_ = false, left_ = false;
  INT_S16 first_ = 0;
};

void build(PAGE_MANAGER* pm) {
  static WM_STYLE_SET bar = widget_demo_flat_style(kBar), frame = widget_demo_flat_style(kFrame),
                      items = widget_demo_flat_style(kItems);
  WM_MENU* folders = new WM_MENU(10, 10, 129, 29, "Folders", MENU_BELOW, &bar, &frame, &items, &items, nullptr,
                                 nullptr, nullptr, &kNoEffects, nullptr);
  folders->menu->add_item("a_b", item, 0, 0, 0);
  folders->menu->add_item("a b", item, 1, 0, 0);
  for (int i = 2; i < kItemCount; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "Folder %d", i);
    folders->menu->add_item(text, item, i, 0, 0);
  }
  pm->current_manager->add_child(folders, 0);
  pm->current_manager->add_child(new WATCHER(folders->menu), 0);
  widget_demo_say("folders %d %d", centre_x(folders), centre_y(folders));
}

}  // namespace

WIDGET_DEMO_SCENE("long_menu", build);
