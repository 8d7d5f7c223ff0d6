// Configuration-file and text-stream readers on arbitrary bytes, in both
// modes, with changes written back.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "config_file.h"
#include "fuzz_work_folder.h"
#include "text_file.h"

namespace {

const std::string& work_dir() {
  static const std::string dir = fuzz_work_folder("config");
  return dir;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

void visit(const char*, const char*, INT_WORD) {}

typedef std::vector<std::pair<std::string, std::string>> ENTRIES;

void collect(const char* id, const char* value, INT_WORD arg) {
  reinterpret_cast<ENTRIES*>(arg)->emplace_back(id, value);
}

std::string read_file(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
  fclose(f);
  return out;
}

// The file's lines, each ended by CR, LF or CR LF or by the end of the
// file, with their leading blanks gone.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a byte of the line was met
  for (size_t i = 0; i < bytes.size(); i++) {
    const char c = bytes[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') i++;
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    const bool leading = line.empty() && (c == ' ' || c == '\t');
    open = true;
    if (!leading) line += c;
  }
  if (open) lines.push_back(line);
  return lines;
}

// How a write of another entry goes: set_string in either mode, or a
// cached table read, the entry added to it, and written whole.
enum HOW { SET_CACHED, SET_DIRECT, WRITE_ALL };

bool write_another(FOLDER* folder, HOW how, const char* id) {
  CONFIG_FILE writer("in.cfg", how != SET_DIRECT);
  if (how != WRITE_ALL) return writer.set_string(folder, id, "v");
  if (!writer.load_all(folder, 0)) return false;
  CONFIG_ENTRY* e = new CONFIG_ENTRY;
  e->index = writer.entries.size();
  snprintf(e->id, sizeof e->id, "%s", id);
  snprintf(e->value, sizeof e->value, "v");
  writer.entries.push_back(e);
  return writer.write_all(folder);
}

// Where a write puts a new entry's two lines: after every entry, before the
// lines at the end that gave none (kept as they were). The last place where
// they stand followed by an end of the old file's lines.
bool take_out_new_entry(std::vector<std::string>* lines, const std::vector<std::string>& old_lines,
                        const std::string& id) {
  for (size_t i = lines->size(); i-- > 1;) {
    const size_t at = i - 1;
    if ((*lines)[at] != id || (*lines)[at + 1] != "v") continue;
    const size_t after = lines->size() - (at + 2);
    if (after > old_lines.size() ||
        !std::equal(lines->begin() + static_cast<long>(at + 2), lines->end(), old_lines.end() - static_cast<long>(after)))
      continue;
    lines->erase(lines->begin() + static_cast<long>(at), lines->begin() + static_cast<long>(at) + 2);
    return true;
  }
  return false;
}

// A write of another entry changes no entry a read gives, and adds its own;
// every line it does not target keeps its bytes (its leading blanks aside):
// in direct mode the file's lines are the old ones with the new entry's
// two among them, in cached mode (which drops comments) they are some of
// the old ones, in order. A refused write leaves the file byte for byte.
void check_write_of_another_entry(FOLDER* folder, const std::string& path, HOW how) {
  const char kOther[] = "fuzz other entry";
  const INT_U8 cached = how != SET_DIRECT;
  ENTRIES before, after;
  CONFIG_FILE reader("in.cfg", cached);
  reader.for_each_entry(folder, collect, reinterpret_cast<INT_WORD>(&before));
  for (const auto& e : before)
    if (e.first == kOther) return;
  const std::string bytes = read_file(path);
  if (!write_another(folder, how, kOther)) {
    if (read_file(path) != bytes) __builtin_trap();
    return;
  }
  CONFIG_FILE again("in.cfg", cached);
  again.for_each_entry(folder, collect, reinterpret_cast<INT_WORD>(&after));
  before.emplace_back(kOther, "v");
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  if (before != after) __builtin_trap();
  // A 16-bit file is written anew in UTF-8: its bytes are not comparable.
  const bool sixteen_bit = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                                  (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
  if (sixteen_bit) return;
  const std::vector<std::string> old_lines = lines_of(bytes);
  std::vector<std::string> new_lines = lines_of(read_file(path));
  if (!take_out_new_entry(&new_lines, old_lines, kOther)) __builtin_trap();
  if (!cached) {
    if (new_lines != old_lines) __builtin_trap();
    return;
  }
  size_t at = 0;
  for (const std::string& line : new_lines) {
    while (at < old_lines.size() && old_lines[at] != line) at++;
    if (at == old_lines.size()) __builtin_trap();
    at++;
  }
}

// A cached object held across another writer's save (in place, or under
// a new name renamed in) writes just what a fresh object writes over the
// saved bytes: never its table of the old ones.
void check_held_across_a_save(FOLDER* folder, const std::string& path, const uint8_t* data, size_t size) {
  const size_t half = size / 2;
  const bool in_place = size && (data[0] & 1);
  write_file(path, data, half);
  CONFIG_FILE held("in.cfg", 1);
  char value[CONFIG_VALUE_SIZE];
  held.get_string(folder, "a", value);
  if (in_place) {
    FILE* f = fopen(path.c_str(), "r+b");
    if (!f) return;
    if (size > half) fwrite(data + half, 1, size - half, f);
    fflush(f);
    if (ftruncate(fileno(f), static_cast<off_t>(size - half)) != 0) __builtin_trap();
    fclose(f);
  } else {
    const std::string fresh = path + ".new";
    write_file(fresh, data + half, size - half);
    if (rename(fresh.c_str(), path.c_str()) != 0) return;
  }
  const std::string saved = read_file(path);
  const bool held_ok = held.set_string(folder, "fuzz held entry", "h");
  const std::string by_held = read_file(path);
  write_file(path, data + half, size - half);
  CONFIG_FILE fresh("in.cfg", 1);
  const bool fresh_ok = fresh.set_string(folder, "fuzz held entry", "h");
  if (held_ok != fresh_ok) __builtin_trap();
  if (held_ok ? by_held != read_file(path) : by_held != saved) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FOLDER* folder = [] {
    FOLDER* f = new FOLDER(FOLDER::UNSET());
    f->set_if_directory(work_dir().c_str());
    return f;
  }();
  std::string path = work_dir() + "/in.cfg";
  for (HOW how : {SET_CACHED, SET_DIRECT, WRITE_ALL}) {
    write_file(path, data, size);
    check_write_of_another_entry(folder, path, how);
  }
  for (INT_U8 cached : {1, 0}) {
    write_file(path, data, size);
    CONFIG_FILE config("in.cfg", cached);
    char value[CONFIG_VALUE_SIZE];
    INT_S32 number = 0;
    config.get_string(folder, "a", value);
    config.get_long(folder, "n", &number, 1);
    config.for_each_entry(folder, visit, 0);
    config.set_string(folder, "a", "\x01,0416\x01z");
    config.get_string(folder, "a", value);
  }
  check_held_across_a_save(folder, path, data, size);
  // The text stream itself, 8-bit and 16-bit, with a small line buffer.
  write_file(path, data, size);
  for (int mode = 0; mode < 3; mode++) {
    TEXT_FILE text;
    text.stream = fopen(path.c_str(), "rb");
    if (!text.stream) break;
    text.sixteen_bit = mode != 0;
    text.swapped = mode == 2;
    text.max_line = 7;
    char line[7];
    while (text.read_line(line)) {
    }
    fclose(text.stream);
  }
  // Whatever was read back is written as escaped text.
  std::string escaped(reinterpret_cast<const char*>(data), size);
  TEXT_FILE out;
  out.stream = fopen("/dev/null", "wb");
  out.mode = 1;
  if (out.stream) {
    out.write_string(escaped.c_str());
    out.sixteen_bit = 1;
    out.write_string(escaped.c_str());
    fclose(out.stream);
  }
  return 0;
}
