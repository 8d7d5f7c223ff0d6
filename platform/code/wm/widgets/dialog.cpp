// Dialog base: the module's globals, construction, layout, caption, frame
// skin, input and dragging. Drawing is in dialog_draw.cpp, fades and slides
// in dialog_transitions.cpp.
#include "wm_dialog.h"

#include <new>
#include <vector>

#include "../wm_platform.h"
#include "errors.h"
#include "folder.h"
#include "window.h"
#include "wm_globals.h"
#include "wm_script.h"
#include "../wm_internal.h"

// Each dialog copies these in init unless its constructor gets its own effects, so a change here
// reaches only dialogs made afterwards.
DIALOG_EFFECTS wm_dialog_effects = {0x047C, 300, 1000, 192};
// Nonzero moves the dialog itself on every pass of a drag; zero moves an XOR outline instead and
// places the dialog only when the button is released.
INT_U8 wm_dialog_live_drag = 1;
// Set by the first call to init_default_styles; clearing it makes the next call write the three
// default styles again.
INT_U8 wm_dialog_styles_ready = 0;

// Never destroyed: dialogs copy them up to the end of the process.
WM_STYLE_SET& wm_get_dialog_background_style() {
  // Built on first use and kept in a function static, so it exists before any dialog is
  // constructed, whatever the order of static initialisation.
  static WM_STYLE_SET* style = new WM_STYLE_SET();
  return *style;
}
WM_STYLE_SET& wm_get_dialog_title_style() {
  static WM_STYLE_SET* style = new WM_STYLE_SET();
  return *style;
}
WM_STYLE_SET& wm_get_dialog_button_style() {
  static WM_STYLE_SET* style = new WM_STYLE_SET();
  return *style;
}

namespace {

const INT_U16 kRoundedCorners = 0xF0;
// Each border gap of the default button style is the unset gap grown by 5.
// Set, not added to, so that a run after the ready flag was cleared (a test
// fixture that starts every case afresh) gives the same gaps.
const INT_S16 kUnsetGap = -1;
const INT_S16 kButtonGapIncrease = 5;
const INT_U32 kLeftButtonBit = 1u << 0;

const WM_STYLE_SET* chosen(const WM_STYLE_SET* given, WM_STYLE_SET& fallback) {
  // Filling the defaults here, inside the member initialisers, makes sure they are ready before
  // the constructor copies the chosen style.
  WM_DIALOG::init_default_styles();
  return given ? given : &fallback;
}

// A colour given to the colour form replaces the default unless it is null
// or unset (alpha 0).
void take_colour(COLOUR* field, const COLOUR* given) {
  // Alpha is the top byte: 0x00FF0000 counts as unset and is ignored, while 0xFFFF0000 replaces
  // the field.
  if (given && (*given >> 24)) *field = *given;
}

}  // namespace

// Writes only the fields below, once per ready flag; every other field keeps what WM_STYLE_SET
// gave it.
void WM_DIALOG::init_default_styles() {
  if (wm_dialog_styles_ready) return;
  wm_dialog_styles_ready = 1;
  WM_STYLE_SET& frame = wm_dialog_background_style;
  frame.shading_type = 4;
  frame.fg_colour = 0xFF0000FFu;
  frame.bg_colour = 0xFFC0C0C0u;
  // The frame drops the rounded-corner bits, while the button style further down sets them.
  frame.shading_flags = static_cast<INT_U16>(frame.shading_flags & ~kRoundedCorners);
  WM_STYLE_SET& title = wm_dialog_title_style;
  title.shading_type = 4;
  title.fg_colour = 0xFF000000u;
  title.bg_colour = 0xFFFF0000u;
  WM_STYLE_SET& button = wm_dialog_button_style;
  button.shading_type = 4;
  button.fg_colour = 0xFF000000u;
  button.bg_colour = 0xFFC0C0C0u;
  button.highlight_colour = 0xFFFF0000u;
  button.highlight_text_colour = 0xFF000000u;
  button.ssf = ssf_draw_border;
  button.shading_flags = static_cast<INT_U16>(button.shading_flags | kRoundedCorners);
  for (INT_S16* gap : {&button.border_left_gap, &button.border_right_gap, &button.border_top_gap,
                       &button.border_bottom_gap})
    *gap = static_cast<INT_S16>(kUnsetGap + kButtonGapIncrease);
}

