// The CLIPBOARD selection with xclip as the other client.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "clipboard.h"
#include "clock.h"
#include "input.h"
#include "test_support.h"
#include "window.h"
#include "x_helpers.h"
#include "x11_platform.h"

namespace {

// Fixture for the clipboard tests: every test gets a private screen and one open window, and
// TearDown drops our clipboard text before the screen goes down, so no copy is left over for the
// next test.
class ClipboardTest : public zt::PrivateScreenTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start_screen());
    // A fresh server, where no client has made CLIPBOARD yet.
    clipboard_atom_existed = XInternAtom(probe->display(), "CLIPBOARD", True) != None;
    // The atom is probed before the window is opened, so a CLIPBOARD atom interned while the
    // window is set up cannot make the flag true.
    WINDOW_REQUEST r = {"Clip", 200, 100, 0, 65535, 65535, 65535, 65535, 1};
    ASSERT_TRUE(open_window(&r, 0));
  }
  void TearDown() override {
    // Passing nullptr clears our copy; OurOwnCopyNeedsNoServer shows has_clipboard_text turning
    // false after it.
    set_clipboard_text(nullptr);
    PrivateScreenTest::TearDown();
  }
  // Runs a shell command while the pump answers selection requests.
  int serve_while(const std::string& command, std::string* out) {
    // xclip's request is answered only by update_platform on this thread, so the command runs on
    // another thread while this one pumps every 5 ms; waiting on job.get() alone would leave xclip
    // waiting for an answer that never comes. Capturing by reference is fine because the loop does
    // not end until the job is ready.
    auto job = std::async(std::launch::async, [&] { return zt::sh(command, out); });
    while (job.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) update_platform();
    // The shell's exit status; nonzero when xclip could not get the target it asked for.
    return job.get();
  }
  // An xclip serving the clipboard in the background; its process id.
  std::string start_owner(const std::string& command) {
    std::string pid;
    // "& echo $!" backgrounds the command and prints its process id, which lands in pid followed
    // by a newline that the next line strips.
    zt::sh(command + " >/dev/null 2>&1 & echo $!", &pid);
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return pid;
  }
  void stop_owner(const std::string& pid) {
    // An empty pid, from a start_owner that captured nothing, kills nothing; stderr is discarded
    // so an owner that has already ended stays quiet.
    if (!pid.empty()) zt::sh("kill " + pid + " 2>/dev/null");
  }
  bool clipboard_atom_existed = true;
};

}  // namespace

// Nobody had made the CLIPBOARD atom when the display opened: copying and
// pasting work all the same, both ways.
TEST_F(ClipboardTest, WorksOnAServerThatDidNotKnowTheAtom) {
  ASSERT_FALSE(clipboard_atom_existed);
  set_clipboard_text("first copy");
  std::string out;
  // Our copy is served only while the pump runs, which serve_while provides.
  ASSERT_EQ(serve_while("xclip -o -selection clipboard -t UTF8_STRING", &out), 0);
  // The terminating zero byte goes out with the text.
  EXPECT_EQ(out, std::string("first copy") + '\0');
  std::string pid = start_owner("printf 'foreign' | xclip -i -selection clipboard -quiet");
  // Polled while pumping, because another client's ownership reaches us only through the event
  // loop.
  EXPECT_TRUE(zt::pump_until([] {
    char b[32];
    return get_clipboard_text(b, sizeof b) && strcmp(b, "foreign") == 0;
  }));
  stop_owner(pid);
}

TEST_F(ClipboardTest, OtherClientsGetOurTextWithItsTerminator) {
  set_clipboard_text("copied text");
  std::string out;
  ASSERT_EQ(serve_while("xclip -o -selection clipboard -t UTF8_STRING", &out), 0);
  EXPECT_EQ(out, std::string("copied text") + '\0');
  ASSERT_EQ(serve_while("xclip -o -selection clipboard -t TEXT", &out), 0);
  EXPECT_EQ(out, std::string("copied text") + '\0');
  ASSERT_EQ(serve_while("xclip -o -selection clipboard -t TARGETS", &out), 0);
  // The targets we offer, in the order they are sent.
  EXPECT_EQ(out, "TEXT\nCOMPOUND_TEXT\nUTF8_STRING\nTARGETS\n");
  // STRING is not offered.
  EXPECT_NE(serve_while("xclip -o -selection clipboard -t STRING 2>/dev/null", &out), 0);
}

TEST_F(ClipboardTest, OurOwnCopyNeedsNoServer) {
  set_clipboard_text("mine");
  char buffer[16];
  memset(buffer, 'x', sizeof buffer);
  struct Case {
    INT_U32 size;
    const char* text;
  } cases[] = {{16, "mine"}, {5, "mine"}, {3, "mi"}, {1, ""}};
  for (const Case& c : cases) {
    ASSERT_TRUE(get_clipboard_text(buffer, c.size)) << c.size;
    EXPECT_STREQ(buffer, c.text) << c.size;
  }
  // Size 0: nothing written, nothing answered.
  memset(buffer, 'x', sizeof buffer);
  // A zero size writes nothing, not even the terminator, and reports failure.
  EXPECT_FALSE(get_clipboard_text(buffer, 0));
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_FALSE(get_clipboard_text(nullptr, 4));
  // The failed reads above leave our copy in place.
  EXPECT_TRUE(has_clipboard_text());
  set_clipboard_text(nullptr);
  EXPECT_FALSE(has_clipboard_text());
}

