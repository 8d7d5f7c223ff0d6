// The display connection and the top-level window.
#include "window.h"

#include <X11/Xatom.h>
#include <X11/xpm.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "clipboard.h"
#include "clock.h"
#include "console.h"
#include "errors.h"
#include "image.h"
#include "input.h"
#include "presentation.h"
#include "wm_globals.h"
#include "x11_platform.h"

// Only display 0 exists; any other number gives null or a size of 0.
IMAGE* get_screen_image(INT_U16 display) { return display == 0 ? platform_screen_image() : nullptr; }

INT_U16 get_screen_width(INT_U16 display) { return display == 0 ? platform_screen_image()->width : 0; }
INT_U16 get_screen_height(INT_U16 display) { return display == 0 ? platform_screen_image()->height : 0; }

bool is_window_open(INT_U16 display) { return display == 0 && x11.window != 0; }
// Gives -1, not 1, when a window exists.
INT_S32 has_window() { return x11.window ? -1 : 0; }
INT_U8 is_full_screen() { return x11.full_screen; }

void set_window_title(const char* text, INT_U16 display) {
  if (display != 0 || !x11.display || !x11.window) return;
  // A null title is shown as an empty string; the same text becomes both the window name and the
  // icon name.
  char* list[1] = {const_cast<char*>(text ? text : "")};
  XTextProperty property;
  if (!XStringListToTextProperty(list, 1, &property)) return;
  XSetWMIconName(x11.display, x11.window, &property);
  XSetWMName(x11.display, x11.window, &property);
  XFree(property.value);
}

// ---------------------------------------------------------------- grabs

void grab_input() {
  if (!x11.display || !x11.window) return;
  // Only the keyboard grab result is kept; the pointer grab, confined to the window, is not
  // checked.
  x11.keyboard_grabbed =
      XGrabKeyboard(x11.display, x11.window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  XGrabPointer(x11.display, x11.window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
               GrabModeAsync, GrabModeAsync, x11.window, None, CurrentTime);
}

void release_input() {
  if (!x11.display) return;
  XUngrabPointer(x11.display, CurrentTime);
  XUngrabKeyboard(x11.display, CurrentTime);
  x11.keyboard_grabbed = 0;
}

void release_input_grabs() {
  // Acts only in full screen, the only case in which open_window calls grab_input.
  if (!x11.full_screen) return;
  release_input();
  XFlush(x11.display);
}

// ---------------------------------------------------------------- the icon

// The built-in window icon: a 70 x 70 picture of four coloured quarters in a
// dark frame, generated once.
static char** default_icon_xpm() {
  // Both vectors are static and filled on the first call only; the pointers are taken after every
  // line has been pushed, so no later growth of lines can move the strings they point into.
  static std::vector<std::string> lines;
  static std::vector<char*> pointers;
  if (pointers.empty()) {
    const int size = 70;
    // XPM header: 70 x 70 pixels, 6 colours, 2 characters per pixel, hence the two-character pixel
    // codes below.
    lines.push_back("70 70 6 2");
    lines.push_back("   c None");
    lines.push_back("k  c #202020");
    lines.push_back("r  c #E03020");
    lines.push_back("g  c #30B040");
    lines.push_back("b  c #2050E0");
    lines.push_back("w  c #F0F0F0");
    for (int y = 0; y < size; ++y) {
      std::string row;
      for (int x = 0; x < size; ++x) {
        const char* px;
        // A 3-pixel frame in the dark colour; inside it the picture splits at 35 into red
        // top-left, green top-right, blue bottom-left and light bottom-right.
        if (x < 3 || y < 3 || x >= size - 3 || y >= size - 3) px = "k ";
        else if (y < size / 2) px = x < size / 2 ? "r " : "g ";
        else px = x < size / 2 ? "b " : "w ";
        row += px;
      }
      lines.push_back(row);
    }
    for (std::string& l : lines) pointers.push_back(&l[0]);
  }
  return pointers.data();
}

static void set_window_icon() {
  // The application's icon counts only when it and its first line are non-null.
  char** xpm = (APPLICATION_INFO.icon_xpm && APPLICATION_INFO.icon_xpm[0])
                   ? const_cast<char**>(APPLICATION_INFO.icon_xpm)
                   : default_icon_xpm();
  Pixmap icon = 0, mask = 0;
  if (XpmCreatePixmapFromData(x11.display, DefaultRootWindow(x11.display), xpm, &icon, &mask, nullptr) != XpmSuccess)
    return;  // a damaged picture leaves the window without an icon
  XWMHints* hints = XAllocWMHints();
  if (!hints) return;
  // The mask hint is claimed only when XPM produced a mask.
  hints->flags = IconPixmapHint | (mask ? IconMaskHint : 0);
  hints->icon_pixmap = icon;
  hints->icon_mask = mask;
  XSetWMHints(x11.display, x11.window, hints);
  XFree(hints);
}

// ---------------------------------------------------------------- open

static Atom existing_atom(const char* name) { return XInternAtom(x11.display, name, True); }

static void delete_decoration_hints() {
  // Removes every decoration property this code may have set; existing_atom gives 0 for atoms the
  // server does not know, so those are skipped rather than created.
  static const char* const names[] = {"_MOTIF_WM_HINTS", "KWM_WIN_DECORATION", "_WIN_HINTS"};
  for (const char* name : names)
    if (Atom a = existing_atom(name)) XDeleteProperty(x11.display, x11.window, a);
  x11.decoration_hints = 0;
}

static void put_decoration_hints() {
  if (Atom a = existing_atom("_MOTIF_WM_HINTS")) {
    // Motif hints: flags 2 marks only the decorations word as meaningful, and decorations 0 asks
    // for no frame.
    long words[5] = {2, 0, 0, 0, 0};
    XChangeProperty(x11.display, x11.window, a, a, 32, PropModeReplace, reinterpret_cast<unsigned char*>(words), 5);
  }
  static const char* const single[] = {"KWM_WIN_DECORATION", "_WIN_HINTS"};
  for (const char* name : single)
    if (Atom a = existing_atom(name)) {
      long word = 0;
      XChangeProperty(x11.display, x11.window, a, a, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&word), 1);
    }
  // Recorded so that open_window and close_window know the properties are present and remove them
  // later.
  x11.decoration_hints = 1;
}

