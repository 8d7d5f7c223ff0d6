// The presentation of the screen image: the XImage frames go through (a
// shared-memory segment where the server offers one), putting the screen
// into the window, and the pace at which frames go out.
#include "presentation.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "clock.h"
#include "errors.h"
#include "image.h"
#include "window.h"
#include "x11_platform.h"

#include <X11/extensions/XShm.h>  // after Xlib, which it needs

static int mask_shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

static int mask_width(unsigned long mask) {
  mask >>= mask_shift(mask);
  int width = 0;
  while (mask & 1) {
    mask >>= 1;
    ++width;
  }
  return width;
}

// How frames reach the server. SEGMENT: the screen image's pixels live in a
// segment the server reads itself, their layout being the server's
// (XShmPutImage, no copy). SHARED: converted into such a segment.
// BORROWED: the XImage lies over the screen image's own pixels, whose layout
// is the server's (XPutImage, no copy). COPIED: converted into the XImage's
// own buffer (XPutImage).
enum PRESENTATION { PRESENT_COPIED, PRESENT_BORROWED, PRESENT_SHARED, PRESENT_SEGMENT };
static PRESENTATION presentation = PRESENT_COPIED;
static XShmSegmentInfo shm_segment;
static int shm_opcode = 0;         // the extension's major opcode while an attach is checked
static bool shm_refused = false;   // the attach raised an error

INT_U8 x11_shared_memory_allowed = 1;

const char* x11_presentation_kind() {
  if (!x11.ximage) return "none";
  switch (presentation) {
    case PRESENT_SEGMENT: return "segment";
    case PRESENT_SHARED: return "shared";
    case PRESENT_BORROWED: return "borrowed";
    default: return "copied";
  }
}

static INT_U32* segment_pixels() { return reinterpret_cast<INT_U32*>(shm_segment.shmaddr); }

// The screen image's pixels are still the segment, rows as the XImage has them.
bool screen_in_segment() {
  const IMAGE* s = platform_screen_image();
  return presentation == PRESENT_SEGMENT && x11.ximage && segment_pixels() && s->pixels == segment_pixels() &&
         x11.ximage->width == s->pitch && x11.ximage->height == s->height;
}

// Gives the screen image heap pixels again, with the segment's contents: the
// image frees its pixels itself when it is resized or destroyed.
static void take_back_screen_pixels() {
  IMAGE* s = platform_screen_image();
  if (!segment_pixels() || s->pixels != segment_pixels()) return;
  const size_t bytes = static_cast<size_t>(s->pitch) * s->height * sizeof(INT_U32);
  INT_U32* own = static_cast<INT_U32*>(malloc(bytes ? bytes : 1));
  if (own) {
    memcpy(own, s->pixels, bytes);
  } else {
    // No memory for them: the image is left empty rather than over memory
    // that is about to go.
    s->width = s->height = 0;
    s->pitch = 0;
    s->clip_left = s->clip_right = s->clip_top = s->clip_bottom = -1;
  }
  s->pixels = own;
}

// At exit the screen image's destructor frees its pixels: they must not be
// the segment then. No request is made here (a forked child, or a
// connection already gone); the server lets go of the segment when the
// connection closes, and the segment, marked for removal, goes with it.
static void release_segment_at_exit() {
  if (presentation != PRESENT_SEGMENT || !segment_pixels()) return;
  take_back_screen_pixels();
  if (x11.ximage) x11.ximage->data = nullptr;
  shmdt(shm_segment.shmaddr);
  shm_segment.shmaddr = nullptr;
}

// Detaches what the XImage does not own, then destroys it.
void destroy_ximage() {
  if (!x11.ximage) return;
  if (presentation == PRESENT_SHARED || presentation == PRESENT_SEGMENT) {
    if (presentation == PRESENT_SEGMENT) take_back_screen_pixels();
    XShmDetach(x11.display, &shm_segment);
    XSync(x11.display, False);  // the server lets go before the segment goes
    x11.ximage->data = nullptr;
    if (shm_segment.shmaddr) shmdt(shm_segment.shmaddr);
    shm_segment = XShmSegmentInfo{};
  } else if (presentation == PRESENT_BORROWED) {
    x11.ximage->data = nullptr;  // the screen image's pixels: XDestroyImage would free them
  }
  XDestroyImage(x11.ximage);  // frees a buffer of its own too
  x11.ximage = nullptr;
  presentation = PRESENT_COPIED;
}

static void free_presentation() {
  destroy_ximage();
  if (x11.gc) {
    XFreeGC(x11.display, x11.gc);
    x11.gc = nullptr;
  }
}