// The dialog keeps copies of the three styles, so later changes to the defaults or to the caller's
// sets do not reach it; only this form loads a frame skin from its style.
WM_DIALOG::WM_DIALOG(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const char* title,
                     const WM_STYLE_SET* frame, const WM_STYLE_SET* caption_style,
                     const WM_STYLE_SET* buttons, const DIALOG_EFFECTS* fx)
    : WM_SCREEN_OBJECT(chosen(frame, wm_dialog_background_style)->visible, nullptr, 0, 0),
      style(*chosen(frame, wm_dialog_background_style)),
      title_style(*chosen(caption_style, wm_dialog_title_style)),
      button_style(*chosen(buttons, wm_dialog_button_style)),
      frame_skin(&wm_skin_cache),
      blend_image(-1, -1) {
  init(px, py, w, h, title, fx);
  apply_style_skin();
}

WM_DIALOG::WM_DIALOG(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const char* title,
                     const COLOUR* frame_bg, const COLOUR* frame_fg, const COLOUR* caption_bg,
                     const COLOUR* caption_fg, const COLOUR* button_bg, const COLOUR* button_fg,
                     const COLOUR* button_highlight, const COLOUR* button_highlight_text,
                     INT_U8 vis, const DIALOG_EFFECTS* fx)
    : WM_SCREEN_OBJECT(vis, nullptr, 0, 0),
      style(*chosen(nullptr, wm_dialog_background_style)),
      title_style(wm_dialog_title_style),
      button_style(wm_dialog_button_style),
      frame_skin(&wm_skin_cache),
      blend_image(-1, -1) {
  // Each colour applies to this dialog's own copy of the style and only when given with a nonzero
  // alpha; the other fields stay the defaults.
  take_colour(&style.bg_colour, frame_bg);
  take_colour(&style.fg_colour, frame_fg);
  take_colour(&title_style.bg_colour, caption_bg);
  take_colour(&title_style.fg_colour, caption_fg);
  take_colour(&button_style.bg_colour, button_bg);
  take_colour(&button_style.fg_colour, button_fg);
  take_colour(&button_style.highlight_colour, button_highlight);
  take_colour(&button_style.highlight_text_colour, button_highlight_text);
  init(px, py, w, h, title, fx);
}

