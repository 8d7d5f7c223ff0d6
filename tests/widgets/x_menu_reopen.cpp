// The "Look in" menu under a real X server (widget_demo's "look_in_reopen"
// scene): 30 folders deep, its list is taller than the window. Scrolled down
// by resting on "v" and closed with Escape, it opens again at its top, the
// current folder's row first; a click where "v" was scrolls and chooses
// nothing, and the first row chooses the current folder.
#include <cstdio>

#include "widget_demo_x.h"

using namespace wdx;

namespace {

const int kDepth = 30;

struct ROW {
  int x = 0, y = 0;
  std::string text;
};

class XMenuReopen : public DemoTest {
 protected:
  // The rows of the menu's next opening, top down; its first shown index.
  bool opening(int* first, std::vector<ROW>* rows) {
    std::vector<int> n;
    if (!demo_->numbers("menu", &n) || n.size() != 1) return false;
    *first = n[0];
    rows->clear();
    for (;;) {
      const std::string l = demo_->line("");
      if (l.empty()) return false;
      if (l == "menu done") return true;
      ROW r;
      char text[4096] = "";
      if (std::sscanf(l.c_str(), "row %d %d %4095[^\n]", &r.x, &r.y, text) == 3) {
        r.text = text;
        rows->push_back(r);
      }
    }
  }
};

TEST_F(XMenuReopen, TheLookInMenuOpensAgainAtItsTopAfterItWasScrolled) {
  std::string deepest = getenv("HOME");
  for (int i = 1; i <= kDepth; ++i) deepest += "/Stufe_" + std::to_string(i);
  ASSERT_EQ(zt::sh("mkdir -p '" + deepest + "'"), 0);
  const std::string current = "Stufe_" + std::to_string(kDepth);
  ASSERT_NO_FATAL_FAILURE(start("look_in_reopen", {"WIDGET_DEMO_FOLDER=" + deepest}));
  Demo& demo = *demo_;
  ASSERT_EQ(demo.line("folder "), "folder " + deepest) << demo.text();
  std::vector<int> look;
  ASSERT_TRUE(demo.numbers("look", &look)) << demo.text();
  ASSERT_EQ(look.size(), 2u);

  // Opened: the current folder on top, "v" at the bottom.
  ASSERT_TRUE(click(id_, look[0], look[1]));
  int first = -1;
  std::vector<ROW> rows;
  ASSERT_TRUE(opening(&first, &rows)) << demo.text();
  ASSERT_EQ(first, 0);
  ASSERT_GE(rows.size(), 3u);
  ASSERT_EQ(rows.front().text, current);
  ASSERT_EQ(rows.back().text, "v") << demo.text();
  const ROW arrow = rows.back();

  // Resting on "v" scrolls a few rows; off the menu and Escape.
  ASSERT_TRUE(move(id_, arrow.x, arrow.y));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(demo.numbers("first")) << demo.text();
  ASSERT_TRUE(move(id_, look[0], look[1]));
  ASSERT_TRUE(key_let_go_once_held(demo, "Escape")) << demo.text();
  ASSERT_TRUE(demo.numbers("closed")) << demo.text();

  // Opened again: at its top.
  ASSERT_TRUE(click(id_, look[0], look[1]));
  ASSERT_TRUE(opening(&first, &rows)) << demo.text();
  EXPECT_EQ(first, 0);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().text, current);
  EXPECT_EQ(rows.back().text, "v");

  // Where "v" was, "v" is: a click there chooses nothing, the folder stays.
  ASSERT_TRUE(click(id_, arrow.x, arrow.y));
  ASSERT_TRUE(move(id_, look[0], look[1]));
  ASSERT_TRUE(key_let_go_once_held(demo, "Escape")) << demo.text();
  ASSERT_TRUE(demo.numbers("closed")) << demo.text();
  EXPECT_EQ(demo.line("folder ", 0), "") << demo.text();

  // The first row chooses the current folder.
  ASSERT_TRUE(click(id_, look[0], look[1]));
  ASSERT_TRUE(opening(&first, &rows)) << demo.text();
  ASSERT_EQ(first, 0);
  ASSERT_TRUE(click(id_, rows.front().x, rows.front().y));
  EXPECT_EQ(demo.line("folder "), "folder " + deepest) << demo.text();
}

}  // namespace
