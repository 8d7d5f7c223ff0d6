// Grid painting: the scrollbar that exists while the content overflows, the
// background and the row or cell boxes of the three looks, the placing of the
// cells in view (painting is where cells follow scrolling and stretching),
// rendering of the cells clipped to the inner area, and the row skins.
#include <cstdio>
#include <vector>

#include "../wm_internal.h"
#include "folder.h"
#include "grid_internal.h"
#include "image.h"
#include "wm_globals.h"
#include "wm_scrollbar.h"

namespace {

// Used twice: box_radius caps halved radii at this value, and the whole grid's radius is capped at
// it without halving.
const INT_S16 kMaxRadius = 20;          // rounded corners never grow beyond this
const INT_S16 kDarkenedBackground = 50;  // percent

// A colour is painted only when its top byte (bits 24 to 31) is non-zero; with a zero top byte the
// fill is skipped, and the next choice in the chain is not tried either.
inline bool is_visible_colour(COLOUR c) { return (c >> 24) != 0; }

// The radius of a row or cell box.
INT_S16 box_radius(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2) {
  // Half the default radius, capped: a default of 12 gives 6, 39 gives 19, and 40 or more gives
  // 20, so the cap joins the halving without a jump.
  const INT_S16 r = IMAGE::default_corner_radius(x1, y1, x2, y2);
  return r >= 2 * kMaxRadius ? kMaxRadius : static_cast<INT_S16>(r / 2);
}

// Corners are inclusive: a grid at x 100 with width 200 spans x1 100 to x2 299.
struct BOX {
  INT_S16 x1, y1, x2, y2;
};

// One pass of painting: the values every slot needs.
struct PAINT {
  WM_GRID& g;
  IMAGE* surface;
  INT_S8 mask;         // rounded corners of the fills
  bool frame_ok;       // the normal row frame is usable
  // A copy of style.ssef, read by two_tone.
  INT_U32 ssef;
  // Gives the count of filler slots drawn after the last row (fillers) and the extra height added
  // to slot k (extra).
  GRID_SLOTS slots;

  // With no corner bits in mask, the whole rectangle is filled and radius is ignored; otherwise
  // only the corners named in mask are rounded.
  void fill(const BOX& b, const COLOUR* colour, INT_S16 radius) const {
    if (!mask)
      surface->fill_rect(b.x1, b.y1, b.x2, b.y2, colour, 1);
    else
      surface->fill_rounded_colour(b.x1, b.y1, b.x2, b.y2, colour, radius, mask);
  }
  void darken(const BOX& b, INT_S16 percent, INT_S16 radius) const {
    if (!mask)
      surface->darken_rect(b.x1, b.y1, b.x2, b.y2, percent);
    else
      surface->darken_rounded(b.x1, b.y1, b.x2, b.y2, radius, percent, mask);
  }
  // The skin frame is stretched over the inclusive box.
  void frame(SKIN_FRAME& f, const BOX& b) const { f.draw(b.x1, b.y1, b.x2, b.y2, 1, surface, 0); }

