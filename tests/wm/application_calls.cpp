// Every call into application code - a function-pointer field or hook of the
// public headers, or the draw, update and handle_input slots an application
// overrides - is made inside wm_call_survives, which tells the caller whether
// its object lived through it. Read from the source tree: a direct call added
// anywhere fails here, before any fixture has to reach it.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSource = ZORV_SOURCE_DIR;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Files under a folder (recursively) whose names end with one of the tails.
void list_files(const std::string& folder, const std::vector<std::string>& tails,
                std::vector<std::string>* out) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    if (e->d_type == DT_DIR) {
      list_files(path, tails, out);
      continue;
    }
    for (const std::string& t : tails)
      if (ends_with(name, t)) out->push_back(path);
  }
  closedir(d);
  std::sort(out->begin(), out->end());
}

// Comments blanked out, and the insides of literals, line breaks kept. A
// literal keeps its quotes, so that it still counts as an argument.
std::string code_only(const std::string& src) {
  std::string out = src;
  enum { CODE, LINE, BLOCK, STRING, CHAR } mode = CODE;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = src[i], next = i + 1 < src.size() ? src[i + 1] : 0;
    switch (mode) {
      case CODE:
        if (c == '/' && next == '/') mode = LINE;
        else if (c == '/' && next == '*') mode = BLOCK;
        else if (c == '"') mode = STRING;
        else if (c == '\'') mode = CHAR;
        else continue;
        if (mode == LINE || mode == BLOCK) out[i] = ' ';
        break;
      case LINE:
        if (c == '\n') mode = CODE;
        else out[i] = ' ';
        break;
      case BLOCK:
        if (c == '*' && next == '/') {
          out[i] = out[i + 1] = ' ';
          ++i;
          mode = CODE;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
      case STRING:
      case CHAR:
        if (c == '\\') {
          out[i] = ' ';
          if (i + 1 < out.size() && src[i + 1] != '\n') out[++i] = ' ';
        } else if (c == (mode == STRING ? '"' : '\'')) {
          mode = CODE;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
    }
  }
  return out;
}

// The argument lists of the helper's calls, from '(' to its ')'.
std::vector<std::pair<size_t, size_t>> helper_spans(const std::string& code) {
  std::vector<std::pair<size_t, size_t>> spans;
  static const std::regex call(R"(\bwm_call_survives\s*\()");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator();
       ++it) {
    const size_t open = static_cast<size_t>(it->position(0) + it->length(0) - 1);
    int depth = 0;
    size_t i = open;
    for (; i < code.size(); ++i) {
      if (code[i] == '(') ++depth;
      if (code[i] == ')' && --depth == 0) break;
    }
    spans.emplace_back(open, i);
  }
  return spans;
}

bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A name that a type precedes is declared or defined there, not called.
bool is_declaration(const std::string& code, size_t name_at) {
  size_t i = name_at;
  auto skip_space_back = [&] {
    while (i > 0 && std::isspace(static_cast<unsigned char>(code[i - 1]))) --i;
  };
  skip_space_back();
  // Qualified: step back over "Class::" parts.
  while (i >= 2 && code[i - 1] == ':' && code[i - 2] == ':') {
    i -= 2;
    skip_space_back();
    while (i > 0 && is_word(code[i - 1])) --i;
    skip_space_back();
  }
  if (i == 0) return false;
  const char before = code[i - 1];
  if (before == '&' && i >= 2 && code[i - 2] == '&') return false;  // "a && cb(...)"
  if (before == '*' || before == '&') return true;  // a returned pointer or reference
  if (!is_word(before)) return false;
  size_t start = i;
  while (start > 0 && is_word(code[start - 1])) --start;
  // Keywords that a called expression may follow.
  static const std::set<std::string> kNotTypes = {"return", "else", "do", "throw"};
  return kNotTypes.count(code.substr(start, i - start)) == 0;
}

// How many arguments the call whose '(' is at `open` passes.
int argument_count(const std::string& code, size_t open) {
  int depth = 0, commas = 0;
  bool any = false;
  for (size_t i = open; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '(' || c == '[' || c == '{') {
      if (depth++ == 0) continue;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1) {
      ++commas;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) any = true;
  }
  return any ? commas + 1 : 0;
}