TEST_F(ClipboardTest, PastesWhatAnotherClientOwnsAndLetsGoOfOurs) {
  set_clipboard_text("ours");
  // xclip takes the selection: our copy goes when the pump sees it.
  std::string pid = start_owner("printf 'from xclip' | xclip -i -selection clipboard -quiet");
  ASSERT_TRUE(zt::pump_until([] {
    char b[32];
    return get_clipboard_text(b, sizeof b) && strcmp(b, "from xclip") == 0;
  }));
  // Six bytes hold five characters and the terminator, hence "from ".
  char buffer[6];
  ASSERT_TRUE(get_clipboard_text(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "from ");  // cut to the buffer, terminated
  stop_owner(pid);
}

TEST_F(ClipboardTest, AnOwnerAnsweringOnlyStringIsPastedOnTheLastAttempt) {
  // This owner answers only the STRING target, which get_clipboard_text asks for after the others
  // have been refused.
  std::string pid = start_owner("printf 'plain' | xclip -i -selection clipboard -t STRING -quiet");
  const Atom clipboard = XInternAtom(probe->display(), "CLIPBOARD", False);
  // Without this wait the read could find no owner at all and return false, as in
  // NobodyOwningTheClipboardGivesNothing.
  ASSERT_TRUE(zt::wait_for("xclip to own the clipboard",
                           [&] { return XGetSelectionOwner(probe->display(), clipboard) != None; }));
  auto t0 = std::chrono::steady_clock::now();
  char buffer[32] = {0};
  ASSERT_TRUE(get_clipboard_text(buffer, sizeof buffer));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_STREQ(buffer, "plain");
  // Each refused target has to end its wait early, or the sum of the waits would exceed the hang
  // limit.
  EXPECT_LT(ms, zt::kHangLimitMs) << "the attempts before the last one never gave up";
  stop_owner(pid);
}

TEST_F(ClipboardTest, NobodyOwningTheClipboardGivesNothing) {
  char buffer[8] = "zzz";
  auto t0 = std::chrono::steady_clock::now();
  // With no owner the read returns false without waiting for an answer that cannot come.
  EXPECT_FALSE(get_clipboard_text(buffer, sizeof buffer));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, zt::kHangLimitMs) << "the wait for an answer that never comes did not end";
}

// ---------------------------------------------------------------- odd clients

namespace {

// A clipboard owner of our own making, on its own connection and thread,
// answering every request with 32-bit items instead of text.
class WordOwner {
 public:
  // A connection of its own, so its requests and events are independent of the test's connections;
  // the XSync makes the ownership take effect before the serving thread starts and before any test
  // code asks.
  WordOwner() {
    display_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    XSetSelectionOwner(display_, clipboard, window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  // stop_ is set and the thread joined before the display is closed, since serve uses display_
  // until it returns.
  ~WordOwner() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }
  int answered() const { return answered_; }

 private:
  // Polls the connection every 2 ms until stop_ is set; each SelectionRequest is answered by
  // storing three 32-bit items on the requestor's property under the requested target, then
  // sending SelectionNotify.
  void serve() {
    while (!stop_) {
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        // Xlib takes format-32 property data as an array of long.
        long words[3] = {0x41414141, 0x42424242, 0x43434343};
        XChangeProperty(display_, r.requestor, r.property, r.target, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(words), 3);
        XEvent n = {};
        n.xselection.type = SelectionNotify;
        n.xselection.requestor = r.requestor;
        n.xselection.selection = r.selection;
        n.xselection.target = r.target;
        n.xselection.property = r.property;
        n.xselection.time = r.time;
        // An event mask of 0 delivers the notify to the client that created the requestor window.
        XSendEvent(display_, r.requestor, False, 0, &n);
        XFlush(display_);
        ++answered_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  Display* display_ = nullptr;
  Window window_ = 0;
  std::thread thread_;
  // Both atomics are shared between the test thread and the serving thread.
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
};

}  // namespace

TEST_F(ClipboardTest, WordsInsteadOfTextAreNoText) {
  WordOwner owner;
  char buffer[64];
  memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(get_clipboard_text(buffer, sizeof buffer));
  // One request per target we ask for; each answer is rejected because it is not text, so all four
  // are tried.
  EXPECT_EQ(owner.answered(), 4);  // every target asked, none taken
  // Nothing was written into the buffer.
  EXPECT_EQ(buffer[0], 'x');
}

TEST_F(ClipboardTest, ARequestorThatVanishedBeforeTheAnswerIsNoError) {
  // The default error handler of the test process ends it on any X error.
  set_clipboard_text("short-lived");
  Display* d = probe->display();
  // The requestor window is destroyed right after the request, so our answer goes to a window that
  // no longer exists.
  Window requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False),
                    XInternAtom(d, "ANSWER", False), requestor, CurrentTime);
  XDestroyWindow(d, requestor);
  XSync(d, False);
  // The predicate never holds; this only pumps for 200 ms so the request is handled.
  zt::pump_until([] { return false; }, 200);
  char buffer[32];
  // Our copy survives the failed answer.
  EXPECT_TRUE(get_clipboard_text(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "short-lived");
}
