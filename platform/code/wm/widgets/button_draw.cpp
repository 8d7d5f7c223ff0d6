// The push button: drawing. Layers, bottom up: a state skin or a painted
// face with a bevelled border, the icon, the text, the arrows and, while the
// button is dragged, its drag image at the pointer.
#include <algorithm>

#include "fonts.h"
#include "wm_border.h"
#include "wm_button.h"
#include "wm_globals.h"
#include "shortened_text.h"
#include "widget_shared.h"
#include "../wm_internal.h"

using namespace widgets;

namespace {

const INT_U8 kDisabledIconCover = 208;  // the background covers a disabled icon at 208/255
const INT_U8 kDragCopyCover = 160;      // the drag copy shows at about 37 %
const INT_U16 kSides = 15;
const INT_U16 kIndented = 0x8000;

// Arrow directions of draw_arrow.
enum : INT_S32 { kArrowUp = 0, kArrowDown = 1, kArrowLeft = 2, kArrowRight = 3 };

// Cleared while a drag copy is drawn, so that the nested draw draws none.
INT_U8 drag_image_allowed = 1;

// Clears it for the length of a drag copy's draw and puts it back however
// that draw ends, the button deleted by it included: left cleared, no button
// would draw a drag copy again.
class NO_DRAG_IMAGE {
 public:
  NO_DRAG_IMAGE() : before_(drag_image_allowed) { drag_image_allowed = 0; }
  ~NO_DRAG_IMAGE() { drag_image_allowed = before_; }
  NO_DRAG_IMAGE(const NO_DRAG_IMAGE&) = delete;
  NO_DRAG_IMAGE& operator=(const NO_DRAG_IMAGE&) = delete;

 private:
  const INT_U8 before_;
};

const PLACEMENT_BITS kPlacementBits = {
    BUTTON_TEXT_LEFT,  BUTTON_TEXT_RIGHT,  BUTTON_TEXT_TOP,      BUTTON_TEXT_BOTTOM,
    BUTTON_ICON_LEFT,  BUTTON_ICON_RIGHT,  BUTTON_ICON_TOP,      BUTTON_ICON_BOTTOM,
    BUTTON_ICON_ATTACHED, BUTTON_SHADOW_TEXT, BUTTON_INSET_TEXT, BUTTON_CHISELED_TEXT};

INT_S16 s16(INT_S32 v) { return static_cast<INT_S16>(v); }

// The button's rectangle.
void clip_to(IMAGE* s, const WM_SCREEN_OBJECT& o) {
  s->intersect_clip(o.x, o.y, s16(o.x + o.width - 1), s16(o.y + o.height - 1));
}

// The picture at (ix, iy); a disabled one fades under the background as it
// was, laid back over it at 208/255.
void draw_icon_at(IMAGE* s, IMAGE& p, INT_S16 ix, INT_S16 iy, bool enabled) {
  if (enabled) {
    p.draw_to(ix, iy, s, BLIT_BLEND);
    return;
  }
  IMAGE cover(p.width, p.height);
  cover.grab_from(ix, iy, s, BLIT_COPY);
  p.draw_to(ix, iy, s, BLIT_BLEND);
  cover.set_alpha(kDisabledIconCover, 1, 0);
  cover.draw_to(ix, iy, s, BLIT_BLEND);
}

// The text's clip: from `top` to `bottom`, and across the inner rectangle,
// widened on the icon's side by half of what an attached icon (`p`, null for
// none) took of it.
void clip_for_text(IMAGE* s, const PLACEMENT& place, const CONTENT_BOX& box, INT_S32 x_spacing, const IMAGE* p,
                   INT_S32 top, INT_S32 bottom) {
  INT_S32 left = box.x + box.left_gap, right = box.x2 - box.right_gap;
  if (p && place.icon_attached && place.icon_left) {
    left = box.x + box.left_gap + (x_spacing + p->width) / 2;
    right = box.x2 + x_spacing - box.right_gap + p->width / 2;
  } else if (p && place.icon_attached && place.icon_right) {
    left = box.x + box.left_gap - (x_spacing + p->width) / 2;
    right = box.x2 - x_spacing - box.right_gap - p->width / 2;
  }
  s->intersect_clip(s16(left), s16(top), s16(right), s16(bottom));
}

}  // namespace