static void set_size_hints(int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  // Equal minimum, maximum and base sizes ask the window manager for a window of fixed size.
  hints->flags = PMinSize | PMaxSize | PBaseSize;
  hints->min_width = hints->max_width = hints->base_width = width;
  hints->min_height = hints->max_height = hints->base_height = height;
  XSetWMNormalHints(x11.display, x11.window, hints);
  XFree(hints);
}

static bool open_display() {
  x11.display = XOpenDisplay(nullptr);
  if (!x11.display) return false;
  // A fresh server may not know CLIPBOARD yet: made here, or the clipboard
  // would stay dead for the whole run.
  x11.clipboard = XInternAtom(x11.display, "CLIPBOARD", False);
  x11.text = XInternAtom(x11.display, "TEXT", False);
  x11.compound_text = XInternAtom(x11.display, "COMPOUND_TEXT", False);
  x11.utf8_string = XInternAtom(x11.display, "UTF8_STRING", False);
  x11.targets = XInternAtom(x11.display, "TARGETS", False);
  int opcode = 0, event_base = 0, error_base = 0;
  // 0 when the server lacks GLX.
  x11.glx_opcode = XQueryExtension(x11.display, "GLX", &opcode, &event_base, &error_base) ? opcode : 0;
  load_keycode_map(x11.display);
  // The desktop video mode, when the server can switch modes at all. A
  // server without the extension still gets windows, never a mode switch.
  int vm_event = 0, vm_error = 0;
  x11.has_vidmode = XF86VidModeQueryExtension(x11.display, &vm_event, &vm_error) ? 1 : 0;
  x11.has_desktop_mode = 0;
  if (x11.has_vidmode) {
    int dot_clock = 0;
    XF86VidModeModeLine line;
    // With the extension present but no current mode line, the display is closed again and opening
    // fails.
    if (!XF86VidModeGetModeLine(x11.display, DefaultScreen(x11.display), &dot_clock, &line)) {
      XCloseDisplay(x11.display);
      x11.display = nullptr;
      return false;
    }
    // The mode line's private data is not kept.
    if (line.privsize > 0 && line.c_private) XFree(line.c_private);
    // The current mode is copied into a mode info, so close_window can switch back to it.
    XF86VidModeModeInfo& mode = x11.desktop_mode;
    memset(&mode, 0, sizeof mode);
    mode.dotclock = static_cast<unsigned>(dot_clock);
    mode.hdisplay = line.hdisplay;
    mode.hsyncstart = line.hsyncstart;
    mode.hsyncend = line.hsyncend;
    mode.htotal = line.htotal;
    mode.hskew = line.hskew;
    mode.vdisplay = line.vdisplay;
    mode.vsyncstart = line.vsyncstart;
    mode.vsyncend = line.vsyncend;
    mode.vtotal = line.vtotal;
    mode.flags = line.flags;
    x11.has_desktop_mode = 1;
  }
  return true;
}

