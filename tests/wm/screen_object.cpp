// Screen objects: construction, children, geometry, visibility, ownership.
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "wm_test_env.h"

using namespace wmt;

namespace {

// Fixture for the screen-object tests: each test starts on a 200 by 100 screen, and the restorer
// member puts the window-manager globals back when the fixture goes, so values a test sets do not
// reach the next test.
class ScreenObject : public ::testing::Test {
 protected:
  WmGlobalsRestore kept_globals;
  void SetUp() override { make_screen(200, 100); }
};

// Logs the focus argument as a signed number, then "+" if o holds the focus when the callback runs
// and "-" if not; the deletion test reads "focus9-" from it.
void focus_logger(WM_SCREEN_OBJECT* o, INT_WORD arg) {
  log().push_back("focus" + std::to_string(word_to_s32(arg)) + (wm_focus_object == o ? "+" : "-"));
}

}  // namespace

// The fourth constructor argument lands in action_arg2 and reads back as -8 through the signed
// conversion; building any object also points wm_surface at screen image 0.
TEST_F(ScreenObject, ConstructionDefaults) {
  WM_SCREEN_OBJECT o(1, nullptr, word_from_s32(7), word_from_s32(-8));
  EXPECT_EQ(o.visible, 1);
  EXPECT_EQ(o.needs_redraw, 1);
  EXPECT_EQ(o.drawn, 0);
  EXPECT_EQ(o.layer, -1);
  EXPECT_EQ(o.shading_type, 1u);
  EXPECT_EQ(o.click_mode, static_cast<INT_U32>(CLICK_ON_BOTH));
  EXPECT_EQ(o.colour, 0u);
  EXPECT_EQ(word_to_s32(o.action_arg2), -8);
  EXPECT_EQ(wm_surface, get_screen_image(0));
  // A first argument of 0 builds the object hidden, and a hidden object starts with no redraw
  // pending.
  WM_SCREEN_OBJECT hidden(0, nullptr, 0, 0);
  EXPECT_EQ(hidden.needs_redraw, 0);
}

TEST_F(ScreenObject, ChildAddedToUndrawnParentIsNotInvalidated) {
  WM_SCREEN_OBJECT parent(1, nullptr, 0, 0);
  // Zeroed so that any rectangle counted afterwards can only come from add_child.
  wm_dirty_rect_count = 0;
  parent.add_child(new PROBE("c", 10, 10, 5, 5), 0);
  EXPECT_EQ(wm_dirty_rect_count, 0);
  // Once the parent counts as drawn, adding a child marks exactly one rectangle dirty.
  parent.drawn = 1;
  parent.add_child(new PROBE("d", 10, 10, 5, 5), 0);
  EXPECT_EQ(wm_dirty_rect_count, 1);
}

TEST_F(ScreenObject, AddChildAppendsWhateverTheCursor) {
  WM_SCREEN_OBJECT parent(1, nullptr, 0, 0);
  PROBE* a = new PROBE("a", 0, 0, 1, 1);
  PROBE* b = new PROBE("b", 0, 0, 1, 1);
  PROBE* c = new PROBE("c", 0, 0, 1, 1);
  parent.add_child(a, 0);
  parent.add_child(b, 0);
  // With the cursor at the head, as if a walk were under way, the new child must still go on the
  // end: index 2 is c, and indices past the end or below zero give null.
  parent.children.cursor = parent.children.head;  // a walk is under way
  parent.add_child(c, 0);
  EXPECT_EQ(parent.child_at(0), a);
  EXPECT_EQ(parent.child_at(2), c);
  EXPECT_EQ(parent.child_at(3), nullptr);
  EXPECT_EQ(parent.child_at(-1), nullptr);
  // The global pop-up list behaves the same way: q ends up at the tail even though the cursor sits
  // at the head.
  wm_popup_list.cursor = wm_popup_list.head;
  PROBE p("p", 0, 0, 1, 1), q("q", 0, 0, 1, 1);
  parent.add_popup(&p, 0);
  wm_popup_list.cursor = wm_popup_list.head;
  parent.add_popup(&q, 0);
  EXPECT_EQ(PTRLLIST::stored_pointer(wm_popup_list.tail), &q);
}

