// The menu button: its floating menu opened beside it and flipped to the
// side that fits, rings of menu buttons acting as a menu bar, and the
// pointer-entry mode of sub-menu items.
#include "../wm_platform.h"
#include "page_manager.h"
#include "wm_globals.h"
#include "wm_menu.h"
#include "../wm_internal.h"

// Makes a button that opens and closes its own floating menu when pressed. The menu is placed on
// the configured side of the button and flipped to the opposite side when it would leave the menu
// bounds. Buttons can be linked into rings, so that moving the pointer from one open member onto
// another hands the open menu across. Both constructors end in init, which creates the menu
// hidden, copies its styles and places it. wm_menu_press_mode is read only in init: 1 forces a
// normal press and 2 a press on pointer entry for menus made afterwards, and any other value
// leaves the button's own mode.
INT_U32 wm_menu_press_mode = 0;

namespace {

// These are the effects given to the floating menu whenever a constructor passes no fx.
const DIALOG_EFFECTS kMenuEffects = {96, 100, 200, 224};
// These are the two values of wm_menu_press_mode that init acts on.
const INT_U32 kPressModeNormal = 1, kPressModeEntry = 2;
// This value and kItemAutoDepress share the number 64 but belong to different flag words (ssf and
// ssef), so they do not collide.
const INT_U32 kItemLeftJustify = 64;  // ssf_left_justify_text
const INT_U32 kItemAutoDepress = 64;  // ssef_auto_depress
const INT_U32 kFrameBorder = 5;       // ssf_draw_border | ssf_outstanding_border
// The same shading value goes to the colour-built button and to its frame, so both are shaded
// alike.
const INT_U16 kSides = 15;

}  // namespace

WM_MENU::WM_MENU(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const char* label,
                 INT_U32 dir, const WM_STYLE_SET* button_style, const WM_STYLE_SET* frame_style,
                 const WM_STYLE_SET* item_style, const WM_STYLE_SET* alternate_item_style,
                 const WM_STYLE_SET* separator_style, const WM_STYLE_SET* up_button_style,
                 const WM_STYLE_SET* down_button_style, const DIALOG_EFFECTS* fx,
                 const WM_STYLE_SET* submenu_frame_style)
    : WM_BUTTON(x1, y1, x2, y2, button_style, label, nullptr, open_close, 0, 0,
                BUTTON_EVENT_PRESS) {
  // open_close gets the button back from this argument; without it, open_close finds no button and
  // returns at once.
  action_arg1 = word_from_pointer(this);
  init(dir, frame_style, item_style, alternate_item_style, separator_style, up_button_style,
       down_button_style, fx, submenu_frame_style);
  // init has already placed the menu with both gaps at 0, so the style's spacing needs a second
  // place to take effect.
  if (button_style) {
    gap_x = button_style->x_spacing;
    gap_y = button_style->y_spacing;
    place();
  }
}

WM_MENU::WM_MENU(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const COLOUR* back,
                 const COLOUR* text_col, const COLOUR* highlight, const COLOUR* highlight_text,
                 const char* label, INT_U8 shown, INT_U32 dir, const DIALOG_EFFECTS* fx)
    : WM_BUTTON(x1, y1, x2, y2, back, text_col, label, 0, 0, kSides, open_close, 0, 0, shown,
                BUTTON_EVENT_PRESS) {
  action_arg1 = word_from_pointer(this);
  // A colour that is not given keeps the WM_STYLE_SET default.
  WM_STYLE_SET frame;
  if (text_col) frame.fg_colour = *text_col;
  if (back) frame.bg_colour = *back;
  if (highlight) frame.highlight_colour = *highlight;
  if (highlight_text) frame.highlight_text_colour = *highlight_text;
  frame.ssf = kFrameBorder;
  frame.shading_flags = kSides;
  frame.visible = shown;
  // No item style is passed, so init derives the items from this frame's colours.
  init(dir, &frame, nullptr, nullptr, nullptr, nullptr, nullptr, fx, nullptr);
}

