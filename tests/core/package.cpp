// Package container: golden bytes, directory and free list, damaged files,
// full disks and read-only media.
#include "package.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "errors.h"
#include "test_support.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes zeros(size_t n) { return Bytes(n, 0); }

// A folder on a test directory, set literally.
struct Dir {
  std::string path;
  FOLDER folder{FOLDER::UNSET()};
  Dir() : path(zt::make_temp_dir("pkg")) { EXPECT_TRUE(folder.set_if_directory(path.c_str())); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void put(Dir& dir, const std::string& name, const Bytes& content) { zt::write_bytes(dir / name, content); }

int tmp_files_in(const char* path) {
  DIR* d = opendir(path);
  if (!d) return 0;
  int copies = 0;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) copies++;
  }
  closedir(d);
  return copies;
}

// Temporary copies of entries, in "$TEMP" and in the process's own folder.
int temporary_copies() {
  FOLDER temp{FOLDER::UNSET()}, own{FOLDER::UNSET()};
  if (!temp.set("$TEMP") || !get_private_temp_folder(&own)) return -1;
  return tmp_files_in(temp.native_path_text()) + tmp_files_in(own.native_path_text());
}

// The empty package as the format lays it out, in little-endian order.
Bytes empty_package(uint32_t block_size, uint32_t first = 0, uint32_t last = 0, uint32_t first_free = 0,
                    uint32_t last_free = 0) {
  return Bytes{0} + text("ZORVPKG") + Bytes{0} + Bytes{1, 0} +                    // byte order, magic, version
         le32(block_size) + le32(26) + le32(first_free) + le32(last_free) +        // header
         le32(4) + text("root") + le32(first) + le32(last) + zeros(12);            // root
}

// One entry "a" holding "xyz" at block size 16: 100 bytes.
Bytes one_entry_package() {
  return empty_package(16, 54, 54) +
         le32(1) + text("a") + le32(75) + le32(75) + le32(0) + le32(3) +  // entry at 54
         le32(0) + text("xyz") + zeros(13) + le32(3);                     // block at 75
}

TEST(Package, CreatedEmptyPackageIsFiftyFiveBytes) {
  Dir dir;
  {
    PACKAGE package(&dir.folder, "new.pkg", 1, 16);
    ASSERT_NE(package.file, nullptr);
    EXPECT_EQ(last_error_code, 0);
  }
  EXPECT_EQ(zt::read_bytes(dir / "new.pkg"), empty_package(16));
}

TEST(Package, DefaultBlockSizeIsTheDataFileBuffer) {
  Dir dir;
  { PACKAGE package(&dir.folder, "d.pkg", 1); }
  EXPECT_EQ(zt::read_bytes(dir / "d.pkg"), empty_package(524288));
}

TEST(Package, OneEntryGoldenBytesCachedAndUncached) {
  for (INT_U8 cache : {0, 1}) {
    Dir dir;
    put(dir, "a", text("xyz"));
    {
      PACKAGE package(&dir.folder, "p.pkg", 1, 16, cache);
      ASSERT_TRUE(package.store_file(&dir.folder, "a", nullptr, 0));
      PACKAGE_ENTRY entry;
      ASSERT_TRUE(package.find_entry("a", &entry));
      EXPECT_EQ(entry.size, 3u);
    }
    EXPECT_EQ(zt::read_bytes(dir / "p.pkg"), one_entry_package()) << "cache " << int(cache);
  }
}

TEST(Package, CachedDirectoryReachesTheFileOnlyAtTheEnd) {
  Dir dir;
  put(dir, "a", text("xyz"));
  PACKAGE* package = new PACKAGE(&dir.folder, "p.pkg", 1, 16, 1);
  ASSERT_TRUE(package->store_file(&dir.folder, "a"));
  PACKAGE_ENTRY entry;
  EXPECT_TRUE(package->find_entry("a", &entry));
  Bytes during = zt::read_bytes(dir / "p.pkg");
  delete package;
  Bytes after = zt::read_bytes(dir / "p.pkg");
  EXPECT_EQ(after, one_entry_package());
  // Until then the root still names no entry.
  ASSERT_GE(during.size(), 55u);
  EXPECT_EQ(Bytes(during.begin() + 35, during.begin() + 43), le32(0) + le32(0));
}

TEST(Package, ReadOnlyUseLeavesACachedPackageUntouched) {
  Dir dir;
  put(dir, "p.pkg", one_entry_package());
  struct timeval old_times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimes((dir / "p.pkg").c_str(), old_times), 0);
  {
    PACKAGE package(&dir.folder, "p.pkg", 0, -1, 1);
    ASSERT_TRUE(package.extract(&dir.folder, "out", "a"));
  }
  struct stat after;
  ASSERT_EQ(stat((dir / "p.pkg").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, 1000);
  EXPECT_EQ(zt::read_text(dir / "out"), "xyz");
}

TEST(Package, ExtractCopiesTheStoredBytes) {
  Dir dir;
  Bytes big(5000);
  for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7 + 3);
  put(dir, "big", big);
  put(dir, "empty", {});
  PACKAGE package(&dir.folder, "p.pkg", 1, 300);
  ASSERT_TRUE(package.store_file(&dir.folder, "big", "data/big.bin"));
  ASSERT_TRUE(package.store_file(&dir.folder, "empty"));
  ASSERT_TRUE(package.extract(&dir.folder, "copy", "data/big.bin"));
  EXPECT_EQ(zt::read_bytes(dir / "copy"), big);
  ASSERT_TRUE(package.extract(&dir.folder, "empty.out", "empty"));
  EXPECT_EQ(zt::read_bytes(dir / "empty.out"), Bytes{});
  PACKAGE_ENTRY entry;
  EXPECT_FALSE(package.find_entry("data/BIG.bin", &entry));
  EXPECT_FALSE(package.extract(&dir.folder, "x", "missing"));
  EXPECT_EQ(last_error_code, 4112);
  EXPECT_STREQ(last_error_argument, "missing");
}

std::vector<uint32_t> progress_seen;
void record_progress(PACKAGE*, INT_U32 so_far, INT_U32 size, INT_WORD user) {
  progress_seen.push_back(so_far);
  progress_seen.push_back(size);
  progress_seen.push_back(uint32_t(user));
}

TEST(Package, ProgressSeesTheRunningTotal) {
  Dir dir;
  put(dir, "f", zeros(40));
  PACKAGE package(&dir.folder, "p.pkg", 1, 16);
  progress_seen.clear();
  ASSERT_TRUE(package.store_file(&dir.folder, "f", nullptr, 1, record_progress, 7));
  EXPECT_EQ(progress_seen, (std::vector<uint32_t>{16, 40, 7, 32, 40, 7, 40, 40, 7}));
  progress_seen.clear();
  ASSERT_TRUE(package.extract(&dir.folder, "g", "f", record_progress, 9));
  EXPECT_EQ(progress_seen, (std::vector<uint32_t>{16, 40, 9, 32, 40, 9, 40, 40, 9}));
}

TEST(Package, StoreWithoutReplaceChangesNothing) {
  Dir dir;
  put(dir, "a", text("xyz"));
  put(dir, "b", text("other"));
  {
    PACKAGE package(&dir.folder, "p.pkg", 1, 16);
    ASSERT_TRUE(package.store_file(&dir.folder, "a"));
    EXPECT_FALSE(package.store_file(&dir.folder, "b", "a", 0));
  }
  EXPECT_EQ(zt::read_bytes(dir / "p.pkg"), one_entry_package());
}

// A replaced entry keeps its blocks until its new content is whole; then they
// go to the free list as one chain, and the next store takes them first, in
// their order, before the file grows.
TEST(Package, FreeListIsReusedFirstInFirstOut) {
  for (INT_U8 cache : {0, 1}) {
    Dir dir;
    put(dir, "a", Bytes(40, 'Q'));  // three blocks: 75, 99, 123; stale bytes would show
    put(dir, "b", text("bbbbb"));
    put(dir, "small", text("AAAAA"));
    Bytes c(20);
    for (size_t i = 0; i < c.size(); i++) c[i] = uint8_t('c' + i);
    put(dir, "c", c);
    PACKAGE* package = new PACKAGE(&dir.folder, "p.pkg", 1, 16, cache);
    ASSERT_TRUE(package->store_file(&dir.folder, "a"));  // entry 54, blocks 75 99 123
    ASSERT_TRUE(package->store_file(&dir.folder, "b"));  // entry 147, block 168
    ASSERT_TRUE(package->store_file(&dir.folder, "small", "a", 1));  // block 192
    EXPECT_EQ(package->header.first_free, 75u);
    EXPECT_EQ(package->header.last_free, 123u);
    EXPECT_EQ(package->file->get_size(), 216u);
    ASSERT_TRUE(package->store_file(&dir.folder, "c"));  // entry 216, blocks 75 99
    EXPECT_EQ(package->header.first_free, 123u);
    EXPECT_EQ(package->header.last_free, 123u);
    delete package;

    Bytes file = zt::read_bytes(dir / "p.pkg");
    ASSERT_EQ(file.size(), 238u) << "cache " << int(cache);
    Bytes expected = empty_package(16, 54, 216, 123, 123) +
                     le32(1) + text("a") + le32(192) + le32(192) + le32(147) + le32(5) +
                     le32(99) + Bytes(c.begin(), c.begin() + 16) + le32(16) +
                     le32(0) + Bytes(c.begin() + 16, c.end()) + zeros(12) + le32(4) +
                     le32(0) + Bytes(8, 'Q') + zeros(8) + le32(8) +
                     le32(1) + text("b") + le32(168) + le32(168) + le32(216) + le32(5) +
                     le32(0) + text("bbbbb") + zeros(11) + le32(5) +
                     le32(0) + text("AAAAA") + zeros(11) + le32(5) +
                     le32(1) + text("c") + le32(75) + le32(99) + le32(0) + le32(20);
    EXPECT_EQ(file, expected) << "cache " << int(cache);
  }
}

TEST(Package, TrailingEmptyBlockExactlyForEmptyAndBufferSizedSources) {
  const zt::SeamRestore<INT_S32> kept_buffer_size(data_file_default_buffer_size);
  INT_S32 saved = data_file_default_buffer_size;
  data_file_default_buffer_size = 1024;
  struct Case {
    size_t length;
    size_t blocks;  // of 512 bytes
    uint32_t last_used;
  } cases[] = {{0, 1, 0}, {1000, 2, 488}, {1024, 3, 0}, {1500, 3, 476}, {2048, 5, 0}};
  for (const Case& c : cases) {
    Dir dir;
    put(dir, "e", Bytes(c.length, 0x5A));
    { PACKAGE package(&dir.folder, "p.pkg", 1, 512); ASSERT_TRUE(package.store_file(&dir.folder, "e")); }
    Bytes file = zt::read_bytes(dir / "p.pkg");
    ASSERT_EQ(file.size(), 55 + 21 + c.blocks * 520) << c.length;
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), le32(c.last_used)) << c.length;
    PACKAGE package(&dir.folder, "p.pkg");
    ASSERT_TRUE(package.extract(&dir.folder, "out", "e"));
    EXPECT_EQ(zt::read_bytes(dir / "out"), Bytes(c.length, 0x5A));
  }
  data_file_default_buffer_size = saved;
}

