// The floating menu: construction, entries, layout and the scroll buttons.
// Its input pass is in floating_menu_input.cpp.
#include <new>

#include "errors.h"
#include "fonts.h"
#include "image.h"
#include "page_manager.h"
#include "wm_button.h"
#include "wm_floating_menu.h"
#include "wm_globals.h"
#include "wm_grid.h"
#include "wm_menu.h"
#include "wm_script.h"
#include "../wm_internal.h"

namespace {

// Used whenever the constructor is given no effects of its own.
const DIALOG_EFFECTS kFloatingMenuEffects = {15, 200, 200, 224};
// A separator without a style of its own: a 3-pixel line in the grid's colour.
const INT_S16 kSeparatorHeight = 3;
const INT_U32 kSeparatorShading = 4;
// Press and repeat, so holding a scroll button keeps scrolling.
const INT_U8 kScrollButtonEvents = BUTTON_EVENT_PRESS | BUTTON_EVENT_REPEAT;
// Passed as arg2 to on_scroll_button, which treats any non-zero value as up.
const INT_WORD kUp = 1, kDown = 0;
const INT_U8 kDefaultFont = 255;

INT_S32 part_height(const IMAGE* part) { return part ? part->height : 0; }

// Styles mark an unset value with -1. For example, font_y_sz -1 takes the surface's font height
// instead.
INT_S32 unset_as(INT_S16 value, INT_S32 fallback) { return value == -1 ? fallback : value; }

// Gives 0 with no surface or an empty text, so such entries add no width.
INT_S32 style_text_width(const WM_STYLE_SET& s, const char* text) {
  if (!wm_surface || !text || !*text) return 0;
  return wm_surface->text_width(s.font_id, static_cast<INT_U16>(s.font_x_sz),
                                static_cast<INT_U16>(s.font_y_sz), text);
}

// add_separator makes separators as scripts with no button kind. Items and sub-menus are told
// apart from them this way.
bool is_separator(const WM_SCREEN_OBJECT* o) {
  return o && (o->kind & WM_KIND_SCRIPT) && !(o->kind & WM_KIND_BUTTON);
}

// The menu keeps its own copies and frees them in the destructor. A null style stays null, so the
// built-in default applies.
WM_STYLE_SET* copy_of(const WM_STYLE_SET* s) {
  if (!s) return nullptr;
  WM_STYLE_SET* c = new WM_STYLE_SET();
  *c = *s;
  return c;
}

}  // namespace

WM_FLOATING_MENU::WM_FLOATING_MENU(INT_S16 px, INT_S16 py, const char* title,
                                   const WM_STYLE_SET* frame_style,
                                   const WM_STYLE_SET* caption_style,
                                   const WM_STYLE_SET* item_style,
                                   const WM_STYLE_SET* alternate_style, INT_U8 drag, INT_U8 keep,
                                   const WM_STYLE_SET* separator, const WM_STYLE_SET* up_style,
                                   const WM_STYLE_SET* down_style, const DIALOG_EFFECTS* fx,
                                   const WM_STYLE_SET* submenu_frame)
    : WM_DIALOG(px, py, 50, 50, title, frame_style, caption_style, item_style,
                fx ? fx : &kFloatingMenuEffects) {
  grid_style.ssf = 0;
  grid_style.ssef = ssef_grid_no_scrollbar;
  grid_style.y_spacing = 0;
  grid_style.bg_colour = wm_default_colour;

  // Without an alternate style both tones use button_style, so the alternation shows nothing.
  alternate_item_style = alternate_style ? alternate_style : &button_style;
  separator_style = copy_of(separator);
  up_button_style = copy_of(up_style);
  down_button_style = copy_of(down_style);
  submenu_frame_style = copy_of(submenu_frame);
  menu_draggable = drag;
  not_owned = keep;

  // Row height is the font height plus the cell gaps plus any positive y spacing. For example, 16
  // + 4 + 2 = 22. A result of zero or less falls back to the grid's own row height.
  INT_S32 row_h = unset_as(style.font_y_sz, wm_surface ? wm_surface->font_height : 0) +
                  static_cast<INT_S32>(get_cell_gaps_height(&style)) +
                  (style.y_spacing >= 1 ? style.y_spacing : 0);
  if (row_h <= 0) row_h = static_cast<INT_S32>(get_grid_row_height(&grid_style, nullptr));

  grid = new WM_GRID(grid_style.visible);
  grid->init(0, 0, 50, 50, 1, nullptr, &grid_style, &grid_style);
  // The grid's y_spacing was just set to 0, so the field is the whole row height, with at least 1
  // pixel.
  const INT_S32 field = row_h - grid_style.y_spacing;
  grid->row_height = static_cast<INT_S16>(field < 1 ? 1 : field);
  grid->rows_per_page = 0;
  grid->keyboard_navigation = 0;
  WM_DIALOG::add_child(grid, 1);
  layout();
  kind |= WM_KIND_FLOATING_MENU;
  if (wm_object_created_hook) wm_object_created_hook(this, wm_object_created_hook_arg);
}