void WM_MENU::init(INT_U32 dir, const WM_STYLE_SET* frame_style, const WM_STYLE_SET* item_style,
                   const WM_STYLE_SET* alternate_item_style, const WM_STYLE_SET* separator_style,
                   const WM_STYLE_SET* up_button_style, const WM_STYLE_SET* down_button_style,
                   const DIALOG_EFFECTS* fx, const WM_STYLE_SET* submenu_frame_style) {
  direction = dir;
  open = 0;
  parent = nullptr;
  open_callback = nullptr;
  open_arg1 = open_arg2 = 0;
  gap_x = gap_y = 0;
  // Null ring pointers mean the menu is in no ring; unlink and ring_member_at return at once on
  // them.
  ring_next = ring_prev = nullptr;

  // The menu copies its styles: a local item style lives long enough.
  WM_STYLE_SET items;
  if (item_style) {
    items = *item_style;
  } else {
    // With neither an item style nor a frame style, the items take their colours and font from a
    // default style set.
    WM_STYLE_SET defaults;
    const WM_STYLE_SET& f = frame_style ? *frame_style : defaults;
    items.ssf = kItemLeftJustify;
    items.ssef = kItemAutoDepress;
    items.fg_colour = f.fg_colour;
    items.bg_colour = f.bg_colour;
    items.highlight_colour = f.highlight_colour;
    items.highlight_text_colour = f.highlight_text_colour;
    items.font_id = f.font_id;
    items.font_x_sz = f.font_x_sz;
    items.font_y_sz = f.font_y_sz;
  }
  // The menu starts at the button's corner; the place at the end of init moves it beside the
  // button.
  menu = new WM_FLOATING_MENU(x, y, nullptr, frame_style, frame_style, &items,
                              alternate_item_style, 0, 1, separator_style, up_button_style,
                              down_button_style, fx ? fx : &kMenuEffects, submenu_frame_style);
  // This keeps the framed menu at least as wide as the button. For example, a button 120 wide with
  // gaps 4+4+2+2 gives a client width of 108. It must run after menu is assigned, because
  // menu_frame_width reads menu->style.
  menu->min_client_width = static_cast<INT_S16>(width - menu_frame_width());
  menu->owner = this;
  menu->hide(0, 0);  // shown when it opens; never over anything before

  const INT_U32 old_mode = press_mode;
  if (wm_menu_press_mode == kPressModeNormal) press_mode = BUTTON_PRESS_NORMAL;
  if (wm_menu_press_mode == kPressModeEntry) press_mode = BUTTON_PRESS_ON_ENTRY;
  // The button is shown again only when the mode really changed and it is visible.
  if (press_mode != old_mode && visible) show();
  kind |= WM_KIND_MENU;
  // The hook runs after the menu kind bit is set, so it sees the object as a menu.
  if (wm_object_created_hook) wm_object_created_hook(this, wm_object_created_hook_arg);
  place();
}

WM_MENU::~WM_MENU() {
  wm_release_dying_object(this);
  // Leaving the ring first stops neighbours from keeping a pointer to this button.
  unlink();
  if (menu) {
    // An open menu is on the popup list and is taken off it before it is deleted.
    if (open) remove_popup(menu, 1, 0);  // not_owned: only taken off the list
    delete menu;
    menu = nullptr;
  }
}

INT_S16 WM_MENU::menu_frame_width() {
  if (!menu) return 0;
  const WM_STYLE_SET& s = menu->style;
  return static_cast<INT_S16>(s.border_left_gap + s.border_right_gap + s.cell_left_gap +
                              s.cell_right_gap);
}

// ---- placing -----------------------------------------------------------------------------

void WM_MENU::place_once() {
  // Worked example with y=100, height 20, gap_y 2 and a menu 80 high: below gives ny=122, and
  // above gives ny=100-80-2=18. The default case covers MENU_RIGHT and any other direction.
  const INT_S16 mw = menu->width, mh = menu->height;
  INT_S32 nx = x, ny = y;
  switch (direction) {
    case MENU_BELOW: ny = y + height + gap_y; break;
    case MENU_ABOVE: ny = y - mh - gap_y; break;
    case MENU_LEFT: nx = x - mw - gap_x; break;
    default: nx = x + width + gap_x; break;
  }
  menu->set_position(static_cast<INT_S16>(nx), static_cast<INT_S16>(ny));
  menu->layout();
}

