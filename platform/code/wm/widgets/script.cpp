// The static text label: construction, state images, text and input.
#include "wm_script.h"

#include <string>

#include "folder.h"
#include "style_set.h"
#include "wm_border.h"
#include "wm_globals.h"
#include "widget_shared.h"
#include "../wm_internal.h"

namespace {

// Style drawing flags and the label flags they become.
struct FLAG_MAP {
  // The bit tested in a style's ssf word.
  INT_U32 style_bit;
  // The bit set in label_flags when style_bit is present.
  INT_U32 label_bit;
};
// Each entry copies one style bit straight to one label bit. The two border flags are not listed
// here because each needs two style bits at once; label_flags_from_style handles them.
const FLAG_MAP kStyleFlags[] = {
    {ssf_left_justify_text, SCRIPT_TEXT_LEFT},
    {ssf_right_justify_text, SCRIPT_TEXT_RIGHT},
    {ssf_darkened_background, SCRIPT_DARKENED},
    {ssf_hfading, SCRIPT_HFADING},
    {ssf_vfading, SCRIPT_VFADING},
    {ssf_use_text_colour_for_outline, SCRIPT_TEXT_COLOUR_OUTLINE},
    {ssf_shadow_text, SCRIPT_SHADOW_TEXT},
    {ssf_inset_text, SCRIPT_INSET_TEXT},
    {ssf_chiseled_text, SCRIPT_CHISELLED_TEXT},
    {ssf_icon_left, SCRIPT_ICON_LEFT},
    {ssf_icon_right, SCRIPT_ICON_RIGHT},
    {ssf_icon_top, SCRIPT_ICON_TOP},
    {ssf_icon_bottom, SCRIPT_ICON_BOTTOM},
    {ssf_icon_attach_to_text, SCRIPT_ICON_ATTACHED},
    {ssf_wrap_text, SCRIPT_WRAP_TEXT},
    {ssf_dont_resize_image, SCRIPT_DONT_RESIZE_IMAGE},
};

// Builds a label's flags from a style's ssf word. A border kind only counts when ssf_draw_border
// is also set: ssf_indent_border alone gives no SCRIPT_INDENT_BORDER. Every other bit goes through
// the table, so a style bit missing from kStyleFlags is dropped.
INT_U32 label_flags_from_style(INT_U32 ssf) {
  INT_U32 flags = 0;
  if ((ssf & ssf_draw_border) && (ssf & ssf_indent_border)) flags |= SCRIPT_INDENT_BORDER;
  if ((ssf & ssf_draw_border) && (ssf & ssf_outstanding_border)) flags |= SCRIPT_RAISED_BORDER;
  for (const FLAG_MAP& m : kStyleFlags)
    if (ssf & m.style_bit) flags |= m.label_bit;
  return flags;
}

// A colour counts as set when any bit of its top byte is set: 0x00FFFFFF is unset, 0x80000000 is
// set.
bool is_set(COLOUR c) { return (c >> 24) != 0; }

// The font id that init replaces with the surface's current font.
const INT_U8 kDefaultFont = 255;

}  // namespace

// Builds a label from a style. The steps after init must stay after it, because init resets
// border_mask and every optional colour.
WM_SCRIPT::WM_SCRIPT(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style,
                     const char* txt)
    : WM_SCREEN_OBJECT(style->visible, nullptr, 0, 0) {
  // The flashing string is emptied before init runs, so the flash logic in update starts with no
  // flashing text.
  flashing_text.set_string(&flashing_text.value, "");
  shading_type = style->shading_type;
  label_flags = label_flags_from_style(style->ssf);
  init(x1, y1, x2, y2, txt, style->font_id, style->font_x_sz, style->font_y_sz,
       &style->fg_colour, &style->bg_colour, style->border_left_gap, style->border_right_gap,
       style->border_top_gap, style->border_bottom_gap, style->x_spacing, style->y_spacing);
  // Bit 0x8000 is kept for the indented border: it is cleared from the style's shading flags and
  // set only when the style both draws a border and indents it.
  border_mask = static_cast<INT_U16>(style->shading_flags & ~0x8000u);
  if ((style->ssf & ssf_draw_border) && (style->ssf & ssf_indent_border)) border_mask |= 0x8000u;
  // Each optional colour replaces init's default only when the style sets it, so an unset style
  // colour keeps the default.
  if (is_set(style->fading_colour)) fading_colour = style->fading_colour;
  if (is_set(style->bevel_colour)) colour = style->bevel_colour;
  // show() is called first, while the label is visible, so the change is redrawn.
  if (is_set(style->flashing_text_colour)) {
    if (visible) show();
    flashing_text_colour = style->flashing_text_colour;
  }
  if (is_set(style->underline_colour)) {
    if (visible) show();
    underline_colour = style->underline_colour;
  }
  // Images load last. With a loaded style they are copied from the style's frames; otherwise they
  // are read from files named after image_filename.
  if (style->image_filename) load_images(style->image_path, style->image_filename, style);
}

