// Operations on single colour values.
#include "colour.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "debug_stream.h"
#include "errors.h"
#include "image.h"

namespace {

// A fraction times 255, truncated toward zero, low 8 bits kept. Values that
// do not fit an integer (or are not numbers) give 0 instead of undefined
// behaviour.
INT_U32 channel_from_fraction(double v) {
  // The fraction is scaled and then cut toward zero, so 0.5 gives 127.5 and then 127, and 1.0
  // gives 255.
  double scaled = v * 255.0;
  // A NaN fails both comparisons, so it falls into the same 0 result as a huge value.
  if (!(scaled > -1e15 && scaled < 1e15)) return 0;
  return static_cast<INT_U32>(static_cast<INT_S64>(scaled)) & 0xFFu;
}

// Only the top is capped. A NaN passes through unchanged and is caught by the callers' `!(x >=
// 0.0)` checks.
double clamp_high(double v) { return v > 1.0 ? 1.0 : v; }

// Reads two characters at `s` as one "%hx" number; a short text or a pair
// that is not hexadecimal gives 0.
unsigned hex_pair(const char* s, size_t available) {
  // The zero-filled buffer lets a single remaining character be read as one digit ("F" gives 15).
  // No characters leave an empty text that sscanf cannot convert, so the result is 0.
  char pair[3] = {0, 0, 0};
  for (size_t i = 0; i < 2 && i < available; ++i) pair[i] = s[i];
  unsigned short v = 0;
  if (sscanf(pair, "%hx", &v) != 1) v = 0;
  return v;
}

}  // namespace

// Hue comes out as a fraction of a full turn. Yellow (1,1,0) fails the red branch because g ties
// the maximum, so the green branch gives 2 + (0 - 1) / 1 = 1, and 1 / 6 is 0.1667 (60 degrees).
void colour_to_ahsl(const COLOUR* colour, double* alpha, double* hue, double* saturation,
                    double* lightness) {
  COLOUR c = *colour;
  *alpha = colour_alpha(c) / 255.0;
  double r = colour_red(c) / 255.0, g = colour_green(c) / 255.0, b = colour_blue(c) / 255.0;
  double mx = r > g ? r : g;
  if (b > mx) mx = b;
  double mn = r < g ? r : g;
  if (b < mn) mn = b;
  double l = (mx + mn) / 2.0;
  double s;
  // At lightness 0 or 1 (black or white) both divisors become 0, so saturation is fixed at 0
  // instead.
  if (l <= 0.0 || l >= 1.0)
    s = 0.0;
  else if (l < 0.5)
    s = (mx - mn) / (2.0 * l);
  else
    s = (mx - mn) / (2.0 - 2.0 * l);
  double h = 0.0;
  if (mx != mn) {
    double d = mx - mn;
    if (mx == r && g != mx)
      h = (g - b) / d;
    else if (mx == g && b != mx)
      h = 2.0 + (b - r) / d;
    else
      h = 4.0 + (r - g) / d;
    h /= 6.0;
    // Magenta (1,0,1) gives (0 - 1) / 1 / 6 = -0.1667, which wraps to 0.8333 (300 degrees).
    if (h < 0.0) h += 1.0;
  }
  *hue = h;
  *saturation = s;
  *lightness = l;
}

// Each channel rises and falls linearly over the hue circle before it is clamped to 1. Hue 0.5 is
// 180 degrees, which falls in the second band with g = b = 1 and r = 0 (cyan). Saturation and
// lightness then pull the channels toward grey and toward black or white.
COLOUR* ahsl_to_colour(COLOUR* out, double alpha, double hue, double saturation,
                       double lightness) {
  hue = clamp_high(hue);
  saturation = clamp_high(saturation);
  lightness = clamp_high(lightness);
  // Written as `!(x >= 0)` so that negatives and NaN both become 0. Together with clamp_high
  // above, every input ends up in [0, 1]. Alpha is not clamped here.
  if (!(hue >= 0.0)) hue = 0.0;
  if (!(saturation >= 0.0)) saturation = 0.0;
  if (!(lightness >= 0.0)) lightness = 0.0;
  double deg = hue * 360.0;
  double r, g, b;
  // A clamped hue of 1.0 becomes 360 degrees and takes the last band, where r = 2 clamps to 1 and
  // b = 0: red again, as at hue 0.
  if (deg < 120.0) {
    r = (120.0 - deg) / 60.0;
    g = deg / 60.0;
    b = 0.0;
  } else if (deg < 240.0) {
    r = 0.0;
    g = (240.0 - deg) / 60.0;
    b = (deg - 120.0) / 60.0;
  } else {
    r = (deg - 240.0) / 60.0;
    g = 0.0;
    b = (360.0 - deg) / 60.0;
  }
  double ch[3] = {clamp_high(r), clamp_high(g), clamp_high(b)};
  for (double& c : ch) {
    c = c * 2.0 * saturation + (1.0 - saturation);
    c = lightness < 0.5 ? c * lightness : c * (1.0 - lightness) + 2.0 * lightness - 1.0;
  }
  *out = (channel_from_fraction(alpha) << 24) | (channel_from_fraction(ch[0]) << 16) |
         (channel_from_fraction(ch[1]) << 8) | channel_from_fraction(ch[2]);
  return out;
}