int button_state_skin(const BUTTON_SKIN_STATE& look, INT_U32 usable) {
  auto has = [usable](int skin) { return ((usable >> skin) & 1u) != 0; };
  if (look.flashing && has(BUTTON_SKIN_FLASHING)) return BUTTON_SKIN_FLASHING;
  if (look.pressed && has(BUTTON_SKIN_HIGHLIGHTED)) return BUTTON_SKIN_HIGHLIGHTED;
  if (look.active) {
    // The active skins, as far as there are any; else the plain ones below.
    if (!look.enabled && has(BUTTON_SKIN_ACTIVE_DISABLED)) return BUTTON_SKIN_ACTIVE_DISABLED;
    if (look.indented && has(BUTTON_SKIN_ACTIVE_DOWN)) return BUTTON_SKIN_ACTIVE_DOWN;
    if (look.hovered && has(BUTTON_SKIN_ACTIVE_OVER)) return BUTTON_SKIN_ACTIVE_OVER;
    if (has(BUTTON_SKIN_ACTIVE_UP)) return BUTTON_SKIN_ACTIVE_UP;
  }
  if (!look.enabled && has(BUTTON_SKIN_DISABLED)) return BUTTON_SKIN_DISABLED;
  if (look.indented) return BUTTON_SKIN_DOWN;  // a skinned button always has it
  if (look.hovered && has(BUTTON_SKIN_OVER)) return BUTTON_SKIN_OVER;
  return BUTTON_SKIN_UP;
}

bool WM_BUTTON::looks_hovered() { return hover || wm_focus_object == this || default_button; }

void WM_BUTTON::draw() {
  IMAGE* s = wm_surface;
  if (!s) return;
  const SAVED_CLIP saved(s);
  clip_to(s, *this);

  const bool hovered = looks_hovered();
  const INKS ink = choose_inks(hovered);
  const bool indented = follow_indent();
  if (has_state_skins())
    draw_state_skin(s, hovered, indented);
  else
    paint_face(s, ink, indented);
  const INT_S32 down = content_offset(indented);
  draw_icon_and_text(s, ink.text, hovered, down);

  // The arrows may reach into the gaps: the button's clip again.
  saved.restore();
  clip_to(s, *this);
  draw_arrows(ink, down);

  if (drag_shown && drag_image_allowed) draw_drag_image();
  // The button may be gone here (deleted by its drag copy's draw): only the
  // surface is touched.
  saved.restore();
}

// The flashing and pressed backgrounds win; the hover text colour wins.
WM_BUTTON::INKS WM_BUTTON::choose_inks(bool hovered) {
  INKS ink = {back_colour, 0, 0, text_colour};
  if (hovered && is_set(mouse_over_colour)) ink.back = mouse_over_colour;
  if (state) ink.back = active_back_colour;
  if (pressed && is_set(highlight_colour)) ink.back = highlight_colour;
  if (flash_showing && is_set(flashing_back_colour)) ink.back = flashing_back_colour;
  get_bevel_colours(this, &ink.back, &ink.dark, &ink.light);
  if (state && is_set(active_text_colour)) ink.text = active_text_colour;
  if (pressed && is_set(highlight_text_colour)) ink.text = highlight_text_colour;
  if (flash_showing && is_set(flashing_text_colour)) ink.text = flashing_text_colour;
  if (hovered && is_set(mouse_over_text_colour)) ink.text = mouse_over_text_colour;
  return ink;
}

