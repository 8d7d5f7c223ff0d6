// The configuration file against a model of it, driven by random operations:
// lines drawn from bytes (any byte but the line ends, characters of one to
// four bytes, overlong and cut sequences), every line end and their
// mixtures, blank lines, a last line without its line end; sets of new and
// existing identifiers; hand edits saved in place or renamed in while cached
// and direct objects are held. After every write the file's bytes are the
// model's: every line the write did not target as it was, or the write was
// refused and the file is unchanged; every lookup gives what the model says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config_file.h"
#include "errors.h"
#include "test_support.h"

namespace {

typedef std::vector<uint32_t> CHARS;

std::string utf8(const CHARS& chars) {
  std::string out;
  for (uint32_t c : chars) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The characters in the library's escaped form, stopping before the first
// that would pass `limit` bytes; *kept gets how many went in.
std::string escaped(const CHARS& chars, size_t limit, size_t* kept = nullptr) {
  std::string out;
  bool run = false;
  size_t n = 0;
  for (; n < chars.size(); n++) {
    const uint32_t c = chars[n];
    const bool wide = c > 0xFF || (run && c == ',');  // a comma after a run stays in it
    const size_t cost = wide ? (run ? 5 : 6) : (run ? 2 : 1);
    if (out.size() + cost > limit) break;
    if (wide) {
      char group[16];
      snprintf(group, sizeof group, ",%04X", static_cast<unsigned>(c & 0xFFFF));
      if (!run) out += '\x01';
      out += group;
    } else {
      if (run) out += '\x01';
      out += static_cast<char>(c);
    }
    run = wide;
  }
  if (kept) *kept = n;
  return out;
}

// The characters of UTF-8 bytes when they are in their one form, 2 to
// U+FFFF each; false for any other bytes, which the written form would
// change.
bool characters_of(const std::string& bytes, CHARS* out) {
  out->clear();
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : 0;
    if (c < 2 || length == 0 || i + length > bytes.size()) return false;
    uint32_t value = length == 1 ? c : length == 2 ? (c & 0x1F) : (c & 0x0F);
    for (size_t k = 1; k < length; k++) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    if (length == 3 && value < 0x800) return false;
    out->push_back(value);
    i += length;
  }
  return true;
}

size_t skip_blanks(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) n++;
  return n;
}

// A line of the file (comment, empty or blank) or an entry: its lines'
// bytes, each with its own line end (the last line of a file may have none).
struct ENTRY {
  std::string id_line, value_line;  // content, without line end
  std::string id_end, value_end;
  bool comment = false;  // id_line is the whole line

  std::string id() const { return id_line.substr(skip_blanks(id_line)); }
  std::string value() const { return value_line.substr(skip_blanks(value_line)); }
  // The identifier a write of it names; empty when the written form would
  // change it.
  std::string id_read() const {
    CHARS chars;
    if (!characters_of(id(), &chars) || id()[0] == '#') return std::string();
    const std::string out = escaped(chars, SIZE_MAX);
    return out.size() < CONFIG_ID_SIZE ? out : std::string();
  }
  // The identifier a lookup finds it by, whatever its bytes: decoded as
  // UTF-8 is read (a broken sequence is 0, which ends it; one above U+FFFF
  // is U+FFFD), cut to its field. False when it holds the escape byte,
  // whose reading this model leaves alone.
  bool id_looked_up(std::string* out) const {
    const std::string bytes = id();
    CHARS chars;
    for (size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i++]);
      uint32_t value = c;
      int extra = 0;
      if (c >= 0x80 && (c & 0xC0) != 0x80 && c < 0xF8) {
        extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        value = c & (0x3F >> extra);
      }
      for (int k = 0; k < extra; k++) {
        if (i == bytes.size() || (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
          value = 0;
          break;
        }
        value = (value << 6) | (static_cast<unsigned char>(bytes[i++]) & 0x3F);
      }
      if (value > 0xFFFF) value = 0xFFFD;
      if (value == 1) return false;
      if (value == 0) break;
      chars.push_back(value);
    }
    *out = escaped(chars, CONFIG_ID_SIZE - 1);
    return true;
  }
  bool value_whole(std::string* read = nullptr) const {
    CHARS chars;
    if (!characters_of(value(), &chars)) return false;
    const std::string out = escaped(chars, SIZE_MAX);
    if (read) *read = out;
    return out.size() < CONFIG_VALUE_SIZE;
  }
  bool whole() const { return !comment && !id_read().empty() && value_whole(); }
  std::string raw() const { return comment ? id_line + id_end : id_line + id_end + value_line + value_end; }
  std::string text() const { return whole() ? id() + "\n\t" + value() + "\n" : raw(); }
};