void WM_MENU::place() {
  if (!menu) return;
  place_once();
  INT_S16 bx1, by1, bx2, by2;
  // The sizes are read after place_once's layout, so the fit test uses the menu's current size.
  get_menu_bounds(&bx1, &by1, &bx2, &by2);
  const INT_S32 mw = menu->width, mh = menu->height;
  const INT_S32 below_end = y + height + gap_y + mh, above_start = y - gap_y - mh;
  const INT_S32 left_start = x - mw - gap_x, right_end = x + gap_x + width + mw;
  INT_U32 flipped = direction;
  // Worked example for MENU_BELOW with bounds 0..480, y=400, height 20, gap 2 and a menu 100 high:
  // below_end is 522, past 480, and above_start is 298, after 0, so the menu flips above. The
  // other cases mirror this test for their own sides.
  switch (direction) {
    case MENU_BELOW:
      if (!(below_end <= by2) && !(above_start <= by1)) flipped = MENU_ABOVE;
      break;
    case MENU_ABOVE:
      if (!(below_end >= by2) && !(above_start >= by1)) flipped = MENU_BELOW;
      break;
    case MENU_LEFT:
      if (!(left_start >= bx1) && !(right_end >= bx2)) flipped = MENU_RIGHT;
      break;
    default:
      if (!(left_start <= bx1) && !(right_end <= bx2)) flipped = MENU_LEFT;
      break;
  }
  // The second pass cannot flip back: it flips only towards a side that fits.
  if (flipped != direction) {
    direction = flipped;
    place_once();
  }
}

// ---- opening and closing -------------------------------------------------------------------

INT_S32 WM_MENU::open_close(WM_SCREEN_OBJECT*, INT_WORD self, INT_WORD) {
  WM_MENU* b = word_to_pointer<WM_MENU>(self);
  if (!b || !b->menu) return 0;
  WM_FLOATING_MENU* m = b->menu;
  // A menu that is shown and drawn is closed by fading it out. It is deleted when closed only if
  // the menu owns itself, which is marked by not_owned being 0.
  if (is_popup(m) && m->visible && m->drawn) {
    m->delete_when_closed = m->not_owned ? 0 : 1;
    m->set_fade(0);
    m->start_transition(0);
    m->immediate = 0;
    return 0;
  }
  // It may delete the button, and the menu with it.
  if (b->open_callback &&
      !wm_call_survives(b, [&] { b->open_callback(b, b->open_arg1, b->open_arg2); }))
    return 0;
  // add_popup runs only if the menu is not already a popup, so the menu is never listed twice.
  if (!is_popup(m)) b->add_popup(m, 0);
  m->reset_items();
  m->scroll_to_top();
  m->show();
  // Placement comes after reset_items and show, so it uses the size the reset items give.
  b->place();
  b->open = 1;
  return 0;
}

void WM_MENU::hide(INT_U8 popups, INT_U8 children_too) {
  // Hiding the menu tree as well keeps an open menu from staying on screen after its button is
  // hidden.
  WM_SCREEN_OBJECT::hide(popups, children_too);
  if (menu) menu->hide_tree();
}

INT_S32 WM_MENU::handle_input() {
  // The menu has closed itself while still marked open, so it is taken off the popup list and the
  // flag is cleared before the button handles input.
  if (open && menu && !menu->visible) {
    remove_popup(menu, 0, 0);
    open = 0;
  }
  INT_S32 r = 0;
  (void)wm_call_survives(this, [&] { r = WM_BUTTON::handle_input(); });
  return r;
}