void WM_DIALOG::init(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const char* title,
                     const DIALOG_EFFECTS* fx) {
  width = w;
  height = h;
  button_was_down = 0;
  // -1 centres the dialog on screen 0: a width of 500 on an 800-pixel screen gives x = 150.
  if (px == -1) px = static_cast<INT_S16>((get_screen_width(0) - w) / 2);
  if (py == -1) py = static_cast<INT_S16>((get_screen_height(0) - h) / 2);
  x = px;
  y = py;
  dragging = 0;
  draggable = 1;
  drag_dx = drag_dy = 0;
  outline_x = outline_y = 0;

  // Border gaps left unset (-1) take the border width of the frame's shading type.
  const INT_S16 bw = static_cast<INT_S16>(border_width(style.shading_type));
  for (INT_S16* gap : {&style.border_left_gap, &style.border_top_gap, &style.border_right_gap,
                       &style.border_bottom_gap})
    if (*gap == -1) *gap = bw;
  if (style.cell_left_gap == -1) style.cell_left_gap = 0;
  // An unset top cell gap also takes the border width and separates the caption from the client
  // area; the other unset cell gaps become 0.
  if (style.cell_top_gap == -1) style.cell_top_gap = bw;
  if (style.cell_right_gap == -1) style.cell_right_gap = 0;
  if (style.cell_bottom_gap == -1) style.cell_bottom_gap = 0;

  caption = nullptr;
  if (title) {
    // The caption spans from the left border gap to the width less the right one; a height of -1
    // is left to the script, and a failed allocation is fatal.
    caption = new (std::nothrow)
        WM_SCRIPT(style.border_left_gap, style.border_top_gap,
                  static_cast<INT_S16>(w - style.border_right_gap), -1, &title_style, title);
    if (!caption) report_fatal_error(FATAL_DIALOG_TITLE_MEMORY, nullptr);
    WM_SCREEN_OBJECT::add_child(caption, 1);
  }

  // Everything a caller adds to the dialog lands in this manager (see add_child), placed under the
  // caption and inside the gaps.
  client_area = new WM_MANAGER();
  client_area->width = client_width();
  client_area->height = client_height();
  client_area->x = static_cast<INT_S16>(style.border_left_gap + style.cell_left_gap);
  client_area->y = static_cast<INT_S16>(caption_height());
  WM_SCREEN_OBJECT::add_child(client_area, 1);

  // The effects are copied, so the caller's structure need not outlive the call.
  effects = fx ? *fx : wm_dialog_effects;
  delete_when_closed = 0;
  immediate = 0;
  opening = 1;
  transition_ms = effects.open_delay;
  transition_start = 0;
  step_due = 1;
  start_alpha = 0;
  target_alpha = 255;
  from_x = from_y = to_x = to_y = -1;
  // With fade-in the dialog starts fully transparent, otherwise opaque.
  alpha = (effects.flags & DIALOG_FADE_IN) ? 0 : 255;

  if (visible) show();
  start_transition(1);
  kind |= WM_KIND_DIALOG;
  if (wm_object_created_hook) wm_object_created_hook(this, wm_object_created_hook_arg);
  // A bevel colour with a nonzero alpha replaces the object's colour.
  if (style.bevel_colour >> 24) colour = style.bevel_colour;
}

void WM_DIALOG::apply_style_skin() {
  // Without an image file nothing happens; an already loaded style gives its base image, and
  // otherwise the file is loaded from the style's path.
  if (!style.image_filename) return;
  if (style.is_loaded()) {
    if (style.state_images[STYLE_IMAGE_BASE])
      frame_skin.copy_from(style.state_images[STYLE_IMAGE_BASE]);
    return;
  }
  frame_skin.load(style.image_path, style.image_filename, 0);
}

WM_DIALOG::~WM_DIALOG() {
  // The order matters: focus is given up while the dialog is still whole, then any slide is
  // settled, and only then is it hidden and its skin released.
  release_focus();  // a class that lets it take the focus: told while whole
  settle_slide();
  WM_SCREEN_OBJECT::hide(0, 0);
  frame_skin.release();
}

// ---- geometry ---------------------------------------------------------------

INT_U16 WM_DIALOG::caption_height() {
  // The distance from the dialog's top to its client area: with a top gap of 4, a caption 20 high
  // and a cell top gap of 4 this is 28; without a caption it is just the top gap.
  INT_S32 h = style.border_top_gap;
  if (caption) h += caption->height + style.cell_top_gap;
  return static_cast<INT_U16>(h);
}

INT_S16 WM_DIALOG::client_width() const {
  // For example, a width of 500 with border gaps of 4 and 4 and cell gaps of 0 gives 492.
  return static_cast<INT_S16>(width - style.border_left_gap - style.border_right_gap -
                              style.cell_left_gap - style.cell_right_gap);
}

INT_S16 WM_DIALOG::client_height() {
  return static_cast<INT_S16>(height - caption_height() - style.border_bottom_gap -
                              style.cell_bottom_gap);
}

void WM_DIALOG::layout() {
  // Places the caption and client area at absolute positions from the dialog's x and y, so it is
  // called after every size change.
  if (caption) {
    caption->set_position(static_cast<INT_S16>(x + style.border_left_gap),
                          static_cast<INT_S16>(y + style.border_top_gap));
    caption->set_size(static_cast<INT_S16>(width - style.border_left_gap - style.border_right_gap),
                      caption->height, 1);
  }
  client_area->set_size(client_width(), client_height(), 1);
  client_area->set_position(static_cast<INT_S16>(x + style.border_left_gap + style.cell_left_gap),
                            static_cast<INT_S16>(y + caption_height()));
}

