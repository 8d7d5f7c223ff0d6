// The folder selector under a real X server (widget_demo's "look_in" scene):
// entering a folder of a 200-letter name and opening "Look in" shows a menu
// inside the window whose every row shows its text from its start, the long
// name with both its ends as the label shows it, and "Drives" is reached by a
// click; 20 levels down a tree of long names, names that differ only at their
// end read apart in the list and in "Look in"; three levels of such names
// read apart in the menu; a name holding the wide toggle byte reads as its
// bytes, apart from the name its escape would make. Screenshots are kept with
// the test output.
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <map>
#include <set>

#include "widget_demo_x.h"
#include "shown_text_checks.h"

using namespace wdx;

namespace {

struct RECT {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where this test's screenshots are kept: <build>/test-output/widgets/<test>.
std::string output_folder() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir = std::string(ZORV_BUILD_DIR) + "/test-output/widgets/" +
                          info->test_suite_name() + "." + info->name();
  zt::sh("mkdir -p '" + dir + "'");
  return dir;
}

// Pixels of a row that differ from its face (the colour most of it has):
// the drawn text. Also the leftmost such pixel's x.
int ink(const std::vector<uint32_t>& pixels, int width, int* leftmost) {
  std::map<uint32_t, int> count;
  for (uint32_t p : pixels) ++count[p];
  uint32_t face = 0;
  int most = 0;
  for (const auto& c : count)
    if (c.second > most) {
      most = c.second;
      face = c.first;
    }
  int n = 0;
  *leftmost = width;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] != face) {
      ++n;
      *leftmost = std::min(*leftmost, static_cast<int>(i % static_cast<size_t>(width)));
    }
  return n;
}

// A folder of that name, dated alike, so that rows differ by their names only.
void make_folder(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  const struct utimbuf when = {1000000000, 1000000000};
  ASSERT_EQ(utime(path.c_str(), &when), 0) << path;
}

class XLookIn : public DemoTest {
 protected:
  void TearDown() override {
    if (!long_folder.empty()) zt::sh("rm -rf '" + long_folder + "'");
  }
  // The pixels of {x, y, width, height} once they stand still.
  std::vector<uint32_t> settled(const std::vector<int>& r) {
    std::vector<uint32_t> before, now;
    const bool still = eventually([&] {
      now = area(r);
      const bool same = !now.empty() && now == before;
      before = now;
      return same;
    });
    EXPECT_TRUE(still) << "the pixels of " << r[0] << "," << r[1] << " " << r[2] << "x" << r[3]
                       << " never stood still";
    return now;
  }
  // The window as it stands, kept with the test output as <name>.png.
  void keep_screenshot(const std::string& name) {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(probe_->geometry(window_, &wx, &wy, &ww, &wh));
    zt::sh("import -window root -crop " + std::to_string(ww) + "x" + std::to_string(wh) + "+" +
           std::to_string(wx) + "+" + std::to_string(wy) + " +repage '" + output_folder() + "/" + name +
           ".png' 2>/dev/null");
  }
  std::string long_folder;
};