struct MODEL {
  std::vector<ENTRY> entries;
  // A kept last line with no line end gets one once anything follows.
  std::string file() const {
    std::string out;
    for (const ENTRY& e : entries) {
      if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += '\n';
      out += e.text();
    }
    return out;
  }
};

class RANDOM_TEXT {
 public:
  explicit RANDOM_TEXT(unsigned seed) : random_(seed) {}
  int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  // Bytes of a line: mostly text, and any byte 1-255 but the line ends;
  // characters of one to four bytes, overlong and cut sequences, a UTF-8
  // byte-order mark.
  std::string bytes(size_t length) {
    static const char* kPieces[] = {"\xC3\xA9", "\xD0\x96", "\xE2\x82\xAC", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80",
                                    "\xC1\x81", "\xE0\x80\x80", "\xE2\x82", "\xC3", "\xED\xA0\x80",
                                    "\xEF\xBB\xBF", "\xF4\x90\x80\x80", ","};
    std::string out;
    while (out.size() < length) {
      const int pick = below(10);
      if (pick < 5) {
        out += static_cast<char>("abzQ09_ =,"[below(10)]);
      } else if (pick < 8) {
        const int b = 1 + below(255);
        if (b != '\n' && b != '\r') out += static_cast<char>(b);
      } else {
        out += kPieces[below(13)];
      }
    }
    return out;
  }
  // Lengths around the fields' edges, or short.
  size_t id_length() {
    static const size_t kLengths[] = {1, 3, 8, 78, 79, 80, 81, 100};
    return kLengths[below(8)];
  }
  size_t value_length() {
    static const size_t kLengths[] = {0, 1, 5, 20, 254, 255, 256, 300};
    return kLengths[below(8)];
  }
  // An identifier: plain and short often, so that writes meet it.
  std::string id() {
    if (below(3) == 0) return std::string("k") + static_cast<char>('0' + below(6));
    std::string id = bytes(id_length());
    // Not a comment, not a blank line.
    if (id[0] == '#' || id[0] == ' ' || id[0] == '\t') id[0] = 'i';
    return id;
  }
  const char* end() {
    static const char* kEnds[] = {"\n", "\r", "\r\n"};
    return kEnds[below(3)];
  }

 private:
  std::mt19937 random_;
};

// The UTF-8 bytes of escaped text.
std::string utf8_of_escaped(const std::string& text) {
  CHARS chars;
  bool run = false;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\x01') {
      run = !run;
      i++;
      if (i < text.size() && text[i] == ',') i++;
      continue;
    }
    if (!run) {
      chars.push_back(static_cast<unsigned char>(text[i++]));
      continue;
    }
    chars.push_back(static_cast<uint32_t>(std::stoul(text.substr(i, 4), nullptr, 16)));
    i += 4;
    if (i < text.size() && text[i] == ',') i++;
  }
  return utf8(chars);
}

std::string value_text(char* value, bool ok) { return ok ? std::string(value) : "<" + std::to_string(last_error_code) + ">"; }

// An empty line ended by LF right after a line ended by CR would read as
// one line end with it: such a line ends in CR LF instead.
void keep_line_ends_apart(MODEL* model) {
  std::string before;
  for (ENTRY& e : model->entries) {
    const bool after_cr = !before.empty() && before.back() == '\r';
    if (e.comment && e.id_line.empty() && e.id_end == "\n" && after_cr) e.id_end = "\r\n";
    if (!e.comment && e.value_line.empty() && e.value_end == "\n" && e.id_end == "\r") e.value_end = "\r\n";
    before = e.raw();
  }
}