// Builds a label from explicit values. It is always visible, has no callback, keeps init's
// border_mask of 15 and loads no images.
WM_SCRIPT::WM_SCRIPT(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const char* txt,
                     INT_U8 fnt, INT_S16 fw, INT_S16 fh, const COLOUR* text_col,
                     const COLOUR* back_col, INT_U32 flags, INT_U8 background, INT_S16 lg,
                     INT_S16 rg, INT_S16 tg, INT_S16 bg, INT_S16 xs, INT_S16 ys)
    : WM_SCREEN_OBJECT(1, nullptr, 0, 0) {
  flashing_text.set_string(&flashing_text.value, "");
  label_flags = flags;
  draw_background = background;
  init(x1, y1, x2, y2, txt, fnt, fw, fh, text_col, back_col, lg, rg, tg, bg, xs, ys);
}

void WM_SCRIPT::init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const char* txt,
                     INT_U8 fnt, INT_S16 fw, INT_S16 fh, const COLOUR* text_col,
                     const COLOUR* back_col, INT_S16 lg, INT_S16 rg, INT_S16 tg, INT_S16 bg,
                     INT_S16 xs, INT_S16 ys) {
  // 255 and -1 stand for the surface's defaults; resolved once here, since
  // the text drawing resolves them only for measuring.
  font = fnt == kDefaultFont && wm_surface ? static_cast<INT_U8>(wm_surface->font) : fnt;
  // A font size of -1 becomes the surface's size. With no surface it stays -1.
  font_w = fw == -1 && wm_surface ? wm_surface->font_width : fw;
  font_h = fh == -1 && wm_surface ? wm_surface->font_height : fh;

  // An unset gap (-1) becomes the width of a one-level border. An unset spacing follows its gap:
  // with lg = -1 and a border of 2, both left_gap and x_spacing become 2.
  const INT_S16 border = static_cast<INT_S16>(border_width(1));
  left_gap = lg == -1 ? border : lg;
  right_gap = rg == -1 ? border : rg;
  top_gap = tg == -1 ? border : tg;
  bottom_gap = bg == -1 ? border : bg;
  x_spacing = xs == -1 ? left_gap : xs;
  y_spacing = ys == -1 ? top_gap : ys;

  // All four low bits are set. The style constructor overwrites this afterwards.
  border_mask = 15;
  x = x1;
  y = y1;
  // A null text is stored as an empty string. The old string is freed before the new one is set.
  if (!txt) txt = "";
  text.free_string(&text.value);
  text.set_string(&text.value, txt);

  // Coordinates are inclusive, so x1 = 10 and x2 = 19 give a width of 10. A width of zero or less
  // sizes the label to its text: a 40-pixel text with gaps of 2 gives 44. With no surface only the
  // gaps count.
  width = static_cast<INT_S16>(x2 - x1 + 1);
  if (width <= 0) {
    const INT_S32 tw = wm_surface ? wm_surface->text_width(font, font_w, font_h, txt) : 0;
    width = static_cast<INT_S16>(tw + left_gap + right_gap);
  }
  height = static_cast<INT_S16>(y2 - y1 + 1);
  // The same rule applies to height: the font height plus the top and bottom gaps.
  if (height <= 0) {
    const INT_S16 fhgt = font_h == -1 && wm_surface ? wm_surface->font_height : font_h;
    height = static_cast<INT_S16>(fhgt + top_gap + bottom_gap);
  }

  input_target = nullptr;
  // A null colour pointer gives 0.
  text_colour = text_col ? *text_col : 0;
  back_colour = back_col ? *back_col : 0;
  underline_colour = 0;
  flashing_text_colour = 0;
  // This default has its top byte set and every other bit clear, so is_set treats it as set.
  fading_colour = 0xFF000000u;
  flash_showing = 0;
  flash_mask = 32;
  kind |= WM_KIND_SCRIPT;
  // The creation hook runs only after every field has been set.
  if (wm_object_created_hook) wm_object_created_hook(this, wm_object_created_hook_arg);
}