  // A row box of the lines look or a cell box of the cells look.
  void box(const BOX& b, const GRID_ROW* row, bool odd) const {
    // Priority: when a normal frame exists, a selected row takes the highlighted frame, an odd
    // slot the alternate one, each only if loaded, and anything else the normal frame. Without a
    // normal frame, the highlight colour is used, then the darkened background, then the
    // background colour. Two-tone shading is laid over whichever of these was drawn.
    const INT_S16 radius = box_radius(b.x1, b.y1, b.x2, b.y2);
    if (frame_ok) {
      if (row->selected && g.highlighted_frame.is_valid())
        frame(g.highlighted_frame, b);
      else if (g.alternate_frame.is_valid() && odd)
        frame(g.alternate_frame, b);
      else
        frame(g.normal_frame, b);
    } else if (row->selected && is_visible_colour(g.style.highlight_colour)) {
      fill(b, &g.style.highlight_colour, radius);
    } else if (g.style.ssf & ssf_darkened_background) {
      darken(b, kDarkenedBackground, radius);
    } else if (is_visible_colour(g.style.bg_colour)) {
      fill(b, &g.style.bg_colour, radius);
    }
    two_tone(b, row, odd, radius);
  }
  void two_tone(const BOX& b, const GRID_ROW* row, bool odd, INT_S16 radius) const {
    // Odd is counted from the first shown slot, not from row 0, so stripes stay in place on screen
    // as the rows scroll under them. Selected rows are never darkened.
    if ((ssef & ssef_grid_two_tone) && odd && !row->selected)
      darken(b, static_cast<INT_S16>(g.two_tone_value), radius);
  }
};

// Turns inclusive corners into a position and a size, so x1 10 and x2 19 give a width of 10; each
// value is clamped to 16 bits.
void place(WM_SCREEN_OBJECT* o, INT_S32 x1, INT_S32 y1, INT_S32 x2, INT_S32 y2) {
  o->set_position(grid_clamp16(x1), grid_clamp16(y1));
  o->set_size(grid_clamp16(x2 - x1 + 1), grid_clamp16(y2 - y1 + 1), 1);
}

}  // namespace

// ---- the scrollbar -----------------------------------------------------------------------

void WM_GRID::manage_scrollbar() {
  const INT_S32 bt = grid_gap(style.border_top_gap), bb = grid_gap(style.border_bottom_gap);
  const INT_S32 br = grid_gap(style.border_right_gap);
  const INT_S32 sbw = grid_gap(style.grid_scrollbar_width);
  const INT_S32 ys = grid_gap(style.y_spacing);
  const bool fixed_header = (style.ssef & ssef_grid_fix_top_row) != 0;
  const bool no_bar = (style.ssef & ssef_grid_no_scrollbar) != 0;
  // The bar exists only while the content overflows and there are at least two rows. Otherwise it
  // is deleted and the header loses any width it lent to the bar's column.
  if (!(overflows() && row_count >= 2)) {
    delete_scrollbar();
    if (fixed_header && row_count > 0) rows[0]->last_cell_extra = 0;
    return;
  }
  INT_S32 top = y + bt;
  // rows[0] is safe to read from here on, because row_count is at least 2. The header's last cell
  // grows by sbw+1, the same width as the bar's span bar_x to x+width-br-1.
  if (!no_bar && fixed_header && !(style.ssef & ssef_grid_dont_shorten_scrollbar)) {
    // The bar starts below the header, whose last cell spans its column.
    rows[0]->last_cell_extra = static_cast<INT_U16>(sbw + 1);
    top += rows[0]->height + ys;
  } else {
    rows[0]->last_cell_extra = 0;
  }
  // With x 100, width 200, br 2 and sbw 12, bar_x is 285 and the bar's right edge is 297.
  const INT_S32 bar_x = x + width - br - 1 - sbw;
  // Made once; after that it is only moved, never resized, so later changes of height reach it
  // only through delete and re-creation.
  if (!no_bar && !scrollbar) {
    scrollbar = new WM_SCROLLBAR(grid_clamp16(bar_x), grid_clamp16(top),
                                 grid_clamp16(x + width - br - 1),
                                 grid_clamp16(y + height - 1 - bb), &scroll, &scrollbar_style,
                                 nullptr, 0, 0);
    // The step callback finds the grid through the first argument: both are
    // set before any key or wheel can step the bar.
    scrollbar->action_arg1 = word_from_pointer(this);
    scrollbar->step_callback = scroll_amount;
    // The wheel steps half a row; with a row height of 1 the half is 0 and the bar keeps its own
    // step.
    if (row_height / 2 > 0) scrollbar->wheel_step = static_cast<INT_S16>(row_height / 2);
    scrollbar->set_layer(layer);
    // Brings the new slider into line with the current scroll position.
    update_slider();
  } else if (scrollbar) {
    scrollbar->set_position(grid_clamp16(bar_x), grid_clamp16(top));
  }
}