// Switches to the first video mode of exactly width x height. Returns -1 when
// the server lists no modes at all, 1 when it switched, 0 otherwise.
static int switch_video_mode(int width, int height) {
  if (!x11.has_vidmode) return 0;
  int count = 0;
  XF86VidModeModeInfo** modes = nullptr;
  // -1 covers both a failed query and an empty list; open_window then fails.
  if (!XF86VidModeGetAllModeLines(x11.display, DefaultScreen(x11.display), &count, &modes) || count < 1) {
    if (modes) XFree(modes);
    return -1;
  }
  int result = 0;
  for (int i = 0; i < count; ++i) {
    // Only an exact size match is used; 800 x 600 with no such mode gives 0 and no switch.
    if (modes[i]->hdisplay == width && modes[i]->vdisplay == height) {
      XF86VidModeSwitchToMode(x11.display, DefaultScreen(x11.display), modes[i]);
      XF86VidModeSetViewPort(x11.display, DefaultScreen(x11.display), 0, 0);
      // The lock stops the server's own mode-switch keys while in full screen; close_window
      // unlocks it.
      XF86VidModeLockModeSwitch(x11.display, DefaultScreen(x11.display), 1);
      XFlush(x11.display);
      result = 1;
      break;
    }
  }
  XFree(modes);
  return result;
}

static bool breaks_limits(int width, int height, const WINDOW_REQUEST& r) {
  // kNoLimit turns a bound off; with min_width 640, a width of 600 breaks the limits.
  return (r.min_width != kNoLimit && width < r.min_width) || (r.max_width != kNoLimit && width > r.max_width) ||
         (r.min_height != kNoLimit && height < r.min_height) || (r.max_height != kNoLimit && height > r.max_height);
}