// A relative add (second argument 1) shifts the child by the parent's position, so (5,6) under a
// parent at (100,50) becomes (105,56), and the child takes the parent's layer 3. A relative remove
// takes the offset back off, hides the child and detaches it.
TEST_F(ScreenObject, RelativeAddAndRemoveMoveAndRelayer) {
  WM_SCREEN_OBJECT parent(1, nullptr, 0, 0);
  parent.x = 100;
  parent.y = 50;
  parent.layer = 3;
  PROBE* c = new PROBE("c", 5, 6, 10, 10);
  parent.add_child(c, 1);
  EXPECT_EQ(c->x, 105);
  EXPECT_EQ(c->y, 56);
  EXPECT_EQ(c->layer, 3);
  parent.remove_child(c, 0, 1);
  EXPECT_EQ(c->x, 5);
  EXPECT_EQ(c->y, 6);
  EXPECT_EQ(c->layer, 0);
  EXPECT_EQ(c->visible, 0);
  EXPECT_EQ(c->get_parent(), nullptr);
  // After removal the child's layer depends on the parent's layer: 0 under layer 3, but 2 under
  // layer -4.
  parent.layer = -4;  // a pop-up above area 2
  parent.add_child(c, 0);
  parent.remove_child(c, 0, 0);
  EXPECT_EQ(c->layer, 2);
  // Removed with destroy 0, the child is detached but not deleted, so the test frees it itself.
  delete c;
}

// set_position adds the move to every descendant. Moving the parent from (0,0) to (30,20) takes c
// from x 10 to 40 and the grandchild g from (12,12) to (42,32).
TEST_F(ScreenObject, PositionAndSizeDeltasReachEveryDescendant) {
  WM_SCREEN_OBJECT parent(1, nullptr, 0, 0);
  parent.width = parent.height = 50;
  PROBE* c = new PROBE("c", 10, 10, 20, 20);
  PROBE* g = new PROBE("g", 12, 12, 5, 5);
  parent.add_child(c, 0);
  c->add_child(g, 0);
  wm_dirty_rect_count = 0;
  parent.set_position(0, 0);  // unchanged: nothing happens
  EXPECT_EQ(wm_dirty_rect_count, 0);
  parent.set_position(30, 20);
  EXPECT_EQ(c->x, 40);
  EXPECT_EQ(g->x, 42);
  EXPECT_EQ(g->y, 32);
  // A third argument of 0 resizes only the parent. With 1, the change from 60x55 to 70x65 (+10,
  // +10) is added to each descendant: c's width goes from 20 to 30 and g's height from 5 to 15.
  parent.set_size(60, 55, 0);
  EXPECT_EQ(c->width, 20);
  parent.set_size(70, 65, 1);
  EXPECT_EQ(c->width, 30);
  EXPECT_EQ(g->height, 15);
}

TEST_F(ScreenObject, HitTests) {
  WM_SCREEN_OBJECT parent(1, nullptr, 0, 0);
  parent.width = parent.height = 50;
  PROBE* a = new PROBE("a", 10, 10, 20, 20);
  PROBE* b = new PROBE("b", 20, 20, 20, 20);
  PROBE* out = new PROBE("out", 80, 80, 10, 10);  // sticks out of the parent
  // Built hidden, so (2,2) misses it and the hit falls through to the parent.
  PROBE* hid = new PROBE("hid", 0, 0, 5, 5, 0xFFFFFFFFu, 0);
  parent.add_child(a, 0);
  parent.add_child(b, 0);
  parent.add_child(out, 0);
  parent.add_child(hid, 0);
  struct Case {
    INT_S16 px, py;
    WM_SCREEN_OBJECT* expect;
  } cases[] = {{25, 25, b}, {12, 12, a}, {2, 2, &parent}, {85, 85, out}, {60, 60, nullptr},
               {-1, 0, nullptr}, {49, 49, &parent}, {50, 50, nullptr}};
  // Where a and b overlap at (25,25), b, the later child, wins. out is found at (85,85) although
  // it lies outside the parent. The parent's 50 by 50 box covers 0 to 49, so (50,50) hits nothing.
  for (const Case& k : cases) EXPECT_EQ(parent.object_at(k.px, k.py), k.expect) << k.px;
  // is_over also counts descendants that stick out of the object, while contains checks only the
  // object's own rectangle.
  EXPECT_TRUE(parent.is_over(85, 85));
  EXPECT_FALSE(parent.contains(85, 85));
  EXPECT_FALSE(hid->is_over(1, 1));
}