// ---- painting ------------------------------------------------------------------------------

void WM_GRID::draw() {
  IMAGE* surface = wm_surface;
  if (!surface) return;
  const INT_S32 bl = grid_gap(style.border_left_gap), br = grid_gap(style.border_right_gap);
  const INT_S32 bt = grid_gap(style.border_top_gap), bb = grid_gap(style.border_bottom_gap);
  const INT_S32 ys = grid_gap(style.y_spacing);
  const INT_S32 sbw = grid_gap(style.grid_scrollbar_width);
  const INT_U32 ssef = style.ssef;
  const bool fixed_header = (ssef & ssef_grid_fix_top_row) && row_count > 0;

  // Bits 4 to 7 of shading_flags become bits 0 to 3 of mask, so 0x30 gives 3. Any set bit switches
  // the fills to rounded corners.
  INT_S8 mask = 0;
  for (int bit = 0; bit < 4; ++bit)
    if (style.shading_flags & (16u << bit)) mask = static_cast<INT_S8>(mask | (1 << bit));
  const WM_CLIP saved = wm_save_clip(surface);

  // When both look flags are set, the lines look wins.
  const bool cells_look = !(ssef & ssef_grid_type_lines) && (ssef & ssef_grid_type_cells);
  const bool lines_look = (ssef & ssef_grid_type_lines) != 0;
  // A template for the filler slots after the last row; its height also sizes those slots.
  GRID_ROW empty;
  grid_empty_row(*this, empty, cells_look ? 1 : 0);

  // Done before sb is read, so the boxes and cell rectangles below leave room for a bar made or
  // deleted in this pass.
  manage_scrollbar();
  PAINT p{*this, surface, mask, normal_frame.is_valid() != 0, ssef, grid_slots(*this, empty.height)};
  const INT_U8 sb = scrollbar ? 1 : 0;

  const BOX whole{x, y, grid_clamp16(x + width - 1), grid_clamp16(y + height - 1)};
  const INT_S16 whole_radius = static_cast<INT_S16>(
      IMAGE::default_corner_radius(whole.x1, whole.y1, whole.x2, whole.y2) < kMaxRadius
          ? IMAGE::default_corner_radius(whole.x1, whole.y1, whole.x2, whole.y2)
          : kMaxRadius);

  // Only the plain look paints one background for the whole grid; the other two paint a box per
  // slot instead.
  if (!lines_look && !cells_look) {
    if (p.frame_ok) {
      p.frame(normal_frame, whole);
    } else if (style.ssf & ssf_darkened_background) {
      p.darken(whole, kDarkenedBackground, whole_radius);
    } else if (style.ssf & (ssf_hfading | ssf_vfading)) {
      const bool across = (style.ssf & ssf_hfading) != 0;
      if (!mask && across)
        surface->fill_gradient_horizontal(whole.x1, whole.y1, whole.x2, whole.y2,
                                          &style.bg_colour, &style.fading_colour, 1);
      else if (!mask)
        surface->fill_gradient_vertical(whole.x1, whole.y1, whole.x2, whole.y2,
                                        &style.bg_colour, &style.fading_colour, 1);
      else
        surface->fill_rounded_rect(whole.x1, whole.y1, whole.x2, whole.y2, whole_radius, mask,
                                   &style.bg_colour, &style.fading_colour, 0, across ? 1 : 2);
    } else if (is_visible_colour(style.bg_colour)) {
      p.fill(whole, &style.bg_colour, whole_radius);
    }
  }

  const INT_S32 drawn_past = (ssef & ssef_grid_only_draw_used_lines) ? 0 : p.slots.fillers;
  const INT_S32 first = first_shown_row;
  const INT_S32 last = last_shown_row;
  // When scrolling by pixels, the first shown row starts o pixels from the inner top: with row_top
  // 120 and scroll 130 it starts 10 pixels above it, and the clip cuts that part away. Line
  // scrolling puts the row flush.
  const INT_S32 o = overflows() && !(ssef & ssef_grid_scroll_by_line)
                        ? row_top(first_shown_row) - scroll_pos()
                        : 0;
  // Scrolled slots are clipped below a fixed header, so they never paint over it.
  const INT_S32 clip_top = y + bt + (fixed_header ? rows[0]->height + ys : 0);
  const INT_S32 inner_left = x + bl, inner_right = x + width - 1 - br;

  INT_S32 top = y + bt + o;  // top of the slot in turn, in the scrolled position
  for (INT_S32 i = first; i <= last + drawn_past; ++i) {
    const bool real = i <= last && i < row_count;
    GRID_ROW* row = real ? rows[i] : &empty;
    if (real && (ssef & ssef_grid_only_draw_used_lines)) {
      bool used = false;
      for (INT_S16 c = 0; row->cells && c < row->cell_count && !used; ++c) used = row->cells[c];
      if (!used) continue;  // takes no height: the rows below move up
    }
    // Skipped unused rows still use up slot indices, so the stripes and extra heights follow i,
    // not the number of slots actually painted.
    const INT_S32 k = i - first;
    const INT_S32 e = p.slots.extra(k);
    const bool odd = (k & 1) != 0;
    INT_S32 slot_top = top;
    // Kept because row may be replaced by the header row; the advance at the end of the loop uses
    // this row's own height.
    const INT_S16 own_height = row->height;

    // Each slot starts from the saved clip, since the previous slot narrowed it.
    wm_restore_clip(surface, saved);
    if (real && i == first && fixed_header) {
      // The header slot: row 0, unscrolled; the objects of the row it covers
      // are parked out of sight above the inner area.
      if (i != 0)
        for (INT_S16 c = 0; row->cells && c < row->cell_count; ++c)
          if (WM_SCREEN_OBJECT* obj = row->cells[c])
            place(obj, x + bl, y + bt - row->height, x + width - 1 - br, y + bt - 1);
      row = rows[0];
      slot_top = y + bt;
    } else {
      surface->intersect_clip(grid_clamp16(inner_left), grid_clamp16(clip_top),
                              grid_clamp16(inner_right), grid_clamp16(y + height - 1 - bb));
    }
    // Inclusive: slot_top 50, height 20 and extra 2 give 71.
    const INT_S32 slot_bottom = slot_top + row->height + e - 1;

    // The box stops short of the bar, then regains last_cell_extra, which is non-zero only for a
    // header that spans the bar's column.
    if (lines_look) {
      const BOX b{grid_clamp16(inner_left), grid_clamp16(slot_top),
                  grid_clamp16(inner_right - (sb ? sbw : 0) + row->last_cell_extra),
                  grid_clamp16(slot_bottom)};
      p.box(b, row, odd);
    } else if (cells_look) {
      // Each cell gets its own box; the slot's extra height is added to the cell's bottom.
      for (INT_S16 c = 0; c < row->cell_count; ++c) {
        INT_S16 cx1, cy1, cx2, cy2;
        row->get_cell_rect(c, sb, &cx1, &cy1, &cx2, &cy2);
        const BOX b{grid_clamp16(x + cx1), grid_clamp16(slot_top + cy1), grid_clamp16(x + cx2),
                    grid_clamp16(slot_top + cy2 + e)};
        p.box(b, row, odd);
      }
    } else {
      const BOX b{grid_clamp16(inner_left), grid_clamp16(slot_top), grid_clamp16(inner_right),
                  grid_clamp16(slot_bottom)};
      // Filler slots never show a highlight. Without a highlighted frame the selected row stays as
      // the whole-grid frame painted it.
      if (row->selected && real) {
        if (p.frame_ok) {
          if (highlighted_frame.is_valid()) p.frame(highlighted_frame, b);
        } else if (is_visible_colour(style.highlight_colour)) {
          p.fill(b, &style.highlight_colour, box_radius(b.x1, b.y1, b.x2, b.y2));
        }
      } else {
        p.two_tone(b, row, odd, -1);
      }
    }

    // Cells are positioned here, so objects follow scrolling and stretching only when draw runs.
    for (INT_S16 c = 0; row->cells && c < row->cell_count; ++c) {
      WM_SCREEN_OBJECT* obj = row->cells[c];
      if (!obj) continue;
      INT_S16 cx1, cy1, cx2, cy2;
      row->get_cell_rect(c, sb, &cx1, &cy1, &cx2, &cy2);
      place(obj, x + cx1, slot_top + cy1, x + cx2, slot_top + cy2 + e);
    }
    // The next slot follows the row this slot stands for, in its scrolled
    // place, also under a fixed header.
    top += own_height + e + ys;
  }

  wm_restore_clip(surface, saved);
  // A skinned grid draws no border.
  if (p.frame_ok || !(style.ssf & ssf_draw_border)) return;
  // wm_outline_colour is global: it is changed only for draw_border and then put back.
  const COLOUR outline = wm_outline_colour;
  if (style.ssf & ssf_use_text_colour_for_outline) wm_outline_colour = style.fg_colour;
  // ssf_indent_border sets bit 15 of the mask and otherwise clears it; the lower bits come from
  // shading_flags.
  const INT_U16 border_mask = (style.ssf & ssf_indent_border)
                                  ? static_cast<INT_U16>(style.shading_flags | 0x8000)
                                  : static_cast<INT_U16>(style.shading_flags & 0x7FFF);
  draw_border(whole.x1, whole.y1, whole.x2, whole.y2, border_mask, &style.bg_colour, 1,
              whole_radius);
  wm_outline_colour = outline;
}