WM_FLOATING_MENU::~WM_FLOATING_MENU() {
  // Scroll buttons are taken out before clearing, so displaced entries are back in the grid and
  // cleared with the rest. The buttons are then no longer in the grid and are deleted separately.
  WM_DIALOG::hide(0, 0);
  if (grid) {
    grid->keyboard_navigation = 0;
    remove_scroll_buttons();
    grid->clear_rows(1);
  }
  delete separator_style;
  delete up_button_style;
  delete down_button_style;
  delete submenu_frame_style;
  separator_style = up_button_style = down_button_style = submenu_frame_style = nullptr;
  entry_count = item_count = first_visible = last_visible = 0;
  prev_buttons = prev_escape = prev_activate = 0;
  delete up_button;
  delete down_button;
  up_button = down_button = nullptr;
  // The client area and the grid go with the dialog.
}

// ---- entries -------------------------------------------------------------------------------

const WM_STYLE_SET* WM_FLOATING_MENU::next_item_style() const {
  // Only items and sub-menus raise item_count, separators do not. The tone therefore alternates
  // over items even across separators: item 0 uses button_style, item 1 the alternate.
  return (item_count & 1) ? alternate_item_style : &button_style;
}

// Separators, items and sub-menus all count as entries, one per grid row.
WM_SCREEN_OBJECT* WM_FLOATING_MENU::entry_at(INT_S16 index) {
  if (!grid || index < 0 || index >= entry_count) return nullptr;
  // An entry lent to a scroll button is found by the row it left.
  if (up_displaced && index == up_row) return up_displaced;
  if (down_displaced && index == down_row) return down_displaced;
  return grid->get_cell(0, index);
}

WM_BUTTON* WM_FLOATING_MENU::item_at(INT_S16 index) {
  WM_SCREEN_OBJECT* o = entry_at(index);
  return o && (o->kind & WM_KIND_BUTTON) ? static_cast<WM_BUTTON*>(o) : nullptr;
}

WM_MENU* WM_FLOATING_MENU::submenu_at(INT_S16 index) {
  WM_SCREEN_OBJECT* o = entry_at(index);
  return o && (o->kind & WM_KIND_MENU) ? static_cast<WM_MENU*>(o) : nullptr;
}

// Scroll buttons are removed first, so every entry is back in its row and row entry_count is free.
// A refused button is deleted and the menu laid out again. Items stay unfocusable until
// set_items_focusable turns them on.
WM_BUTTON* WM_FLOATING_MENU::add_item(const char* text, WM_ACTION_CALLBACK callback,
                                      INT_WORD arg1, INT_WORD arg2, INT_U8 separator_before) {
  if (!text || !grid) return nullptr;
  if (separator_before) add_separator();
  remove_scroll_buttons();
  INT_S16 x1, y1, x2, y2;
  grid->row_cell_rect(0, &x1, &y1, &x2, &y2);
  WM_BUTTON* item = new WM_BUTTON(x1, y1, x2, y2, next_item_style(), text, nullptr, callback,
                                  arg1, arg2, BUTTON_EVENT_RELEASE);
  item->always_armed = 1;
  item->focusable = 0;
  item->shorten_text = BUTTON_SHORTEN_START;
  if (!grid->place_object(0, entry_count, item)) {
    delete item;
    layout();
    return nullptr;
  }
  ++entry_count;
  ++item_count;
  layout();
  return item;
}