// Callback fields by name, with the parameter counts of their types: a call
// of a method that shares a field's name (a frame's release()) passes another
// number of arguments.
typedef std::map<std::string, std::set<int>> FIELDS;

struct FINDING {
  std::string where;
  std::string line;
};

// The '(' that opens a parenthesised callee, "(*o->cb)" or "(o.cb)", around
// the name at `name_at`; npos when the name is not the last of one.
size_t callee_open(const std::string& code, size_t name_at) {
  size_t i = name_at;
  auto skip_space_back = [&] {
    while (i > 0 && std::isspace(static_cast<unsigned char>(code[i - 1]))) --i;
  };
  auto skip_word_back = [&] {
    while (i > 0 && is_word(code[i - 1])) --i;
  };
  skip_space_back();
  // The object path in front: "a->", "a[i].", "f()->", "A::".
  for (;;) {
    const char a = i >= 2 ? code[i - 2] : 0, b = i >= 1 ? code[i - 1] : 0;
    if ((a == '-' && b == '>') || (a == ':' && b == ':'))
      i -= 2;
    else if (b == '.')
      i -= 1;
    else
      break;
    skip_space_back();
    while (i > 0 && (code[i - 1] == ']' || code[i - 1] == ')')) {
      int depth = 0;
      do {
        const char c = code[--i];
        if (c == ']' || c == ')') ++depth;
        if (c == '[' || c == '(') --depth;
      } while (i > 0 && depth > 0);
      skip_space_back();
    }
    skip_word_back();
    skip_space_back();
  }
  if (i > 0 && code[i - 1] == '*') {
    --i;
    skip_space_back();
  }
  return i > 0 && code[i - 1] == '(' ? i - 1 : std::string::npos;
}

// Calls matching the pattern (its first group is the called name) that are
// neither declarations nor inside the helper. With fields, the pattern ends
// at the call's '(' and only calls with a field's argument count are taken;
// a second group, when it matched, is the ')' of a parenthesised callee.
std::vector<FINDING> direct_calls(const std::string& name, const std::string& source,
                                  const std::regex& pattern, const FIELDS* fields = nullptr) {
  const std::string code = code_only(source);
  const auto spans = helper_spans(code);
  std::vector<FINDING> found;
  for (auto it = std::sregex_iterator(code.begin(), code.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    const size_t at = static_cast<size_t>(it->position(1));
    if ((*it)[2].matched) {
      // "(*cb)(...)" is a call where an expression may stand, and declares a
      // pointer where a type goes before it.
      const size_t open = callee_open(code, at);
      if (open == std::string::npos || is_declaration(code, open)) continue;
    } else if (is_declaration(code, at)) {
      continue;
    }
    if (fields) {
      const auto f = fields->find((*it)[1]);
      const size_t open = static_cast<size_t>(it->position(0) + it->length(0) - 1);
      if (f == fields->end() || !f->second.count(argument_count(code, open))) continue;
    }
    bool inside = false;
    for (const auto& s : spans) inside = inside || (s.first < at && at < s.second);
    if (inside) continue;
    const auto line_no = std::count(code.begin(), code.begin() + static_cast<long>(at), '\n') + 1;
    const size_t line_end = source.rfind('\n', at);
    const size_t from = line_end == std::string::npos ? 0 : line_end + 1;
    const size_t to = source.find('\n', at);
    found.push_back(FINDING{name + ":" + std::to_string(line_no), source.substr(from, to - from)});
  }
  return found;
}

std::vector<FINDING> scan(const std::vector<std::string>& folders, const std::regex& pattern,
                          const FIELDS* fields) {
  std::vector<FINDING> all;
  for (const std::string& folder : folders) {
    std::vector<std::string> files;
    list_files(kSource + "/" + folder, {".cpp", ".h"}, &files);
    EXPECT_FALSE(files.empty()) << folder;
    for (const std::string& f : files) {
      const auto found = direct_calls(f.substr(kSource.size() + 1), read_file(f), pattern, fields);
      all.insert(all.end(), found.begin(), found.end());
    }
  }
  return all;
}

std::string report(const std::vector<FINDING>& found) {
  std::string s;
  for (const FINDING& f : found) s += f.where + ": " + f.line + "\n";
  return s;
}

// The parameter count of a parameter list.
int parameter_count(std::string params) {
  params = std::regex_replace(params, std::regex(R"(^\s+|\s+$)"), "");
  if (params.empty() || params == "void") return 0;
  return static_cast<int>(std::count(params.begin(), params.end(), ',')) + 1;
}

// Application code reached through a pointer: every member or variable of the
// public headers whose type is a named function-pointer type, and every
// function-pointer member spelled out in a class. (The test seams, spelled
// out as externs, are not application code: the program never sets them.)
FIELDS callback_fields_of(const std::string& headers) {
  const std::string all = code_only(headers);
  FIELDS fields;
  static const std::regex type(R"(typedef[^;()]*\(\s*\*\s*(\w+)\s*\)\s*\(([^;()]*)\)\s*;)");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), type); it != std::sregex_iterator();
       ++it) {
    const int arity = parameter_count((*it)[2]);
    const std::regex member("\\n[ \\t]*(?:extern[ \\t]+)?" + (*it)[1].str() +
                            "\\s+(\\w+)\\s*(?:=[^;,()]*)?;");
    for (auto m = std::sregex_iterator(all.begin(), all.end(), member);
         m != std::sregex_iterator(); ++m)
      fields[(*m)[1]].insert(arity);
  }
  static const std::regex spelled(
      R"(\n[ \t]+(?!extern\b|typedef\b)[^;(){}\n]*\(\s*\*\s*(\w+)\s*\)\s*\(([^;()]*)\)\s*(?:=[^;,()]*)?;)");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), spelled);
       it != std::sregex_iterator(); ++it)
    fields[(*it)[1]].insert(parameter_count((*it)[2]));
  return fields;
}

