// The text edit box: construction, text and selection, layout arithmetic and
// the character filters.
#include "wm_text_edit.h"

#include <cctype>
#include <cstring>

#include "folder.h"
#include "input.h"
#include "page_manager.h"
#include "sound.h"
#include "style_set.h"
#include "wm_globals.h"
#include "../wm_internal.h"
#include "../wm_platform.h"

namespace {

// Keys pressed before a box existed must not act on it.
const INT_S32 kStaleKeys[] = {97, 100, 102, 103, 36, 107};

// A colour counts as set only when its top byte is nonzero: 0x00FF0000 is unset, so the
// constructor keeps the colour that init chose, while 0x01FF0000 replaces it.
bool is_set(COLOUR c) { return (c >> 24) != 0; }

struct FLAG_MAP {
  INT_U32 style_bit;
  INT_U16 edit_bit;
};
// Each listed style bit found in ssf sets its edit bit one to one. Style bits missing from this
// table never reach edit_flags.
const FLAG_MAP kStyleFlags[] = {
    {ssf_icon_left, TEXT_EDIT_ICON_LEFT},       {ssf_icon_right, TEXT_EDIT_ICON_RIGHT},
    {ssf_icon_top, TEXT_EDIT_ICON_TOP},         {ssf_icon_bottom, TEXT_EDIT_ICON_BOTTOM},
    {ssf_dont_resize_image, TEXT_EDIT_DONT_RESIZE_IMAGE},
    {ssf_darkened_background, TEXT_EDIT_DARKENED},
};

// The two border flags exclude each other and both need ssf_draw_border. With draw, indent and
// outstanding all set, only TEXT_EDIT_INDENT_BORDER results. The password bit is read from ssef,
// all other bits from ssf.
INT_U16 edit_flags_from_style(const WM_STYLE_SET* style) {
  INT_U16 flags = 0;
  const INT_U32 ssf = style->ssf;
  if ((ssf & ssf_draw_border) && (ssf & ssf_indent_border))
    flags |= TEXT_EDIT_INDENT_BORDER;
  else if ((ssf & ssf_draw_border) && (ssf & ssf_outstanding_border))
    flags |= TEXT_EDIT_RAISED_BORDER;
  if (style->ssef & ssef_te_password) flags |= TEXT_EDIT_PASSWORD;
  for (const FLAG_MAP& m : kStyleFlags)
    if (ssf & m.style_bit) flags |= m.edit_bit;
  return flags;
}

// Letters and digits as the C locale classifies them: ASCII only, whatever
// locale the process runs in.
bool ascii_letter(INT_U16 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(INT_U16 c) { return c >= '0' && c <= '9'; }

}  // namespace

WM_TEXT_EDIT::WM_TEXT_EDIT(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 max_len, const char* txt,
                           const WM_STYLE_SET* style, WM_ACTION_CALLBACK callback,
                           INT_WORD arg1, INT_WORD arg2)
    : WM_SCREEN_OBJECT(style->visible, callback, arg1, arg2) {
  shading_type = style->shading_type;
  edit_flags = edit_flags_from_style(style);
  init(px, py, w, max_len, txt, &style->fg_colour, &style->bg_colour, style->font_id,
       style->font_x_sz, style->font_y_sz, style->border_left_gap, style->border_right_gap,
       style->border_top_gap, style->border_bottom_gap);
  // A loaded style with a base image makes load_images copy that frame. Otherwise the named file
  // is loaded. An empty or null filename loads nothing.
  if (style->image_filename && style->image_filename[0])
    load_images(style->image_path, style->image_filename, style);
  // These overrides must follow init, which sets the cursor colour to the text colour and derives
  // the highlight colour. Only colours with a nonzero top byte replace those defaults.
  if (is_set(style->bevel_colour)) colour = style->bevel_colour;
  if (is_set(style->active_text_colour)) cursor_colour = style->active_text_colour;
  if (is_set(style->highlight_colour)) highlight_colour = style->highlight_colour;
}

WM_TEXT_EDIT::~WM_TEXT_EDIT() {
  wm_release_dying_object(this);
  background_frame.release();
}

void WM_TEXT_EDIT::init(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 max_len, const char* txt,
                        const COLOUR* text_col, const COLOUR* back_col, INT_U8 fnt, INT_S16 fw,
                        INT_S16 fh, INT_S16 lg, INT_S16 rg, INT_S16 tg, INT_S16 bg) {
  // A font above 254, or a width or height of -1, means the surface's own. With no wm_surface the
  // raw value stays, so a height of -1 is kept as it is.
  font = static_cast<INT_S8>(fnt > 254 && wm_surface ? wm_surface->font : fnt);
  font_w = fw == -1 && wm_surface ? wm_surface->font_width : fw;
  font_h = fh == -1 && wm_surface ? wm_surface->font_height : fh;
  const INT_S16 border = static_cast<INT_S16>(border_width(1));
  // A gap of -1 takes border_width(1). Any other value, 0 included, is used as given.
  left_gap = lg == -1 ? border : lg;
  right_gap = rg == -1 ? border : rg;
  top_gap = tg == -1 ? border : tg;
  bottom_gap = bg == -1 ? border : bg;
  x = px;
  y = py;
  width = w;
  // The height is derived and never passed in. For example, gaps of 2 and 3 with a 16-pixel font
  // give 21.
  height = static_cast<INT_S16>(top_gap + bottom_gap + font_h);
  // max_length must be stored before set_text, which cuts the first text to it.
  max_length = max_len;
  // -1 marks no selection at both ends, and no drag in progress for drag_x.
  sel_start = sel_end = -1;
  drag_x = -1;
  char_filter = nullptr;
  return_pressed = left_down = notify_on_change = 0;
  enabled = 1;
  focusable = 1;
  set_text(txt);
  // A null colour pointer gives 0, which is_set treats as unset. That is why the contrast step
  // below runs only when a real background exists.
  text_colour = cursor_colour = text_col ? *text_col : 0;
  back_colour = back_col ? *back_col : 0;
  choose_text_colour(&highlight_colour, &text_colour);
  if (is_set(back_colour)) ensure_colour_contrast(&highlight_colour, &back_colour, 0);
  kind |= WM_KIND_TEXT_EDIT;
  if (wm_object_created_hook) wm_object_created_hook(this, wm_object_created_hook_arg);
  // Only the most recent pending key is compared against kStaleKeys. At most one key is taken.
  const INT_S32 pending = wm_last_key();
  for (INT_S32 k : kStaleKeys)
    if (pending == k) {
      wm_take_key();
      break;
    }
}

void WM_TEXT_EDIT::set_text(const char* new_text) {
  // The selection's ends belong to the old text.
  clear_selection();
  // A null text gives an empty text with the cursor at 0. Otherwise the text is cut to max_length
  // when max_length is not negative: "abcdefg" with max_length 5 becomes "abcde", and the cursor
  // goes to 5, the end.
  if (!new_text) {
    text.set("");
    cursor = 0;
  } else {
    text.set(new_text);
    if (max_length >= 0 && text.length() > max_length) text.text[max_length] = 0;
    cursor = static_cast<INT_S16>(text.length());
  }
  show();
}

void WM_TEXT_EDIT::set_max_length(INT_S16 new_max) {
  // Zero and negative limits are ignored here, so the limit can only be changed to a positive
  // length.
  if (new_max <= 0) return;
  max_length = new_max;
  if (text.length() > max_length) {
    // The selection is cleared before cutting, because its ends could lie past the new end.
    clear_selection();
    text.text[max_length] = 0;
    cursor = static_cast<INT_S16>(text.length());
  }
  show();
}

void WM_TEXT_EDIT::select_all() {
  const INT_S16 len = static_cast<INT_S16>(text.length());
  // Returns without redrawing when the text is empty or already wholly selected.
  if (len == 0 || (sel_start == 0 && sel_end == len)) return;
  sel_start = 0;
  sel_end = len;
  show();
}

void WM_TEXT_EDIT::clear_selection() {
  if (sel_start == -1 && sel_end == -1) return;
  // show() runs while the old selection ends are still in place, and only then are they reset.
  show();
  sel_start = sel_end = -1;
}

// A click sound plays only when both a handle and a name are present. The result is the callback's
// value, or 0 when there is no callback. The survival answer of wm_call_survives is discarded.
INT_S32 WM_TEXT_EDIT::notify(INT_U8 with_sound) {
  if (with_sound) {
    WM_CLICK_SOUND& s = wm_click_sound;
    if (s.handle && s.name[0]) play_sound_file(s.handle, s.channel, &s.folder, s.name, s.volume, s.pan, 0);
  }
  INT_S32 result = 0;
  if (action_callback)
    (void)wm_call_survives(this, [&] { result = action_callback(this, action_arg1, action_arg2); });
  return result;
}

INT_U8 WM_TEXT_EDIT::load_images(const char* folder_path, const char* base_name,
                                 const WM_STYLE_SET* style) {
  if (style && style->is_loaded()) {
    if (const SKIN_FRAME* base = style->state_images[STYLE_IMAGE_BASE])
      background_frame.copy_from(base);
    return has_images();
  }
  // Reached only when the style is not loaded. An empty or null name releases any images and
  // reports 0.
  if (!base_name || !base_name[0]) {
    release_images();
    return 0;
  }
  background_frame.load(folder_path, base_name, 0);
  return has_images();
}

INT_U8 WM_TEXT_EDIT::load_images_from_folder(FOLDER* folder, const char* base_name,
                                             const WM_STYLE_SET* style) {
  // A null folder passes a null path on to load_images.
  return load_images(folder ? folder->native_path_text() : nullptr, base_name, style);
}

// ---- Layout ---------------------------------------------------------------

INT_S16 WM_TEXT_EDIT::first_shown(IMAGE* surface, INT_U8 fnt, INT_S16 fw, INT_S16 fh,
                                  const char* txt, INT_S16 cur, INT_S16 avail, INT_S32 w_width) {
  if (!surface || !txt) return 0;
  // The width of "W" is clamped to at least 1, so the division cannot be by zero.
  if (w_width < 1) w_width = 1;
  // The estimate is the number of widest characters that fit. For example, avail 100 and a "W"
  // width of 10 give est 10. Only when the cursor lies past that estimate does the start move
  // forward. With the cursor at 15, s stops at 5 at most, because s + est must stay below cur.
  const INT_S32 est = avail / w_width;
  const INT_S32 len = static_cast<INT_S32>(std::strlen(txt));
  INT_S32 s = 0;
  if (est < cur) {
    // Never beyond the end: a box narrower than its gaps shows nothing.
    while (s < len && s + est < cur &&
           surface->text_width(fnt, static_cast<INT_U16>(fw), static_cast<INT_U16>(fh), txt + s) >
               avail)
      ++s;
  }
  return static_cast<INT_S16>(s);
}

INT_S32 WM_TEXT_EDIT::masks_that_fit(INT_S32 length, INT_S32 avail, INT_S32 mask_width) {
  if (mask_width < 1) mask_width = 1;
  if (avail <= 0) return 0;
  // For example, avail 100 and mask width 10 give 99 / 10 = 9, because 10 masks would fill all 100
  // pixels. The result is capped at length.
  INT_S32 n = (avail - 1) / mask_width;  // the largest n with n * mask_width < avail
  return n < length ? n : length;
}

INT_S16 WM_TEXT_EDIT::first_shown_now() {
  if (!wm_surface) return 0;
  const INT_S32 w_width = wm_surface->text_width(static_cast<INT_U8>(font), static_cast<INT_U16>(font_w),
                                                 static_cast<INT_U16>(font_h), "W");
  // The room passed is width - 1 - left_gap - right_gap, the same inner width that char_x and
  // char_index_at rely on.
  return first_shown(wm_surface, static_cast<INT_U8>(font), font_w, font_h, text.text ? text.text : "",
                     cursor, static_cast<INT_S16>(width - 1 - left_gap - right_gap), w_width);
}

INT_S16 WM_TEXT_EDIT::char_x(INT_S16 index) {
  const char* t = text.text ? text.text : "";
  const INT_S32 len = static_cast<INT_S32>(std::strlen(t));
  const INT_S16 s = first_shown_now();
  auto tail = [&](INT_S32 from) -> INT_S32 {
    if (from >= len || !wm_surface) return 0;
    return wm_surface->text_width(static_cast<INT_U8>(font), static_cast<INT_U16>(font_w),
                                  static_cast<INT_U16>(font_h), t + from);
  };
  // The x position comes from the difference of two tail widths. With the first shown character at
  // 2 and index 5, width(t+2) - width(t+5) is the width of characters 2 to 4. A negative index is
  // measured from 0, and an index at or past the end gives a tail of 0.
  return static_cast<INT_S16>(x + left_gap + tail(s) - tail(index < 0 ? 0 : index));
}

INT_S16 WM_TEXT_EDIT::char_index_at(INT_S16 px) {
  const char* t = text.text ? text.text : "";
  const INT_S16 len = static_cast<INT_S16>(std::strlen(t));
  // Points left of the left gap map to 0. Points at or right of the inner right edge map to the
  // length.
  if (px < x + left_gap) return 0;
  if (px >= x + width - right_gap) return len;
  const INT_S32 d = px - x - left_gap;
  const INT_S16 s = first_shown_now();
  const INT_S32 n = len - s;
  if (n <= 0 || !wm_surface) return len;
  INT_S32 previous = 0;
  for (INT_S32 count = 1; count <= n; ++count) {
    const INT_S32 w = wm_surface->text_width(static_cast<INT_U8>(font), static_cast<INT_U16>(font_w),
                                             static_cast<INT_U16>(font_h), t + s,
                                             static_cast<INT_U32>(count));
    // The scan stops at the first prefix at least d wide and then takes the nearer boundary. For
    // example, previous 18, w 26 and d 21 give 3 < 5, so the boundary before is chosen. The last
    // character stops the scan even when narrower than d.
    if (w >= d || count == n) {
      INT_S32 at = s + count;
      if (d - previous < w - d) --at;  // the boundary before is nearer; a tie keeps this one
      return static_cast<INT_S16>(at > len ? len : at);
    }
    previous = w;
  }
  return len;
}

// ---- Focus ----------------------------------------------------------------

void WM_TEXT_EDIT::take_focus() {
  // had_focus is captured before the base call changes the focus. Text entry begins in every case,
  // but the discard, the select-all and the focus_text record happen only when focus is newly
  // gained here. focus_text is the text that Ctrl+Z in handle_char restores.
  const bool had_focus = wm_focus_object == this;
  // A focus callback may delete the box.
  if (!wm_call_survives(this, [&] { WM_SCREEN_OBJECT::take_focus(); })) return;
  KEYBOARD::begin_text_entry();
  if (had_focus || wm_focus_object != this) return;
  // Whatever the path to the focus (a click, Tab, a dialog opening): what
  // was typed before it belongs to no box.
  KEYBOARD::discard_chars();
  select_all();
  focus_text.set(text.text ? text.text : "");
}

// ---- Filters --------------------------------------------------------------

INT_U8 WM_TEXT_EDIT::filter_letters(INT_U16 c) {
  // Accepts ASCII letters, the apostrophe, the hyphen and code 127. The next two filters build on
  // this one, so filter_letters_digits also accepts spaces.
  return ascii_letter(c) || c == '\'' || c == '-' || c == 127 ? 1 : 0;
}

INT_U8 WM_TEXT_EDIT::filter_letters_spaces(INT_U16 c) {
  return filter_letters(c) || c == ' ' ? 1 : 0;
}

INT_U8 WM_TEXT_EDIT::filter_letters_digits(INT_U16 c) {
  return filter_letters_spaces(c) || ascii_digit(c) ? 1 : 0;
}

INT_U8 WM_TEXT_EDIT::filter_file_name(INT_U16 c) {
  static const char kMarks[] = " @.-+!$%()_=[]{};:#~";
  if (ascii_letter(c) || ascii_digit(c)) return 1;
  // The c != 0 test keeps strchr from matching the string terminator. The c < 128 test matters
  // because strchr converts its argument to char, so 0x140 would otherwise match '@'.
  return c != 0 && c < 128 && std::strchr(kMarks, static_cast<int>(c)) ? 1 : 0;
}