// hide with a first argument of 1 hides every pop-up on the global list, even pop-ups that were
// added through another object, b.
TEST_F(ScreenObject, HideWithPopupsHidesEveryPopup) {
  WM_SCREEN_OBJECT a(1, nullptr, 0, 0), b(1, nullptr, 0, 0);
  PROBE p1("p1", 0, 0, 5, 5), p2("p2", 0, 0, 5, 5);
  b.add_popup(&p1, 0);
  b.add_popup(&p2, 0);
  a.hide(1, 0);
  EXPECT_EQ(p1.visible, 0);
  EXPECT_EQ(p2.visible, 0);
  EXPECT_EQ(a.visible, 0);
  // p1 and p2 live on the stack, so they are only taken off the list (destroy 0) before they go
  // out of scope.
  b.remove_popup(&p1, 0, 0);
  b.remove_popup(&p2, 0, 0);
}

// The pressed object is set as well, so the test shows that deletion clears both globals. The log
// order shows the PROBE destructor runs first, and the base part then clears the focus before
// calling the callback.
TEST_F(ScreenObject, DeletingTheFocusObjectClearsFocusBeforeItsCallback) {
  PROBE* o = new PROBE("o", 0, 0, 5, 5);
  o->focusable = 1;
  o->focus_callback = focus_logger;
  o->focus_arg = word_from_s32(9);
  o->take_focus();
  ASSERT_EQ(wm_focus_object, o);
  wm_pressed_object = o;
  log().clear();
  delete o;
  EXPECT_EQ(joined_log(), "~o focus9-");
  EXPECT_EQ(wm_focus_object, nullptr);
  EXPECT_EQ(wm_pressed_object, nullptr);
}

// The stack keeper is marked not owned, so destroying the parent deletes only the heap child and
// leaves keeper hidden and detached.
TEST_F(ScreenObject, NotOwnedChildSurvivesItsParent) {
  PROBE keeper("keeper", 0, 0, 5, 5);
  keeper.not_owned = 1;
  {
    WM_SCREEN_OBJECT parent(1, nullptr, 0, 0);
    parent.add_child(&keeper, 0);
    parent.add_child(new PROBE("owned", 0, 0, 5, 5), 0);
    log().clear();
  }
  EXPECT_EQ(joined_log(), "~owned");
  EXPECT_EQ(keeper.visible, 0);
  EXPECT_EQ(keeper.get_parent(), nullptr);
}