void WM_GRID::render() {
  if (!is_dirty_rect_active() || !visible || !wm_surface) return;
  IMAGE* surface = wm_surface;
  // Only the outermost render clips to the current dirty rect and marks rendering in progress;
  // nested renders keep the clip they were given.
  const bool outermost = !wm_rendering;
  WM_CLIP outer{};
  if (outermost) {
    const DIRTY_RECT& r = wm_dirty_rects[wm_drawn_dirty_rect];
    outer = wm_save_clip(surface);
    surface->intersect_clip(r.left, r.top, r.right, r.bottom);
    wm_rendering = 1;
  }
  // A draw (the grid's own, or a cell's) may delete the grid: its part ends
  // there, and the clip is still put back.
  const auto render_part = [&] {
    // A grid outside the dirty rect does not draw, but a pending redraw is still counted as done.
    // Its cells are rendered either way.
    if (meets_dirty_rect()) {
      if (!wm_call_survives(this, [&] { draw(); })) return;
      // A draw that hides the grid ends its part without rendering any cells.
      if (!visible) return;
      needs_redraw = 0;
      drawn = 1;
    } else if (needs_redraw) {
      needs_redraw = 0;
      drawn = 1;
    }

    const WM_CLIP saved = wm_save_clip(surface);
    const bool fixed_header = (style.ssef & ssef_grid_fix_top_row) && row_count > 0;
    // Rendering draws only; nothing here changes the rows, but a snapshot of
    // the objects keeps the walk independent of the row array all the same.
    std::vector<WM_SCREEN_OBJECT*> header, shown;
    // Rows out of range and empty cells are skipped.
    auto collect = [&](INT_S32 r, std::vector<WM_SCREEN_OBJECT*>& out) {
      if (r < 0 || r >= row_count) return;
      for (INT_S16 c = 0; rows[r]->cells && c < rows[r]->cell_count; ++c)
        if (rows[r]->cells[c]) out.push_back(rows[r]->cells[c]);
    };
    if (fixed_header) collect(0, header);
    for (INT_S32 r = first_shown_row; r <= last_shown_row; ++r)
      if (!(fixed_header && r == 0)) collect(r, shown);
    const auto render_cell = [&](WM_SCREEN_OBJECT* o) {
      if (wm_call_survives(this, [&] { o->render(); })) return true;
      wm_restore_clip(surface, saved);
      return false;
    };
    // The header is rendered before the inner clip is set, so it is not cut by it.
    for (WM_SCREEN_OBJECT* o : header)
      if (!render_cell(o)) return;
    const INT_S32 c = fixed_header ? rows[0]->height + grid_gap(style.y_spacing) : 0;
    surface->intersect_clip(grid_clamp16(x + grid_gap(style.border_left_gap)),
                            grid_clamp16(y + grid_gap(style.border_top_gap) + c),
                            grid_clamp16(x + width - 1 - grid_gap(style.border_right_gap)),
                            grid_clamp16(y + height - 1 - grid_gap(style.border_bottom_gap)));
    for (WM_SCREEN_OBJECT* o : shown)
      if (!render_cell(o)) return;
    // The full clip comes back first, because the bar's top is the border top unless it is
    // shortened, which puts it above the inner clip.
    wm_restore_clip(surface, saved);
    if (scrollbar && !render_cell(scrollbar)) return;
    // Children removed during another child's render are skipped through still_listed; pop-ups are
    // not rendered by the grid.
    WM_SNAPSHOT kids(children, false);
    for (size_t i = 0; i < kids.size(); ++i)
      if (kids.still_listed(i) && !is_popup(kids.at(i)) && !render_cell(kids.at(i))) return;
  };
  render_part();

  // Runs even after a deletion, using locals only.
  if (outermost) {
    wm_restore_clip(surface, outer);
    wm_rendering = 0;
  }
}

