// The configuration file against a model of it, driven by random operations:
// sets of new and existing identifiers, values and identifiers at and past
// their fields, wide characters, hand edits, cached and direct objects. After
// every operation the file holds exactly what the model says (every line no
// write touched byte for byte), every lookup gives what the model says, and
// a write says success only when the file holds it.
#include <gtest/gtest.h>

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

struct ENTRY {
  CHARS id, value;
  std::string raw;  // its lines as they stand in the file, when not in their written form
  bool comment = false;

  std::string id_read() const { return escaped(id, CONFIG_ID_SIZE - 1); }
  std::string value_read() const { return escaped(value, CONFIG_VALUE_SIZE - 1); }
  bool id_cut() const { return escaped(id, SIZE_MAX).size() >= CONFIG_ID_SIZE; }
  bool whole() const { return !id_cut() && escaped(value, SIZE_MAX).size() < CONFIG_VALUE_SIZE; }
  std::string text() const {
    if (comment || !whole()) return raw;
    return utf8(id) + "\n\t" + utf8(value) + "\n";
  }
};

struct MODEL {
  std::vector<ENTRY> entries;
  std::string file() const {
    std::string out;
    for (const ENTRY& e : entries) out += e.text();
    return out;
  }
};

class RANDOM_TEXT {
 public:
  explicit RANDOM_TEXT(unsigned seed) : random_(seed) {}
  int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  // Characters of a value or an identifier: narrow, Latin-1 or wide, none
  // that the format gives a meaning (no blank first, no line end, no NUL).
  CHARS text(size_t length, bool wide) {
    static const uint32_t kNarrow[] = {'a', 'b', 'z', 'Q', '0', '9', '_', ',', ' ', '=', 0xE9, 0xFF};
    static const uint32_t kWide[] = {0x416, 0x3A9, 0x20AC, 0xFFFD, 0x100};
    CHARS out;
    for (size_t i = 0; i < length; i++) {
      if (wide && below(3) == 0)
        out.push_back(kWide[below(5)]);
      else
        out.push_back(kNarrow[below(i == 0 ? 8 : 12)]);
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
  // An identifier sharing a start with others, so that cuts meet.
  CHARS id() {
    CHARS id = text(id_length(), below(4) == 0);
    if (id.size() > 60 && below(2) == 0) {
      for (size_t i = 0; i < 70 && i < id.size(); i++) id[i] = 'p';
    }
    if (below(4) == 0) id = {'k', static_cast<uint32_t>('0' + below(6))};
    return id;
  }

 private:
  std::mt19937 random_;
};

std::string value_text(char* value, bool ok) { return ok ? std::string(value) : "<" + std::to_string(last_error_code) + ">"; }

// One run of random operations on one file: false once the file or a result
// parts from the model.
void run_model(unsigned seed, int operations) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  RANDOM_TEXT random(seed);
  const std::string dir = zt::make_temp_dir("model");
  FOLDER folder{FOLDER::UNSET()};
  ASSERT_TRUE(folder.set_if_directory(dir.c_str()));
  const std::string path = dir + "/m.cfg";
  MODEL model;
  bool exists = false;  // the file
  std::unique_ptr<CONFIG_FILE> held[2] = {std::make_unique<CONFIG_FILE>("m.cfg", 1),
                                          std::make_unique<CONFIG_FILE>("m.cfg", 0)};
  for (int op = 0; op < operations; op++) {
    SCOPED_TRACE("operation " + std::to_string(op));
    const int kind = random.below(10);
    if (kind < 3) {
      // A hand edit, saved under a new name and renamed over the file as an
      // editor does: an entry, a long line or a comment, added or changed.
      ENTRY e;
      if (random.below(5) == 0) {
        e.comment = true;
        e.raw = "# " + utf8(random.text(random.below(2) ? 10 : 300, true)) + "\n";
      } else {
        e.id = random.id();
        e.value = random.text(random.value_length(), random.below(3) == 0);
        static const char* kBlanks[] = {"\t", "  ", " \t "};
        e.raw = (random.below(3) == 0 ? "  " : "") + utf8(e.id) + "\n" + kBlanks[random.below(3)] + utf8(e.value) + "\n";
        // Whole identifiers stay one of a kind, as sets keep them.
        bool taken = false;
        for (const ENTRY& other : model.entries)
          taken = taken || (!other.comment && !e.id_cut() && !other.id_cut() && other.id_read() == e.id_read());
        if (taken || e.id.empty()) continue;
      }
      if (!model.entries.empty() && random.below(3) == 0)
        model.entries[random.below(static_cast<int>(model.entries.size()))] = e;
      else
        model.entries.insert(model.entries.begin() + random.below(static_cast<int>(model.entries.size()) + 1), e);
      const std::string fresh = dir + "/edit";
      zt::write_text(fresh, model.file());
      ASSERT_EQ(rename(fresh.c_str(), path.c_str()), 0);
      exists = true;
      // A cached table is not read again while it holds entries (and the
      // file's inode may come back): its owner reads afresh.
      held[0]->init("m.cfg", 1);
      continue;
    }
    const bool cached = random.below(2) == 0;
    std::unique_ptr<CONFIG_FILE> fresh;
    CONFIG_FILE* c = held[cached ? 0 : 1].get();
    if (random.below(2) == 0) {
      fresh = std::make_unique<CONFIG_FILE>("m.cfg", cached);
      c = fresh.get();
    }
    CHARS id = random.id();
    if (random.below(3) == 0 && !model.entries.empty()) {
      // An identifier of the file, or what a longer one is read as.
      id = model.entries[random.below(static_cast<int>(model.entries.size()))].id;
      size_t fits = 0;
      escaped(id, CONFIG_ID_SIZE - 1, &fits);
      if (random.below(2) == 0) id.resize(fits);
    }
    const std::string id_text = escaped(id, SIZE_MAX);
    SCOPED_TRACE(std::string(cached ? "cached" : "direct") + ", id of " + std::to_string(id.size()));
    if (kind < 7) {
      const CHARS value = random.text(random.value_length(), random.below(3) == 0);
      const std::string value_text_in = escaped(value, SIZE_MAX);
      // What the model expects.
      bool refused = id_text.size() >= CONFIG_ID_SIZE || id.empty();
      bool cut_meets = false;
      ENTRY* match = nullptr;
      for (ENTRY& e : model.entries) {
        if (e.comment || e.id_read() != id_text) continue;
        if (e.id_cut()) cut_meets = true;
        else match = &e;
      }
      refused = refused || cut_meets;
      const std::string before = zt::read_text(path);
      const bool ok = c->set_string(&folder, id_text.c_str(), value_text_in.c_str());
      if (ok && c != held[0].get()) held[0]->init("m.cfg", 1);
      exists = exists || ok;
      ASSERT_EQ(ok, !refused) << last_error_code << " " << last_error_argument;
      if (!ok) {
        if (cut_meets && id_text.size() < CONFIG_ID_SIZE) {
          EXPECT_STREQ(last_error_argument,
                       "m.cfg: it holds a longer identifier that reads as this one; nothing is written");
        }
        ASSERT_EQ(zt::read_text(path), before);
        continue;
      }
      size_t kept = 0;
      escaped(value, CONFIG_VALUE_SIZE - 1, &kept);
      const CHARS stored(value.begin(), value.begin() + static_cast<long>(kept));
      if (match) {
        match->value = stored;
      } else {
        ENTRY e;
        e.id = id;
        e.value = stored;
        model.entries.push_back(e);
      }
      if (cached) {
        std::vector<ENTRY> left;
        for (const ENTRY& e : model.entries)
          if (!e.comment) left.push_back(e);
        model.entries.swap(left);
      }
      ASSERT_EQ(zt::read_text(path), model.file());
    }
    // Lookups: of this identifier and of one of the file's.
    for (int look = 0; look < 2; look++) {
      const std::string wanted =
          look == 0 || model.entries.empty()
              ? id_text
              : model.entries[random.below(static_cast<int>(model.entries.size()))].id_read();
      std::vector<std::string> values;
      for (const ENTRY& e : model.entries)
        if (!e.comment && e.id_read() == wanted) values.push_back(e.value_read());
      if (wanted.empty() || wanted.size() >= CONFIG_ID_SIZE) continue;
      char value[CONFIG_VALUE_SIZE];
      const std::string got = value_text(value, c->get_string(&folder, wanted.c_str(), value));
      if (values.empty()) {
        EXPECT_EQ(got, exists ? "<256>" : "<4098>");
      } else {
        bool found = false;
        for (const std::string& v : values) found = found || v == got;
        EXPECT_TRUE(found) << "got " << got;
        // Direct mode gives the first in file order.
        if (!cached) {
          EXPECT_EQ(got, values.front());
        }
      }
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ConfigFileModel, RandomOperationsKeepTheFileAsTheModelSays) {
  const char* runs = getenv("ZORV_MODEL_RUNS");
  const unsigned count = runs ? static_cast<unsigned>(atoi(runs)) : 40;
  const char* first = getenv("ZORV_MODEL_SEED");
  const unsigned base = first ? static_cast<unsigned>(atoi(first)) : 1;
  for (unsigned seed = base; seed < base + count; seed++) {
    run_model(seed, 60);
    if (HasFailure()) break;
  }
}

}  // namespace