TEST(Package, BigEndianPackageIsRead) {
  Dir dir;
  Bytes swapped = Bytes{1} + text("ZORVPKG") + Bytes{'!'} + Bytes{0, 1} +
                  be32(16) + be32(26) + be32(0) + be32(0) +
                  be32(4) + text("root") + be32(54) + be32(54) + zeros(12) +
                  be32(1) + text("a") + be32(75) + be32(75) + be32(0) + be32(3) +
                  be32(0) + text("xyz") + zeros(13) + be32(3);
  put(dir, "be.pkg", swapped);
  {
    PACKAGE package(&dir.folder, "be.pkg", 0, -1, 1);
    ASSERT_NE(package.file, nullptr);
    EXPECT_EQ(package.header.block_size, 16u);
    ASSERT_TRUE(package.extract(&dir.folder, "out", "a"));
  }
  EXPECT_EQ(zt::read_text(dir / "out"), "xyz");
  EXPECT_EQ(zt::read_bytes(dir / "be.pkg"), swapped);
}

// A store into a package in the other byte order reads its links in that
// order (here a chain of two blocks) and writes its own the same way.
TEST(Package, AStoreIntoABigEndianPackageKeepsItsOrder) {
  const Bytes head = Bytes{1} + text("ZORVPKG") + Bytes{'!'} + Bytes{0, 1} +
                     be32(16) + be32(26) + be32(0) + be32(0) + be32(4) + text("root") + be32(54);
  const Bytes a_blocks = be32(99) + text("0123456789abcdef") + be32(16) +  // block at 75
                         be32(0) + text("ghij") + zeros(12) + be32(4);      // block at 99
  const Bytes before = head + be32(54) + zeros(12) +
                       be32(1) + text("a") + be32(75) + be32(99) + be32(0) + be32(20) + a_blocks;  // entry at 54
  const Bytes after = head + be32(123) + zeros(12) +
                      be32(1) + text("a") + be32(75) + be32(99) + be32(123) + be32(20) + a_blocks +
                      be32(1) + text("n") + be32(144) + be32(144) + be32(0) + be32(3) +  // entry at 123
                      be32(0) + text("new") + zeros(13) + be32(3);                       // block at 144
  for (INT_U8 cache : {0, 1}) {
    Dir dir;
    put(dir, "be.pkg", before);
    put(dir, "n", text("new"));
    {
      PACKAGE package(&dir.folder, "be.pkg", 0, -1, cache);
      ASSERT_TRUE(package.store_file(&dir.folder, "n")) << "cache " << int(cache);
    }
    EXPECT_EQ(zt::read_bytes(dir / "be.pkg"), after) << "cache " << int(cache);
  }
}

TEST(Package, OpeningChecksMagicVersionAndHeader) {
  const Bytes one = one_entry_package();
  const Bytes after_version(one.begin() + 11, one.end());
  struct Case {
    const char* what;
    Bytes content;
    int error;  // 0: opens
  } cases[] = {
      {"eighth magic byte is free", Bytes{0} + text("ZORVPKG?") + Bytes{1, 0} + after_version, 0},
      {"version 0x8000 counts as negative", Bytes{0} + text("ZORVPKG") + Bytes{0, 0x00, 0x80} + after_version, 0},
      {"version 2", Bytes{0} + text("ZORVPKG") + Bytes{0, 2, 0} + after_version, 4106},
      {"not a package", Bytes{0} + text("hello world, this is not a package at all"), 4105},
      {"short file", Bytes{0} + text("ZORV"), 4103},
      {"header cut", Bytes(one.begin(), one.begin() + 20), 4103},
      {"block size 0", empty_package(0), 4103},
      {"block size beyond any buffer", empty_package(0x7FFFFFF0), 4103},
      {"root outside the file", Bytes{0} + text("ZORVPKG") + Bytes{0, 1, 0} + le32(16) + le32(5000) + le32(0) + le32(0), 4103},
      {"root name length huge", Bytes{0} + text("ZORVPKG") + Bytes{0, 1, 0} + le32(16) + le32(26) + le32(0) + le32(0) + le32(0xFFFFFFF0) + text("root") + zeros(20), 4103},
  };
  for (const Case& c : cases) {
    Dir dir;
    put(dir, "x.pkg", c.content);
    PACKAGE package(&dir.folder, "x.pkg");
    EXPECT_EQ(package.file != nullptr, c.error == 0) << c.what;
    EXPECT_EQ(last_error_code, c.error) << c.what;
    if (c.error) {
      EXPECT_FALSE(package.extract(&dir.folder, "o", "a")) << c.what;
    }
  }
}

TEST(Package, MissingFileWithoutCreate) {
  Dir dir;
  PACKAGE package(&dir.folder, "none.pkg");
  EXPECT_EQ(package.file, nullptr);
  EXPECT_EQ(last_error_code, 4108);
  EXPECT_FALSE(package.extract(&dir.folder, "o", "a"));
  EXPECT_EQ(last_error_code, 4109);
  EXPECT_FALSE(zt::file_exists(dir / "none.pkg"));
}

// Copies of the one-entry package with one field changed.
Bytes patched(size_t offset, const Bytes& value, size_t cut = 0) {
  Bytes b = one_entry_package();
  std::copy(value.begin(), value.end(), b.begin() + offset);
  if (cut) b.resize(cut);
  return b;
}
// File offsets in the one-entry package (data position + 1).
const size_t ENTRY = 55, ENTRY_FIRST = ENTRY + 5, ENTRY_NEXT = ENTRY + 13, ENTRY_SIZE = ENTRY + 17;
const size_t BLOCK = 76, BLOCK_USED = BLOCK + 20;

struct ENDLESS_COPY {};
const int kFarTooManyBlocks = 100000;
int blocks_copied = 0;
void count_block_or_stop(PACKAGE*, INT_U64, INT_U32) {
  if (++blocks_copied > kFarTooManyBlocks) throw ENDLESS_COPY();
}

TEST(Package, DamagedPackagesFailExtractionQuicklyAndBounded) {
  struct Case {
    const char* what;
    Bytes content;
  } cases[] = {
      {"cut inside the block", patched(0, {}, 90)},
      {"cut inside the entry name", patched(0, {}, 60)},
      {"block links to itself", patched(BLOCK, le32(75))},
      {"block links outside the file", patched(BLOCK, le32(0x7FFFFFF0))},
      {"used count above the block size", patched(ENTRY_SIZE, le32(1000)) },
      {"first block outside the file", patched(ENTRY_FIRST, le32(0xFFFFFFF0))},
      {"first block is the entry itself", patched(ENTRY_FIRST, le32(54))},
      {"total beyond the entry size", patched(ENTRY_SIZE, le32(2))},
      {"chain shorter than the entry size", patched(ENTRY_SIZE, le32(10))},
      {"huge name length", patched(ENTRY, le32(0xFFFFFFF0))},
  };
  // The used-count case needs its used field raised too.
  {
    Bytes& b = cases[4].content;
    Bytes used = le32(1000);
    std::copy(used.begin(), used.end(), b.begin() + BLOCK_USED);
  }
  for (const Case& c : cases) {
    for (INT_U8 cache : {0, 1}) {
      Dir dir;
      put(dir, "bad.pkg", c.content);
      // Bounded by what it does, not by the time it takes: the blocks it
      // copies are counted, and a walk that would never end is cut short.
      blocks_copied = 0;
      package_copy_hook = count_block_or_stop;
      try {
        PACKAGE package(&dir.folder, "bad.pkg", 0, -1, cache);
        EXPECT_FALSE(package.extract(&dir.folder, "out", "a")) << c.what;
        // What could not be read is the package, wherever it was cut.
        EXPECT_STREQ(get_last_error_text(), "Error: Unable to read from file bad.pkg.") << c.what;
      } catch (const ENDLESS_COPY&) {
        ADD_FAILURE() << c.what << ": the copy went on past " << kFarTooManyBlocks << " blocks";
      }
      package_copy_hook = package_copy_hook_none;
      // The package holds one block.
      EXPECT_LE(blocks_copied, 1) << c.what;
      if (zt::file_exists(dir / "out")) {
        EXPECT_LE(zt::read_bytes(dir / "out").size(), 3u) << c.what;
      }
    }
  }
}

TEST(Package, DirectoryCycleEndsTheWalk) {
  Dir dir;
  put(dir, "loop.pkg", patched(ENTRY_NEXT, le32(54)));
  for (INT_U8 cache : {0, 1}) {
    PACKAGE package(&dir.folder, "loop.pkg", 0, -1, cache);
    PACKAGE_ENTRY entry;
    EXPECT_FALSE(package.find_entry("zzz", &entry));
    EXPECT_TRUE(package.find_entry("a", &entry));
  }
}

TEST(Package, ExtractionToAFullDiskFails) {
  Dir dir;
  put(dir, "p.pkg", one_entry_package());
  FOLDER dev{FOLDER::UNSET()};
  ASSERT_TRUE(dev.set_if_directory("/dev"));
  PACKAGE package(&dir.folder, "p.pkg");
  EXPECT_FALSE(package.extract(&dev, "full", "a"));
  EXPECT_EQ(last_error_code, 4104);
  EXPECT_STREQ(last_error_argument, "full");
}