void WM_FLOATING_MENU::add_separator() {
  if (!grid) return;
  remove_scroll_buttons();
  // The row placed takes the grid's current row height, so it is switched to the separator's
  // height for this one placement and then restored. If the saved height was 0, the grid's default
  // row height is used. An unstyled separator gives 3 - 0 = 3 pixels.
  const INT_S16 saved = grid->row_height;
  WM_SCRIPT* line;
  INT_S32 h;
  if (!separator_style) {
    line = new WM_SCRIPT(0, 0, 10, kSeparatorHeight - 1, "", kDefaultFont, -1, -1,
                         &grid_style.bg_colour, &grid_style.bg_colour, 1, 1, -1, -1, -1, -1,
                         -1, -1);
    line->shading_type = kSeparatorShading;
    line->border_mask = 255;
    h = kSeparatorHeight;
  } else {
    line = new WM_SCRIPT(0, 0, 10, kSeparatorHeight - 1, separator_style, "");
    const SKIN_FRAME& f = line->up_frame;
    // A styled separator is as tall as its skin frame's middle column. A frame with no parts falls
    // back to a normal row height.
    h = part_height(f.mid_mid) + part_height(f.top_mid) + part_height(f.bottom_mid);
    if (h == 0) h = static_cast<INT_S32>(get_grid_row_height(&grid_style, nullptr));
  }
  const INT_S32 field = h - grid_style.y_spacing;
  grid->row_height = static_cast<INT_S16>(field < 1 ? 1 : field);
  if (grid->place_object(0, entry_count, line))
    ++entry_count;
  else
    delete line;
  grid->row_height =
      saved ? saved : static_cast<INT_S16>(get_grid_row_height(&grid_style, nullptr));
  layout();
}

// Separators are skipped, since item_at returns only buttons. The latched input values start over
// as for a freshly opened menu.
void WM_FLOATING_MENU::reset_items() {
  for (INT_S16 i = 0; i < entry_count; ++i)
    if (WM_BUTTON* b = item_at(i)) b->reset_state();
  just_opened = 1;
  close_key_latched = 1;
  prev_buttons = prev_escape = prev_activate = 0;
  was_visible = 0;
}

// The scroll value counts from the bottom, so its maximum puts the first entry on top.
void WM_FLOATING_MENU::scroll_to_top() {
  if (!grid) return;
  // Layout moves the view there, the first entry on top.
  grid->scroll.set_long(&grid->scroll.value, grid->scroll_maximum());
  layout();
}

// Scroll buttons and displaced entries are set too, so focus behaves the same while a button
// covers a row.
void WM_FLOATING_MENU::set_items_focusable(INT_U8 on) {
  if (!grid) return;
  for (INT_S16 i = 0; i < entry_count; ++i)
    if (WM_BUTTON* b = item_at(i)) b->focusable = on;
  grid->keyboard_navigation = on;
  if (up_displaced) up_displaced->focusable = on;
  if (down_displaced) down_displaced->focusable = on;
  if (up_button) up_button->focusable = on;
  if (down_button) down_button->focusable = on;
}

// ---- layout -------------------------------------------------------------------------------

INT_S16 WM_FLOATING_MENU::entry_height(INT_S16 index) {
  if (!grid || index < 0 || index >= grid->row_count) return 0;
  return static_cast<INT_S16>(grid->rows[index]->height + grid_style.y_spacing);
}

// Widths are cached by text. The cache is dropped when the font or the surface defaults change, or
// when it holds more than 2 × entry_count + 64 texts. For example, 10 entries allow 84 cached
// widths.
INT_S32 WM_FLOATING_MENU::entry_text_width(WM_SCREEN_OBJECT* e) {
  const char* text = nullptr;
  std::string literal;
  if (e && (e->kind & WM_KIND_BUTTON)) {
    const WM_BUTTON* b = static_cast<WM_BUTTON*>(e);
    text = b->text;
    // Measured as it is drawn: a name's bytes, the toggle byte a character.
    if (text && b->literal_text) {
      literal = literal_text_form(text);
      text = literal.c_str();
    }
  } else if (e && (e->kind & WM_KIND_SCRIPT) && static_cast<WM_SCRIPT*>(e)->text.tag == TV_TEXT)
    text = static_cast<WM_SCRIPT*>(e)->text.value.text;
  if (!text || !*text) return 0;
  // The item font, and the surface's defaults that stand in for its unset
  // parts: another font, or texts long gone piling up, measure afresh.
  const INT_S32 font[6] = {button_style.font_id,   button_style.font_x_sz,
                           button_style.font_y_sz, wm_surface ? wm_surface->font : -1,
                           wm_surface ? wm_surface->font_width : -1,
                           wm_surface ? wm_surface->font_height : -1};
  bool same = text_widths_.size() <= 2u * static_cast<size_t>(entry_count) + 64u;
  for (int i = 0; i < 6; ++i) same = same && font[i] == measured_font_[i];
  if (!same) {
    text_widths_.clear();
    for (int i = 0; i < 6; ++i) measured_font_[i] = font[i];
  }
  auto found = text_widths_.find(text);
  if (found != text_widths_.end()) return found->second;
  const INT_S32 w = style_text_width(button_style, text);
  text_widths_.emplace(text, w);
  return w;
}