TEST_F(XLookIn, ALongFolderNameKeepsTheMenuInsideTheWindowWithEveryRowReadable) {
  const std::string home = getenv("HOME");
  const std::string name(200, 'L');
  long_folder = home + "/" + name;
  ASSERT_EQ(zt::sh("mkdir -p '" + long_folder + "'"), 0);
  ASSERT_NO_FATAL_FAILURE(start("look_in", {"WIDGET_DEMO_FOLDER=" + home}));
  Demo& demo = *demo_;

  // Into the folder by its row, as a person would.
  ASSERT_EQ(demo.line("folder "), "folder " + home) << demo.text();
  std::vector<int> at;
  ASSERT_TRUE(demo.numbers("row " + name, &at)) << demo.text();
  ASSERT_EQ(at.size(), 2u);
  ASSERT_TRUE(demo.said("rows done"));
  ASSERT_TRUE(click(id_, at[0], at[1]));
  ASSERT_EQ(demo.line("folder " + long_folder), "folder " + long_folder) << demo.text();
  ASSERT_TRUE(demo.numbers("look", &at)) << demo.text();
  ASSERT_EQ(at.size(), 2u);
  const std::string label = demo.line("label ").substr(6);

  // "Look in" opens the menu.
  ASSERT_TRUE(click(id_, at[0], at[1]));
  std::vector<int> box;
  ASSERT_TRUE(demo.numbers("menu", &box)) << demo.text();
  ASSERT_EQ(box.size(), 4u);
  std::map<std::string, RECT> items;
  std::vector<std::string> order;
  for (std::string l; (l = demo.line("item ")) != "";) {
    RECT r;
    char text[1024] = "";
    ASSERT_EQ(std::sscanf(l.c_str(), "item %d %d %d %d %1023[^\n]", &r.x, &r.y, &r.w, &r.h, text), 5)
        << l;
    items[text] = r;
    order.push_back(text);
    if (order.size() == 3) break;
  }
  ASSERT_TRUE(demo.said("menu done"));
  // The screenshot once the pixels stand still.
  ASSERT_FALSE(settled({box[0], box[1], box[2], box[3]}).empty());
  ASSERT_NO_FATAL_FAILURE(keep_screenshot("look_in"));

  // Inside the window: 400 x 300.
  EXPECT_GE(box[0], 0);
  EXPECT_GE(box[1], 0);
  EXPECT_LE(box[0] + box[2], 400);
  EXPECT_LE(box[1] + box[3], 300);
  ASSERT_EQ(order.size(), 3u) << demo.text();
  // The folder's name with both its ends, as the label shows it.
  EXPECT_PRED2(shows_both_ends, order[0], name);
  EXPECT_PRED2(shows_both_ends, label, name);
  EXPECT_EQ(order[1], "Home");
  EXPECT_EQ(order[2], "Drives");

  // Every row shows its text, from the row's start, inside the window.
  for (const std::string& text : order) {
    SCOPED_TRACE(text);
    const RECT& r = items[text];
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.x + r.w, 400);
    EXPECT_LE(r.y + r.h, 300);
    // Inside the row's border.
    const std::vector<uint32_t> row = area({r.x + 3, r.y + 2, r.w - 6, r.h - 4});
    ASSERT_FALSE(row.empty());
    int left = 0;
    EXPECT_GE(ink(row, r.w - 6, &left), 20) << "no text drawn in the row";
    EXPECT_LT(left, 30) << "the text does not start at the row's start";
  }

  // "Drives" is reached: the drives view lists the home folder.
  const RECT& drives = items["Drives"];
  ASSERT_TRUE(click(id_, drives.x + 20, drives.y + drives.h / 2));
  EXPECT_TRUE(demo.numbers("row Home")) << demo.text();
}