// The indent follows the press (and the active state, when asked) unless the
// style fixed the border. True when the button is drawn indented.
bool WM_BUTTON::follow_indent() {
  if (!(button_flags & BUTTON_FIXED_BORDER)) {
    if (pressed || (indent_when_active && state))
      border_mask |= kIndented;
    else
      border_mask &= static_cast<INT_U16>(~kIndented);
  }
  return (border_mask & kIndented) != 0;
}

// The pixel the text and icon sink by when the button is down: only with a
// border to sink into, never when disabled.
INT_S32 WM_BUTTON::content_offset(bool indented) const {
  if (!enabled || !(border_mask & kSides)) return 0;
  if (button_flags & BUTTON_FIXED_BORDER) return indented ? 1 : 0;
  return (pressed || (indent_when_active && state)) ? 1 : 0;
}

void WM_BUTTON::draw_state_skin(IMAGE* s, bool hovered, bool indented) {
  INT_U32 usable = 0;
  for (int i = 0; i < BUTTON_SKIN_COUNT; ++i)
    if (state_skins[i].is_valid()) usable |= 1u << i;
  const BUTTON_SKIN_STATE look = {flash_showing != 0, pressed != 0, state != 0, enabled != 0, indented, hovered};
  state_skins[button_state_skin(look, usable)].draw(x, y, s16(x + width - 1), s16(y + height - 1),
                                                    (button_flags & BUTTON_DONT_RESIZE_SKIN) ? 0 : 1, s, 0);
}

// The face of an unskinned button, then its border.
void WM_BUTTON::paint_face(IMAGE* s, const INKS& ink, bool indented) {
  const INT_S16 x2 = s16(x + width - 1), y2 = s16(y + height - 1);
  const INT_S16 radius = face_radius(x, y, x2, y2);
  // A pressed button in its highlight colour is flat.
  const bool flat = pressed && is_set(highlight_colour);
  const bool inverted = indented && (button_flags & BUTTON_INVERT_VFADING);
  FACE_FADING how = FACE_FLAT;
  if ((button_flags & BUTTON_HFADING) && !flat)
    how = FACE_HFADING;
  else if ((button_flags & BUTTON_VFADING) && !flat)
    how = inverted ? FACE_VFADING_INVERTED : FACE_VFADING;
  const bool darkened = (button_flags & BUTTON_DARKENED) && !(flash_showing && is_set(flashing_back_colour));
  fill_face(s, x, y, x2, y2, radius, border_mask, darkened, ink.back, fading_colour, how);

  if (!border_mask) return;
  const COLOUR outline = wm_outline_colour;
  if (button_flags & BUTTON_TEXT_COLOUR_OUTLINE) wm_outline_colour = ink.text;
  draw_border(x, y, x2, y2, border_mask, &ink.back, 1, radius);
  wm_outline_colour = outline;
}

INT_S32 WM_BUTTON::text_room() const {
  INT_S32 room = width - left_gap - right_gap;
  // Arrows stand in squares at the ends; a centred text keeps clear of both.
  const INT_S32 left = (button_flags & BUTTON_ARROW_LEFT) ? height : 0;
  const INT_S32 right = (button_flags & (BUTTON_ARROW_RIGHT | BUTTON_ARROW_UP | BUTTON_ARROW_DOWN)) ? height : 0;
  if (button_flags & (BUTTON_TEXT_LEFT | BUTTON_TEXT_RIGHT))
    room -= left + right;
  else
    room -= 2 * std::max(left, right);
  // An attached icon beside the text moves it aside; others have slots of
  // their own in the gaps, or lie under the text.
  const PLACEMENT place(button_flags, kPlacementBits);
  const INT_S32 icon_w = std::max(icon.width, over_icon.width);
  if (place.icon_attached && (place.icon_left || place.icon_right) && icon_w > 0) room -= icon_w + x_spacing;
  return room;
}