void WM_DIALOG::set_size(INT_S16 new_width, INT_S16 new_height, INT_U8) {
  // An unchanged size does nothing; a running slide has its start shifted before the size changes.
  if (new_width == width && new_height == height) return;
  if (slide_running()) shift_slide_start(new_width, new_height);
  WM_SCREEN_OBJECT::set_size(new_width, new_height, 0);
  layout();
}

void WM_DIALOG::add_child(WM_SCREEN_OBJECT* child, INT_U8 relative) {
  // Children given to the dialog go into the client area; the caption and the client area
  // themselves use the base class's add_child.
  client_area->add_child(child, relative);
}

void WM_DIALOG::remove_child(WM_SCREEN_OBJECT* child, INT_U8 destroy, INT_U8 relative) {
  client_area->remove_child(child, destroy, relative);
}

// ---- caption --------------------------------------------------------------------

INT_U8 WM_DIALOG::is_over_caption(INT_S16 px, INT_S16 py) {
  return caption ? caption->is_over(px, py) : 0;
}

void WM_DIALOG::set_title(const char* text) {
  if (!caption) return;
  if (caption->visible) caption->show();
  // A null title sets the empty text.
  caption->text.set_from_string(&caption->text.value, text ? text : "");
}

const char* WM_DIALOG::get_title() {
  if (!caption) return "";
  // Without a caption the result is the empty string; a caption whose text is not plain text gives
  // nullptr.
  return caption->text.tag == TV_TEXT ? caption->text.value.text : nullptr;
}

void WM_DIALOG::draw_caption() {
  // Drawing the caption may delete the dialog, so this is wrapped in wm_call_survives and its
  // result is not used.
  if (caption) (void)wm_call_survives(this, [&] { caption->draw(); });
}

// ---- frame skin -------------------------------------------------------------------

INT_U8 WM_DIALOG::set_frame_skin(const char* folder, const char* name,
                                 const WM_STYLE_SET* skin_style) {
  // A loaded style wins over the name; with no style and no name the skin is released and the
  // result is 0.
  if (skin_style && skin_style->is_loaded()) {
    if (skin_style->state_images[STYLE_IMAGE_BASE])
      frame_skin.copy_from(skin_style->state_images[STYLE_IMAGE_BASE]);
  } else if (!name) {
    frame_skin.release();
    return 0;
  } else {
    frame_skin.load(folder, name, 0);
  }
  return frame_skin.is_valid();
}

INT_U8 WM_DIALOG::set_frame_skin(FOLDER* folder, const char* name,
                                 const WM_STYLE_SET* skin_style) {
  // With no folder, the name is loaded with a null path.
  if (!folder) return set_frame_skin(static_cast<const char*>(nullptr), name, skin_style);
  // The folder's path is written into a buffer of FOLDER_PATH_SIZE characters, then loaded as if
  // it were a path string.
  std::vector<char> path(FOLDER_PATH_SIZE);
  folder->get_path_text(path.data(), nullptr);
  return set_frame_skin(path.data(), name, skin_style);
}

// ---- input and dragging -------------------------------------------------------------

bool WM_DIALOG::is_on_drag_area(INT_S16 px, INT_S16 py) {
  // The caption always drags; elsewhere the pointer must lie inside the frame (x up to x + width -
  // 1) and over no child of the client area.
  if (is_over_caption(px, py)) return true;
  if (px < x || px >= x + width || py < y || py >= y + height) return false;
  return !client_area->is_over_child(px, py);
}

// Drawn with XOR, so drawing the same rectangle a second time erases it; a drag redraws the old
// place before drawing the new.
void WM_DIALOG::draw_drag_outline(INT_S16 ox, INT_S16 oy) {
  if (!wm_surface) return;
  const COLOUR white = 0xFFFFFFFFu;
  wm_surface->xor_rect(ox, oy, static_cast<INT_S16>(ox + width - 1),
                       static_cast<INT_S16>(oy + height - 1), &white);
}

