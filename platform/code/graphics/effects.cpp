// Whole-area colour effects: darken, colourise, replace, alpha, grey, tint.
#include <algorithm>
#include <utility>

#include "colour.h"
#include "draw_common.h"
#include "errors.h"
#include "image.h"

namespace {

// The area of the whole-image effects: the clip rectangle brought into the
// image's bounds, or nothing for an empty image or an unset clip (an unset
// clip means nothing may be drawn, not the corner pixel it would clamp to).
bool effect_area(IMAGE* image, int* x1, int* y1, int* x2, int* y2) {
  // An image with no size or no pixel buffer has no area to work on, so none of the effects touch
  // it or mark anything dirty.
  if (image->width < 1 || image->height < 1 || !image->pixels) return false;
  if (image->clip_left == -1 && image->clip_right == -1 && image->clip_top == -1 &&
      image->clip_bottom == -1)
    return false;
  // The image's bounds in absolute coordinates: an image at x = 10 with width 5 spans columns 10
  // to 14.
  const int left = image->x, top = image->y;
  const int right = left + image->width - 1, bottom = top + image->height - 1;
  auto cx = [&](int v) { return v < left ? left : (v > right ? right : v); };
  auto cy = [&](int v) { return v < top ? top : (v > bottom ? bottom : v); };
  // Each clip edge is clamped into those bounds separately; a clip_left of 2 on that image becomes
  // 10.
  int a = cx(image->clip_left), b = cx(image->clip_right);
  int c = cy(image->clip_top), d = cy(image->clip_bottom);
  // The corners are put in order in case the clip was stored reversed.
  if (a > b) std::swap(a, b);
  if (c > d) std::swap(c, d);
  *x1 = a;
  *x2 = b;
  *y1 = c;
  *y2 = d;
  // The whole area is marked dirty before any pixel is looked at, so every effect dirties it even
  // when no pixel ends up changing.
  image->add_dirty_rect(static_cast<INT_S16>(a), static_cast<INT_S16>(c), static_cast<INT_S16>(b),
                        static_cast<INT_S16>(d));
  return true;
}

// Calls f once for each pixel of the effect area, row by row from the top.
template <typename F>
void for_each_pixel(IMAGE* image, F f) {
  int x1, y1, x2, y2;
  if (!effect_area(image, &x1, &y1, &x2, &y2)) return;
  for (int py = y1; py <= y2; ++py) {
    COLOUR* p = drawing::pixel_at(image, x1, py);
    // Within a row pixels are adjacent, so the pointer steps by one; each row starts afresh from
    // pixel_at because the pitch can be wider than the row.
    for (int px = x1; px <= x2; ++px, ++p) f(p);
  }
}

}  // namespace

// Unlike the other effects this works on the given rectangle cut to the drawable clip, not on the
// whole clip area.
void IMAGE::darken_rect(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 percent) {
  if (!drawing::can_draw(this)) return;
  if (!pixels) report_fatal_error(FATAL_GRAPHICS_NOT_OPEN, nullptr);
  int ax = x1, ay = y1, bx = x2, by = y2;
  if (ax > bx) std::swap(ax, bx);
  if (ay > by) std::swap(ay, by);
  Area clip;
  // A percent below 1 changes nothing and returns before anything is marked dirty.
  if (!drawable_clip(clip) || percent < 1) return;
  // A rectangle wholly outside the clip leaves nothing to darken.
  if (ax > clip.right || bx < clip.left || ay > clip.bottom || by < clip.top) return;
  ax = std::max(ax, clip.left);
  bx = std::min(bx, clip.right);
  ay = std::max(ay, clip.top);
  by = std::min(by, clip.bottom);
  add_dirty_rect(static_cast<INT_S16>(ax), static_cast<INT_S16>(ay), static_cast<INT_S16>(bx),
                 static_cast<INT_S16>(by));
  // keep is the share of each channel that survives: percent 30 gives keep 70, so red 200 becomes
  // 200 x 70 / 100 = 140; any percent above 100 gives keep 0, black with the alpha byte unchanged.
  const INT_U32 keep = 100 - (percent > 100 ? 100 : percent);
  for (int py = ay; py <= by; ++py) {
    COLOUR* p = drawing::pixel_at(this, ax, py);
    for (int px = ax; px <= bx; ++px, ++p) {
      COLOUR c = *p;
      *p = (c & 0xFF000000u) | ((colour_red(c) * keep / 100) << 16) |
           ((colour_green(c) * keep / 100) << 8) | (colour_blue(c) * keep / 100);
    }
  }
  // The error state is reset only on this path; the early returns leave it as it was.
  set_last_error(ERROR_NONE, nullptr);
}

void IMAGE::colourise(const COLOUR* c1, const COLOUR* c2, const COLOUR* c3, INT_U8 keep_alpha) {
  const COLOUR a = *c1, b = *c2, c = *c3;
  for_each_pixel(this, [&](COLOUR* p) {
    // With keep_alpha the alpha that colourise_pixel produces is scaled by the old one: result 255
    // on a pixel whose alpha was 128 gives 255 x 128 / 255 = 128.
    INT_U32 old_alpha = *p >> 24;
    colourise_pixel(p, &a, &b, &c);
    if (keep_alpha) *p = (*p & 0x00FFFFFFu) | (((*p >> 24) * old_alpha / 255) << 24);
  });
}

void IMAGE::replace_colour(const COLOUR* from, const COLOUR* to, INT_S8 rgb_only) {
  const COLOUR f = *from, t = *to;
  if (rgb_only) {
    for_each_pixel(this, [&](COLOUR* p) {
      // XOR then masking compares only the colour channels: from 0x00112233 matches a pixel
      // 0x80112233, which keeps its alpha 0x80 and takes the colour channels of the target.
      if (((*p ^ f) & 0x00FFFFFFu) == 0) *p = (*p & 0xFF000000u) | (t & 0x00FFFFFFu);
    });
  } else {
    for_each_pixel(this, [&](COLOUR* p) {
      // Here all 32 bits, alpha included, must match.
      if (*p == f) *p = t;
    });
  }
}

void IMAGE::set_alpha(INT_U8 value, INT_S8 multiply, INT_S8 keep_transparent) {
  const INT_U32 v = value;
  // multiply wins over keep_transparent when both are set.
  if (multiply) {
    for_each_pixel(this, [&](COLOUR* p) {
      *p = (*p & 0x00FFFFFFu) | (((*p >> 24) * v / 255) << 24);
    });
  } else if (keep_transparent) {
    for_each_pixel(this, [&](COLOUR* p) {
      // Pixels with alpha 0 stay fully transparent; every other pixel gets the new alpha.
      if (*p >> 24) *p = (*p & 0x00FFFFFFu) | (v << 24);
    });
  } else {
    for_each_pixel(this, [&](COLOUR* p) { *p = (*p & 0x00FFFFFFu) | (v << 24); });
  }
}

void IMAGE::greyscale() {
  for_each_pixel(this, [](COLOUR* p) {
    COLOUR c = *p;
    // An unweighted mean of the three channels, summed in 32 bits so it cannot wrap: pure red 255
    // gives 85.
    INT_U32 g = (INT_U32(colour_red(c)) + colour_green(c) + colour_blue(c)) / 3;
    *p = (c & 0xFF000000u) | (g << 16) | (g << 8) | g;
  });
}

void IMAGE::tint(const COLOUR* colour) {
  const COLOUR t = *colour;
  for_each_pixel(this, [&](COLOUR* p) { tint_colour(p, &t); });
}