// ---- skins ---------------------------------------------------------------------------------

INT_U8 WM_GRID::load_skin(const char* folder_text, const char* base_name,
                          const WM_STYLE_SET* skin_style) {
  // From a loaded style set, each frame the set holds is copied; a frame the set lacks keeps
  // whatever it held before.
  if (skin_style && skin_style->is_loaded()) {
    if (SKIN_FRAME* f = skin_style->state_images[STYLE_IMAGE_BASE]) normal_frame.copy_from(f);
    if (SKIN_FRAME* f = skin_style->state_images[STYLE_IMAGE_ALTERNATE])
      alternate_frame.copy_from(f);
    if (SKIN_FRAME* f = skin_style->state_images[STYLE_IMAGE_HIGHLIGHTED])
      highlighted_frame.copy_from(f);
    return has_skin();
  }
  // With no base name, all three frames are released and the grid reports no skin.
  if (!base_name || !*base_name) {
    release_skin();
    return 0;
  }
  char name[STYLE_PATH_SIZE];
  normal_frame.load(folder_text, base_name, 0);
  // A base name "row" gives "row_highlighted" and "row_alternate"; snprintf cuts longer names to
  // STYLE_PATH_SIZE-1 characters.
  std::snprintf(name, sizeof name, "%s_highlighted", base_name);
  highlighted_frame.load(folder_text, name, 0);
  std::snprintf(name, sizeof name, "%s_alternate", base_name);
  alternate_frame.load(folder_text, name, 0);
  return has_skin();
}

INT_U8 WM_GRID::load_skin_from_folder(FOLDER* folder, const char* base_name,
                                      const WM_STYLE_SET* skin_style) {
  char path[STYLE_PATH_SIZE];
  // Without a folder, the path passed on stays empty.
  path[0] = 0;
  if (folder) folder->get_path_text(path, nullptr);
  return load_skin(path, base_name, skin_style);
}

void WM_GRID::release_skin() {
  alternate_frame.release();
  highlighted_frame.release();
  normal_frame.release();
}