// Orange (255,128,0) gives cc = 0, mm = 0.498 and yy = 1. So k = 0, and the results are cyan 0,
// magenta 0.498 and yellow 1.
void colour_to_acmyk(const COLOUR* colour, double* alpha, double* cyan, double* magenta,
                     double* yellow, double* black) {
  COLOUR c = *colour;
  *alpha = colour_alpha(c) / 255.0;
  double cc = 1.0 - colour_red(c) / 255.0, mm = 1.0 - colour_green(c) / 255.0,
         yy = 1.0 - colour_blue(c) / 255.0;
  double k = cc < mm ? cc : mm;
  if (yy < k) k = yy;
  *black = k;
  if (k >= 1.0) {  // pure black: no colour component left to divide out
    *cyan = *magenta = *yellow = 0.0;
    return;
  }
  *cyan = (cc - k) / (1.0 - k);
  *magenta = (mm - k) / (1.0 - k);
  *yellow = (yy - k) / (1.0 - k);
}

COLOUR* acmyk_to_colour(COLOUR* out, double alpha, double cyan, double magenta, double yellow,
                        double black) {
  // Each channel is w * (1 - ink). With black 0.5 and cyan 0, red is 0.5, which becomes 127.
  double w = 1.0 - black;
  *out = (channel_from_fraction(alpha) << 24) | (channel_from_fraction(w - cyan * w) << 16) |
         (channel_from_fraction(w - magenta * w) << 8) | channel_from_fraction(w - yellow * w);
  return out;
}