std::string WM_BUTTON::shown_text() {
  const bool flashing = flash_showing != 0;
  const char* t = text;
  if (flashing) t = flashing_text.tag == TV_TEXT ? flashing_text.value.text : nullptr;
  if (!t) return std::string();
  std::string drawn = literal_text && !flashing ? literal_text_form(t) : std::string(t);
  IMAGE* s = wm_surface;
  if (shorten_text == BUTTON_SHORTEN_NONE || !s || (button_flags & BUTTON_WRAP_TEXT)) return drawn;
  const TEXT_FONT font_used(s, font, font_w, font_h);
  const INT_S32 room = text_room();
  // Measuring a long text at every draw costs: the last shortening is kept.
  SHORTENED& last = shortened_;
  const INT_S32 font_key[3] = {font_used.id, font_used.w, font_used.h};
  if (last.how == shorten_text && last.room == room && std::equal(font_key, font_key + 3, last.font) &&
      last.source == drawn)
    return last.shown;
  const TEXT_MEASURE measure = [&](const char* u) { return font_used.width(s, u); };
  std::string shown;
  switch (shorten_text) {
    case BUTTON_SHORTEN_ENDS:
      shown = shorten_name_text(drawn.c_str(), room, measure);
      break;
    case BUTTON_SHORTEN_PATH:
      shown = shorten_path_text(drawn.c_str(), room, measure);
      break;
    default:
      shown = shorten_menu_text(drawn.c_str(), room, measure);
      break;
  }
  last.how = shorten_text;
  last.room = room;
  std::copy(font_key, font_key + 3, last.font);
  last.source = std::move(drawn);
  last.shown = shown;
  return shown;
}

// The icon in its slot (an attached one moves the text aside), then the
// text, each clipped to its room. A one-line text keeps its whole cell inside
// the button: gaps that leave less room than the font's height (a menu row
// is the font's height and little more) must not cut off what lies low in
// the cell, such as an underscore.
void WM_BUTTON::draw_icon_and_text(IMAGE* s, COLOUR tc, bool hovered, INT_S32 down) {
  const std::string shown = shown_text();
  const TEXT_FONT font_used(s, font, font_w, font_h);
  const INT_S32 tw = font_used.width(s, shown.c_str());
  const INT_S32 th = font_used.h;
  const PLACEMENT place(button_flags, kPlacementBits);
  const CONTENT_BOX box = {x, y, x + width - 1, y + height - 1, left_gap, right_gap, top_gap, bottom_gap};
  const bool one_line = !(button_flags & BUTTON_WRAP_TEXT);
  INT_S32 tx, ty;
  place_text(place, box, tw, th, down, &tx, &ty);
  if (one_line) {
    // The cell as drawn (down included) inside the button, where it fits.
    if (ty + down + th > y + height) ty = y + height - th - down;
    if (ty < y) ty = y;
  }

  IMAGE* p = nullptr;
  if (hovered && over_icon.width)
    p = &over_icon;
  else if (icon.width)
    p = &icon;
  if (p) {
    const ICON_SLOT slot = place_icon(place, box, x_spacing, y_spacing, p->width, p->height, tw, th, &tx, &ty);
    const SAVED_CLIP before_icon(s);
    clip_to_icon_slot(s, place, box, slot);
    draw_icon_at(s, *p, s16(slot.x1 + (slot.x2 - slot.x1 - p->width) / 2 + down),
                 s16(slot.y1 + (slot.y2 - slot.y1 - p->height) / 2 + down), enabled != 0);
    before_icon.restore();
  }
  // Down the inner rectangle, and the whole of a one-line text's cell.
  INT_S32 clip_top = box.y + top_gap, clip_bottom = box.y2 - bottom_gap;
  if (one_line) {
    clip_top = std::min(clip_top, ty + down);
    clip_bottom = std::max(clip_bottom, ty + down + th - 1);
  }
  clip_for_text(s, place, box, x_spacing, p, clip_top, clip_bottom);

  if (shown.empty()) return;
  // Disabled text is always chiselled, without shadow or inset.
  INT_U16 word = place.text_word;
  if (!enabled)
    word = static_cast<INT_U16>((word & ~(TEXT_EFFECT_SHADOW | TEXT_EFFECT_EMBOSS)) | TEXT_EFFECT_BEVEL);
  const COLOUR* underline = is_set(underline_colour) ? &underline_colour : nullptr;
  if (!one_line)
    s->draw_text_box(s16(box.x + left_gap + down), s16(box.y + top_gap + down), s16(box.x2 - right_gap + down),
                     s16(box.y2 - bottom_gap + down), &tc, nullptr, underline, font_used.id, font_used.w,
                     font_used.h, shown.c_str(), word);
  else
    s->draw_text(s16(tx + down), s16(ty + down), &tc, nullptr, underline, font_used.id, font_used.w, font_used.h,
                 shown.c_str(), word);
}