// An object that is both a child and a pop-up (a dragged button) is deleted
// once, by its parent, whichever path removes it; nothing keeps pointing at it.
TEST_F(ScreenObject, ChildThatIsAlsoAPopupIsDeletedOnce) {
  // Each path is a lambda without captures, turned into a function pointer. After any path,
  // followed by deleting the parent, the log must hold exactly one "~both" and the pop-up list
  // must be empty.
  struct Path {
    const char* name;
    void (*run)(WM_SCREEN_OBJECT* parent, WM_SCREEN_OBJECT* both);
  } paths[] = {
      {"remove_child destroy", [](WM_SCREEN_OBJECT* p, WM_SCREEN_OBJECT* c) { p->remove_child(c, 1, 0); }},
      {"release_children popups+children", [](WM_SCREEN_OBJECT* p, WM_SCREEN_OBJECT*) { p->release_children(1, 0, 1); }},
      {"release_children popups only", [](WM_SCREEN_OBJECT* p, WM_SCREEN_OBJECT*) { p->release_children(1, 0, 0); }},
      {"remove_popup destroy", [](WM_SCREEN_OBJECT* p, WM_SCREEN_OBJECT* c) { p->remove_popup(c, 1, 0); }},
      {"direct delete", [](WM_SCREEN_OBJECT*, WM_SCREEN_OBJECT* c) { delete c; }},
  };
  for (const Path& path : paths) {
    log().clear();
    WM_SCREEN_OBJECT* parent = new WM_SCREEN_OBJECT(1, nullptr, 0, 0);
    PROBE* both = new PROBE("both", 0, 0, 5, 5);
    parent->add_child(both, 0);
    parent->add_popup(both, 0);
    parent->add_popup(both, 0);  // listed twice
    path.run(parent, both);
    // The parent is deleted after every path, so paths that only remove pop-ups still see the
    // child destroyed once, by its parent.
    delete parent;
    EXPECT_EQ(joined_log(), "~both") << path.name;
    EXPECT_EQ(wm_popup_list.count, 0) << path.name;
  }
}

// A child has one parent: adding it elsewhere (or again) takes it off the
// first list, and the place it was shown is painted over. Deleting both
// parents afterwards deletes it once.
TEST_F(ScreenObject, AddChildMovesTheChildFromItsFormerParent) {
  WM_SCREEN_OBJECT* first = new WM_SCREEN_OBJECT(1, nullptr, 0, 0);
  WM_SCREEN_OBJECT* second = new WM_SCREEN_OBJECT(1, nullptr, 0, 0);
  first->x = 10;
  first->width = first->height = 50;
  first->drawn = 1;
  PROBE* child = new PROBE("child", 20, 20, 5, 5);
  first->add_child(child, 0);
  // Adding the child to the same parent a second time leaves a single entry.
  first->add_child(child, 0);  // twice to the same parent: listed once
  EXPECT_EQ(first->children.count, 1);
  // With the child marked drawn, moving it must mark its old place dirty. Its coordinates stay
  // absolute under a non-relative add, so the old box is (20,20) to (24,24).
  child->drawn = 1;
  wm_dirty_rect_count = 0;
  second->add_child(child, 0);
  EXPECT_EQ(first->children.count, 0);
  EXPECT_EQ(second->children.count, 1);
  EXPECT_EQ(child->get_parent(), second);
  bool painted_over = false;
  // Looks for any dirty rectangle that covers the child's old 5 by 5 box, with edges included.
  for (int i = 0; i < wm_dirty_rect_count; ++i) {
    const DIRTY_RECT& r = wm_dirty_rects[i];
    painted_over |= r.left <= 20 && r.top <= 20 && r.right >= 24 && r.bottom >= 24;
  }
  EXPECT_TRUE(painted_over);
  log().clear();
  delete second;
  EXPECT_EQ(joined_log(), "~child");
  delete first;
  // Deleting first afterwards adds nothing to the log, because the child left first's list when it
  // moved.
  EXPECT_EQ(joined_log(), "~child");
}

TEST_F(ScreenObject, AnObjectCannotBecomeItsOwnDescendant) {
  WM_SCREEN_OBJECT top(1, nullptr, 0, 0);
  WM_SCREEN_OBJECT* mid = new WM_SCREEN_OBJECT(1, nullptr, 0, 0);
  top.add_child(mid, 0);
  // Both adds are refused, because top is mid's ancestor and mid would become its own child.
  mid->add_child(&top, 0);
  mid->add_child(mid, 0);
  EXPECT_EQ(top.get_parent(), nullptr);
  EXPECT_EQ(mid->get_parent(), &top);
  EXPECT_EQ(mid->children.count, 0);
  // is_over at a far point walks the whole tree below top, so a cycle in it would never end.
  EXPECT_EQ(top.is_over(1000, 1000), 0);  // a loop would never return
}

