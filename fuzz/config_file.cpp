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

// A write of another entry changes no entry a read gives, and adds its own;
// every line it does not target keeps its bytes (its leading blanks aside):
// in direct mode the file's lines are the old ones with the new entry's
// two among them, in cached mode (which drops comments) they are some of
// the old ones, in order. A refused write leaves the file byte for byte.
void check_write_of_another_entry(FOLDER* folder, const std::string& path, INT_U8 cached) {
  const char kOther[] = "fuzz other entry";
  ENTRIES before, after;
  CONFIG_FILE reader("in.cfg", cached);
  reader.for_each_entry(folder, collect, reinterpret_cast<INT_WORD>(&before));
  for (const auto& e : before)
    if (e.first == kOther) return;
  const std::string bytes = read_file(path);
  CONFIG_FILE writer("in.cfg", cached);
  if (!writer.set_string(folder, kOther, "v")) {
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
  bool found = false;
  for (size_t i = 0; i + 1 < new_lines.size() && !found; i++) {
    if (new_lines[i] == kOther && new_lines[i + 1] == "v") {
      new_lines.erase(new_lines.begin() + static_cast<long>(i), new_lines.begin() + static_cast<long>(i) + 2);
      found = true;
    }
  }
  if (!found) __builtin_trap();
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
  for (INT_U8 cached : {1, 0}) {
    write_file(path, data, size);
    check_write_of_another_entry(folder, path, cached);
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
