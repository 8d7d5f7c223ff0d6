/*
 * Gives tests a second X client, XProbe, that reads back what the program under test left on the
 * server: pixels, window position and size, properties, and top-level windows by name. Before
 * reading, every probe method except intern flushes the program's own connection through
 * sync_program, because the server orders requests only within each client. The file also starts
 * checked Xvfb or dummy Xorg servers and provides a fixture that pairs a private server with a
 * probe. Its pump_until drives the program's event handling until a condition holds.
 */
#include "x_helpers.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "clock.h"
#include "test_support.h"
#include "window.h"
#include "../../platform/code/linux/x11_platform.h"

namespace zt {

// The server orders requests per client only: let it finish what the
// program sent before another client looks.
// A frame still waiting for the display's pace is shown first, as the program
// does before it reads its own window back.
static void sync_program() {
  present_pending_frame();
  // Skipped when the program has no display connection open.
  if (x11.display) XSync(x11.display, False);
}

// display_ stays null when DISPLAY names no reachable server. Every method then returns an empty
// result, false or None.
XProbe::XProbe() { display_ = XOpenDisplay(nullptr); }

XProbe::~XProbe() {
  if (display_) XCloseDisplay(display_);
}

std::vector<uint32_t> XProbe::read_pixels(Window window, int x, int y, int width, int height) {
  std::vector<uint32_t> out;
  if (!display_) return out;
  sync_program();
  XSync(display_, False);
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  // A null image gives an empty vector.
  if (!image) return out;
  out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Shifts the value and mask down to the mask's lowest set bit, counts the mask's bits and scales
  // to 8 bits. For a 5-bit red mask 0xF800 and pixel 0xF800: shift 11 gives 31, and 31 << 3 = 248.
  // An 8-bit mask leaves the value unchanged.
  auto channel = [](unsigned long value, unsigned long mask) -> uint32_t {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) { mask >>= 1; value >>= 1; ++shift; }
    int bits = 0;
    unsigned long m = mask;
    while (m & 1) { m >>= 1; ++bits; }
    uint32_t v = static_cast<uint32_t>(value & mask);
    // Scale up to 8 bits the way the presentation scaled down: low bits 0.
    return bits >= 8 ? (v >> (bits - 8)) : (v << (8 - bits));
  };
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      unsigned long p = XGetPixel(image, i, j);
      // Packs 0xRRGGBB, row by row from the top-left, giving width * height values.
      out.push_back((channel(p, image->red_mask) << 16) | (channel(p, image->green_mask) << 8) |
                    channel(p, image->blue_mask));
    }
  XDestroyImage(image);
  return out;
}

uint32_t XProbe::pixel(Window window, int x, int y) {
  std::vector<uint32_t> p = read_pixels(window, x, y, 1, 1);
  // 0xDEADBEEF means nothing could be read; its non-zero top byte sets it apart from any 0xRRGGBB
  // value.
  return p.empty() ? 0xDEADBEEF : p[0];
}

bool XProbe::geometry(Window window, int* x, int* y, int* width, int* height) {
  if (!display_) return false;
  sync_program();
  XSync(display_, False);
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, window, &a)) return false;
  Window child;
  int rx = 0, ry = 0;
  // Root coordinates of the window's own (0,0); the call's result is not checked.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &rx, &ry, &child);
  *x = rx;
  *y = ry;
  *width = a.width;
  *height = a.height;
  return true;
}

std::vector<long> XProbe::property_longs(Window window, const char* name) {
  std::vector<long> out;
  if (!display_) return out;
  sync_program();
  // only_if_exists is True, so a name nobody interned gives None and an empty result without
  // creating the atom.
  Atom atom = XInternAtom(display_, name, True);
  if (!atom) return out;
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, atom, 0, 1 << 16, False, AnyPropertyType, &type, &format, &items, &after,
                         &data) == Success && data) {
    // The length is in 32-bit units, up to 1 << 16. Xlib hands format-32 data back as an array of
    // long, hence the cast.
    if (format == 32) out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
    XFree(data);
  }
  return out;
}