// The settings table widens every value to long so that globals of mixed types can be compared in
// one loop. Colours are cast so that ARGB values stay positive.
TEST(WmGlobals, BuiltInValues) {
  EXPECT_EQ(wm_click_sound.handle, nullptr);
  EXPECT_EQ(wm_click_sound.volume, 100);
  EXPECT_EQ(wm_click_sound.pan, 0);
  EXPECT_STREQ(wm_click_sound.name, "");
  // The click sound's folder path must equal the path of a folder set to "$APP".
  FOLDER app;
  app.set("$APP");
  EXPECT_STREQ(wm_click_sound.folder.path, app.path);
  EXPECT_EQ(wm_arrow_images[ARROW_RIGHT].width, 0);
  EXPECT_EQ(wm_popup_list.count, 0);
  struct Setting {
    long value, expect;
  } settings[] = {{wm_dirty_mode, 3},           {wm_dirty_merge_margin, 32},
                  {wm_drawn_dirty_rect, -1},    {wm_activate_key, 36},
                  {wm_default_shading_type, 6}, {wm_cursor_kind, 255},
                  {wm_tick_armed, 1},           {wm_popup_pass_armed, 1},
                  {wm_menu_bounds[2], -1},      {wm_rebuild_on_screen_change, 1},
                  {wm_use_cursor_shapes, 1},    {wm_busy_cursor_on_page_change, 1},
                  {static_cast<long>(wm_bevel_dark_colour), 0xFF808080L},
                  {static_cast<long>(wm_outline_colour), 0xFFFFFF00L},
                  {static_cast<long>(wm_bevel_base_colour), 0}};
  for (const Setting& s : settings) EXPECT_EQ(s.value, s.expect);
}

// Every global the restorer of the window-manager tests keeps, whole arrays
// too, is back as it was once it goes.
TEST(WmGlobals, TheTestsRestorerPutsEveryOneBack) {
  // Snapshots the raw bytes of every global the restorer keeps, using each record's address and
  // size.
  const std::vector<WmGlobalsRestore::KEPT> kept = WmGlobalsRestore::kept();
  std::vector<std::vector<unsigned char>> before;
  for (const auto& g : kept) {
    const unsigned char* bytes = static_cast<const unsigned char*>(g.at);
    before.emplace_back(bytes, bytes + g.size);
  }
  {
    WmGlobalsRestore restorer;
    // Every byte changed; nothing runs that reads them before they go back.
    for (const auto& g : kept)
      for (size_t i = 0; i < g.size; ++i) static_cast<unsigned char*>(g.at)[i] ^= 0xA5;
  }
  for (size_t k = 0; k < kept.size(); ++k) {
    const unsigned char* bytes = static_cast<const unsigned char*>(kept[k].at);
    // Compares byte by byte and names the global that differs.
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + kept[k].size), before[k]) << kept[k].name;
  }
}

// The restorer keeps every global that wm_globals.h declares, but the page
// manager's pointer (a page manager sets and clears it itself).
TEST(WmGlobals, TheTestsRestorerKeepsEveryGlobalOfTheHeader) {
  std::set<std::string> kept;
  for (const auto& g : WmGlobalsRestore::kept()) kept.insert(g.name);
  std::ifstream header(ZORV_SOURCE_DIR "/platform/include/wm_globals.h");
  ASSERT_TRUE(header.is_open());
  // Matches a line that starts with extern and captures the first wm_ name before any semicolon:
  // "extern int wm_dirty_mode;" yields wm_dirty_mode.
  const std::regex declared(R"(^extern\b[^;]*?\b(wm_[A-Za-z0-9_]+)\b)");
  int found = 0;
  for (std::string line; std::getline(header, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, declared)) continue;
    ++found;
    if (m[1] == "wm_page_manager") continue;
    EXPECT_TRUE(kept.count(m[1])) << m[1] << " is not kept";
  }
  // At least 30 matches shows the header was really read. If nothing matched, the loop above would
  // pass without checking anything.
  EXPECT_GE(found, 30) << "the header's globals were not read";
}