TEST(Package, EntryFilesAreTemporaryCopies) {
  for (INT_U8 cache : {0, 1}) {
    Dir dir;
    put(dir, "a", text("xyz"));
    {
      PACKAGE package(&dir.folder, "p.pkg", 1, 16, cache);
      ASSERT_TRUE(package.store_file(&dir.folder, "a"));
      DATA_FILE* reader = package.open_file("a", 0, 0);
      ASSERT_NE(reader, nullptr);
      // The copy lies in the process's own folder, which a signal that ends
      // the program takes away whole; "$TEMP" itself holds none.
      FOLDER temp{FOLDER::UNSET()}, own{FOLDER::UNSET()};
      ASSERT_TRUE(temp.set("$TEMP") && get_private_temp_folder(&own));
      EXPECT_EQ(tmp_files_in(own.native_path_text()), 1);
      EXPECT_EQ(tmp_files_in(temp.native_path_text()), 0);
      char buf[8] = {};
      EXPECT_EQ(reader->read(buf, 8), 3);
      EXPECT_STREQ(buf, "xyz");
      close_package_file(&reader);
      EXPECT_EQ(package.open_file("missing", 0, 0), nullptr);

      DATA_FILE* writer = package.open_file("n", 1, 0);
      ASSERT_NE(writer, nullptr);
      EXPECT_EQ(writer->write("hello", 5), 5);
      close_package_file(&writer);
      ASSERT_TRUE(package.extract(&dir.folder, "n.out", "n"));
      EXPECT_EQ(zt::read_text(dir / "n.out"), "hello");

      PACKAGE_TEXT_FILE* text_file = package.open_text_file("t.txt", 1, 0);
      ASSERT_NE(text_file, nullptr);
      EXPECT_TRUE(text_file->write_string("line\n"));
      close_package_text_file(&text_file);
      EXPECT_EQ(text_file, nullptr);
      ASSERT_TRUE(package.extract(&dir.folder, "t.out", "t.txt"));
      EXPECT_EQ(zt::read_text(dir / "t.out"), "line\n");
    }
    // Stores made by closing entry files reach the file (a cached package
    // writes its directory back).
    PACKAGE again(&dir.folder, "p.pkg");
    ASSERT_TRUE(again.extract(&dir.folder, "n2.out", "n"));
    EXPECT_EQ(zt::read_text(dir / "n2.out"), "hello");
    ASSERT_TRUE(again.extract(&dir.folder, "t2.out", "t.txt"));
  }
  // No temporary copy stays behind.
  EXPECT_EQ(temporary_copies(), 0);
}

TEST(Package, MissingEntryOpenedForReadingLeavesNoTemporaryFile) {
  Dir dir;
  PACKAGE package(&dir.folder, "p.pkg", 1, 16);
  EXPECT_EQ(package.open_text_file("missing.txt", 0, 0), nullptr);
  EXPECT_EQ(package.open_file("missing", 0, 0), nullptr);
  EXPECT_EQ(temporary_copies(), 0);
}

// Closing an entry file says whether its copy reached the package: here the
// copy is gone before the close, as a full or vanished $TEMP would leave it.
TEST(Package, EntryFileThatCannotBeStoredBackIsReportedByItsClose) {
  Dir dir;
  PACKAGE package(&dir.folder, "p.pkg", 1, 16);
  for (bool lose_copy : {false, true}) {
    SCOPED_TRACE(lose_copy ? "copy removed" : "copy kept");
    PACKAGE_DATA_FILE* data = package.open_file("d", 1, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->write("data", 4), 4);
    if (lose_copy) unlink(data->temporary_folder.native_path_text(data->temporary_name));
    DATA_FILE* as_data = data;
    EXPECT_EQ(close_data_file_checked(&as_data), !lose_copy);
    if (lose_copy) {
      EXPECT_EQ(last_error_code, 4110);
    }

    data = package.open_file("d2", 1, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->write("more", 4), 4);
    if (lose_copy) unlink(data->temporary_folder.native_path_text(data->temporary_name));
    as_data = data;
    EXPECT_EQ(close_package_file_checked(&as_data), !lose_copy);
    EXPECT_EQ(as_data, nullptr);

    PACKAGE_TEXT_FILE* text_file = package.open_text_file("t.txt", 1, 0);
    ASSERT_NE(text_file, nullptr);
    EXPECT_TRUE(text_file->write_string("line\n"));
    if (lose_copy) unlink(text_file->temporary_folder.native_path_text(text_file->temporary_name));
    EXPECT_EQ(close_package_text_file_checked(&text_file), !lose_copy);
    EXPECT_EQ(text_file, nullptr);
  }
  PACKAGE_ENTRY entry;
  EXPECT_TRUE(package.find_entry("t.txt", &entry));
  EXPECT_EQ(temporary_copies(), 0);
  DATA_FILE* none = nullptr;
  EXPECT_FALSE(close_package_file_checked(&none));
  EXPECT_FALSE(close_package_text_file_checked(nullptr));
}

TEST(Package, DamagedEntryGivesNoEntryFile) {
  Dir dir;
  put(dir, "bad.pkg", patched(BLOCK, le32(75)));
  {
    PACKAGE package(&dir.folder, "bad.pkg");
    EXPECT_EQ(package.open_file("a", 0, 0), nullptr);
    EXPECT_EQ(package.open_file("a", 2, 0), nullptr);
  }
  EXPECT_EQ(zt::read_bytes(dir / "bad.pkg"), patched(BLOCK, le32(75)));
}