INT_S32 WM_DIALOG::handle_input() {
  if (!visible && !dragging) return 0;
  // Read before the drag code below, which can change the fade.
  const INT_U8 target = target_alpha;
  if (menu_holds_focus()) wm_focus_changed = 1;

  const INT_S16 px = wm_pointer_x(), py = wm_pointer_y();
  const INT_U8 left = (wm_button_mask() & kLeftButtonBit) ? 1 : 0;
  // Letting go ends a drag: full alpha comes back unless a close is fading it out, and in outline
  // mode the outline is erased and the dialog moved to where it was.
  if (!left) {
    if (dragging) {
      dragging = 0;
      // A dialog closed while dragged keeps fading out.
      if (!close_pending) set_fade(255);
      if (!wm_dialog_live_drag) {
        draw_drag_outline(outline_x, outline_y);
        set_position(outline_x, outline_y);
      }
    }
  } else if (!dragging) {
    // A closing dialog is not dragged: the drag's fade would undo the close.
    if (!button_was_down && draggable && !close_pending && is_on_drag_area(px, py)) {
      dragging = 1;
      // The grab offset keeps the pointer on the same spot: x 100 with the pointer at 130 gives
      // -30, so a pointer at 200 puts the dialog at 170.
      drag_dx = static_cast<INT_S16>(x - px);
      drag_dy = static_cast<INT_S16>(y - py);
      outline_x = x;
      outline_y = y;
      set_fade(static_cast<INT_U8>(effects.dragging_alpha));
      if (!wm_dialog_live_drag) draw_drag_outline(outline_x, outline_y);
    }
  } else if (wm_dialog_live_drag) {
    set_position(static_cast<INT_S16>(px + drag_dx), static_cast<INT_S16>(py + drag_dy));
  } else {
    draw_drag_outline(outline_x, outline_y);
    outline_x = static_cast<INT_S16>(px + drag_dx);
    outline_y = static_cast<INT_S16>(py + drag_dy);
    draw_drag_outline(outline_x, outline_y);
  }

  // While the dialog moves or changes its look, the focus is worked out again on each pass.
  if (dragging || fade_running() || slide_running()) wm_focus_changed = 1;
  button_was_down = left;

  // A closing dialog's content takes no input: it is on its way out.
  if (dragging || !visible || target == 0 || close_pending) return 0;
  // A content callback may delete the dialog: nothing of it is touched after.
  INT_S32 r = 0;
  if (!wm_call_survives(this, [&] { r = WM_SCREEN_OBJECT::handle_input(); })) return r;
  // The content asked to close: the dialog closes and reports nothing.
  if (r == WM_ACTION_CLOSE) {
    close(0);
    return 0;
  }
  // Content that hid the dialog closes it too.
  if (!visible) close(0);
  return r;
}

void WM_DIALOG::fit_to_screen() {
  // Uses the screen holding the dialog's top-left corner.
  const INT_U16 display = static_cast<INT_U16>(get_display_of_point(get_x(), get_y()));
  const INT_S16 sw = static_cast<INT_S16>(wm_screen_width(display));
  const INT_S16 sh = static_cast<INT_S16>(wm_screen_height(display));
  INT_S16 nw = width, nh = height, nx = get_x(), ny = get_y();
  // Only shrinks: an axis larger than a screen with a positive size takes that size and moves to
  // 0; a 1000 by 400 dialog at (50, 100) on an 800 by 600 screen becomes 800 by 400 at (0, 100).
  if (sw > 0 && nw > sw) {
    nw = sw;
    nx = 0;
  }
  if (sh > 0 && nh > sh) {
    nh = sh;
    ny = 0;
  }
  // The position changes only together with the size.
  if (nw != width || nh != height) {
    set_size(nw, nh, 1);
    set_position(nx, ny);
  }
}