bool open_window(const WINDOW_REQUEST* request, INT_U16 display) {
  if (display != 0 || !request) return false;
  // Works on a copy, so the defaults set below never touch the caller's request.
  WINDOW_REQUEST r = *request;
  if (!r.title) r.title = "";
  // Moving into or out of full screen closes the window first, so it is created again with the
  // matching override_redirect.
  if ((r.full_screen != 0) != (x11.full_screen != 0) && x11.window) close_window(0);
  if (!x11.display && !open_display()) return false;

  Window root = RootWindow(x11.display, DefaultScreen(x11.display));
  if (!root) report_fatal_error(FATAL_MAIN_WINDOW, nullptr);
  XWindowAttributes root_attributes;
  if (!XGetWindowAttributes(x11.display, root, &root_attributes)) report_fatal_error(FATAL_MAIN_WINDOW, nullptr);
  x11.desktop_width = static_cast<INT_S16>(root_attributes.width);
  x11.desktop_height = static_cast<INT_S16>(root_attributes.height);

  // -1 asks for the desktop size.
  int width = r.width == -1 ? x11.desktop_width : r.width;
  int height = r.height == -1 ? x11.desktop_height : r.height;
  // Full screen always goes without a frame.
  bool undecorated = r.undecorated || r.full_screen;

  // An existing window with decoration hints that is now to be decorated loses the hints first.
  if (x11.window && x11.decoration_hints && !undecorated) delete_decoration_hints();

  bool switched = false;
  if (r.full_screen && !x11.full_screen) {
    // The pointer is centred on the requested size before the mode switch.
    XWarpPointer(x11.display, None, root, 0, 0, 0, 0, width / 2, height / 2);
    int s = switch_video_mode(width, height);
    // With no modes listed the open fails; with no exact match it carries on and x11.full_screen
    // stays 0, so the window is fitted to the desktop and centred below.
    if (s < 0) return false;
    if (s > 0) {
      x11.full_screen = 1;
      switched = true;
    }
  }

  if (r.min_width != kNoLimit && width < r.min_width) width = r.min_width;
  if (r.max_width != kNoLimit && width > r.max_width) width = r.max_width;
  if (r.min_height != kNoLimit && height < r.min_height) height = r.min_height;
  if (r.max_height != kNoLimit && height > r.max_height) height = r.max_height;

  if (undecorated) x11.border_width = x11.border_height = x11.title_height = 0;
  else {
    x11.border_width = kFrameBorder;
    x11.border_height = kFrameBorder;
    x11.title_height = kFrameTitle;
  }

  int x = 0, y = 0;
  // Outside a switched mode, the window and its frame are fitted to the desktop and centred: with
  // no frame, a 1280 x 720 request on a 1920 x 1080 desktop lands at 320, 180.
  if (!x11.full_screen) {
    int room_w = x11.desktop_width - 2 * x11.border_width;
    int room_h = x11.desktop_height - x11.border_height - x11.title_height;
    if (width > room_w) width = room_w;
    if (height > room_h) height = room_h;
    x = (room_w - width) / 2;
    y = (room_h - height) / 2;
  }
  // Checked again after fitting, since shrinking to the desktop can fall below a minimum.
  if (breaks_limits(width, height, r) || width < 1 || height < 1) return false;

  if (x11.window) {
    // The frame waiting for its turn is of the window as it was.
    present_pending_frame();
    set_size_hints(width, height);
    XMoveResizeWindow(x11.display, x11.window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    set_window_title(r.title, 0);
    XFlush(x11.display);
  } else {
    x11.window = XCreateSimpleWindow(x11.display, root, x, y, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), static_cast<unsigned>(root_attributes.border_width),
                                     0xFFFFFFFFul, 0);
    if (!x11.window) report_fatal_error(FATAL_MAIN_WINDOW, nullptr);
    XSetWindowAttributes attributes;
    // override_redirect keeps the window manager from framing or moving a full-screen window; it
    // is set only here at creation, which is why changing the mode recreates the window.
    attributes.override_redirect = r.full_screen ? True : False;
    XChangeWindowAttributes(x11.display, x11.window, CWOverrideRedirect, &attributes);
    set_window_title(r.title, 0);
    set_window_icon();
    // WM_DELETE_WINDOW makes a close request from the window manager arrive as a client message.
    Atom protocols[1] = {wm_delete_window_atom()};
    XSetWMProtocols(x11.display, x11.window, protocols, 1);
    // Crossings besides the usual events: whether keys typed with focus
    // PointerRoot come here is followed through them.
    XSelectInput(x11.display, x11.window, 0x3A804D | EnterWindowMask | LeaveWindowMask);
    XMapWindow(x11.display, x11.window);
    // Moved and sized again after mapping, since the window manager may place the window itself
    // when it is mapped.
    XMoveResizeWindow(x11.display, x11.window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    start_focus_tracking();
    static const char zeros[8] = {0};
    // An all-zero 8 x 8 bitmap used as both shape and mask gives a cursor with no visible pixels.
    x11.blank_bitmap = XCreateBitmapFromData(x11.display, x11.window, zeros, 8, 8);
    XColor black = {}, white = {};
    white.red = white.green = white.blue = 0xFFFF;
    x11.blank_cursor = XCreatePixmapCursor(x11.display, x11.blank_bitmap, x11.blank_bitmap, &black, &white, 0, 0);
  }
  set_size_hints(width, height);

  // EWMH request to the window manager: data.l[0] is 1 to add the fullscreen state and 0 to remove
  // it, sent to the root with the substructure masks the standard requires.
  XEvent message = {};
  message.xclient.type = ClientMessage;
  message.xclient.window = x11.window;
  message.xclient.message_type = XInternAtom(x11.display, "_NET_WM_STATE", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = r.full_screen ? 1 : 0;
  message.xclient.data.l[1] = static_cast<long>(XInternAtom(x11.display, "_NET_WM_STATE_FULLSCREEN", False));
  XSendEvent(x11.display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);

  // Input is grabbed only after a real mode switch.
  if (switched) {
    update_platform();
    grab_input();
  }
  if (undecorated && !x11.decoration_hints) put_decoration_hints();

  IMAGE* screen = platform_screen_image();
  // The screen image is resized and cleared to black only when the size changes, so reopening at
  // the same size keeps its pixels.
  if (screen->width != width || screen->height != height) {
    resize_screen_image(width, height);
    COLOUR black = 0xFF000000u;
    screen->clear(&black, 0);
  }
  // A segment that holds the screen's pixels still serves a window of the
  // same size: the screen image keeps them.
  if (!screen_in_segment()) create_presentation(width, height);
  return true;
}

bool open_graphics(const char* title, INT_U16 width, INT_U16 height, INT_U8 full_screen, INT_S16 display) {
  WINDOW_REQUEST r = {title,     static_cast<INT_S16>(width), static_cast<INT_S16>(height), full_screen, kNoLimit,
                      kNoLimit, kNoLimit,                    kNoLimit,                    0};
  return open_window(&r, static_cast<INT_U16>(display));
}

// ---------------------------------------------------------------- close

void close_window(INT_U16 display) {
  // Acts on display 0 or 65535 only, and only while a window exists.
  if ((display != 0 && display != 65535) || !x11.display || !x11.window) return;
  // The last frame asked for is shown before the window goes.
  present_pending_frame();
  // Presentation timing is reset, so the next window starts with none pending.
  x11.present_pending = 0;
  x11.last_present_us = 0;
  release_gl_context();
  if (x11.gc) {
    XFreeGC(x11.display, x11.gc);
    x11.gc = nullptr;
  }
  // A cursor kind other than 255 is set back to 255 through set_cursor while the window still
  // exists.
  if (wm_cursor_kind != 255) {
    wm_cursor_kind = 255;
    set_cursor(255, 0);
  }
  if (x11.blank_cursor) XFreeCursor(x11.display, x11.blank_cursor);
  if (x11.blank_bitmap) XFreePixmap(x11.display, x11.blank_bitmap);
  x11.blank_cursor = 0;
  x11.blank_bitmap = 0;
  destroy_ximage();
  XUngrabPointer(x11.display, CurrentTime);
  XUngrabKeyboard(x11.display, CurrentTime);
  x11.keyboard_grabbed = 0;
  stop_focus_tracking();
  // Unmapped before its decoration properties are removed and it is destroyed.
  XUnmapWindow(x11.display, x11.window);
  if (x11.decoration_hints) delete_decoration_hints();
  XDestroyWindow(x11.display, x11.window);
  x11.window = 0;
  // Leaving full screen unlocks mode switching and returns to the desktop mode saved by
  // open_display, when there is one.
  if (x11.full_screen) {
    int screen = DefaultScreen(x11.display);
    XF86VidModeLockModeSwitch(x11.display, screen, 0);
    if (x11.has_desktop_mode) XF86VidModeSwitchToMode(x11.display, screen, &x11.desktop_mode);
    XF86VidModeSetViewPort(x11.display, screen, 0, 0);
    XFlush(x11.display);
    x11.full_screen = 0;
  }
  resize_screen_image(-1, -1);
  XFlush(x11.display);
}

INT_U32 close_graphics(INT_S16 display) {
  if (display == 0) return 1;
  close_window(static_cast<INT_U16>(display));
  return 0;
}

// Gives 1 once none of displays 0..63 reports an open window; through is_window_open only display
// 0 ever can.
INT_U32 close_graphics_all(INT_S16 display) {
  close_window(static_cast<INT_U16>(display));
  for (INT_U16 d = 0; d < 64; ++d)
    if (is_window_open(d)) return 0;
  return 1;
}

void close_display() {
  if (!x11.display) return;
  destroy_ximage();  // a shared segment is detached while the connection lasts
  forget_cursors();
  XCloseDisplay(x11.display);
  x11.display = nullptr;
  // Every per-connection field is reset, so a later open_window reconnects through open_display
  // from a cleared state.
  x11.window = 0;
  x11.gc = nullptr;
  x11.keyboard_grabbed = 0;
  x11.window_focused = x11.focus_pointer_root = x11.pointer_inside = 0;
  x11.present_pending = 0;
  x11.last_present_us = x11.last_key_map_us = 0;
  x11.flushed_request = 0;
  reset_keycode_map();
}