// Runs fn as an unprivileged user when the tests run as root, so that file
// modes hold.
void as_unprivileged(const std::string& dir, const std::function<void()>& fn) {
  if (geteuid() != 0) {
    fn();
    return;
  }
  chmod(zt::sandbox().c_str(), 0755);
  chmod(dir.c_str(), 0777);
  zt::ChildResult r = zt::run_in_child([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    fn();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(Package, ReadOnlyMediumIsOpenedForReading) {
  Dir dir;
  put(dir, "ro.pkg", one_entry_package());
  put(dir, "new", text("new content"));
  chmod((dir / "ro.pkg").c_str(), 0444);
  chmod((dir / "new").c_str(), 0644);
  as_unprivileged(dir.path, [&] {
    for (INT_U8 cache : {0, 1}) {
      PACKAGE package(&dir.folder, "ro.pkg", 0, -1, cache);
      ASSERT_NE(package.file, nullptr);
      EXPECT_TRUE(package.read_only);
      EXPECT_TRUE(package.extract(&dir.folder, "out", "a"));
      EXPECT_EQ(zt::read_text(dir / "out"), "xyz");
      EXPECT_FALSE(package.store_file(&dir.folder, "new"));
      EXPECT_EQ(last_error_code, 4104);
      EXPECT_EQ(package.open_file("a", 1, 0), nullptr);
      EXPECT_EQ(package.open_file("a", 2, 0), nullptr);
    }
  });
  EXPECT_EQ(zt::read_bytes(dir / "ro.pkg"), one_entry_package());
}

TEST(Package, CreateNeverTruncatesAnUnreadableFile) {
  Dir dir;
  put(dir, "secret.pkg", text("precious"));
  chmod((dir / "secret.pkg").c_str(), 0200);
  as_unprivileged(dir.path, [&] {
    PACKAGE package(&dir.folder, "secret.pkg", 1, 16);
    EXPECT_EQ(package.file, nullptr);
    EXPECT_NE(last_error_code, 0);
  });
  chmod((dir / "secret.pkg").c_str(), 0600);
  EXPECT_EQ(zt::read_text(dir / "secret.pkg"), "precious");
}

}  // namespace

namespace {

TEST(Package, EntryFileThatCouldNotBeWrittenIsNotStoredBack) {
  Dir dir;
  put(dir, "p.pkg", one_entry_package());
  zt::ChildResult r = zt::run_in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &rl);
    PACKAGE package(&dir.folder, "p.pkg");
    DATA_FILE* f = package.open_file("a", 1, 0);
    if (!f) _exit(2);
    std::vector<char> big(8192, 'q');
    f->write(big.data(), static_cast<INT_S32>(big.size()));
    close_package_file(&f);
    _exit(0);
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(zt::read_bytes(dir / "p.pkg"), one_entry_package());
}

}  // namespace

namespace {

// A chain that runs back to back in places and jumps elsewhere: 99 -> 75 ->
// 87 -> 111. The link read ahead with one block's count belongs to the block
// behind it, and is used only when the chain goes there; the last block ends
// the file, so nothing lies behind it.
TEST(Package, ChainsReadAheadOnlyWhereBlocksAreBackToBack) {
  for (INT_U8 cache : {0, 1}) {
    Dir dir;
    put(dir, "p.pkg",
        empty_package(4, 54, 54) +
            le32(1) + text("e") + le32(99) + le32(111) + le32(0) + le32(13) +  // entry at 54
            le32(87) + text("BBBB") + le32(4) +                                  // block at 75
            le32(111) + text("CCxx") + le32(2) +                                 // block at 87
            le32(75) + text("AAAA") + le32(4) +                                  // block at 99
            le32(0) + text("DDDy") + le32(3));                                   // block at 111
    PACKAGE package(&dir.folder, "p.pkg", 0, -1, cache);
    ASSERT_TRUE(package.extract(&dir.folder, "out", "e")) << "cache " << int(cache);
    EXPECT_EQ(zt::read_bytes(dir / "out"), text("AAAABBBBCCDDD")) << "cache " << int(cache);
  }
}

}  // namespace

namespace {

long package_reads = 0;
long long package_read_bytes = 0;
ssize_t counting_pread(int fd, void* buffer, size_t count, off_t offset) {
  ++package_reads;
  const ssize_t got = pread(fd, buffer, count, offset);
  if (got > 0) package_read_bytes += got;
  return got;
}
struct COUNTED_READS {
  COUNTED_READS() {
    package_reads = 0;
    package_read_bytes = 0;
    package_pread = counting_pread;
  }
  ~COUNTED_READS() { package_pread = pread; }
};

// Entries "a", "b" (blocks of 16 bytes), then "a" again and "B": a lookup
// finds the first of a name, compares case and whole names.
Bytes three_names_package() {
  return empty_package(16, 54, 141) +
         le32(1) + text("a") + le32(75) + le32(75) + le32(99) + le32(3) +  // entry at 54
         le32(0) + text("xyz") + zeros(13) + le32(3) +                     // block at 75
         le32(1) + text("b") + le32(0) + le32(0) + le32(120) + le32(0) +   // entry at 99
         le32(1) + text("a") + le32(0) + le32(0) + le32(141) + le32(0) +   // entry at 120
         le32(1) + text("B") + le32(0) + le32(0) + le32(0) + le32(0);      // entry at 141
}

TEST(Package, LookupsGiveTheSameAnswersWithTheDirectoryHeldOrNot) {
  const struct {
    const char* name;
    bool found;
    INT_U32 position;
  } cases[] = {{"a", true, 54}, {"b", true, 99}, {"B", true, 141}, {"A", false, 0}, {"", false, 0},
               {"ab", false, 0}, {"c", false, 0}};
  for (int how = 0; how < 3; ++how) {
    Dir dir;
    put(dir, "p.pkg", three_names_package());
    // Opened without the directory, with it, and held later.
    PACKAGE package(&dir.folder, "p.pkg", 0, -1, how == 1);
    if (how == 2) package.keep_directory();
    EXPECT_EQ(package.cache, how == 0 ? 0 : 1);
    for (const auto& c : cases) {
      PACKAGE_ENTRY entry;
      EXPECT_EQ(package.find_entry(c.name, &entry), c.found) << c.name << " how " << how;
      if (c.found) {
        EXPECT_EQ(entry.position, c.position) << c.name << " how " << how;
      }
      EXPECT_EQ(package.look_up_entry(c.name, &entry), c.found) << c.name;
      if (!c.found) {
        EXPECT_EQ(std::string(get_last_error_text()), std::string("Error: File ") + c.name + " not found in package.");
      }
    }
    ASSERT_TRUE(package.extract(&dir.folder, "out", "a"));
    EXPECT_EQ(zt::read_text(dir / "out"), "xyz");
  }
}

TEST(Package, EntriesStoredIntoAHeldDirectoryAreFoundAtOnce) {
  Dir dir;
  put(dir, "p.pkg", three_names_package());
  put(dir, "src", text("new"));
  PACKAGE package(&dir.folder, "p.pkg", 0, -1, 0);
  package.keep_directory();
  ASSERT_TRUE(package.store_file(&dir.folder, "src", "c"));
  ASSERT_TRUE(package.store_file(&dir.folder, "src", "a"));  // replaces the first "a"
  PACKAGE_ENTRY entry;
  ASSERT_TRUE(package.find_entry("c", &entry));
  EXPECT_EQ(entry.position, 162u);
  ASSERT_TRUE(package.find_entry("a", &entry));
  EXPECT_EQ(entry.position, 54u);
  ASSERT_TRUE(package.extract(&dir.folder, "out", "a"));
  EXPECT_EQ(zt::read_text(dir / "out"), "new");
  package.free_directory();
  EXPECT_TRUE(package.cached_index.empty());
  EXPECT_FALSE(package.find_entry("c", &entry));
}

// A directory held from a later moment on reads nothing then; a lookup
// reads on from where the last one stopped, the walk reading ahead where the
// records lie close together; a name passed before costs no read, and
// extracting a found entry reads its blocks only.
TEST(Package, AHeldDirectoryIsReadAsLookupsReachItsRecords) {
  Dir dir;
  const int kEntries = 2000;
  {
    PACKAGE writer(&dir.folder, "p.pkg", 1, 16, 1);
    put(dir, "src", text("abc"));
    for (int i = 0; i < kEntries; ++i)
      ASSERT_TRUE(writer.store_file(&dir.folder, "src", ("n" + std::to_string(i)).c_str()));
  }
  PACKAGE package(&dir.folder, "p.pkg", 0, -1, 0);
  {
    COUNTED_READS counted;
    package.keep_directory();
    EXPECT_EQ(package_reads, 0);
    PACKAGE_ENTRY entry;
    ASSERT_TRUE(package.find_entry("n1999", &entry));
    EXPECT_GE(package_reads, 1);
    EXPECT_LE(package_reads * 100, kEntries);
  }
  for (const char* name : {"n0", "n1999"}) {
    COUNTED_READS counted;
    PACKAGE_ENTRY entry;
    ASSERT_TRUE(package.find_entry(name, &entry));
    EXPECT_EQ(package_reads, 0) << name;
    ASSERT_TRUE(package.extract_entry(&dir.folder, "out", entry));
    EXPECT_LE(package_reads, 3) << name;  // the link, the count, the end of the file
    EXPECT_EQ(zt::read_text(dir / "out"), "abc");
  }
}

// Entries of one block each, records far apart: looked up and extracted in
// the package's order, as the installation run does, each costs one read
// (its record with its block), and copying a found entry reads nothing more.
// A lookup further on passes the records between without their data.
TEST(Package, LookupsInThePackagesOrderReadEachRecordWithItsBlock) {
  Dir dir;
  const int kEntries = 300;
  const std::string body(1000, 'q');
  {
    PACKAGE writer(&dir.folder, "p.pkg", 1, 4096, 1);
    // A source of its own each: a file cut short and written again may be
    // flushed to the disk on its close.
    for (int i = 0; i < kEntries; ++i) {
      const std::string source = "s" + std::to_string(i);
      put(dir, source, text(body + std::to_string(i)));
      ASSERT_TRUE(writer.store_file(&dir.folder, source.c_str(), ("n" + std::to_string(i)).c_str()));
    }
  }
  PACKAGE package(&dir.folder, "p.pkg", 0, -1, 0);
  COUNTED_READS counted;
  package.keep_directory();
  long most = 0;
  for (int i = 0; i < kEntries - 10; ++i) {
    const long before = package_reads;
    const std::string name = "n" + std::to_string(i);
    PACKAGE_ENTRY entry;
    ASSERT_TRUE(package.find_entry(name.c_str(), &entry)) << name;
    const std::string out = "o" + std::to_string(i);
    ASSERT_TRUE(package.extract_entry(&dir.folder, out.c_str(), entry)) << name;
    ASSERT_EQ(zt::read_text(dir / out), body + std::to_string(i));
    most = std::max(most, package_reads - before);
  }
  EXPECT_EQ(most, 1);
  EXPECT_LE(package_reads, kEntries - 10);
  // The last name: the first record read comes with its block, the nine
  // after it alone.
  const long before = package_reads;
  const long long bytes_before = package_read_bytes;
  PACKAGE_ENTRY entry;
  ASSERT_TRUE(package.find_entry(("n" + std::to_string(kEntries - 1)).c_str(), &entry));
  EXPECT_LE(package_reads - before, 10);
  EXPECT_LE(package_read_bytes - bytes_before, 10 * 256 + 4096 + 12);
}

// A write through the package drops what its walk read ahead: an entry
// replaced in its own block (taken back from the free list) is copied as it
// is now.
TEST(Package, AWriteDropsWhatTheWalkReadAhead) {
  Dir dir;
  {
    PACKAGE writer(&dir.folder, "p.pkg", 1, 4096, 1);
    for (const char* name : {"a", "b", "c"}) {
      put(dir, name, text(std::string(1000, name[0])));
      ASSERT_TRUE(writer.store_file(&dir.folder, name));
    }
  }
  PACKAGE package(&dir.folder, "p.pkg", 0, -1, 0);
  package.keep_directory();
  PACKAGE_ENTRY entry;
  ASSERT_TRUE(package.find_entry("a", &entry));  // reads ahead past "c"'s block
  put(dir, "src", text("new"));
  ASSERT_TRUE(package.store_file(&dir.folder, "src", "c"));
  ASSERT_TRUE(package.find_entry("c", &entry));
  ASSERT_TRUE(package.extract_entry(&dir.folder, "out", entry));
  EXPECT_EQ(zt::read_text(dir / "out"), "new");
}

// A walk over the records, with the directory held or without it, reads
// ahead where the records lie close together (small blocks), and reads them
// one by one where each entry's data lies between them, never the data.
TEST(Package, AWalkReadsTheRecordsAndNotTheDataBetweenThem) {
  const struct {
    INT_S32 block_size;
    int entries;
    long most_reads;  // per walk
    long long most_bytes;  // per walk
  } cases[] = {
      {16, 2000, 2000 / 100, 2000LL * 64},
      {4096, 300, 300 + 1, 300LL * 256 + 64 * 1024},
  };
  for (const auto& c : cases) {
    Dir dir;
    {
      PACKAGE writer(&dir.folder, "p.pkg", 1, c.block_size, 1);
      put(dir, "src", text("abc"));
      for (int i = 0; i < c.entries; ++i)
        ASSERT_TRUE(writer.store_file(&dir.folder, "src", ("n" + std::to_string(i)).c_str()));
    }
    const std::string last = "n" + std::to_string(c.entries - 1);
    for (INT_U8 held : {0, 1}) {
      PACKAGE package(&dir.folder, "p.pkg", 0, -1, 0);
      COUNTED_READS counted;
      PACKAGE_ENTRY entry;
      // Held: the one walk is the directory's load. Not held: each lookup
      // walks, the one of a missing name to the end.
      if (held) package.keep_directory();
      for (const char* name : {last.c_str(), "missing"}) {
        const long reads_before = package_reads;
        const long long bytes_before = package_read_bytes;
        EXPECT_EQ(package.find_entry(name, &entry), name == last) << name;
        if (held) continue;
        EXPECT_LE(package_reads - reads_before, c.most_reads) << c.block_size << " " << name;
        EXPECT_LE(package_read_bytes - bytes_before, c.most_bytes) << c.block_size << " " << name;
      }
      if (held) {
        EXPECT_LE(package_reads, c.most_reads) << c.block_size;
        EXPECT_LE(package_read_bytes, c.most_bytes) << c.block_size;
      }
      ASSERT_TRUE(package.find_entry(last.c_str(), &entry));
      ASSERT_TRUE(package.extract_entry(&dir.folder, "out", entry));
      EXPECT_EQ(zt::read_text(dir / "out"), "abc");
    }
  }
}

// Two entries, the second record cut inside: a name the walk could not reach
// is a read error of the package, not a missing entry.
TEST(Package, ADirectoryCutShortIsReportedAsUnreadable) {
  const Bytes cut = empty_package(16, 54, 99) +
                    le32(1) + text("a") + le32(75) + le32(75) + le32(99) + le32(3) +  // entry at 54
                    le32(0) + text("xyz") + zeros(13) + le32(3) +                     // block at 75
                    le32(1) + text("b") + le32(123);                                  // entry at 99, cut
  for (INT_U8 cache : {0, 1}) {
    Dir dir;
    put(dir, "cut.pkg", cut);
    PACKAGE package(&dir.folder, "cut.pkg", 0, -1, cache);
    ASSERT_TRUE(package.file);
    EXPECT_EQ(package.directory_damaged, cache);
    PACKAGE_ENTRY entry;
    ASSERT_TRUE(package.look_up_entry("a", &entry)) << int(cache);
    for (const char* name : {"b", "zzz"}) {
      EXPECT_FALSE(package.look_up_entry(name, &entry)) << name;
      EXPECT_EQ(last_error_code, 4103) << name << " cache " << int(cache);
      EXPECT_STREQ(get_last_error_text(), "Error: Unable to read from file cut.pkg.");
      EXPECT_FALSE(package.extract(&dir.folder, "out", name));
      EXPECT_EQ(last_error_code, 4103);
      EXPECT_FALSE(zt::file_exists(dir / "out"));
    }
    ASSERT_TRUE(package.extract(&dir.folder, "out", "a"));
    EXPECT_EQ(zt::read_text(dir / "out"), "xyz");
  }
}

// Two entries of three bytes each at block size 16, in the order given.
Bytes two_entries(const char* first, const char* first_body, const char* second, const char* second_body) {
  return empty_package(16, 54, 99) +
         le32(1) + text(first) + le32(75) + le32(75) + le32(99) + le32(3) +    // entry at 54
         le32(0) + text(first_body) + zeros(13) + le32(3) +                    // block at 75
         le32(1) + text(second) + le32(120) + le32(120) + le32(0) + le32(3) +  // entry at 99
         le32(0) + text(second_body) + zeros(13) + le32(3);                    // block at 120
}

// A package rewritten in place while its directory is held (the same size,
// the entries in another order): the directory is read again and each name
// gets the bytes it has now. An unchanged file costs no read.
TEST(Package, AHeldDirectoryFollowsAPackageRewrittenInPlace) {
  Dir dir;
  put(dir, "p.pkg", two_entries("a", "aaa", "b", "bbb"));
  // Older than any rewrite, which cannot then keep the same times.
  const struct timespec old_times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "p.pkg").c_str(), old_times, 0), 0);
  PACKAGE package(&dir.folder, "p.pkg", 0, -1, 0);
  package.keep_directory();
  {
    COUNTED_READS counted;
    EXPECT_FALSE(package.refresh_directory());
    EXPECT_EQ(package_reads, 0);
  }
  put(dir, "p.pkg", two_entries("b", "BBB", "a", "AAA"));
  EXPECT_TRUE(package.refresh_directory());
  EXPECT_FALSE(package.refresh_directory());
  PACKAGE_ENTRY entry;
  ASSERT_TRUE(package.find_entry("a", &entry));
  EXPECT_EQ(entry.position, 99u);
  ASSERT_TRUE(package.extract(&dir.folder, "out", "a"));
  EXPECT_EQ(zt::read_text(dir / "out"), "AAA");
  ASSERT_TRUE(package.extract(&dir.folder, "out", "b"));
  EXPECT_EQ(zt::read_text(dir / "out"), "BBB");

  // Rewritten into something that is no package: every lookup says so.
  put(dir, "p.pkg", text("not a package"));
  EXPECT_TRUE(package.refresh_directory());
  EXPECT_FALSE(package.look_up_entry("a", &entry));
  EXPECT_STREQ(get_last_error_text(), "Error: Unable to read from file p.pkg.");
}

}  // namespace