// Releases both image frames and both strings.
WM_SCRIPT::~WM_SCRIPT() {
  release_images();
  text.free_string(&text.value);
  flashing_text.free_string(&flashing_text.value);
}

// ---- state images ------------------------------------------------------------

INT_U8 WM_SCRIPT::load_images(const char* folder_path, const char* base_name,
                              const WM_STYLE_SET* style) {
  // When the style is loaded, its frames are used and folder_path and base_name are ignored. The
  // base image becomes up_frame, and the style's up image is used only when no valid base image
  // was copied.
  if (style && style->is_loaded()) {
    if (const SKIN_FRAME* base = style->state_images[STYLE_IMAGE_BASE]) up_frame.copy_from(base);
    if (const SKIN_FRAME* f = style->state_images[STYLE_IMAGE_FLASHING])
      flashing_frame.copy_from(f);
    if (!up_frame.is_valid())
      if (const SKIN_FRAME* up = style->state_images[STYLE_IMAGE_UP]) up_frame.copy_from(up);
    return has_images();
  }
  // With no loaded style and no base name, any images held are released and the call returns 0.
  if (!base_name) {
    release_images();
    return 0;
  }
  // Files are tried by name: base "ok" loads "ok", then "ok_up" only if "ok" gave no valid frame.
  // "ok_flashing" is always tried.
  const std::string base(base_name);
  up_frame.load(folder_path, base.c_str(), 0);
  if (!up_frame.is_valid()) up_frame.load(folder_path, (base + "_up").c_str(), 0);
  flashing_frame.load(folder_path, (base + "_flashing").c_str(), 0);
  return has_images();
}

// The folder's path text goes into a local buffer. A null folder leaves the path empty.
INT_U8 WM_SCRIPT::load_images_from_folder(FOLDER* folder, const char* base_name,
                                          const WM_STYLE_SET* style) {
  char path[4096];
  path[0] = '\0';
  if (folder) folder->get_path_text(path, nullptr);
  return load_images(path, base_name, style);
}

void WM_SCRIPT::release_images() {
  up_frame.release();
  flashing_frame.release();
}

// A null colour leaves the current one unchanged. When there is an up image, a nonzero mask_mode
// colourises it with all three colours; otherwise it is only tinted with the background colour.
void WM_SCRIPT::set_colours(const COLOUR* back, const COLOUR* text_col, const COLOUR* third,
                            INT_U8 mask_mode) {
  if (back) back_colour = *back;
  if (text_col) text_colour = *text_col;
  if (up_frame.is_valid()) {
    if (mask_mode)
      up_frame.colourise(back, text_col, third);
    else
      up_frame.tint(back);
  }
  show();
}

// ---- text ----------------------------------------------------------------------

void WM_SCRIPT::set_text_value(const char* new_text, INT_U8 fit_width) {
  // The width can only grow. It is measured with the surface's current font rather than the
  // label's own, plus one pixel: a 50-pixel text makes a 40-wide label 51 wide, and a 60-wide
  // label stays 60.
  if (visible) show();
  text.set_from_string(&text.value, new_text);
  if (fit_width && wm_surface && new_text) {
    const INT_S32 wanted = wm_surface->text_width(
        static_cast<INT_U8>(wm_surface->font), static_cast<INT_U16>(wm_surface->font_width),
        static_cast<INT_U16>(wm_surface->font_height), new_text) + 1;
    if (width < wanted) width = static_cast<INT_S16>(wanted);
  }
}