// The left arrow in the square at the left end, the others in the square at
// the right end; engraved when disabled.
void WM_BUTTON::draw_arrows(const INKS& ink, INT_S32 down) {
  const INT_S32 b = border_width(1);
  struct ARROW {
    INT_U32 bit;
    INT_S32 direction;
  };
  const ARROW arrows[] = {{BUTTON_ARROW_LEFT, kArrowLeft},
                          {BUTTON_ARROW_RIGHT, kArrowRight},
                          {BUTTON_ARROW_UP, kArrowUp},
                          {BUTTON_ARROW_DOWN, kArrowDown}};
  for (const ARROW& a : arrows) {
    if (!(button_flags & a.bit)) continue;
    const INT_S32 ax1 = a.direction == kArrowLeft ? x + b : x + width - height + b;
    const INT_S32 ax2 = a.direction == kArrowLeft ? x + height - 1 - b : x + width - 1 - b;
    const INT_S32 ay1 = y + b, ay2 = y + height - 1 - b;
    if (enabled) {
      draw_arrow(this, s16(ax1 + down), s16(ay1 + down), s16(ax2 + down), s16(ay2 + down), &ink.text, a.direction,
                 0, 0);
    } else {
      draw_arrow(this, s16(ax1 + 1), s16(ay1 + 1), s16(ax2 + 1), s16(ay2 + 1), &ink.light, a.direction, 0, 0);
      draw_arrow(this, s16(ax1), s16(ay1), s16(ax2), s16(ay2), &ink.dark, a.direction, 0, 0);
    }
  }
}

// The drag image at the pointer, anywhere on the surface: the drag icon, else
// the dragging skin, else a translucent copy of the button that its own draw
// paints. That draw may delete the button: nothing of it is touched then.
void WM_BUTTON::draw_drag_image() {
  IMAGE* s = wm_surface;
  if (!s) return;
  s->set_clip(s->x, s->y, s16(s->x + s->width - 1), s16(s->y + s->height - 1));
  const INT_S16 dx = s16(drag_x + grab_dx), dy = s16(drag_y + grab_dy);
  if (drag_icon.width) {
    drag_icon.draw_to(dx, dy, s, BLIT_BLEND);
    return;
  }
  if (state_skins[BUTTON_SKIN_DRAGGING].is_valid()) {
    state_skins[BUTTON_SKIN_DRAGGING].draw(dx, dy, s16(dx + width - 1), s16(dy + height - 1), 1, s, 0);
    return;
  }
  IMAGE under(width, height);
  under.grab_from(dx, dy, s, BLIT_COPY);
  const INT_S16 home_x = x, home_y = y;
  x = dx;
  y = dy;
  bool lives;
  {
    const NO_DRAG_IMAGE nested;
    lives = wm_call_survives(this, [&] { draw(); });
  }
  if (!lives) return;
  x = home_x;
  y = home_y;
  under.set_alpha(kDragCopyCover, 0, 0);
  under.draw_to(dx, dy, s, BLIT_BLEND);
}