void WM_FLOATING_MENU::layout() {
  if (!grid) return;
  // Measured and tested are the entries themselves, never "^" or "v"; the
  // buttons are placed again at the end for the new run.
  remove_scroll_buttons();
  // Horizontal padding of the frame and cells, added to each entry's text width and taken off the
  // grid's width.
  const INT_S32 frame_x = style.border_left_gap + style.border_right_gap + style.cell_left_gap +
                          style.cell_right_gap;
  INT_S32 w = 0;
  if (caption) {
    INT_U16 gaps = 0;
    title_style.border_gaps_x(&gaps);
    const char* t = caption->text.tag == TV_TEXT ? caption->text.value.text : nullptr;
    w = gaps + style_text_width(title_style, t);
  }
  INT_S16 bx1, by1, bx2, by2;
  get_menu_bounds(&bx1, &by1, &bx2, &by2);
  INT_S32 h = caption_height() + static_cast<INT_S32>(get_border_gaps_height(&grid_style)) +
              style.border_bottom_gap;
  w += style.border_left_gap + style.border_right_gap;

  // Pixels scrolled past the top, because the scroll counts from the bottom. Entries are skipped
  // into first_visible while this stays at 1 or more. For example, with 20-pixel rows, 40 pixels
  // skips entries 0 and 1, and first_visible becomes 2.
  INT_S32 skip = grid->overflows() ? grid->scroll_maximum() - grid->scroll_value() : 0;
  const INT_S32 item_bw = border_width(button_style.shading_type);
  const INT_S32 item_pad = unset_as(button_style.border_left_gap, item_bw) +
                           unset_as(button_style.border_right_gap, item_bw) +
                           static_cast<INT_S32>(get_border_gaps_width(&grid_style)) +
                           static_cast<INT_S32>(get_cell_gaps_width(&grid_style)) + frame_x;
  first_visible = 0;
  bool end_found = false;
  INT_S32 last = 0;
  for (INT_S16 i = 0; i < entry_count; ++i) {
    const INT_S32 eh = entry_height(i);
    const bool in_view = skip < 1;
    if (!in_view) {
      ++first_visible;
      skip -= eh;
    }
    // The width comes from every entry, shown or not, so scrolling never changes the menu's width.
    const INT_S32 needed = entry_text_width(entry_at(i)) + item_pad;
    if (needed > w) w = needed;
    if (in_view && !end_found) {
      // The run ends before the first entry that no longer fits in the bounds' height. Separators
      // at its end are dropped from both the run and the height.
      if (by2 - by1 < eh + h) {
        end_found = true;
        last = i - 1;
        while (last >= first_visible && is_separator(entry_at(static_cast<INT_S16>(last)))) {
          h -= entry_height(static_cast<INT_S16>(last));
          --last;
        }
      } else {
        h += eh;
      }
    }
  }
  // When every remaining entry fits, last is set one past the end, and needs_scroll depends only
  // on first_visible.
  if (!end_found) last = entry_count;
  // Bounds too small for one entry still show one: the run never ends
  // before it begins, and never starts beyond the last entry.
  if (first_visible > entry_count - 1)
    first_visible = static_cast<INT_S16>(entry_count > 0 ? entry_count - 1 : 0);
  if (entry_count > 0 && last < first_visible) {
    while (last < first_visible) h += entry_height(static_cast<INT_S16>(++last));
  }
  // Decided before last is clamped, since a last of entry_count means the run reached the end.
  const bool needs_scroll = first_visible > 0 || last < entry_count;
  if (last > entry_count - 1) last = entry_count - 1;
  if (last < 0) last = 0;
  last_visible = static_cast<INT_S16>(last);
  // Sub-menus get their parent grid's width as min_client_width, so they are never narrower than
  // it.
  if (min_client_width + frame_x > w) w = min_client_width + frame_x;
  // Wider than the bounds, the menu would start left of them with the starts
  // of its entries out of sight: it takes the bounds' width, and the items
  // draw their texts too wide for that shortened.
  const INT_S32 room = bx2 - bx1 + 1;
  if (w > room && room > 0) w = room;

  // A scrolled run does not start on a separator: it moves down one entry. A run of a single entry
  // is left alone.
  if (needs_scroll && first_visible < last_visible && is_separator(entry_at(first_visible))) {
    h -= entry_height(first_visible);
    ++first_visible;
  }

  // WM_DIALOG::set_size is called directly, which bypasses this class's own set_size override.
  WM_DIALOG::set_size(static_cast<INT_S16>(w), static_cast<INT_S16>(h), 1);
  // Resizing and scrolling the grid may move the focus off an entry, and a
  // focus callback may delete the menu.
  if (!wm_call_survives(this, [&] {
        grid->set_size(static_cast<INT_S16>(width - frame_x),
                       static_cast<INT_S16>(height - caption_height() - style.border_bottom_gap -
                                            style.cell_bottom_gap),
                       1);
      }))
    return;
  // Resizing changed the scroll maximum, so the value is reset from the new maximum to keep
  // first_visible on top.
  if (needs_scroll && grid->row_count > 0) {
    // The first entry of the run on top, although the maximum changed.
    grid->scroll.set_long(&grid->scroll.value,
                          grid->scroll_maximum() - grid->row_top(first_visible));
    if (grid->visible && !wm_call_survives(this, [&] { grid->sync_scroll(); })) return;
  }

  // The menu is pushed back inside the bounds, right and bottom edges first. For example, with bx2
  // = 639, a width of 100 and x = 600, x becomes 540.
  INT_S16 nx = x < bx1 ? bx1 : x, ny = y < by1 ? by1 : y;
  if (nx + width - 1 > bx2) nx = static_cast<INT_S16>(bx2 + 1 - width);
  if (ny + height - 1 > by2) ny = static_cast<INT_S16>(by2 + 1 - height);
  if (nx != x || ny != y) set_position(nx, ny);
  update_scroll_buttons();
}

