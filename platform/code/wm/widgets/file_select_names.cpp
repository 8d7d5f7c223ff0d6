// Names and paths on buttons, shortened with "..." to the room the button
// shows whole.
#include "wm_button.h"
#include "wm_file_select.h"
#include "widget_shared.h"

namespace {

// The pixels a button `width` wide shows its one-line text in.
INT_S32 button_text_room(const WM_BUTTON& b, INT_S32 width) {
  INT_S32 room = width - b.left_gap - b.right_gap;
  // Arrows stand in squares at the ends; centred text keeps clear of both.
  const INT_S32 left = (b.button_flags & BUTTON_ARROW_LEFT) ? b.height : 0;
  const INT_S32 right = (b.button_flags & (BUTTON_ARROW_RIGHT | BUTTON_ARROW_UP | BUTTON_ARROW_DOWN)) ? b.height : 0;
  if (b.button_flags & (BUTTON_TEXT_LEFT | BUTTON_TEXT_RIGHT))
    room -= left + right;
  else
    room -= 2 * (left > right ? left : right);
  if (b.icon.width > 0) room -= b.icon.width + b.x_spacing;
  return room;
}

}  // namespace

void set_shortened_text(WM_BUTTON* button, const char* text, SHORTENING how, INT_S32 width) {
  if (!button || !text) return;
  IMAGE* s = wm_surface;
  // A wrapped text is cut by the text box itself.
  if (!s || (button->button_flags & BUTTON_WRAP_TEXT)) {
    button->set_text(text, 0);
    return;
  }
  const widgets::TEXT_FONT font(s, button->font, button->font_w, button->font_h);
  const MENU_TEXT_WIDTH measure = [&](const char* t) { return font.width(s, t); };
  const INT_S32 room = button_text_room(*button, width < 0 ? button->width : width);
  const std::string shown =
      how == SHORTEN_PATH ? shorten_path_text(text, room, measure) : shorten_name_text(text, room, measure);
  button->set_text(shown.c_str(), 0);
}