FIELDS callback_fields() {
  std::vector<std::string> headers;
  list_files(kSource + "/platform/include", {".h"}, &headers);
  std::string all;
  for (const std::string& h : headers) all += read_file(h) + "\n";
  return callback_fields_of(all);
}

std::regex callback_call_pattern(const FIELDS& fields) {
  std::string names;
  for (const auto& f : fields) names += (names.empty() ? "" : "|") + f.first;
  return std::regex("\\b(" + names + ")\\s*(\\)\\s*)?\\(");
}

// update takes its argument, draw and handle_input none (the draw and update
// of other classes take others, or none).
const std::regex kSlotCall(
    R"(\b(draw\s*\(\s*\)|handle_input\s*\(\s*\)|update\s*\(\s*[^)\s]))");

std::vector<FINDING> slot_calls(const std::string& name, const std::string& source) {
  return direct_calls(name, source, kSlotCall);
}

}  // namespace

TEST(ApplicationCalls, EveryCallbackTypeOfThePublicHeadersIsFound) {
  const FIELDS fields = callback_fields();
  const std::map<std::string, int> want = {
      {"action_callback", 3}, {"click_callback", 3}, {"focus_callback", 2},
      {"state_callback", 2},  {"drag_callback", 7},  {"chosen_callback", 3},
      {"open_callback", 3},   {"step_callback", 2},  {"char_filter", 1},
      {"build", 1},           {"process", 0},        {"leave", 0},
      {"release", 1},         {"compare", 2},        {"wm_object_created_hook", 2},
      {"wm_object_destroyed_hook", 2}};
  for (const auto& w : want) {
    const auto f = fields.find(w.first);
    ASSERT_NE(f, fields.end()) << w.first;
    EXPECT_EQ(f->second, std::set<int>{w.second}) << w.first;
  }
  for (const char* seam : {"wm_key_down_source", "time_ms_source", "progress_swap_screens"})
    EXPECT_EQ(fields.count(seam), 0u) << seam;
}