// The prefix picks how numbers are read: '#' hex, '&' integers 0 to 255, '%' integers 0 to 100,
// '@' fractions. An optional AHSL or ACMYK word picks the colour model. A null text or any other
// prefix leaves *out unchanged.
COLOUR* parse_colour(COLOUR* out, const char* text) {
  if (!text) return out;
  char prefix = text[0];
  if (prefix != '#' && prefix != '&' && prefix != '%' && prefix != '@') return out;
  const char* s = text + 1;
  enum { PLAIN, AHSL, ACMYK } form = PLAIN;
  if (strncasecmp(s, "AHSL", 4) == 0) {
    form = AHSL;
    s += 4;
  } else if (strncasecmp(s, "ACMYK", 5) == 0) {
    form = ACMYK;
    s += 5;
  }
  while (*s == ' ') ++s;
  const int count = form == ACMYK ? 5 : 4;

  if (prefix == '#') {
    if (form == PLAIN) {
      unsigned long v = 0;
      if (sscanf(s, "%lx", &v) != 1) v = 0;
      COLOUR c = static_cast<COLOUR>(v);
      // Six hex digits or fewer carry no alpha and become opaque, so "#FF0000" gives 0xFFFF0000.
      // With eight digits, as in "#80FF0000", the given alpha 0x80 is kept.
      if (strlen(s) <= 6) c |= 0xFF000000u;
      *out = c;
      return out;
    }
    size_t len = strlen(s);
    double f[5] = {0, 0, 0, 0, 0};
    // Components are two hex digits each, read at offsets 0, 2, 4 and so on. A pair that starts
    // beyond the end of the text gives 0.
    for (int i = 0; i < count; ++i) {
      size_t at = static_cast<size_t>(i) * 2;
      f[i] = at < len ? hex_pair(s + at, len - at) / 255.0 : 0.0;
    }
    if (form == AHSL) return ahsl_to_colour(out, f[0], f[1], f[2], f[3]);
    return acmyk_to_colour(out, f[0], f[1], f[2], f[3], f[4]);
  }

  if (prefix == '&' || prefix == '%') {
    short v[5] = {0, 0, 0, 0, 0};
    // The count sscanf returns is not checked. Fields it does not reach keep their 0, so
    // "&255,255" gives alpha 255, red 255, green 0, blue 0.
    sscanf(s, "%hd,%hd,%hd,%hd,%hd", &v[0], &v[1], &v[2], &v[3], &v[4]);
    if (form == PLAIN) {
      INT_U32 ch[4];
      for (int i = 0; i < 4; ++i)
        ch[i] = static_cast<INT_U32>(prefix == '&' ? v[i] : v[i] * 255 / 100) & 0xFFu;
      *out = (ch[0] << 24) | (ch[1] << 16) | (ch[2] << 8) | ch[3];
      return out;
    }
    double scale = prefix == '&' ? 255.0 : 100.0;
    double f[5];
    for (int i = 0; i < 5; ++i) f[i] = v[i] / scale;
    if (form == AHSL) return ahsl_to_colour(out, f[0], f[1], f[2], f[3]);
    return acmyk_to_colour(out, f[0], f[1], f[2], f[3], f[4]);
  }

  double f[5] = {0, 0, 0, 0, 0};
  sscanf(s, "%lf,%lf,%lf,%lf,%lf", &f[0], &f[1], &f[2], &f[3], &f[4]);
  if (form == PLAIN) {
    *out = (channel_from_fraction(f[0]) << 24) | (channel_from_fraction(f[1]) << 16) |
           (channel_from_fraction(f[2]) << 8) | channel_from_fraction(f[3]);
    return out;
  }
  if (form == AHSL) return ahsl_to_colour(out, f[0], f[1], f[2], f[3]);
  return acmyk_to_colour(out, f[0], f[1], f[2], f[3], f[4]);
}

COLOUR* adjust_colour_brightness(COLOUR* colour, INT_S8 percent) {
  if (percent < -100 || percent > 100) {
    set_last_error(ERROR_COLOUR_DARKEN_RANGE, nullptr);
    log_last_error(nullptr, "../platform/include/colour", 212);
    return colour;
  }
  // The factor is 100 - percent. With 20, each channel becomes 80% of itself. With -50 it becomes
  // 150%, so 200 gives 300, which is capped to 255. Alpha is left as it was.
  INT_U32 f = static_cast<INT_U32>(100 - percent);
  COLOUR c = *colour;
  INT_U32 ch[3] = {colour_red(c), colour_green(c), colour_blue(c)};
  for (INT_U32& v : ch) {
    v = v * f / 100;
    if (v > 255) v = 255;
  }
  *colour = (c & 0xFF000000u) | (ch[0] << 16) | (ch[1] << 8) | ch[2];
  set_last_error(ERROR_NONE, nullptr);
  return colour;
}

COLOUR* shift_colour_lightness(COLOUR* out, const COLOUR* colour, double amount) {
  double a, h, s, l;
  colour_to_ahsl(colour, &a, &h, &s, &l);
  // The shift is reversed when it would leave [0, 1]: l = 0.9 with amount 0.2 would be 1.1, so it
  // becomes 0.7 instead. Alpha comes from what *out holds on entry.
  bool fits = amount < 0 ? -amount <= l : l <= 1.0 - amount;
  l += fits ? amount : -amount;
  return ahsl_to_colour(out, colour_alpha(*out) / 255.0, h, s, l);
}

INT_U8 ensure_colour_contrast(COLOUR* colour, const COLOUR* other, INT_U8 test_only) {
  double a1, h1, s1, l1, a2, h2, s2, l2;
  colour_to_ahsl(colour, &a1, &h1, &s1, &l1);
  colour_to_ahsl(other, &a2, &h2, &s2, &l2);
  // Returns 0 when any one of hue, saturation or lightness already differs by at least 0.2.
  // Otherwise returns 1 and, unless test_only, moves the colour's lightness 0.2 away from the
  // other's: 0.3 becomes 0.5, and 0.7 becomes 0.5.
  if (std::fabs(h1 - h2) >= 0.2 || std::fabs(s1 - s2) >= 0.2 || std::fabs(l1 - l2) >= 0.2)
    return 0;
  if (!test_only) ahsl_to_colour(colour, a1, h1, s1, l2 <= 0.5 ? l2 + 0.2 : l2 - 0.2);
  return 1;
}