TEST_F(XLookIn, TwentyLevelsDownNamesThatDifferAtTheirEndReadApart) {
  const std::string home = getenv("HOME");
  auto level = [](int i) {
    char name[64];
    std::snprintf(name, sizeof name, "/Ordner mit einem langen Namen %02d", i);
    return std::string(name);
  };
  long_folder = home + level(1);
  std::string deep = home;
  for (int i = 1; i <= 20; ++i) deep += level(i);
  const std::string common(192, 'n'), alpha = common + "_alpha", omega = common + "_omega";
  ASSERT_EQ(zt::sh("mkdir -p '" + deep + "/" + alpha + "' '" + deep + "/" + omega + "'"), 0);
  // The same time in the time column: the rows may differ by their names only.
  ASSERT_EQ(zt::sh("touch -d @1000000000 '" + deep + "/" + alpha + "' '" + deep + "/" + omega + "'"), 0);
  ASSERT_NO_FATAL_FAILURE(start("look_in", {"WIDGET_DEMO_FOLDER=" + deep}));
  Demo& demo = *demo_;

  ASSERT_EQ(demo.line("folder "), "folder " + deep) << demo.text();
  std::vector<int> up, a, o, look;
  ASSERT_TRUE(demo.numbers("row ..", &up)) << demo.text();
  ASSERT_TRUE(demo.numbers("row " + alpha, &a)) << demo.text();
  ASSERT_TRUE(demo.numbers("row " + omega, &o)) << demo.text();
  ASSERT_TRUE(demo.numbers("look", &look)) << demo.text();
  ASSERT_TRUE(demo.said("rows done"));
  ASSERT_EQ(up.size(), 2u);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(o.size(), 2u);
  ASSERT_EQ(look.size(), 2u);

  // The two rows across the window, and "Look in" from its text to the
  // window's edge (its arrow included).
  auto row_strip = [](const std::vector<int>& at) { return std::vector<int>{0, at[1] - 4, 400, 8}; };
  const std::vector<int> label = {look[0], look[1] - 4, 398 - look[0], 8};
  const std::vector<uint32_t> alpha_row = settled(row_strip(a)), omega_row = settled(row_strip(o));
  const std::vector<uint32_t> label_20 = settled(label);
  ASSERT_NO_FATAL_FAILURE(keep_screenshot("level_20"));
  ASSERT_FALSE(alpha_row.empty());
  EXPECT_TRUE(alpha_row != omega_row) << "the two rows read the same";

  // Up one level by "..": "Look in" reads otherwise.
  ASSERT_TRUE(click(id_, up[0], up[1]));
  std::string above = deep.substr(0, deep.size() - level(20).size());
  ASSERT_EQ(demo.line("folder " + above), "folder " + above) << demo.text();
  ASSERT_TRUE(demo.numbers("look", &look)) << demo.text();
  const std::vector<uint32_t> label_19 = settled(label);
  ASSERT_FALSE(label_19.empty());
  EXPECT_TRUE(label_19 != label_20) << "\"Look in\" reads the same at levels 19 and 20";
}

TEST_F(XLookIn, ThreeLevelsWhoseNamesDifferAtTheirEndReadApartInTheMenu) {
  const std::string home = getenv("HOME");
  const std::string common = "Projektordner_mit_einem_sehr_langen_Namen_" + std::string(155, 'x');
  long_folder = home + "/" + common + "_1";
  const std::string deep = long_folder + "/" + common + "_2/" + common + "_3";
  ASSERT_EQ(zt::sh("mkdir -p '" + deep + "'"), 0);
  ASSERT_NO_FATAL_FAILURE(start("look_in", {"WIDGET_DEMO_FOLDER=" + deep}));
  Demo& demo = *demo_;
  ASSERT_EQ(demo.line("folder "), "folder " + deep) << demo.text();
  std::vector<int> look;
  ASSERT_TRUE(demo.numbers("look", &look)) << demo.text();
  ASSERT_EQ(look.size(), 2u);
  ASSERT_TRUE(click(id_, look[0], look[1]));
  ASSERT_TRUE(demo.numbers("menu")) << demo.text();
  std::vector<std::string> shown;
  std::vector<RECT> rows;
  for (int i = 0; i < 3; ++i) {
    const std::string l = demo.line("item ");
    RECT r;
    char text[1024] = "";
    ASSERT_EQ(std::sscanf(l.c_str(), "item %d %d %d %d %1023[^\n]", &r.x, &r.y, &r.w, &r.h, text), 5) << l;
    shown.push_back(text);
    rows.push_back(r);
  }
  ASSERT_TRUE(demo.said("menu done"));
  const RECT& last = rows[2];
  ASSERT_FALSE(settled({rows[0].x, rows[0].y, rows[0].w, last.y + last.h - rows[0].y}).empty());
  ASSERT_NO_FATAL_FAILURE(keep_screenshot("three_levels"));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_PRED2(shows_both_ends, shown[static_cast<size_t>(i)], common + "_" + std::to_string(3 - i));
  }
  // Drawn apart: the rows' pixels, inside their borders, differ.
  std::vector<std::vector<uint32_t>> drawn;
  for (const RECT& r : rows) drawn.push_back(area({r.x + 3, r.y + 2, r.w - 6, r.h - 4}));
  EXPECT_TRUE(drawn[0] != drawn[1]) << "levels 3 and 2 read the same";
  EXPECT_TRUE(drawn[1] != drawn[2]) << "levels 2 and 1 read the same";
}