// ---- scroll buttons --------------------------------------------------------------------------

WM_BUTTON* WM_FLOATING_MENU::make_scroll_button(INT_U8 up) {
  // The button takes a row cell's size. Its style falls back to button_style, and the arrow text
  // is left out when that style hides scrolling arrows.
  INT_S16 x1, y1, x2, y2;
  grid->row_cell_rect(0, &x1, &y1, &x2, &y2);
  const WM_STYLE_SET* s = up ? up_button_style : down_button_style;
  if (!s) s = &button_style;
  const char* text = (s->ssef & ssef_fm_hide_scrolling_arrows) ? "" : (up ? "^" : "v");
  WM_BUTTON* b = new WM_BUTTON(x1, y1, x2, y2, s, text, nullptr, on_scroll_button,
                               word_from_pointer(this), up ? kUp : kDown, kScrollButtonEvents);
  if (b->visible) b->show();
  b->press_mode = BUTTON_PRESS_ON_ENTRY;
  // Focusable only while the grid takes keys, as set_items_focusable keeps for items.
  b->focusable = grid->keyboard_navigation;
  return b;
}

// An up button appears only when the menu is not at the top, a down button only when the scroll
// value is not 0. Each covers the first or last row of the run, and the entry there is kept in the
// matching displaced pointer so entry_at still finds it.
void WM_FLOATING_MENU::update_scroll_buttons() {
  if (!grid || !grid->overflows() || entry_count < 1) {
    remove_scroll_buttons();
    return;
  }
  bool want_up = !up_displaced && !grid->is_scrolled_to_top();
  bool want_down = !down_displaced && grid->scroll_value() != 0;
  // One row cannot hold a button and still show an entry: the keys and the
  // wheel reach every entry there. Two rows hold one button beside one entry:
  // the one the last scroll went towards, so that holding it runs on to the
  // end of the list.
  const INT_S32 run = last_visible - first_visible + 1;
  if (run <= 1) want_up = want_down = false;
  if (run == 2 && want_up && want_down) {
    if (scrolled_up_last_)
      want_down = false;
    else
      want_up = false;
  }
  // Both ends are handled by one loop, through pointers to each end's fields.
  struct SIDE {
    bool wanted;
    INT_S16 row;
    WM_SCREEN_OBJECT** displaced;
    WM_BUTTON** button;
    INT_S16* button_row;
    INT_U8 up;
  } sides[2] = {{want_up, first_visible, &up_displaced, &up_button, &up_row, 1},
                {want_down, last_visible, &down_displaced, &down_button, &down_row, 0}};
  for (SIDE& s : sides) {
    if (!s.wanted || s.row < 0 || s.row >= grid->row_count) continue;
    WM_SCREEN_OBJECT* entry = grid->get_cell(0, s.row);
    if (!entry) continue;
    grid->rows[s.row]->set_cell(0, nullptr, 0);  // hides the entry; it stays ours
    *s.displaced = entry;
    *s.button_row = s.row;
    if (!*s.button) *s.button = make_scroll_button(s.up);
    // If the grid refuses the button, the entry goes back into its row and the side is left
    // without a button.
    if (!grid->place_object(0, s.row, *s.button)) {
      grid->place_object(0, s.row, entry);
      *s.displaced = nullptr;
      continue;
    }
    (*s.button)->show();
  }
}