static int note_shm_error(Display* display, XErrorEvent* error) {
  if (shm_opcode != 0 && error->request_code == shm_opcode) {
    shm_refused = true;
    return 0;
  }
  return handle_x_error(display, error);
}

// The server maps a segment by its id in its own machine's table, so the
// extension only serves a server on this machine: a display named without a
// host (":0", "unix:0").
static bool display_is_local() {
  const char* name = DisplayString(x11.display);
  if (!name) return false;
  const char* colon = strrchr(name, ':');
  if (!colon) return false;
  const std::string host(name, static_cast<size_t>(colon - name));
  return host.empty() || host == "unix";
}

// An XImage in a shared segment the server has attached; null when the
// extension is missing, refused or unusable here, or when its rows would not
// be `row_bytes` apart (0: any distance).
static XImage* create_shared_image(Visual* visual, int depth, int width, int height, int row_bytes = 0) {
  int major = 0, minor = 0;
  Bool pixmaps = False;
  int opcode = 0, first_event = 0, first_error = 0;
  if (!x11_shared_memory_allowed || !display_is_local() ||
      !XQueryExtension(x11.display, "MIT-SHM", &opcode, &first_event, &first_error) ||
      !XShmQueryVersion(x11.display, &major, &minor, &pixmaps))
    return nullptr;
  // The server reads the segment in its own byte order; ours must be it.
  if (ImageByteOrder(x11.display) != LSBFirst) return nullptr;
  // The image keeps a pointer to the segment's record: it lives as long.
  XShmSegmentInfo& segment = shm_segment;
  segment = XShmSegmentInfo{};
  XImage* image = XShmCreateImage(x11.display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image) return nullptr;
  if (row_bytes != 0 && image->bytes_per_line != row_bytes) {
    XDestroyImage(image);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
  segment.shmid = shmget(IPC_PRIVATE, size ? size : 1, IPC_CREAT | 0600);
  if (segment.shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(segment.shmid, IPC_RMID, nullptr);
    segment = XShmSegmentInfo{};
    XDestroyImage(image);
    return nullptr;
  }
  segment.readOnly = True;
  image->data = segment.shmaddr;
  // The attach is answered only by an error, so it is waited for here with
  // its errors caught rather than ending the program.
  XSync(x11.display, False);
  shm_opcode = opcode;
  shm_refused = false;
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(note_shm_error);
  const Bool attached = XShmAttach(x11.display, &segment);
  XSync(x11.display, False);
  XSetErrorHandler(previous);
  shm_opcode = 0;
  // Marked for removal now: it goes when both sides have detached, even if
  // this process ends without cleaning up.
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (!attached || shm_refused) {
    image->data = nullptr;
    XDestroyImage(image);
    shmdt(segment.shmaddr);
    segment = XShmSegmentInfo{};
    return nullptr;
  }
  return image;
}

// True when the screen image's pixels are already what the server takes:
// 32-bit pixels at depth 24 (the top byte, our alpha, is ignored there; at
// depth 32 it would not be), red, green and blue in our bit positions.
static bool layout_is_native(const XImage* image, int depth) {
  return depth == 24 && image->bits_per_pixel == 32 && image->red_mask == 0xFF0000u &&
         image->green_mask == 0x00FF00u && image->blue_mask == 0x0000FFu;
}

// The same, asked of an image without pixels.
static bool server_layout_is_native(Visual* visual, int depth) {
  XImage* probe =
      XCreateImage(x11.display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, 1, 1, 32, 0);
  if (!probe) return false;
  const bool native = layout_is_native(probe, depth);
  XDestroyImage(probe);
  return native;
}

// A segment the width of the screen image's rows (its pitch) that the screen
// image's pixels move into; null when there is none to be had.
static XImage* lend_screen_to_segment(Visual* visual, int depth) {
  IMAGE* s = platform_screen_image();
  XImage* image = create_shared_image(visual, depth, s->pitch, s->height, s->pitch * 4);
  if (!image) return nullptr;
  const size_t bytes = static_cast<size_t>(s->pitch) * s->height * sizeof(INT_U32);
  static bool exit_handler = false;
  if (!exit_handler) exit_handler = atexit(release_segment_at_exit) == 0;
  memcpy(shm_segment.shmaddr, s->pixels, bytes);
  free(s->pixels);
  s->pixels = segment_pixels();
  return image;
}

// The XImage that frames go through, and its pixel format.
void create_presentation(int width, int height) {
  free_presentation();
  x11.red_shift = x11.green_shift = x11.blue_shift = 0;
  x11.red_loss = x11.green_loss = x11.blue_loss = 0;
  x11.gc = XCreateGC(x11.display, x11.window, 0, nullptr);
  int screen = DefaultScreen(x11.display);
  int depth = DefaultDepth(x11.display, screen);
  Visual* visual = DefaultVisual(x11.display, screen);
  IMAGE* s = platform_screen_image();
  const bool screen_fits = s->pixels && s->width == width && s->height == height;
  const bool native = server_layout_is_native(visual, depth);
  XImage* image = nullptr;
  if (native && screen_fits && (image = lend_screen_to_segment(visual, depth))) {
    presentation = PRESENT_SEGMENT;
  } else if ((image = create_shared_image(visual, depth, width, height))) {
    presentation = PRESENT_SHARED;
  } else {
    if (native && screen_fits) {
      // Over the screen pixels, rows as far apart as the screen's.
      image = XCreateImage(x11.display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                           reinterpret_cast<char*>(s->pixels), static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 32, s->pitch * 4);
      if (image) presentation = PRESENT_BORROWED;
    }
    if (!image) {
      // The buffer is sized from the image's own row length, which follows
      // the server's pixel size for the depth (16 bits for depth 15, say).
      image = XCreateImage(x11.display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
      if (image) {
        image->data =
            static_cast<char*>(malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height)));
        if (!image->data) {
          XDestroyImage(image);
          image = nullptr;
        }
      }
    }
  }
  if (!image) report_fatal_error(FATAL_SWAP_IMAGE, nullptr);
  // Pixels are written in this machine's byte order; Xlib converts when the
  // server's differs (the shared paths are only taken when it does not).
  image->byte_order = LSBFirst;
  x11.ximage = image;
  if (image->bits_per_pixel == 16) {
    x11.red_shift = static_cast<INT_U16>(mask_shift(image->red_mask));
    x11.green_shift = static_cast<INT_U16>(mask_shift(image->green_mask));
    x11.blue_shift = static_cast<INT_U16>(mask_shift(image->blue_mask));
    x11.red_loss = static_cast<INT_U16>(8 - mask_width(image->red_mask));
    x11.green_loss = static_cast<INT_U16>(8 - mask_width(image->green_mask));
    x11.blue_loss = static_cast<INT_U16>(8 - mask_width(image->blue_mask));
  } else if (image->bits_per_pixel == 32) {
    x11.red_shift = static_cast<INT_U16>(mask_shift(image->red_mask));
    x11.green_shift = static_cast<INT_U16>(mask_shift(image->green_mask));
    x11.blue_shift = static_cast<INT_U16>(mask_shift(image->blue_mask));
  } else {
    report_fatal_error(FATAL_COLOUR_DEPTH, nullptr);
  }
}