namespace {

// A FIFO (or another file that is not a regular one) where the package
// should be: refused at once, with or without create, and left as it is.
TEST(Package, AFifoIsRefusedWithoutOpeningIt) {
  Dir dir;
  ASSERT_EQ(mkfifo((dir / "p.pkg").c_str(), 0644), 0);
  for (INT_U8 create : {0, 1}) {
    SCOPED_TRACE(int(create));
    const zt::ChildResult child = zt::run_in_child(
        [&] {
          PACKAGE package(&dir.folder, "p.pkg", create, 16, 1);
          printf("file %d error %d\n", package.file != nullptr, last_error_code);
        });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, "file 0 error 4103\n");
  }
  struct stat st;
  ASSERT_EQ(lstat((dir / "p.pkg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

std::vector<uint64_t> copies_seen;
void record_copy(PACKAGE*, INT_U64 copied, INT_U32 size) {
  copies_seen.push_back(copied);
  copies_seen.push_back(size);
}

// The copy hook runs after each block with data has reached the output, so
// a test can change the package between two blocks of one copy.
TEST(Package, TheCopyHookRunsAfterEachBlock) {
  Dir dir;
  put(dir, "f", zeros(40));
  put(dir, "empty", {});
  PACKAGE package(&dir.folder, "p.pkg", 1, 16);
  ASSERT_TRUE(package.store_file(&dir.folder, "f"));
  ASSERT_TRUE(package.store_file(&dir.folder, "empty"));
  copies_seen.clear();
  package_copy_hook = record_copy;
  const bool copied = package.extract(&dir.folder, "g", "f");
  const bool empty_copied = package.extract(&dir.folder, "e", "empty");
  package_copy_hook = package_copy_hook_none;
  EXPECT_TRUE(copied);
  EXPECT_TRUE(empty_copied);
  EXPECT_EQ(copies_seen, (std::vector<uint64_t>{16, 40, 32, 40, 40, 40}));
  EXPECT_EQ(zt::read_bytes(dir / "g"), zeros(40));
}

}  // namespace

namespace {

// The seam of the race below: this program's own open(), which the
// library's calls reach before the C library's. Armed for one path, it
// exchanges that name with another just before or just after the real open,
// the two moments a writer of the folder can hit.
enum SWAP_MOMENT { kSwapNever = -1, kSwapBeforeOpen = 0, kSwapAfterOpen = 1 };
std::atomic<int> swap_moment{kSwapNever};
std::string swap_name, swap_other;

void exchange_names() {
  ASSERT_EQ(renameat2(AT_FDCWD, swap_name.c_str(), AT_FDCWD, swap_other.c_str(), RENAME_EXCHANGE), 0);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  using REAL_OPEN = int (*)(const char*, int, ...);
  static const REAL_OPEN real_open = reinterpret_cast<REAL_OPEN>(dlsym(RTLD_NEXT, "open"));
  const int moment = swap_moment.load();
  const bool armed = moment != kSwapNever && swap_name == path;
  if (armed && moment == kSwapBeforeOpen) exchange_names();
  const int fd = real_open(path, flags, mode);
  if (armed && moment == kSwapAfterOpen) exchange_names();
  return fd;
}

namespace {

// A FIFO swapped in for the package: swapped in just before the open, the
// opening refuses it at once (the open itself does not wait for a writer);
// just after the open, the package opened is the regular file and reads as
// one. Either way the opening ends, in a child that an alarm ends should it
// hang.
TEST(Package, AFifoSwappedInAtAnyMomentNeverHoldsTheOpening) {
  Dir dir;
  put(dir, "p.pkg", one_entry_package());
  ASSERT_EQ(mkfifo((dir / "other").c_str(), 0644), 0);
  swap_name = dir / "p.pkg";
  swap_other = dir / "other";
  const zt::ChildResult child = zt::run_in_child([&] {
    for (int moment : {kSwapBeforeOpen, kSwapAfterOpen}) {
      swap_moment = moment;
      PACKAGE package(&dir.folder, "p.pkg", 0, -1, 0);
      swap_moment = kSwapNever;
      printf("moment %d: file %d error %d", moment, package.file != nullptr, package.file ? 0 : last_error_code);
      if (package.file) {
        printf(" extracted %d", package.extract(&dir.folder, "a.out", "a") ? 1 : 0);
      }
      printf("\n");
      exchange_names();  // the package back under its name
    }
  });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(child.out, "moment 0: file 0 error 4103\nmoment 1: file 1 error 0 extracted 1\n");
  EXPECT_EQ(zt::read_bytes(dir / "a.out"), (Bytes{'x', 'y', 'z'}));
  struct stat st;
  ASSERT_EQ(lstat((dir / "other").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The two names exchanged in a loop, as a writer of the folder may do, with
// no seam: every opening ends, with the package or refusing it.
TEST(Package, AFifoSwappedInOverAndOverNeverHoldsAnOpening) {
  Dir dir;
  put(dir, "p.pkg", one_entry_package());
  ASSERT_EQ(mkfifo((dir / "other").c_str(), 0644), 0);
  const std::string a = dir / "p.pkg", b = dir / "other";
  const zt::ChildResult child = zt::run_in_child([&] {
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      while (!stop) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    int opened = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
      PACKAGE package(&dir.folder, "p.pkg", 0, -1, 0);
      ++(package.file ? opened : refused);
    }
    stop = true;
    swapper.join();
    printf("ended: %d\n", opened + refused);
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "ended: 3000\n");
}

// The package's descriptor is open close-on-exec.
TEST(Package, ThePackageIsNotInheritedByStartedPrograms) {
  Dir dir;
  put(dir, "p.pkg", one_entry_package());
  PACKAGE package(&dir.folder, "p.pkg");
  ASSERT_TRUE(package.file);
  EXPECT_TRUE(fcntl(fileno(package.file->stream), F_GETFD) & FD_CLOEXEC);
}

}  // namespace

namespace {

// Three entries and a free list of two blocks at block size 16, every link
// where the format puts it: "a" (one block), "b" (two), "c" (one), then the
// free blocks 213 -> 237 with what an entry left in them. Data positions.
Bytes layered_package() {
  return Bytes{0} + text("ZORVPKG") + Bytes{0} + Bytes{1, 0} +
         le32(16) + le32(26) + le32(213) + le32(237) +                              // header at 10
         le32(4) + text("root") + le32(54) + le32(168) + zeros(12) +                // root at 26
         le32(1) + text("a") + le32(75) + le32(75) + le32(99) + le32(3) +           // entry at 54
         le32(0) + text("xyz") + zeros(13) + le32(3) +                              // block at 75
         le32(1) + text("b") + le32(120) + le32(144) + le32(168) + le32(20) +       // entry at 99
         le32(144) + text("0123456789abcdef") + le32(16) +                          // block at 120
         le32(0) + text("ghij") + zeros(12) + le32(4) +                             // block at 144
         le32(1) + text("c") + le32(189) + le32(189) + le32(0) + le32(5) +          // entry at 168
         le32(0) + text("ccccc") + zeros(11) + le32(5) +                            // block at 189
         le32(237) + text("stale bytes, old") + le32(16) +                          // free block at 213
         le32(0) + text("more stale bytes") + le32(16);                             // free block at 237
}
const uint32_t kLayeredLength = 261;  // data positions 0 to 260

void set_u32(Bytes* b, uint32_t position, uint32_t value) {
  const Bytes v = le32(value);
  std::copy(v.begin(), v.end(), b->begin() + position + 1);  // after the byte-order byte
}

// What each entry of p.pkg reads back as, by name, as a reader finds it:
// every name the directory gives, extracted.
std::map<std::string, Bytes> readable_entries(Dir& dir) {
  std::map<std::string, Bytes> readable;
  PACKAGE package(&dir.folder, "p.pkg", 0, -1, 1);
  for (const PACKAGE_ENTRY* e = package.first_cached_entry; e; e = e->next_cached) {
    const std::string name = e->name;
    if (name.size() == e->name_length && !readable.count(name) && package.extract(&dir.folder, "probe", e->name))
      readable[name] = zt::read_bytes(dir / "probe");
  }
  return readable;
}

// A link or count read over and over: a walk that would never end fails
// its reads here instead, and the test says so.
const long kFarTooManyReads = 20000;
long reads_of_one_store = 0;
ssize_t bounded_pread(int fd, void* buffer, size_t count, off_t offset) {
  if (++reads_of_one_store > kFarTooManyReads) {
    errno = EIO;
    return -1;
  }
  return pread(fd, buffer, count, offset);
}

enum STORE_OUTCOME { REFUSED, STORED, BROKEN };

// One store into p.pkg, judged by the bytes on disk: either it is refused
// with the package left byte for byte as it was (4103 naming the package,
// when the package opened at all), or the entry stored reads back and every
// entry that read back before (`readable`, brought up to date) still reads
// back the same.
STORE_OUTCOME store_and_judge(Dir& dir, INT_U8 cache, const std::string& entry, const Bytes& content,
                              std::map<std::string, Bytes>* readable) {
  SCOPED_TRACE("storing " + std::to_string(content.size()) + " bytes as \"" + entry + "\", cache " +
               std::to_string(cache));
  const Bytes before = zt::read_bytes(dir / "p.pkg");
  std::map<std::string, Bytes> expected = *readable;
  put(dir, "src", content);
  bool opened = false, stored = false;
  int error = 0;
  std::string argument;
  {
    const zt::SeamRestore<decltype(package_pread)> kept(package_pread);
    package_pread = bounded_pread;
    reads_of_one_store = 0;
    PACKAGE package(&dir.folder, "p.pkg", 0, -1, cache);
    opened = package.file != nullptr;
    stored = opened && package.store_file(&dir.folder, "src", entry.c_str(), 1);
    error = last_error_code;
    argument = last_error_argument;
  }
  EXPECT_LE(reads_of_one_store, kFarTooManyReads) << "a walk that never ends";
  if (!stored) {
    const bool unchanged = zt::read_bytes(dir / "p.pkg") == before;
    EXPECT_TRUE(unchanged) << "refused, yet the package changed";
    if (opened) {
      EXPECT_EQ(error, 4103);
      EXPECT_EQ(argument, "p.pkg");
    }
    return unchanged ? REFUSED : BROKEN;
  }
  expected[entry] = content;
  *readable = readable_entries(dir);
  const std::map<std::string, Bytes>& after = *readable;
  bool whole = true;
  for (const auto& [name, bytes] : expected) {
    const auto found = after.find(name);
    const bool same = found != after.end() && found->second == bytes;
    EXPECT_TRUE(same) << "stored, yet \"" << name << "\" does not read back as it should";
    whole = whole && same;
  }
  return whole ? STORED : BROKEN;
}

// A few stores in a row, as a seed gives them: a new entry, one of the three
// replaced, another new one. A store into what an earlier one left must hold
// the rule too. Counts each outcome; gives them in order.
std::vector<STORE_OUTCOME> store_in_turn(Dir& dir, INT_U8 cache, unsigned seed, int counts[3]) {
  std::mt19937 random(seed);
  const char* replaced[] = {"a", "b", "c"};
  const std::string names[] = {"new", replaced[random() % 3], "newer"};
  std::map<std::string, Bytes> readable = readable_entries(dir);
  std::vector<STORE_OUTCOME> outcomes;
  for (const std::string& name : names) {
    Bytes content(random() % 50);
    for (uint8_t& byte : content) byte = uint8_t(random());
    outcomes.push_back(store_and_judge(dir, cache, name, content, &readable));
    ++counts[outcomes.back()];
    if (::testing::Test::HasFailure()) break;
  }
  return outcomes;
}

// Thousands of packages are opened, each with a data file's buffer: a small
// one keeps that cheap.
const INT_S32 kSmallBuffer = 4096;

unsigned package_test_seed() {
  const char* text = getenv("ZORV_PACKAGE_SEED");
  return text ? static_cast<unsigned>(strtoul(text, nullptr, 10)) : static_cast<unsigned>(std::random_device()());
}

TEST(Package, LayeredPackageHasTheFormatsLayout) {
  Dir dir;
  put(dir, "p.pkg", layered_package());
  EXPECT_EQ(layered_package().size(), kLayeredLength + 1);
  const std::map<std::string, Bytes> expected = {
      {"a", text("xyz")}, {"b", text("0123456789abcdefghij")}, {"c", text("ccccc")}};
  EXPECT_EQ(readable_entries(dir), expected);
  // Replacing "a" takes the free blocks first.
  put(dir, "src", text("new content for a, 30 bytes..."));
  {
    PACKAGE package(&dir.folder, "p.pkg");
    ASSERT_TRUE(package.store_file(&dir.folder, "src", "a"));
    EXPECT_EQ(package.header.first_free, 75u);
    EXPECT_EQ(package.header.last_free, 75u);
  }
  EXPECT_EQ(zt::read_bytes(dir / "p.pkg").size(), kLayeredLength + 1);
}

// An interrupted copy: the package cut at every length. A store either
// refuses it, unchanged, or leaves every entry readable that was.
TEST(Package, AStoreIntoAPackageCutAtAnyLengthIsRefusedOrReadsBack) {
  const zt::SeamRestore<INT_S32> kept_buffer_size(data_file_default_buffer_size);
  data_file_default_buffer_size = kSmallBuffer;
  const unsigned seed = package_test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (ZORV_PACKAGE_SEED=" + std::to_string(seed) + ")");
  std::mt19937 random(seed);
  const Bytes whole = layered_package();
  int counts[3] = {0, 0, 0};
  for (size_t cut = 1; cut <= whole.size(); ++cut) {
    for (INT_U8 cache : {0, 1}) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " bytes");
      Dir dir;
      put(dir, "p.pkg", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
      store_in_turn(dir, cache, random(), counts);
      if (HasFailure()) return;
    }
  }
  // Whole, it takes every store.
  EXPECT_GE(counts[STORED], 6);
}

// The directory, the chains and the free list damaged: every link and count
// of the package (and both ends of a list at once) set to each kind of value
// a damaged file holds, then random bytes in those fields. The same rule for
// every store, and the same answers with the directory held or not.
TEST(Package, AStoreIntoADamagedPackageIsRefusedOrReadsBack) {
  const zt::SeamRestore<INT_S32> kept_buffer_size(data_file_default_buffer_size);
  data_file_default_buffer_size = kSmallBuffer;
  const unsigned seed = package_test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (ZORV_PACKAGE_SEED=" + std::to_string(seed) + ")");
  std::mt19937 random(seed);
  // Data positions of the fields, each a u32; a pair is set to one value.
  const struct {
    const char* what;
    uint32_t position, also;  // also: 0 or a second field
  } fields[] = {
      {"block size", 10, 0}, {"root position", 14, 0}, {"first free", 18, 0}, {"last free", 22, 0},
      {"both ends of the free list", 18, 22},
      {"root name length", 26, 0}, {"root first entry", 34, 0}, {"root last entry", 38, 0},
      {"root reserved word", 42, 0},
      {"a name length", 54, 0}, {"a first block", 59, 0}, {"a last block", 63, 0}, {"a next entry", 67, 0},
      {"a size", 71, 0}, {"a block's link", 75, 0}, {"a block's count", 95, 0},
      {"b name length", 99, 0}, {"b first block", 104, 0}, {"b last block", 108, 0}, {"b next entry", 112, 0},
      {"b size", 116, 0}, {"both ends of b's chain", 104, 108},
      {"b's first block's link", 120, 0}, {"b's first block's count", 140, 0},
      {"b's last block's link", 144, 0}, {"b's last block's count", 164, 0},
      {"c name length", 168, 0}, {"c first block", 173, 0}, {"c last block", 177, 0}, {"c next entry", 181, 0},
      {"c size", 185, 0}, {"c block's link", 189, 0}, {"c block's count", 209, 0},
      {"first free block's link", 213, 0}, {"first free block's count", 233, 0},
      {"last free block's link", 237, 0}, {"last free block's count", 257, 0},
  };
  // Each kind of value: none, one, inside the magic, the header and the
  // root, the start of each record and block and a place inside each, the
  // end of the file and beyond it, the largest.
  const uint32_t starts[] = {54, 75, 99, 120, 144, 168, 189, 213, 237, kLayeredLength};
  int counts[3] = {0, 0, 0};
  for (const auto& field : fields) {
    std::vector<uint32_t> values = {0, 1, 5, 10, 26, 40, kLayeredLength + 1, 0x7FFFFFF0, 0xFFFFFFFF};
    for (size_t i = 0; i + 1 < std::size(starts); ++i) {
      values.push_back(starts[i]);
      values.push_back(starts[i] + 1 + uint32_t(random() % (starts[i + 1] - starts[i] - 1)));
    }
    values.push_back(kLayeredLength);
    for (uint32_t value : values) {
      SCOPED_TRACE(std::string(field.what) + " set to " + std::to_string(value));
      Bytes damaged = layered_package();
      set_u32(&damaged, field.position, value);
      if (field.also) set_u32(&damaged, field.also, value);
      const unsigned turn = random();
      std::vector<STORE_OUTCOME> outcomes[2];
      for (INT_U8 cache : {0, 1}) {
        Dir dir;
        put(dir, "p.pkg", damaged);
        outcomes[cache] = store_in_turn(dir, cache, turn, counts);
      }
      EXPECT_EQ(outcomes[0], outcomes[1]) << "held and not held";
      if (HasFailure()) return;
    }
  }
  // Random bytes in the records' fields, one to four at a time.
  std::vector<uint32_t> field_bytes;
  for (const auto& field : fields)
    for (uint32_t i = 0; i < 4; ++i) field_bytes.push_back(field.position + i);
  for (int round = 0; round < 300; ++round) {
    Bytes damaged = layered_package();
    std::string what = "bytes";
    for (int n = 1 + int(random() % 4); n > 0; --n) {
      const uint32_t at = field_bytes[random() % field_bytes.size()];
      damaged[at + 1] = uint8_t(random());
      what += " " + std::to_string(at) + "=" + std::to_string(damaged[at + 1]);
    }
    const INT_U8 cache = INT_U8(random() % 2);
    SCOPED_TRACE(what);
    Dir dir;
    put(dir, "p.pkg", damaged);
    store_in_turn(dir, cache, random(), counts);
    if (HasFailure()) return;
  }
  // Some damage leaves what a store relies on as it was.
  EXPECT_GT(counts[STORED], 0);
  EXPECT_GT(counts[REFUSED], 0);
}

// Damage written out by hand: free lists that no store may take blocks from,
// and a record that the root's own bytes hold. A store of a new entry and
// one that replaces "a" are refused (4103), the package left as it was.
TEST(Package, AStoreIntoDamageWrittenByHandIsRefused) {
  const Bytes two = two_entries("a", "xyz", "b", "bee");  // blocks at 75 and 120, 144 bytes of data
  const Bytes two_records(two.begin() + 55, two.end());
  // A block that no record names, as a store that never ended leaves one:
  // the file has room for more than its records and blocks.
  const Bytes unnamed = le32(0) + zeros(16) + le32(0);
  const std::map<std::string, Bytes> a_and_b = {{"a", text("xyz")}, {"b", text("bee")}};
  const struct {
    const char* what;
    Bytes content;
    std::map<std::string, Bytes> readable;
  } cases[] = {
      // What a store once overwrote: "a"'s only block.
      {"free list into a live entry's block", empty_package(16, 54, 99, 75, 75) + two_records + unnamed, a_and_b},
      {"free list into the middle of a live block", empty_package(16, 54, 99, 80, 80) + two_records + unnamed,
       a_and_b},
      {"free list outside the file", empty_package(16, 54, 99, 0x7FFFFFF0, 0x7FFFFFF0) + two_records, a_and_b},
      {"free list into the header", empty_package(16, 54, 99, 3, 3) + two_records, a_and_b},
      {"a free block linking to itself",
       empty_package(16, 54, 99, 144, 144) + two_records + le32(144) + zeros(16) + le32(0), a_and_b},
      {"a free list that ends before its last block", empty_package(16, 54, 99, 144, 120) + two_records + unnamed,
       a_and_b},
      {"a first free block without a last", empty_package(16, 54, 99, 144, 0) + two_records + unnamed, a_and_b},
      // Links are never written before the root: a block there comes only
      // from damage.
      {"a free block before the root",
       Bytes{0} + text("ZORVPKG") + Bytes{0} + Bytes{1, 0} + le32(16) + le32(168) + le32(144) + le32(144) +
           zeros(28) + two_records + unnamed +                          // free block at 144
           le32(4) + text("root") + le32(54) + le32(99) + zeros(12),    // root at 168
       a_and_b},
      // The root's name holds an entry record (no name, no blocks): writing
      // the root back would undo the link to a new entry.
      // The magic, the version and the header are no record's: the root moved
      // to 54, its one record read from the header's own bytes.
      {"a record over the header",
       Bytes{0} + text("ZORVPKG") + Bytes{0} + Bytes{1, 0} + le32(16) + le32(54) + le32(0) + le32(0) +
           zeros(28) + le32(4) + text("root") + le32(10) + le32(10) + zeros(12),
       {}},
      // The root at 14: its name the header's last twelve bytes and six more.
      {"the root over the header",
       Bytes{0} + text("ZORVPKG") + Bytes{0} + Bytes{1, 0} + le32(16) + le32(14) + le32(0) + le32(0) +
           zeros(6) + le32(0) + le32(0) + zeros(12),
       {}},
      // A free block inside a long name, which a record claims whole: taking
      // it would write over the name.
      {"a free block inside a long name",
       empty_package(16, 54, 54, 78, 78) + le32(40) + text(std::string(20, 'n')) + zeros(4) +
           text(std::string(16, 'n')) + le32(114) + le32(114) + le32(0) + le32(3) +  // entry at 54
           le32(0) + text("xyz") + zeros(13) + le32(3),                              // block at 114
       {}},
      {"an entry inside the root's name",
       Bytes{0} + text("ZORVPKG") + Bytes{0} + Bytes{1, 0} + le32(16) + le32(26) + le32(0) + le32(0) +
           le32(20) + zeros(20) + le32(30) + le32(30) + zeros(12),  // root at 26, the entry at 30
       {{"", {}}}},
  };
  for (const auto& c : cases) {
    for (INT_U8 cache : {0, 1}) {
      for (const char* name : {"c", "a"}) {
        SCOPED_TRACE(std::string(c.what) + ", storing \"" + name + "\", cache " + std::to_string(cache));
        Dir dir;
        put(dir, "p.pkg", c.content);
        put(dir, "src", text("new"));
        {
          PACKAGE package(&dir.folder, "p.pkg", 0, -1, cache);
          ASSERT_TRUE(package.file);
          EXPECT_FALSE(package.store_file(&dir.folder, "src", name));
          EXPECT_STREQ(get_last_error_text(), "Error: Unable to read from file p.pkg.");
        }
        EXPECT_EQ(zt::read_bytes(dir / "p.pkg"), c.content);
        EXPECT_EQ(readable_entries(dir), c.readable);
      }
    }
  }
}

std::string shrinking_source;
void shrink_the_source(PACKAGE*, INT_U32, INT_U32, INT_WORD) { EXPECT_EQ(truncate(shrinking_source.c_str(), 0), 0); }

// A held directory's layout is read by its first store only, and kept whole
// by each store of its own that ends well. After one that ended early the
// next store reads it again; once the directory is let go, a store, which
// could link its entry behind nothing, is refused.
TEST(Package, AHeldDirectoryIsReadAgainAfterAStoreThatEndedEarly) {
  const zt::SeamRestore<INT_S32> kept_buffer_size(data_file_default_buffer_size);
  data_file_default_buffer_size = 1024;  // the source is read a piece at a time
  Dir dir;
  put(dir, "p.pkg", layered_package());
  put(dir, "src", text("abc"));
  put(dir, "two", Bytes(32, 't'));  // both free blocks: the stores after it read none
  put(dir, "big", Bytes(4000, 'q'));
  shrinking_source = dir / "big";
  {
    PACKAGE package(&dir.folder, "p.pkg", 0, -1, 1);
    bool stored = false;
    auto reads_of_store = [&](const char* source, const char* entry, PACKAGE_PROGRESS progress) {
      COUNTED_READS counted;
      stored = package.store_file(&dir.folder, source, entry, 1, progress);
      return package_reads;
    };
    EXPECT_GT(reads_of_store("two", "n1", nullptr), 0);
    EXPECT_TRUE(stored);
    EXPECT_EQ(reads_of_store("src", "n2", nullptr), 0);
    EXPECT_TRUE(stored);
    reads_of_store("big", "n3", shrink_the_source);
    EXPECT_FALSE(stored);
    EXPECT_EQ(last_error_code, 4110);
    EXPECT_GT(reads_of_store("src", "n4", nullptr), 0);
    EXPECT_TRUE(stored);
    package.write_directory();
    package.free_directory();
    reads_of_store("src", "n5", nullptr);
    EXPECT_FALSE(stored);
    EXPECT_STREQ(get_last_error_text(), "Error: Unable to read from file p.pkg.");
  }
  const std::map<std::string, Bytes> readable = readable_entries(dir);
  for (const char* name : {"a", "b", "c", "n1", "n2", "n4"}) EXPECT_EQ(readable.count(name), 1u) << name;
  EXPECT_EQ(readable.at("n4"), text("abc"));
  EXPECT_EQ(readable.count("n5"), 0u);
}

// Bytes of a large sparse package, read and written at their data positions.
Bytes bytes_at(const std::string& path, uint64_t position, size_t count) {
  Bytes out(count);
  const int fd = open(path.c_str(), O_RDONLY);
  const ssize_t got = fd < 0 ? -1 : pread(fd, out.data(), count, static_cast<off_t>(position + 1));
  if (fd >= 0) close(fd);
  out.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return out;
}
void put_at(const std::string& path, uint64_t position, const Bytes& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(position + 1)),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}
uint64_t file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

ssize_t failing_pread(int, void*, size_t, off_t) {
  errno = EIO;
  return -1;
}

// Stores in a row by one object that does not hold the directory: the
// layout is read whole once; while the file stays as the last store left it,
// a store only looks its name up. A file changed meanwhile (here "a"'s block
// linked into "b"'s chain, its times another's) is read whole again, and
// the store refused.
TEST(Package, AStoreReadsTheLayoutAgainOnceTheFileChanged) {
  Dir dir;
  put(dir, "p.pkg", layered_package());
  put(dir, "src", text("abc"));
  PACKAGE package(&dir.folder, "p.pkg");
  long first, second;
  {
    COUNTED_READS counted;
    ASSERT_TRUE(package.store_file(&dir.folder, "src", "n1"));
    first = package_reads;
  }
  {
    COUNTED_READS counted;
    ASSERT_TRUE(package.store_file(&dir.folder, "src", "n2"));
    second = package_reads;
  }
  EXPECT_LT(second, first);
  {
    // A lookup that cannot read the directory is no lookup.
    const zt::SeamRestore<decltype(package_pread)> kept(package_pread);
    package_pread = failing_pread;
    const Bytes before = zt::read_bytes(dir / "p.pkg");
    EXPECT_FALSE(package.store_file(&dir.folder, "src", "n3"));
    EXPECT_EQ(last_error_code, 4103);
    EXPECT_EQ(zt::read_bytes(dir / "p.pkg"), before);
  }
  ASSERT_TRUE(package.store_file(&dir.folder, "src", "n4"));
  put_at(dir / "p.pkg", 75, le32(120));
  const struct timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "p.pkg").c_str(), times, 0), 0);
  const Bytes before = zt::read_bytes(dir / "p.pkg");
  EXPECT_FALSE(package.store_file(&dir.folder, "src", "n5"));
  EXPECT_EQ(last_error_code, 4103);
  EXPECT_EQ(zt::read_bytes(dir / "p.pkg"), before);
}

// The disk fills at one write of a store: the write fails at once, or
// after half its bytes (what a file system does at its last free block).
// Only that write fails; writes in place after it find their bytes.
long failing_write = -1;  // the write, counted from 0, that fails; -1: none
bool failure_writes_half = false;
long writes_seen = 0;
ssize_t full_disk_pwrite(int fd, const void* data, size_t count, off_t offset) {
  const long call = writes_seen++;
  if (failing_write >= 0 && call == failing_write && failure_writes_half && count > 1)
    return pwrite(fd, data, count / 2, offset);
  if (failing_write >= 0 && (call == failing_write || (failure_writes_half && call == failing_write + 1))) {
    errno = ENOSPC;
    return -1;
  }
  return pwrite(fd, data, count, offset);
}

// Package writes counted, none failing until a test says which.
struct COUNTED_WRITES {
  COUNTED_WRITES() {
    failing_write = -1;
    failure_writes_half = false;
    writes_seen = 0;
    data_file_pwrite = full_disk_pwrite;
  }
  ~COUNTED_WRITES() {
    data_file_pwrite = pwrite;
    failing_write = -1;
    failure_writes_half = false;
  }
};

// The package's bytes but the data and counts of its free blocks (of 16
// bytes), which no reader and no store reads: a store may have filled them
// before it failed.
Bytes without_free_data(Bytes package, const std::vector<uint32_t>& free_blocks) {
  for (uint32_t block : free_blocks)
    if (package.size() >= block + 1 + 24u) std::fill(package.begin() + block + 5, package.begin() + block + 25, 0);
  return package;
}

// A store that fails at any of its writes leaves the package as it was, byte
// for byte but the data of its free blocks: every entry reads as before, the
// failed one is absent (a replaced one whole), the free list is as it was,
// and the same store made again once there is room takes. Over both packages (with and without free blocks), new and replaced
// entries, contents of every block count, the directory held or not, and
// every write of the store, failed whole or in part.
TEST(Package, AStoreThatFailsAtAnyWriteLeavesThePackageAsItWas) {
  const zt::SeamRestore<INT_S32> kept_buffer_size(data_file_default_buffer_size);
  const COUNTED_WRITES counted;
  data_file_default_buffer_size = kSmallBuffer;
  const struct {
    const char* what;
    Bytes package;
    std::vector<uint32_t> free_blocks;
  } fixtures[] = {{"free blocks", layered_package(), {213, 237}},
                  {"no free blocks", two_entries("a", "xyz", "b", "bee"), {}}};
  int failed = 0;
  for (const auto& fixture : fixtures) {
    for (const char* name : {"new", "a", "b"}) {
      for (size_t length : {0, 5, 16, 20, 40, 50}) {
        Bytes content(length);
        for (size_t i = 0; i < length; ++i) content[i] = uint8_t('A' + i % 26);
        for (INT_U8 cache : {0, 1}) {
          for (bool half : {false, true}) {
            for (long failing = 0;; ++failing) {
              SCOPED_TRACE(std::string(fixture.what) + ", storing " + std::to_string(length) + " bytes as \"" +
                           name + "\", cache " + std::to_string(cache) + ", write " + std::to_string(failing) +
                           (half ? " failing after half its bytes" : " failing"));
              Dir dir;
              put(dir, "p.pkg", fixture.package);
              put(dir, "src", content);
              const std::map<std::string, Bytes> before = readable_entries(dir);
              bool stored;
              long writes_of_store;
              {
                PACKAGE package(&dir.folder, "p.pkg", 0, -1, cache);
                failing_write = failing;
                failure_writes_half = half;
                writes_seen = 0;
                stored = package.store_file(&dir.folder, "src", name);
                writes_of_store = writes_seen;
                failing_write = -1;
              }
              std::map<std::string, Bytes> expected = before;
              expected[name] = content;
              if (stored) {
                // Past the store's last write: nothing failed.
                EXPECT_LE(writes_of_store, failing) << "a store said success through a failed write";
                EXPECT_EQ(readable_entries(dir), expected);
                break;
              }
              ++failed;
              EXPECT_EQ(last_error_code, 4104);
              EXPECT_STREQ(last_error_argument, "p.pkg");
              EXPECT_EQ(without_free_data(zt::read_bytes(dir / "p.pkg"), fixture.free_blocks),
                        without_free_data(fixture.package, fixture.free_blocks))
                  << "failed, yet the package changed";
              {
                PACKAGE package(&dir.folder, "p.pkg", 0, -1, cache);
                EXPECT_TRUE(package.store_file(&dir.folder, "src", name)) << "refused once there is room";
              }
              EXPECT_EQ(readable_entries(dir), expected);
              if (HasFailure() || failing > 50) return;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(failed, 500);
}

std::string source_to_cut;
long progress_calls = 0, cut_at_call = 0;
void cut_the_source(PACKAGE*, INT_U32, INT_U32, INT_WORD) {
  if (++progress_calls == cut_at_call) {
    EXPECT_EQ(truncate(source_to_cut.c_str(), 0), 0);
  }
}

// A source cut short while it is read, before any of its blocks: the store
// says so (4110) and the package is as it was.
TEST(Package, AStoreOfASourceCutShortLeavesThePackageAsItWas) {
  const zt::SeamRestore<INT_S32> kept_buffer_size(data_file_default_buffer_size);
  data_file_default_buffer_size = 1024;  // the source is read a piece at a time
  const Bytes content(4000, 'q');        // 250 blocks of 16
  for (const char* name : {"new", "b"}) {
    for (INT_U8 cache : {0, 1}) {
      for (long call = 1; call <= 250; ++call) {
        SCOPED_TRACE(std::string("storing \"") + name + "\", cache " + std::to_string(cache) +
                     ", the source cut at block " + std::to_string(call));
        Dir dir;
        put(dir, "p.pkg", layered_package());
        put(dir, "src", content);
        source_to_cut = dir / "src";
        progress_calls = 0;
        cut_at_call = call;
        bool stored;
        {
          PACKAGE package(&dir.folder, "p.pkg", 0, -1, cache);
          stored = package.store_file(&dir.folder, "src", name, 1, cut_the_source);
        }
        if (stored) {
          // Cut after its last read: the whole source was taken.
          EXPECT_EQ(readable_entries(dir).at(name), content);
          continue;
        }
        EXPECT_EQ(last_error_code, 4110);
        EXPECT_EQ(without_free_data(zt::read_bytes(dir / "p.pkg"), {213, 237}),
                  without_free_data(layered_package(), {213, 237}));
        if (HasFailure()) return;
      }
    }
  }
}

// A package whose one entry "a" ("xyz") has its block at `block`, the file
// sparse between the entry's record and the block; `free_block`, when not 0,
// a free block of zeros in that gap.
void sparse_package(const std::string& path, uint32_t block, uint32_t free_block = 0) {
  zt::write_bytes(path, empty_package(16, 54, 54, free_block, free_block) +
                            le32(1) + text("a") + le32(block) + le32(block) + le32(0) + le32(3));
  put_at(path, block, le32(0) + text("xyz") + zeros(13) + le32(3));
}

// Past 2 GiB a store writes where the format's positions say: a new entry
// behind the last, a replaced one's new block, the free block it left taken
// by the next store. The bytes on disk, read where each record and block
// must lie, and every entry extracted.
TEST(Package, StoresReachEveryPositionPastTwoGiB) {
  const uint32_t a_block = 0x80000010u;
  const uint32_t end = a_block + 24;  // the package's data length
  for (INT_U8 cache : {0, 1}) {
    SCOPED_TRACE("cache " + std::to_string(cache));
    Dir dir;
    sparse_package(dir / "p.pkg", a_block);
    put(dir, "b", text("0123456789abcdefghij"));
    put(dir, "a2", text("new!"));
    put(dir, "c", text("cc"));
    {
      PACKAGE package(&dir.folder, "p.pkg", 0, -1, cache);
      ASSERT_TRUE(package.file);
      ASSERT_TRUE(package.store_file(&dir.folder, "b"));        // entry at end, blocks behind it
      ASSERT_TRUE(package.store_file(&dir.folder, "a2", "a"));  // a's block at end + 69, its old one free
      ASSERT_TRUE(package.store_file(&dir.folder, "c"));        // entry at end + 93, a's old block
    }
    const std::string pkg = dir / "p.pkg";
    EXPECT_EQ(file_size(pkg), 1 + uint64_t(end) + 114);
    EXPECT_EQ(bytes_at(pkg, 10, 16), le32(16) + le32(26) + le32(0) + le32(0));  // the free list taken
    EXPECT_EQ(bytes_at(pkg, 26, 16), le32(4) + text("root") + le32(54) + le32(end + 93));
    EXPECT_EQ(bytes_at(pkg, 54, 21), le32(1) + text("a") + le32(end + 69) + le32(end + 69) + le32(end) + le32(4));
    EXPECT_EQ(bytes_at(pkg, end, 114),
              le32(1) + text("b") + le32(end + 21) + le32(end + 45) + le32(end + 93) + le32(20) +  // entry b
                  le32(end + 45) + text("0123456789abcdef") + le32(16) +                         // its blocks
                  le32(0) + text("ghij") + zeros(12) + le32(4) +
                  le32(0) + text("new!") + zeros(12) + le32(4) +                                 // a's block
                  le32(1) + text("c") + le32(a_block) + le32(a_block) + le32(0) + le32(2));      // entry c
    EXPECT_EQ(bytes_at(pkg, a_block, 24), le32(0) + text("cc") + zeros(14) + le32(2));
    EXPECT_EQ(readable_entries(dir),
              (std::map<std::string, Bytes>{{"a", text("new!")}, {"b", text("0123456789abcdefghij")},
                                            {"c", text("cc")}}));
  }
}

// The source of a store, made longer at the store's first read of the
// package (after its size was taken).
std::string growing_source;
ssize_t growing_pread(int fd, void* buffer, size_t count, off_t offset) {
  if (!growing_source.empty()) {
    zt::write_text(growing_source, "bbb and more");
    growing_source.clear();
  }
  return pread(fd, buffer, count, offset);
}

// A store that would pass the format's end (the file's last offset
// 0xFFFFFFFF) is refused before it writes anything, the package unchanged;
// one that ends right there is made, and so is one that fits thanks to a
// free block.
TEST(Package, AStorePastTheFormatsEndIsRefusedBeforeItWrites) {
  const COUNTED_WRITES counted;
  const uint64_t last_data = 0xFFFFFFFEull;  // the data length at which the file ends at 0xFFFFFFFF
  // "b" holds 3 bytes: a record of 21 bytes and one block of 24.
  const struct {
    const char* what;
    uint64_t room;
    uint32_t free_block;
    bool stored;
    bool grows;  // the source grows while the package is read
  } cases[] = {
      {"room for the record and the block", 45, 0, true, false},
      {"a byte short", 44, 0, false, false},
      {"a byte short, with a free block", 44, 75, true, false},
      {"room for the record only", 21, 75, true, false},
      {"no room for the record", 20, 75, false, false},
      // What it holds beyond the size taken is left out, in one more block,
      // empty, which has no room: found out by writing, then taken back.
      {"room for the record and the block, the source growing", 45, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Dir dir;
    const std::string pkg = dir / "p.pkg";
    const uint32_t a_block = static_cast<uint32_t>(last_data - c.room - 24);
    sparse_package(pkg, a_block, c.free_block);
    put(dir, "b", text("bbb"));
    const Bytes head = bytes_at(pkg, 0, 99), tail = bytes_at(pkg, a_block, 24);
    const uint64_t size = file_size(pkg);
    bool stored;
    {
      PACKAGE package(&dir.folder, "p.pkg");
      ASSERT_TRUE(package.file);
      const zt::SeamRestore<decltype(package_pread)> kept_pread(package_pread);
      if (c.grows) {
        growing_source = dir / "b";
        package_pread = growing_pread;
      }
      writes_seen = 0;
      stored = package.store_file(&dir.folder, "b");
      EXPECT_EQ(stored, c.stored);
    }
    if (!stored) {
      if (!c.grows) {
        EXPECT_EQ(writes_seen, 0) << "refused, yet written";
      }
      EXPECT_EQ(last_error_code, 4104);
      EXPECT_EQ(file_size(pkg), size);
      EXPECT_EQ(bytes_at(pkg, 0, 99), head);
      EXPECT_EQ(bytes_at(pkg, a_block, 24), tail);
      continue;
    }
    EXPECT_LE(file_size(pkg), 0xFFFFFFFFull);
    PACKAGE package(&dir.folder, "p.pkg");
    ASSERT_TRUE(package.extract(&dir.folder, "out", "b"));
    EXPECT_EQ(zt::read_bytes(dir / "out"), text("bbb"));
    ASSERT_TRUE(package.extract(&dir.folder, "out", "a"));
    EXPECT_EQ(zt::read_bytes(dir / "out"), text("xyz"));
  }
}

}  // namespace