COLOUR* choose_text_colour(COLOUR* out, const COLOUR* background) {
  COLOUR b = *background;
  INT_U32 sum = INT_U32(colour_red(b)) + colour_green(b) + colour_blue(b);
  *out = sum < 384 ? 0xFFFFFFFFu : 0xFF000000u;
  return out;
}

COLOUR* tint_colour(COLOUR* pixel, const COLOUR* tint) {
  COLOUR px = *pixel, tn = *tint;
  INT_S32 p = (INT_S32(colour_red(px)) + colour_green(px) + colour_blue(px)) / 3;
  INT_S32 t = (INT_S32(colour_red(tn)) + colour_green(tn) + colour_blue(tn)) / 3;
  INT_S32 tc[3] = {colour_red(tn), colour_green(tn), colour_blue(tn)};
  INT_U32 ch[3];
  for (int i = 0; i < 3; ++i) {
    INT_S32 v;
    // Here p > t, so t < 255 and the divisor 255 - t is never 0. A white pixel (p = 255) gives
    // exactly 255, and p equal to t gives the tint's own channels.
    if (p > t)
      v = tc[i] + (255 - tc[i]) * (p - t) / (255 - t);
    else
      v = t == 0 ? 0 : p * tc[i] / t;  // a black tint on a black pixel stays black
    ch[i] = static_cast<INT_U32>(v) & 0xFFu;
  }
  *pixel = (px & 0xFF000000u) | (ch[0] << 16) | (ch[1] << 8) | ch[2];
  return pixel;
}

COLOUR* blend_colour(COLOUR* destination, const COLOUR* source, INT_U8 alpha) {
  // An alpha of zero leaves the destination untouched. At or above alpha_copy_threshold the whole
  // source value is copied, including its alpha.
  if (alpha == 0) return destination;
  if (alpha >= alpha_copy_threshold)
    *destination = *source;
  else
    *destination = blend_rgb_packed(*destination, *source, alpha);
  return destination;
}

// The pixel's red, green and blue act as weights for c1, c2 and c3. The first visible colour whose
// weight is nonzero is the base, and the later ones are blended over it. Only the base's weight is
// scaled by its alpha before it starts the result's alpha.
COLOUR* colourise_pixel(COLOUR* pixel, const COLOUR* c1, const COLOUR* c2, const COLOUR* c3) {
  COLOUR px = *pixel;
  INT_U32 r = colour_red(px), g = colour_green(px), b = colour_blue(px);
  bool has1 = colour_is_visible(*c1), has2 = colour_is_visible(*c2), has3 = colour_is_visible(*c3);
  COLOUR result;
  INT_U32 sum;
  if (r != 0 && has1) {
    result = *c1;
    sum = r * colour_alpha(*c1) / 255;
    if (has2) {
      blend_colour(&result, c2, static_cast<INT_U8>(g * colour_alpha(*c2) / 255));
      sum += g;
    }
    if (has3) {
      blend_colour(&result, c3, static_cast<INT_U8>(b * colour_alpha(*c3) / 255));
      sum += b;
    }
  } else if (g != 0 && has2) {
    result = *c2;
    sum = g * colour_alpha(*c2) / 255;
    if (has3) {
      blend_colour(&result, c3, static_cast<INT_U8>(b * colour_alpha(*c3) / 255));
      sum += b;
    }
  } else if (b != 0 && has3) {
    *pixel = (*c3 & 0x00FFFFFFu) | ((b * colour_alpha(*c3) / 255) << 24);
    return pixel;
  } else {
    *pixel = 0;
    return pixel;
  }
  // A sum of weights such as 200 + 100 is capped so that it fits the 8-bit alpha.
  if (sum > 255) sum = 255;
  *pixel = (result & 0x00FFFFFFu) | (sum << 24);
  return pixel;
}

// The first argument is not used. Nothing is reported when no debug stream exists.
void log_last_error(const void*, const char* source_file, INT_S32 line) {
  DEBUG_STREAM* stream = platform_debug_stream();
  if (stream) stream->report(source_file, line, get_last_error_text());
}