std::string XProbe::property_text(Window window, const char* name) {
  std::string out;
  if (!display_) return out;
  sync_program();
  Atom atom = XInternAtom(display_, name, True);
  if (!atom) return out;
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, atom, 0, 1 << 16, False, AnyPropertyType, &type, &format, &items, &after,
                         &data) == Success && data) {
    // Only 8-bit data is returned; a property of any other format gives "".
    if (format == 8) out.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return out;
}

std::vector<Window> XProbe::find_windows(const std::string& name) {
  std::vector<Window> out;
  if (!display_) return out;
  sync_program();
  XSync(display_, False);
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  // Only direct children of the root are searched, so a window reparented under another window is
  // not found.
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    char* wname = nullptr;
    if (XFetchName(display_, children[i], &wname) && wname) {
      if (name == wname) out.push_back(children[i]);
      XFree(wname);
    }
  }
  if (children) XFree(children);
  return out;
}

Atom XProbe::intern(const char* name) {
  if (!display_) return None;
  // Unlike the lookups above, this creates the atom. XSync puts it on the server before another
  // client looks it up.
  Atom a = XInternAtom(display_, name, False);
  XSync(display_, False);
  return a;
}

bool PrivateScreenTest::start_screen(int width, int height, int depth, const std::vector<std::string>& extra) {
  // The probe opens DISPLAY, which start_checked_xvfb has pointed at the new server, so the server
  // must come first.
  server = start_checked_xvfb(width, height, depth, extra);
  EXPECT_TRUE(server) << "no private X server";
  if (!server) return false;
  probe.reset(new XProbe());
  EXPECT_TRUE(probe->ok()) << "no probe on the private X server";
  return probe->ok();
}

void PrivateScreenTest::TearDown() {
  // The program's window and display are closed before the probe and server go, and the server is
  // destroyed last.
  close_window(65535);
  close_display();
  probe.reset();
  server.reset();
}

std::unique_ptr<XServer> start_checked_xvfb(int width, int height, int depth,
                                           const std::vector<std::string>& extra) {
  // Up to 5 starts, each followed by up to 20 connection tries 50 ms apart. A server that fails
  // them is destroyed when the next attempt replaces it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::unique_ptr<XServer> server = XServer::start_xvfb(width, height, depth, extra);
    if (!server) continue;
    for (int i = 0; i < 20; ++i) {
      Display* d = XOpenDisplay(server->display().c_str());
      if (d) {
        XCloseDisplay(d);
        server->use();
        return server;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  return nullptr;
}

std::unique_ptr<XServer> start_xorg_dummy(int depth) {
  // Each call logs into a fresh sandbox folder. The server then gets up to 100 connection tries 50
  // ms apart, about 5 s.
  std::string log = make_temp_dir("xorg") + "/xorg.log";
  std::unique_ptr<XServer> server =
      XServer::start({"Xorg", "-config", std::string(ZORV_SOURCE_DIR) + "/tests/support/xorg-dummy.conf", "-noreset",
                      "-nolisten", "tcp", "-depth", std::to_string(depth), "-logfile", log});
  if (!server) return nullptr;
  for (int i = 0; i < 100; ++i) {
    Display* d = XOpenDisplay(server->display().c_str());
    if (d) {
      XCloseDisplay(d);
      server->use();
      return server;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

bool pump_until(const std::function<bool()>& pred, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    // The platform is updated before each check so the program handles its queued events. After
    // the deadline there is one last update and check.
    update_platform();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  update_platform();
  return pred();
}

// Output is discarded and only exit status 0 counts as success; `args` reach the shell unquoted.
bool xdotool(const std::string& args) { return sh("xdotool " + args + " >/dev/null 2>&1") == 0; }

}  // namespace zt