// Measures the label a style would need for txt without building one. Its defaults differ from
// init's. Two unset side gaps count as one font width, and one unset side gap counts as half a
// font width: lg = 4, rg = -1 and fw = 8 give 4 + 4 = 8.
INT_U16 WM_SCRIPT::text_size(const WM_STYLE_SET* style, const char* txt, INT_U16* out_width,
                          INT_U16* out_height) {
  IMAGE* s = wm_surface;
  const INT_U8 fnt = style->font_id == kDefaultFont && s ? static_cast<INT_U8>(s->font)
                                                         : style->font_id;
  const INT_S32 fw = style->font_x_sz == -1 && s ? s->font_width : style->font_x_sz;
  const INT_S32 fh = style->font_y_sz == -1 && s ? s->font_height : style->font_y_sz;

  const INT_S32 lg = style->border_left_gap, rg = style->border_right_gap;
  INT_S32 gaps_x;
  if (lg != -1 && rg != -1)
    gaps_x = lg + rg;
  else if (lg == -1 && rg == -1)
    gaps_x = fw;
  else
    gaps_x = (lg != -1 ? lg : rg) + fw / 2;

  // Unset vertical gaps take the default border width of the style's shading type: twice that
  // width when both are unset, once when only one is.
  const INT_S32 b = get_default_border_width(style->shading_type);
  const INT_S32 tg = style->border_top_gap, bg = style->border_bottom_gap;
  INT_S32 gaps_y;
  if (tg != -1 && bg != -1)
    gaps_y = tg + bg;
  else if (tg == -1 && bg == -1)
    gaps_y = 2 * b;
  else
    gaps_y = (tg != -1 ? tg : bg) + b;

  // A null text is measured as empty. With no surface the text width is 0, so only the gaps and
  // the extra pixel count.
  const INT_S32 tw =
      s ? s->text_width(fnt, static_cast<INT_U16>(fw), static_cast<INT_U16>(fh), txt ? txt : "")
        : 0;
  // Both outputs are optional, and each includes one extra pixel. The height is also the return
  // value.
  if (out_width) *out_width = static_cast<INT_U16>(gaps_x + tw + 1);
  const INT_U16 h = static_cast<INT_U16>(gaps_y + fh + 1);
  if (out_height) *out_height = h;
  return h;
}

// ---- tick and input ------------------------------------------------------------

INT_S32 WM_SCRIPT::update(INT_U8 popups) {
  // A change in flash phase asks for a redraw. The base update then runs through wm_call_survives,
  // and nothing of this object is used after it.
  if (widgets::flash_phase_changed(flashing_text, visible, flash_mask, &flash_showing)) show();
  INT_S32 r = 0;
  (void)wm_call_survives(this, [&] { r = WM_SCREEN_OBJECT::update(popups); });
  return r;
}

// With an up image and no SCRIPT_HIT_RECTANGLE flag, the image's shape decides hits. Otherwise no
// frame is passed.
INT_U8 WM_SCRIPT::is_over(INT_S16 px, INT_S16 py) {
  const bool shaped = up_frame.is_valid() && !(label_flags & SCRIPT_HIT_RECTANGLE);
  return widgets::is_over_shaped(this, px, py, shaped ? &up_frame : nullptr);
}

// input_target gets input first. If that call destroys this label, or the target returns nonzero,
// its result is returned and the base handling is skipped.
INT_S32 WM_SCRIPT::handle_input() {
  if (input_target) {
    INT_S32 r = 0;
    if (!wm_call_survives(this, [&] { r = input_target->handle_input(); }) || r) return r;
  }
  INT_S32 result = 0;
  (void)wm_call_survives(this, [&] { result = WM_SCREEN_OBJECT::handle_input(); });
  return result;
}

// A label never takes keyboard focus.
INT_U8 WM_SCRIPT::can_focus() { return 0; }