void resize_screen_image(int width, int height) {
  // The image frees its old pixels: they must be its own again first.
  if (presentation == PRESENT_SEGMENT) destroy_ximage();
  IMAGE* screen = platform_screen_image();
  screen->fixed_size = 0;
  screen->create(static_cast<INT_S16>(width), static_cast<INT_S16>(height));
  screen->fixed_size = 1;
}

// ---------------------------------------------------------------- present

void present_gl();  // glx.cpp

INT_U64 (*pace_clock_source)() = nullptr;

INT_U64 pace_clock_us() {
  if (pace_clock_source) return pace_clock_source();
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<INT_U64>(t.tv_sec) * 1000000u + static_cast<INT_U64>(t.tv_nsec) / 1000u;
}

bool present_is_due(INT_U64 now) {
  return x11.last_present_us == 0 || now - x11.last_present_us >= kFixedFrameIntervalUs;
}

// Puts the whole screen image into the window as it is now.
static void put_screen(INT_U64 now) {
  IMAGE* screen = platform_screen_image();
  x11.present_pending = 0;
  x11.last_present_us = now ? now : 1;
  frame_activity = 1;
  // Borrowed or lent pixels must still be the screen's (an image recreated
  // under us would leave the XImage over other memory).
  if ((presentation == PRESENT_BORROWED &&
       (x11.ximage->data != reinterpret_cast<char*>(screen->pixels) || x11.ximage->width != screen->width ||
        x11.ximage->height != screen->height || x11.ximage->bytes_per_line != screen->pitch * 4)) ||
      (presentation == PRESENT_SEGMENT && !screen_in_segment()))
    create_presentation(screen->width, screen->height);
  XImage* out = x11.ximage;
  if (presentation == PRESENT_BORROWED || presentation == PRESENT_SEGMENT) {
    const unsigned width = static_cast<unsigned>(screen->width), height = static_cast<unsigned>(screen->height);
    if (presentation == PRESENT_SEGMENT) {
      XShmPutImage(x11.display, x11.window, x11.gc, out, 0, 0, 0, 0, width, height, False);
      // The server reads the segment while it handles the request: once it
      // has answered, drawing into the screen image may go on.
      XSync(x11.display, False);
    } else {
      XPutImage(x11.display, x11.window, x11.gc, out, 0, 0, 0, 0, width, height);
      XFlush(x11.display);
    }
    note_output_flushed();
    return;
  }
  int width = screen->width < out->width ? screen->width : out->width;
  int height = screen->height < out->height ? screen->height : out->height;
  const INT_U32* src = screen->pixels;
  char* dst = out->data;
  if (out->bits_per_pixel == 32) {
    bool native = x11.red_shift == 16 && x11.green_shift == 8 && x11.blue_shift == 0;
    // At depth 24 the server ignores the top byte: the rows go over as they are.
    bool whole_rows = native && out->depth == 24;
    for (int row = 0; row < height; ++row) {
      INT_U32* d = reinterpret_cast<INT_U32*>(dst);
      if (whole_rows) {
        memcpy(d, src, static_cast<size_t>(width) * sizeof(INT_U32));
      } else if (native) {
        for (int i = 0; i < width; ++i) d[i] = src[i] & 0x00FFFFFFu;
      } else {
        for (int i = 0; i < width; ++i) {
          INT_U32 p = src[i];
          d[i] = (((p >> 16) & 0xFF) << x11.red_shift) | (((p >> 8) & 0xFF) << x11.green_shift) |
                 ((p & 0xFF) << x11.blue_shift);
        }
      }
      src += screen->pitch;
      dst += out->bytes_per_line;
    }
  } else {
    for (int row = 0; row < height; ++row) {
      INT_U16* d = reinterpret_cast<INT_U16*>(dst);
      for (int i = 0; i < width; ++i) {
        INT_U32 p = src[i];
        d[i] = static_cast<INT_U16>(((((p >> 16) & 0xFF) >> x11.red_loss) << x11.red_shift) |
                                    ((((p >> 8) & 0xFF) >> x11.green_loss) << x11.green_shift) |
                                    (((p & 0xFF) >> x11.blue_loss) << x11.blue_shift));
      }
      src += screen->pitch;
      dst += out->bytes_per_line;
    }
  }
  if (presentation == PRESENT_SHARED) {
    XShmPutImage(x11.display, x11.window, x11.gc, out, 0, 0, 0, 0, static_cast<unsigned>(out->width),
                 static_cast<unsigned>(out->height), False);
    // The server reads the segment while it handles the request: once it has
    // answered, the next frame may write the segment.
    XSync(x11.display, False);
  } else {
    XPutImage(x11.display, x11.window, x11.gc, out, 0, 0, 0, 0, static_cast<unsigned>(out->width),
              static_cast<unsigned>(out->height));
    XFlush(x11.display);
  }
  note_output_flushed();
}