// Each displaced entry goes back into its row. The row is emptied first only if it still holds the
// scroll button. Buttons are hidden, not deleted: make_scroll_button is called only when none
// exists yet, and the destructor frees them.
void WM_FLOATING_MENU::remove_scroll_buttons() {
  if (!grid) return;
  struct SIDE {
    WM_SCREEN_OBJECT** displaced;
    WM_BUTTON* button;
    INT_S16* row;
  } sides[2] = {{&up_displaced, up_button, &up_row}, {&down_displaced, down_button, &down_row}};
  for (SIDE& s : sides) {
    if (!*s.displaced) continue;
    const INT_S16 r = *s.row;
    if (r >= 0 && r < grid->row_count) {
      if (grid->get_cell(0, r) == s.button) grid->rows[r]->set_cell(0, nullptr, 0);
      grid->place_object(0, r, *s.displaced);
      (*s.displaced)->show();
    }
    *s.displaced = nullptr;
    *s.row = 0;
  }
  if (up_button) up_button->hide(0, 0);
  if (down_button) down_button->hide(0, 0);
}

INT_S32 WM_FLOATING_MENU::on_scroll_button(WM_SCREEN_OBJECT*, INT_WORD menu_word,
                                           INT_WORD up) {
  // The menu travels as the callback word, since the button itself is not the menu.
  WM_FLOATING_MENU* m = word_to_pointer<WM_FLOATING_MENU>(menu_word);
  if (!m || !m->grid) return 0;
  WM_GRID* g = m->grid;
  // Moving the focus may delete the menu.
  m->remove_scroll_buttons();
  // Remembered so that, in a two-row run, the button kept is the one for this direction.
  m->scrolled_up_last_ = up ? 1 : 0;
  // Up scrolls by the entry above the run, together with any separators directly above that. For
  // example, with first_visible 3, entry 2 a separator and entry 1 an item, the heights of 2 and
  // then 1 are added. Down scrolls by the height of the run's first entry.
  if (up) {
    // One entry comes into view, with any separators right above it.
    for (INT_S16 k = 1;; ++k) {
      const INT_S16 i = static_cast<INT_S16>(m->first_visible - k);
      if (i < 0) break;
      if (!wm_call_survives(m, [&] { g->set_scroll(g->scroll_value() + m->entry_height(i)); }))
        return 0;
      if (!is_separator(m->entry_at(i))) break;
    }
  } else {
    if (!wm_call_survives(
            m, [&] { g->set_scroll(g->scroll_value() - m->entry_height(m->first_visible)); }))
      return 0;
  }
  if (!wm_call_survives(m, [&] { m->layout(); })) return 0;
  // At either end the pressed button's state is reset, so a held button stops there.
  if (g->is_scrolled_to_top() && m->up_button) m->up_button->reset_state();
  if (g->scroll_value() == 0 && m->down_button) m->down_button->reset_state();
  return 0;
}

// The requested size is ignored. Any change makes layout work out the menu's own size, and layout
// calls the dialog's set_size directly, so this is not entered again.
void WM_FLOATING_MENU::set_size(INT_S16 new_width, INT_S16 new_height, INT_U8) {
  if (new_width != width || new_height != height) layout();
}