TEST_F(XLookIn, ANameHoldingTheWideToggleByteReadsAsItsBytes) {
  const std::string home = getenv("HOME");
  long_folder = home + "/odd";
  const std::string lone = "\x01", blank = " ", disguised = "a\x01,0041b", lookalike = "aA";
  ASSERT_NO_FATAL_FAILURE(make_folder(long_folder));
  for (const std::string& n : {lone, blank, disguised, lookalike})
    ASSERT_NO_FATAL_FAILURE(make_folder(long_folder + "/" + n));
  ASSERT_NO_FATAL_FAILURE(start("look_in", {"WIDGET_DEMO_FOLDER=" + long_folder}));
  Demo& demo = *demo_;

  // The rows in the order they are listed.
  ASSERT_EQ(demo.line("folder "), "folder " + long_folder) << demo.text();
  std::map<std::string, std::vector<int>> at;
  for (const std::string& n : {std::string(".."), lone, blank, disguised, lookalike}) {
    ASSERT_TRUE(demo.numbers("row " + n, &at[n])) << demo.text();
    ASSERT_EQ(at[n].size(), 2u);
  }
  ASSERT_TRUE(demo.said("rows done"));
  auto row_strip = [](const std::vector<int>& c) { return std::vector<int>{0, c[1] - 4, 400, 8}; };
  const std::vector<uint32_t> lone_row = settled(row_strip(at[lone]));
  const std::vector<uint32_t> blank_row = settled(row_strip(at[blank]));
  const std::vector<uint32_t> disguised_row = settled(row_strip(at[disguised]));
  const std::vector<uint32_t> lookalike_row = settled(row_strip(at[lookalike]));
  ASSERT_NO_FATAL_FAILURE(keep_screenshot("rows"));
  ASSERT_FALSE(lone_row.empty());
  EXPECT_TRUE(lone_row != blank_row) << "the name of byte 1 alone shows nothing";
  EXPECT_TRUE(disguised_row != lookalike_row) << "\"a<1>,0041b\" reads as \"aA\"";

  // Into each by its row: "Look in" reads them apart too.
  std::vector<int> look;
  ASSERT_TRUE(click(id_, at[disguised][0], at[disguised][1]));
  ASSERT_EQ(demo.line("folder "), "folder " + long_folder + "/" + disguised) << demo.text();
  ASSERT_TRUE(demo.numbers("row ..", &at[".."])) << demo.text();
  ASSERT_TRUE(demo.numbers("look", &look)) << demo.text();
  EXPECT_EQ(demo.line("label "), "label a\x01" "0001\x01" ",,0041b");
  ASSERT_TRUE(demo.said("rows done"));
  const std::vector<int> label = {look[0], look[1] - 4, 398 - look[0], 8};
  const std::vector<uint32_t> disguised_label = settled(label);
  ASSERT_NO_FATAL_FAILURE(keep_screenshot("label"));
  ASSERT_TRUE(click(id_, at[".."][0], at[".."][1]));
  ASSERT_EQ(demo.line("folder "), "folder " + long_folder) << demo.text();
  ASSERT_TRUE(demo.numbers("row " + lookalike, &at[lookalike])) << demo.text();
  ASSERT_TRUE(demo.said("rows done"));
  ASSERT_TRUE(click(id_, at[lookalike][0], at[lookalike][1]));
  ASSERT_EQ(demo.line("folder "), "folder " + long_folder + "/" + lookalike) << demo.text();
  ASSERT_TRUE(demo.numbers("look", &look)) << demo.text();
  EXPECT_EQ(demo.line("label "), "label aA");
  ASSERT_TRUE(demo.said("rows done"));
  EXPECT_TRUE(settled(label) != disguised_label) << "\"Look in\" reads the two names alike";
}

}  // namespace