TEST(ApplicationCalls, TheFieldsAreTakenByTheirTypes) {
  const FIELDS fields = callback_fields_of(
      "typedef INT_U8 (*FILTER)(INT_U16 character);\n"
      "typedef void (*HOOK)(WM_SCREEN_OBJECT* object, INT_WORD arg);\n"
      "typedef INT_S32 (*STEP)();\n"
      "class X {\n"
      " public:\n"
      "  void set(FILTER given = nullptr, INT_WORD arg = 0);\n"
      "  FILTER char_filter = nullptr;\n"
      "  STEP step;\n"
      "  INT_S32 (*spelled)(X* x, INT_S32 kind);\n"
      "  void clear_with(void (*release)(LLIST*, LIST_NODE*));\n"
      "  // FILTER in_comment;\n"
      "};\n"
      "extern HOOK created_hook;\n"
      "extern INT_U32 (*clock_seam)();\n");
  EXPECT_EQ(fields, (FIELDS{{"char_filter", {1}}, {"step", {0}}, {"spelled", {2}},
                            {"created_hook", {2}}}));
}

TEST(ApplicationCalls, TheScanTellsADirectCallFromOneThroughTheHelper) {
  const FIELDS fields = {{"state_callback", {2}}, {"action_callback", {3}}, {"release", {1}}};
  const std::regex callbacks = callback_call_pattern(fields);
  const std::string source =
      "// state_callback(this, 0) in a comment\n"
      "void WM_X::f() {\n"
      "  const char* s = \"action_callback(this)\";\n"
      "  INT_U8 a = state_callback(this, state_callback_arg);\n"
      "  if (!wm_call_survives(this, [&] { a = state_callback(this, 1); })) return;\n"
      "  wm_call_survives(this, [&] {\n"
      "    r = action_callback(this, action_arg1, action_arg2);\n"
      "  });\n"
      "  return action_callback(this, 1, 2);\n"
      "  if (a) a = 0; else action_callback(this, 1, 2);\n"
      "  do state_callback(this, 0); while (0);\n"
      "  throw action_callback(this, f(1, 2), g[1, 2]);\n"
      "  if (a && state_callback(this, 0)) return;\n"
      "  frame.release();\n"
      "  if (release) release(&data);\n"
      "}\n";
  const auto found = direct_calls("x.cpp", source, callbacks, &fields);
  std::vector<std::string> where;
  for (const FINDING& f : found) where.push_back(f.where);
  EXPECT_EQ(where, (std::vector<std::string>{"x.cpp:4", "x.cpp:9", "x.cpp:10", "x.cpp:11",
                                             "x.cpp:12", "x.cpp:13", "x.cpp:15"}))
      << report(found);

  const std::string slots =
      "INT_S32 WM_X::update(INT_U8 popups) {\n"
      "  virtual void draw();\n"
      "  frame.draw(x, y, x2, y2, 1, s, 0);\n"
      "  if (!wm_call_survives(this, [&] { r = WM_SCREEN_OBJECT::update(popups); })) return r;\n"
      "  c->draw();\n"
      "  return WM_DIALOG::handle_input();\n"
      "  if (r) r = 0; else draw();\n"
      "  do update(1); while (0);\n"
      "}\n";
  const auto slot_found = slot_calls("y.cpp", slots);
  where.clear();
  for (const FINDING& f : slot_found) where.push_back(f.where);
  EXPECT_EQ(where, (std::vector<std::string>{"y.cpp:5", "y.cpp:6", "y.cpp:7", "y.cpp:8"}))
      << report(slot_found);

  // A callee in parentheses is called all the same; in a declaration it is
  // a pointer declared.
  const struct {
    const char* line;
    size_t found;
  } parenthesised[] = {
      {"(*o->action_callback)(o, 0, 0);", 1},
      {"(o->action_callback)(o, 0, 0);", 1},
      {"r = ( * o -> action_callback ) (o, 0, 0);", 1},
      {"if ((*objects[i].action_callback)(o, 0, 0)) return;", 1},
      {"return (this->state_callback)(this, 0) + (*f(1)->state_callback)(o, 1);", 2},
      {"if (!wm_call_survives(o, [&] { (*o->action_callback)(o, 0, 0); })) return;", 0},
      {"INT_S32 (*action_callback)(X* x, INT_S32 a, INT_S32 b);", 0},
      {"void clear_with(void (*release)(LLIST*));", 0},
      {"if (release) (void)0;", 0},
  };
  for (const auto& row : parenthesised) {
    SCOPED_TRACE(row.line);
    const std::string code = std::string("void f() {\n  ") + row.line + "\n}\n";
    const auto in_row = direct_calls("p.cpp", code, callbacks, &fields);
    EXPECT_EQ(in_row.size(), row.found) << report(in_row);
  }
}