// One run of random operations on one file.
void run_model(unsigned seed, int operations) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " (ZORV_MODEL_SEED=" + std::to_string(seed) + " ZORV_MODEL_RUNS=1)");
  RANDOM_TEXT random(seed);
  const std::string dir = zt::make_temp_dir("model");
  FOLDER folder{FOLDER::UNSET()};
  ASSERT_TRUE(folder.set_if_directory(dir.c_str()));
  const std::string path = dir + "/m.cfg";
  MODEL model;
  bool exists = false;  // the file
  // Held across every other writer's edit.
  std::unique_ptr<CONFIG_FILE> held[2] = {std::make_unique<CONFIG_FILE>("m.cfg", 1),
                                          std::make_unique<CONFIG_FILE>("m.cfg", 0)};
  // The held cached table has not read another writer's change: its
  // lookups may give what it read, until it writes.
  bool stale = false;
  for (int op = 0; op < operations; op++) {
    SCOPED_TRACE("operation " + std::to_string(op));
    const int kind = random.below(10);
    if (kind < 3) {
      // A hand edit: a comment, an empty or blank line or an entry, added or
      // changed, saved in place or under a new name renamed over the file.
      ENTRY e;
      const int what = random.below(6);
      if (what == 0) {
        e.comment = true;
        e.id_line = "#" + random.bytes(random.below(2) ? 10 : 300);
        e.id_end = random.end();
      } else if (what == 1) {
        e.comment = true;
        static const char* kBlank[] = {"", " ", "\t", "  \t "};
        e.id_line = kBlank[random.below(4)];
        e.id_end = random.end();
      } else {
        static const char* kBlanks[] = {"", "\t", "  ", " \t "};
        e.id_line = (random.below(3) == 0 ? "  " : "") + random.id();
        e.value_line = kBlanks[random.below(4)] + random.bytes(random.value_length());
        e.id_end = random.end();
        e.value_end = random.end();
        // Whole identifiers stay one of a kind, as writes keep them.
        bool taken = false;
        for (const ENTRY& other : model.entries)
          taken = taken || (!other.comment && other.id_read() == e.id_read() && !e.id_read().empty());
        if (taken) continue;
      }
      if (!model.entries.empty() && random.below(3) == 0)
        model.entries[random.below(static_cast<int>(model.entries.size()))] = e;
      else
        model.entries.insert(model.entries.begin() + random.below(static_cast<int>(model.entries.size()) + 1), e);
      // The last line now and then without its line end, where that leaves
      // the entry whole.
      for (ENTRY& other : model.entries) other.value_end = other.value_end.empty() && !other.comment ? "\n" : other.value_end;
      for (ENTRY& other : model.entries) other.id_end = other.id_end.empty() ? "\n" : other.id_end;
      ENTRY& last = model.entries.back();
      if (random.below(4) == 0) {
        if (last.comment) last.id_end.clear();
        else if (skip_blanks(last.value_line) < last.value_line.size()) last.value_end.clear();
      }
      keep_line_ends_apart(&model);
      const std::string text = model.file();
      if (random.below(2) == 0) {
        const std::string fresh = dir + "/edit";
        zt::write_text(fresh, text);
        ASSERT_EQ(rename(fresh.c_str(), path.c_str()), 0);
      } else {
        FILE* f = fopen(path.c_str(), exists ? "r+" : "w");
        ASSERT_TRUE(f);
        ASSERT_EQ(fwrite(text.data(), 1, text.size(), f), text.size());
        ASSERT_EQ(fflush(f), 0);
        ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(text.size())), 0);
        fclose(f);
      }
      exists = true;
      stale = true;
      continue;
    }
    const bool cached = random.below(2) == 0;
    std::unique_ptr<CONFIG_FILE> fresh;
    CONFIG_FILE* c = held[cached ? 0 : 1].get();
    if (random.below(2) == 0) {
      fresh = std::make_unique<CONFIG_FILE>("m.cfg", cached);
      c = fresh.get();
    }
    // An identifier of the file, whole or not, or a new one.
    std::string id_text;
    const ENTRY* named = nullptr;
    if (random.below(2) == 0 && !model.entries.empty()) {
      named = &model.entries[random.below(static_cast<int>(model.entries.size()))];
      if (named->comment) named = nullptr;
    }
    if (named) {
      // What a lookup finds it by, when the write cannot name it whole.
      id_text = named->id_read();
      if (id_text.empty() && !named->id_looked_up(&id_text)) id_text.clear();
    } else {
      CHARS chars;
      if (characters_of(random.id(), &chars)) id_text = escaped(chars, SIZE_MAX);
    }
    if (id_text.empty() || id_text.size() >= CONFIG_ID_SIZE) continue;
    SCOPED_TRACE(std::string(cached ? "cached" : "direct"));
    if (kind < 7) {
      CHARS value_chars;
      characters_of(random.bytes(random.value_length()), &value_chars);
      // The written form gives back no leading blank of a value.
      while (!value_chars.empty() && (value_chars[0] == ' ' || value_chars[0] == '\t')) value_chars.erase(value_chars.begin());
      const std::string value_in = escaped(value_chars, SIZE_MAX);
      const std::string before = zt::read_text(path);
      // Refused just when the write names an entry it would change more of:
      // one whose identifier line its written form would change.
      bool meets = false, unknown = false;
      for (const ENTRY& e : model.entries) {
        std::string looked_up;
        if (e.comment || !e.id_read().empty()) continue;
        if (!e.id_looked_up(&looked_up)) unknown = true;
        meets = meets || looked_up == id_text;
      }
      const bool ok = c->set_string(&folder, id_text.c_str(), value_in.c_str());
      if (!unknown) {
        ASSERT_EQ(ok, !meets) << last_error_code << " " << last_error_argument;
      }
      if (!ok) {
        ASSERT_TRUE(meets || unknown) << last_error_code << " " << last_error_argument;
        ASSERT_EQ(zt::read_text(path), before) << "a refused write changed the file";
        continue;
      }
      exists = true;
      stale = c != held[0].get();
      size_t kept = 0;
      escaped(value_chars, CONFIG_VALUE_SIZE - 1, &kept);
      CHARS stored(value_chars.begin(), value_chars.begin() + static_cast<long>(kept));
      const std::string stored_bytes = utf8(stored);
      bool matched = false;
      for (ENTRY& e : model.entries) {
        if (e.comment || e.id_read() != id_text || (cached && matched)) continue;
        matched = true;
        e.id_line = e.id();
        e.value_line = "\t" + stored_bytes;
        e.id_end = e.value_end = "\n";
      }
      if (!matched) {
        ENTRY e;
        e.id_line = utf8_of_escaped(id_text);
        e.value_line = "\t" + stored_bytes;
        e.id_end = e.value_end = "\n";
        model.entries.push_back(e);
      }
      if (cached) {
        std::vector<ENTRY> left;
        for (const ENTRY& e : model.entries)
          if (!e.comment) left.push_back(e);
        model.entries.swap(left);
      }
      ASSERT_EQ(zt::read_text(path), model.file()) << "the file is not the old one with the one entry written";
    }
    // Lookups: of this identifier and of one of the file's.
    for (int look = 0; look < 2 && !(c == held[0].get() && stale); look++) {
      const std::string wanted =
          look == 0 || model.entries.empty()
              ? id_text
              : model.entries[random.below(static_cast<int>(model.entries.size()))].id_read();
      if (wanted.empty()) continue;
      std::vector<std::string> values;
      bool unknown = false;
      for (const ENTRY& e : model.entries) {
        std::string looked_up;
        if (e.comment) continue;
        if (!e.id_looked_up(&looked_up)) unknown = true;
        if (looked_up != wanted) continue;
        std::string read;
        if (e.value_whole(&read)) values.push_back(read);
        else unknown = true;
      }
      if (unknown) continue;
      char value[CONFIG_VALUE_SIZE];
      const std::string got = value_text(value, c->get_string(&folder, wanted.c_str(), value));
      if (values.empty()) {
        EXPECT_EQ(got, exists ? "<256>" : "<4098>");
      } else {
        bool found = false;
        for (const std::string& v : values) found = found || v == got;
        EXPECT_TRUE(found) << "got " << got;
        if (!cached) {
          EXPECT_EQ(got, values.front());
        }
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ConfigFileModel, RandomOperationsKeepTheFileAsTheModelSays) {
  const char* runs = getenv("ZORV_MODEL_RUNS");
  const unsigned count = runs ? static_cast<unsigned>(atoi(runs)) : 30;
  const char* first = getenv("ZORV_MODEL_SEED");
  const unsigned base = first ? static_cast<unsigned>(atoi(first)) : 1;
  for (unsigned seed = base; seed < base + count; seed++) {
    run_model(seed, 60);
    if (HasFailure()) break;
  }
}

}  // namespace