void WM_FLOATING_MENU::set_title(const char* text) {
  // Without a caption there is nothing to retitle, and none is made.
  if (!caption) return;
  if (caption->visible) caption->show();
  caption->text.set_from_string(&caption->text.value, text ? text : "");
  // The caption's text counts towards the menu's width, so a new title needs a new layout.
  layout();
}

void WM_FLOATING_MENU::hide(INT_U8 popups, INT_U8 children_too) {
  WM_DIALOG::hide(popups, children_too);
  // A hidden menu's items and scroll buttons leave keyboard focus.
  set_items_focusable(0);
}

INT_U8 WM_FLOATING_MENU::menu_holds_focus() {
  INT_U16 c, r;
  return grid && grid->find_focus_cell(&c, &r, 0) ? 1 : 0;
}

// ---- sub-menus ---------------------------------------------------------------------------------

WM_MENU* WM_FLOATING_MENU::add_submenu(const char* text, INT_U8 separator_before,
                                       INT_U8 show_arrow, const WM_STYLE_SET* style_a,
                                       const WM_STYLE_SET* style_b) {
  // The new sub-menu sits in the next row and takes its tone from next_item_style, like an item.
  if (!text || !grid) return nullptr;
  if (separator_before) add_separator();
  remove_scroll_buttons();
  INT_S16 x1, y1, x2, y2;
  grid->row_cell_rect(0, &x1, &y1, &x2, &y2);
  const WM_STYLE_SET* items = style_a ? style_a : &button_style;
  const WM_STYLE_SET* alternates = style_b ? style_b : alternate_item_style;
  // The sub-menu carries on the two-tone alternation of this one.
  if (item_count & 1) {
    const WM_STYLE_SET* t = items;
    items = alternates;
    alternates = t;
  }
  WM_MENU* sub = new WM_MENU(x1, y1, x2, y2, text, MENU_RIGHT, next_item_style(),
                             submenu_frame_style ? submenu_frame_style : &style, items,
                             alternates, separator_style, up_button_style, down_button_style,
                             nullptr, nullptr);
  sub->focusable = 0;
  sub->shorten_text = BUTTON_SHORTEN_START;
  if (show_arrow) {
    if (sub->visible) sub->show();
    sub->button_flags |= BUTTON_ARROW_RIGHT;
  }
  // A sub-menu reports to this menu's owner when that owner is a menu button, else to this menu.
  sub->parent = owner && (owner->kind & WM_KIND_MENU) ? owner : this;
  sub->press_mode = BUTTON_PRESS_ON_ENTRY;
  if (!grid->place_object(0, entry_count, sub)) {
    delete sub;
    layout();
    return nullptr;
  }
  ++entry_count;
  ++item_count;
  // The sub-menu's menu is made at least as wide as this grid, placed, and then hidden until
  // opened.
  if (sub->menu) {
    sub->menu->min_client_width = grid->width;
    sub->place();
  }
  layout();
  if (sub->menu) sub->menu->hide(0, 0);
  sub->reset_state();
  return sub;
}

// Open sub-menus are hidden depth first, before this menu hides itself.
void WM_FLOATING_MENU::hide_tree() {
  for (INT_S16 i = 0; i < entry_count; ++i)
    if (WM_MENU* sub = submenu_at(i))
      if (sub->menu) sub->menu->hide_tree();
  hide(0, 0);
}

// A hidden menu is never under the point, and neither are its sub-menus, since each tests its own
// visibility. Sub-menu buttons count together with their open menus.
INT_U8 WM_FLOATING_MENU::is_over_tree(INT_S16 px, INT_S16 py) {
  if (!visible) return 0;
  if (WM_SCREEN_OBJECT::is_over(px, py)) return 1;
  for (INT_S16 i = 0; i < entry_count; ++i) {
    WM_SCREEN_OBJECT* e = entry_at(i);
    if (!e) continue;
    if (e->kind & WM_KIND_MENU) {
      WM_MENU* sub = static_cast<WM_MENU*>(e);
      if (sub->is_over(px, py) || (sub->menu && sub->menu->is_over_tree(px, py))) return 1;
    } else if (e->is_over(px, py)) {
      return 1;
    }
  }
  return 0;
}