// A text box's filter takes a character, not an object: it is found all the
// same, typed or pasted.
TEST(ApplicationCalls, AFilterWithoutAnObjectIsFound) {
  const FIELDS fields = callback_fields();
  const std::string source =
      "INT_S32 WM_TEXT_EDIT::handle_char(INT_U8 c, bool ctrl, INT_S32* result) {\n"
      "  if (is_typeable(ch) && (!char_filter || char_filter(ch)))\n"
      "    kept[n++] = static_cast<char>(ch);\n"
      "  if (char_filter && !char_filter(c)) return 0;\n"
      "}\n";
  const auto found = direct_calls("t.cpp", source, callback_call_pattern(fields), &fields);
  ASSERT_EQ(found.size(), 2u) << report(found);
  EXPECT_EQ(found[0].where, "t.cpp:2");
  EXPECT_EQ(found[1].where, "t.cpp:4");

  // Whatever the character is written as, the call passes one argument.
  const struct {
    const char* line;
    size_t found;
  } literal[] = {
      {"if (e->char_filter(' ')) n++;", 1},
      {"ok = e->char_filter('\\'') && char_filter(\"(\"[0]);", 2},
      {"ok = char_filter(L'x') || char_filter(u8\"\\\"\"[0]);", 2},
      {"if (!wm_call_survives(e, [&] { ok = e->char_filter(' '); })) return 0;", 0},
      {"e->char_filter = nullptr;", 0},
  };
  for (const auto& row : literal) {
    SCOPED_TRACE(row.line);
    const std::string code = std::string("void f() {\n  ") + row.line + "\n}\n";
    const auto in_row = direct_calls("t.cpp", code, callback_call_pattern(fields), &fields);
    EXPECT_EQ(in_row.size(), row.found) << report(in_row);
  }
}

// Application code called directly, on purpose: none of it can free what
// the call runs in.
const std::set<std::string> kCalledDirectly = {
    // The page hooks run in their area, which belongs to the page manager; it
    // lives as long as the program. What they delete of their page (objects,
    // pop-ups) the page manager reaches afterwards only through its lists.
    "build", "leave", "process", "release", "compare",
    // Announcements: the created hook runs before the new object's maker has
    // it, the destroyed hook inside its destructor; neither may delete it.
    "wm_object_created_hook", "wm_object_destroyed_hook"};

// The window manager's code and the installer's; the core's own hooks (list
// deleters, the package's progress, the quit query) run with no screen
// object at hand.
TEST(ApplicationCalls, EveryCallbackIsCalledThroughTheHelper) {
  FIELDS fields = callback_fields();
  for (const std::string& d : kCalledDirectly) EXPECT_EQ(fields.erase(d), 1u) << d;
  const auto found =
      scan({"platform/code/wm", "installer"}, callback_call_pattern(fields), &fields);
  EXPECT_TRUE(found.empty()) << "called outside wm_call_survives:\n" << report(found);
}

TEST(ApplicationCalls, EveryDrawUpdateAndInputPassIsCalledThroughTheHelper) {
  std::vector<std::string> files;
  list_files(kSource + "/platform/code/wm", {".cpp", ".h"}, &files);
  ASSERT_FALSE(files.empty());
  std::vector<FINDING> all;
  for (const std::string& f : files) {
    const auto found = slot_calls(f.substr(kSource.size() + 1), read_file(f));
    all.insert(all.end(), found.begin(), found.end());
  }
  EXPECT_TRUE(all.empty()) << "called outside wm_call_survives:\n" << report(all);
}