static bool can_put_screen() {
  return x11.display && x11.window && !x11.gl_context && x11.ximage && platform_screen_image()->pixels;
}

// At most one frame goes out per frame interval: a frame asked for sooner
// waits, and the pump or the next present puts it out once its turn came.
// The dirty rectangle is taken either way, as a present always took it.
void swap_screens(INT_S16 display) {
  if ((display != 0 && display != -1) || !x11.display || !x11.window) return;
  if (x11.gl_context) {
    present_gl();
    return;
  }
  IMAGE* screen = platform_screen_image();
  const bool dirty = screen->dirty_left != 65535 && screen->dirty_right != 65535 && screen->dirty_top != 65535 &&
                     screen->dirty_bottom != 65535;
  if (!dirty && !x11.present_pending) return;
  if (!can_put_screen()) return;
  screen->dirty_left = screen->dirty_right = screen->dirty_top = screen->dirty_bottom = 65535;
  const INT_U64 now = pace_clock_us();
  if (!present_is_due(now)) {
    x11.present_pending = 1;
    frame_activity = 1;
    return;
  }
  put_screen(now);
}

void present_pending_frame() {
  if (!x11.present_pending) return;
  if (!can_put_screen()) {
    x11.present_pending = 0;
    return;
  }
  put_screen(pace_clock_us());
}

void present_due_frame() {
  if (deferred_frame_drawer) deferred_frame_drawer();
  if (x11.present_pending && present_is_due(pace_clock_us())) present_pending_frame();
}

void present_frame_before_blocking() {
  if (deferred_frame_drawer) {
    x11.blocking_work = 1;
    deferred_frame_drawer();
    x11.blocking_work = 0;
  }
  present_pending_frame();
}