INT_S32 WM_MENU::update(INT_U8 popups) {
  if (!visible) return 0;
  INT_S32 r = 0;
  if (!wm_call_survives(this, [&] { r = WM_SCREEN_OBJECT::update(popups); }) || r) return r;
  WM_FLOATING_MENU* m = menu;
  // Nothing is done until the open menu has settled: its fade has reached its target alpha and it
  // has reached its destination.
  if (!open || !m || !m->visible || m->alpha != m->target_alpha || m->x != m->to_x ||
      m->y != m->to_y)
    return 0;
  const INT_S16 px = wm_pointer_x(), py = wm_pointer_y();
  if (is_over(px, py) || m->is_over_tree(px, py)) return 0;

  // The pointer is over neither this button nor its menu, so ring_member_at cannot return this
  // here.
  WM_MENU* other = ring_member_at(px, py);
  if (other && other->enabled) {
    // Both menus switch immediately, so the handover shows no transition.
    m->immediate = 1;
    m->close(0);
    reset_state();
    other->place();
    // It may delete the other member, or the bar that holds the ring.
    if (other->open_callback && !wm_call_survives(other, [&] {
          other->open_callback(other, other->open_arg1, other->open_arg2);
        }))
      return 0;
    if (WM_FLOATING_MENU* om = other->menu) {
      om->hide(0, 0);
      om->immediate = 1;
      if (!is_popup(om)) other->add_popup(om, 0);
      om->scroll_to_top();
      om->show();
    }
    other->open = 1;
    other->pressed = 1;
    other->show();
    return 0;
  }
  // In entry mode, the menu closes as soon as the pointer leaves both the button and the menu.
  if (press_mode == BUTTON_PRESS_ON_ENTRY) {
    m->close(0);
    reset_state();
  }
  return 0;
}

void WM_MENU::set_position(INT_S16 new_x, INT_S16 new_y) {
  // An unchanged position returns early and so skips a full re-placement.
  if (new_x == x && new_y == y) return;
  WM_SCREEN_OBJECT::set_position(new_x, new_y);
  place();
}

void WM_MENU::set_size(INT_S16 new_width, INT_S16 new_height, INT_U8 children_too) {
  if (new_width == width && new_height == height) return;
  // Whether the menu was shown is captured before the resize, so it can be shown again after the
  // new layout.
  const INT_U8 was_shown = menu && menu->visible;
  WM_SCREEN_OBJECT::set_size(new_width, new_height, children_too);
  if (!menu) return;
  // The minimum client width follows the new button width, as it does in init.
  menu->min_client_width = static_cast<INT_S16>(width - menu_frame_width());
  menu->layout();
  if (was_shown) menu->show();
  place();
}

void WM_MENU::set_layer(INT_S16 new_layer) {
  if (menu) menu->set_layer(new_layer);
  WM_SCREEN_OBJECT::set_layer(new_layer);
}

void WM_MENU::draw() {
  (void)wm_call_survives(this, [&] { WM_BUTTON::draw(); });
}

WM_BUTTON* WM_MENU::set_shortcut_key(INT_U32 keycode) {
  shortcut_key = keycode;
  // The menu receives the same key as its close_key.
  if (menu) menu->close_key = keycode;
  return this;
}

// ---- rings ----------------------------------------------------------------------------------

void WM_MENU::link(WM_MENU* other) {
  // Unlinking first keeps a menu in at most one ring.
  unlink();
  if (!other || other == this) return;
  // Worked example: with ring A<->B, C.link(A) puts C between B and A, giving the order A, B, C
  // and back to A.
  if (other->ring_next) {
    ring_next = other;
    ring_prev = other->ring_prev;
    ring_prev->ring_next = this;
    other->ring_prev = this;
  } else {
    // Neither menu is in a ring yet, so they form a ring of two.
    ring_next = ring_prev = other;
    other->ring_next = other->ring_prev = this;
  }
}

// Returns the former next member, or null when the menu was in no ring. Leaving a ring of two also
// unlinks the other member.
WM_MENU* WM_MENU::unlink() {
  WM_MENU* next = ring_next;
  if (!next) return nullptr;
  if (next == ring_prev) {
    next->ring_next = next->ring_prev = nullptr;  // a ring of one does not exist
  } else {
    ring_prev->ring_next = ring_next;
    ring_next->ring_prev = ring_prev;
  }
  ring_next = ring_prev = nullptr;
  return next;
}

WM_MENU* WM_MENU::ring_member_at(INT_S16 px, INT_S16 py) {
  // A menu in no ring gives null even when the pointer is over it. Otherwise this menu is tested
  // first, then each other member once.
  if (!ring_next) return nullptr;
  if (is_over(px, py)) return this;
  for (WM_MENU* m = ring_next; m && m != this; m = m->ring_next)
    if (m->is_over(px, py)) return m;
  return nullptr;
}
