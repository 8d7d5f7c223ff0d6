// pkgtool as a developer runs it: exit codes, one-line errors, golden bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes empty_package(uint32_t block_size, uint32_t first = 0, uint32_t last = 0) {
  // Lays out a package with no entries: the leading bytes, version 1 as the middle byte of
  // {0,1,0}, the block size, and the positions of the first and last entry (0 when there are
  // none). The code's own notes say "entry at 54" for the entry that starts at Bytes index 55, so
  // every link written in the package is one less than its index into these Bytes.
  return Bytes{0} + text("ZORVPKG") + Bytes{0, 1, 0} + le32(block_size) + le32(26) + le32(0) + le32(0) +
         le32(4) + text("root") + le32(first) + le32(last) + Bytes(12, 0);
}

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs pkgtool with the arguments, each quoted for the shell. A run that
// never ends (a damaged package read in a loop) is stopped and fails on its
// status, however slow the machine.
ToolRun pkgtool(const std::vector<std::string>& args) {
  // timeout ends pkgtool after 300 seconds, so a run that loops fails on its status instead of
  // hanging the test.
  std::string command = "timeout 300 '" ZORV_BUILD_DIR "/pkgtool'";
  for (const std::string& a : args) {
    std::string q = "'";
    // Each single quote becomes '\'' (close the quote, add an escaped quote, reopen it), so it's
    // is passed as 'it'\''s'. Nothing inside single quotes is expanded, so an argument such as
    // $APP arrives as written.
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + q + "'";
  }
  std::string err_path = zt::sandbox() + "/pkgtool.err";
  ToolRun r;
  // Only standard error goes to the file; zt::sh captures standard output into r.out. Every call
  // reuses the same file, so r.err holds this run's errors only.
  r.status = zt::sh(command + " 2>'" + err_path + "'", &r.out);
  r.err = zt::read_text(err_path);
  return r;
}

// One line on standard error, nothing on standard output.
void expect_error(const ToolRun& r, const std::string& fragment) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  ASSERT_FALSE(r.err.empty());
  // The ASSERT above rules out an empty r.err, so size() - 1 cannot wrap. The first newline must
  // be the last character: exactly one line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find(fragment), std::string::npos) << r.err;
}

TEST(Pkgtool, CreateAddListExtract) {
  std::string d = zt::make_temp_dir("tool");
  std::string pkg = d + "/p.pkg";
  ASSERT_EQ(pkgtool({"create", pkg, "--block-size", "16"}).status, 0);
  EXPECT_EQ(zt::read_bytes(pkg), empty_package(16));
  zt::write_text(d + "/a", "xyz");
  ASSERT_EQ(pkgtool({"add", pkg, d + "/a"}).status, 0);
  // After adding "xyz", the header's first and last entry are both 54. The entry is name length 1,
  // "a", first and last block 75, next entry 0, size 3. One block follows: next 0, "xyz" padded
  // with 13 zeros to the 16-byte block size, and a used count of 3.
  EXPECT_EQ(zt::read_bytes(pkg), empty_package(16, 54, 54) + le32(1) + text("a") + le32(75) + le32(75) +
                                     le32(0) + le32(3) + le32(0) + text("xyz") + Bytes(13, 0) + le32(3));
  zt::write_text(d + "/b", "second file");
  // The third argument is the name stored in the package, in place of the file's own name "b".
  ASSERT_EQ(pkgtool({"add", pkg, d + "/b", "odd\tname\nwith\\"}).status, 0);
  ToolRun listed = pkgtool({"list", pkg});
  EXPECT_EQ(listed.status, 0);
  // list prints the size, a tab and the name, writing a tab, a newline and a backslash in the name
  // as \t, \n and \\.
  EXPECT_EQ(listed.out, "3\ta\n11\todd\\tname\\nwith\\\\\n");
  ASSERT_EQ(pkgtool({"extract", pkg, "odd\tname\nwith\\", d + "/out"}).status, 0);
  EXPECT_EQ(zt::read_text(d + "/out"), "second file");
  // Adding under an existing name replaces the entry.
  zt::write_text(d + "/a2", "replaced");
  ASSERT_EQ(pkgtool({"add", pkg, d + "/a2", "a"}).status, 0);
  ASSERT_EQ(pkgtool({"extract", pkg, "a", d + "/a.out"}).status, 0);
  EXPECT_EQ(zt::read_text(d + "/a.out"), "replaced");
}

TEST(Pkgtool, DefaultBlockSizeAndLiteralPaths) {
  std::string d = zt::make_temp_dir("tool");
  ASSERT_EQ(mkdir((d + "/$APP").c_str(), 0755), 0);
  std::string pkg = d + "/$APP/x.pkg";
  ASSERT_EQ(pkgtool({"create", pkg}).status, 0);
  // With no --block-size, create uses 524288.
  EXPECT_EQ(zt::read_bytes(pkg), empty_package(524288));
}

TEST(Pkgtool, Errors) {
  std::string d = zt::make_temp_dir("tool");
  std::string pkg = d + "/p.pkg";
  ASSERT_EQ(pkgtool({"create", pkg, "--block-size", "16"}).status, 0);
  zt::write_text(d + "/notpkg", "this is plainly not a package file");
  // The same header as empty_package(16) except the version byte is 2. The 20 zero bytes fill the
  // first-entry link, the last-entry link and the 12 bytes after them.
  zt::write_bytes(d + "/v2.pkg", Bytes{0} + text("ZORVPKG") + Bytes{0, 2, 0} + le32(16) + le32(26) + le32(0) +
                                     le32(0) + le32(4) + text("root") + Bytes(20, 0));
  expect_error(pkgtool({"create", pkg}), "exists");
  // A create refused because the file exists must leave that file byte for byte as it was.
  EXPECT_EQ(zt::read_bytes(pkg), empty_package(16));
  expect_error(pkgtool({"create", d + "/q.pkg", "--block-size", "0"}), "block size");
  expect_error(pkgtool({"create", d + "/q.pkg", "--block-size", "12x"}), "block size");
  expect_error(pkgtool({"list", d + "/notpkg"}), "does not appear to be a package");
  expect_error(pkgtool({"list", d + "/v2.pkg"}), "unsupported package version");
  expect_error(pkgtool({"list", d + "/missing.pkg"}), "not found");
  // Damaged is said of a file's content only.
  zt::write_bytes(d + "/cut.pkg", Bytes{0} + text("ZORVPKG") + Bytes{0, 1, 0} + le32(16));
  expect_error(pkgtool({"add", d + "/cut.pkg", d + "/notpkg"}), "cut.pkg is damaged: Error: Unable to read");
  ASSERT_EQ(mkdir((d + "/dir.pkg").c_str(), 0755), 0);
  const ToolRun folder = pkgtool({"list", d + "/dir.pkg"});
  expect_error(folder, "Unable to read from file dir.pkg");
  // A folder given as the package is an error in reading. "damaged" is kept for a file whose
  // content is bad.
  EXPECT_EQ(folder.err.find("damaged"), std::string::npos) << folder.err;
  expect_error(pkgtool({"extract", pkg, "nothing", d + "/o"}), "nothing not found in package");
  expect_error(pkgtool({"add", pkg, d + "/no-such-file"}), "no-such-file");
  expect_error(pkgtool({"frobnicate", pkg}), "usage");
  expect_error(pkgtool({"list"}), "usage");
}

TEST(Pkgtool, FileBeyondThirtyTwoBitSizesIsRefused) {
  std::string d = zt::make_temp_dir("tool");
  std::string pkg = d + "/p.pkg";
  ASSERT_EQ(pkgtool({"create", pkg}).status, 0);
  // 4294967296 is 2^32, one byte more than a 32-bit size can hold. truncate makes the file sparse,
  // so it takes no disk space.
  ASSERT_EQ(zt::sh("truncate -s 4294967296 '" + d + "/huge'"), 0);  // sparse
  expect_error(pkgtool({"add", pkg, d + "/huge"}), "too large");
  EXPECT_EQ(zt::read_bytes(pkg), empty_package(524288));
}

TEST(Pkgtool, DamagedPackagesAndFullDisks) {
  std::string d = zt::make_temp_dir("tool");
  Bytes good = empty_package(16, 54, 54) + le32(1) + text("a") + le32(75) + le32(75) + le32(0) + le32(3) +
               le32(0) + text("xyz") + Bytes(13, 0) + le32(3);
  struct Case {
    const char* what;
    size_t offset;
    Bytes value;
    size_t cut;
  } cases[] = {
      {"cut inside the block", 0, {}, 90},
      {"block links to itself", 76, le32(75), 0},
      {"used count above the block size", 96, le32(1000), 0},
      {"huge name length", 55, le32(0xFFFFFFF0), 0},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    // The value overwrites bytes in place at the Bytes index. A cut of 90 then ends the file
    // within the block's 16 data bytes, which run from index 80 to 95.
    std::copy(c.value.begin(), c.value.end(), bad.begin() + c.offset);
    if (c.cut) bad.resize(c.cut);
    zt::write_bytes(d + "/bad.pkg", bad);
    ToolRun r = pkgtool({"extract", d + "/bad.pkg", "a", d + "/out"});
    EXPECT_EQ(r.status, 1) << c.what;
    // An empty fragment checks only the shape of the failure: status 1, nothing on standard
    // output, one line on standard error.
    expect_error(r, "");
    if (zt::file_exists(d + "/out")) {
      // However the damage is read, no more than the entry's 3 bytes may reach the output file.
      EXPECT_LE(zt::read_bytes(d + "/out").size(), 3u) << c.what;
    }
  }
  zt::write_bytes(d + "/good.pkg", good);
  // Every write to /dev/full fails. The message names the file by its base name.
  expect_error(pkgtool({"extract", d + "/good.pkg", "a", "/dev/full"}), "Unable to write to file full");
}

}  // namespace

namespace {

// The disk fills during an add: it fails, the package stays as it was, and
// once there is room the same add is made.
TEST(Pkgtool, AddThatCannotBeWrittenFails) {
  std::string d = zt::make_temp_dir("tool");
  std::string pkg = d + "/p.pkg";
  ASSERT_EQ(pkgtool({"create", pkg, "--block-size", "1024"}).status, 0);
  zt::write_text(d + "/small", "small file");
  ASSERT_EQ(pkgtool({"add", pkg, d + "/small"}).status, 0);
  const Bytes before = zt::read_bytes(pkg);
  zt::write_text(d + "/big", std::string(6000, 'b'));
  // At most 2 KiB per file, and the signal that would end the program ignored:
  // the store's writes fail.
  std::string err_path = d + "/err";
  // trap '' XFSZ makes the shell ignore SIGXFSZ, so pkgtool inherits that, and a write past the
  // ulimit returns an error instead of ending the process.
  int status = zt::sh("trap '' XFSZ; ulimit -f 2; '" ZORV_BUILD_DIR "/pkgtool' add '" + pkg + "' '" + d +
                      "/big' 2>'" + err_path + "'");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(zt::read_text(err_path), "pkgtool: Error: Unable to write to file p.pkg.\n");
  EXPECT_EQ(zt::read_bytes(pkg), before);
  // The same add, run again without the limit, must succeed on the package left untouched above.
  ASSERT_EQ(pkgtool({"add", pkg, d + "/big"}).status, 0);
  const ToolRun list = pkgtool({"list", pkg});
  EXPECT_EQ(list.out, "10\tsmall\n6000\tbig\n");
  ASSERT_EQ(pkgtool({"extract", pkg, "big", d + "/out"}).status, 0);
  EXPECT_EQ(zt::read_text(d + "/out"), std::string(6000, 'b'));
}

}  // namespace

namespace {

// An entry as a user extracts it: whether that worked, and its bytes.
struct Extracted {
  bool ok;
  Bytes bytes;
};
Extracted extracted(const std::string& pkg, const std::string& name, const std::string& out) {
  const ToolRun r = pkgtool({"extract", pkg, name, out});
  // The bytes are read only when the extract succeeded. out is shared between calls, so on a
  // failure it could still hold an earlier entry's bytes.
  return {r.status == 0, r.status == 0 ? zt::read_bytes(out) : Bytes()};
}

// A package of two entries, as an interrupted copy leaves it: cut at each
// length. Adding a third file is refused, naming the package, with the
// package left byte for byte as it was; or the file reads back, and so does
// every entry that read back before.
TEST(Pkgtool, AddToAPackageCutAtAnyLengthIsRefusedOrReadsBack) {
  std::string d = zt::make_temp_dir("tool");
  const std::string whole_pkg = d + "/whole.pkg", pkg = d + "/p.pkg";
  ASSERT_EQ(pkgtool({"create", whole_pkg, "--block-size", "16"}).status, 0);
  zt::write_text(d + "/first.txt", std::string(40, 'f'));
  zt::write_text(d + "/second.txt", std::string(10, 's'));
  const Bytes third = text("the third file\n");
  zt::write_bytes(d + "/third", third);
  ASSERT_EQ(pkgtool({"add", whole_pkg, d + "/first.txt"}).status, 0);
  ASSERT_EQ(pkgtool({"add", whole_pkg, d + "/second.txt"}).status, 0);
  const Bytes f16(16, 'f');
  // first.txt's 40 bytes fill three 16-byte blocks, 16 + 16 + 8, linked 83 → 107 → 131 → 0. The
  // last block's used count is 8.
  const Bytes whole = empty_package(16, 54, 155) +
                      le32(9) + text("first.txt") + le32(83) + le32(131) + le32(155) + le32(40) +  // entry at 54
                      le32(107) + f16 + le32(16) + le32(131) + f16 + le32(16) +                   // blocks at 83, 107
                      le32(0) + Bytes(8, 'f') + Bytes(8, 0) + le32(8) +                           // block at 131
                      le32(10) + text("second.txt") + le32(185) + le32(185) + le32(0) + le32(10) +  // entry at 155
                      le32(0) + Bytes(10, 's') + Bytes(6, 0) + le32(10);                          // block at 185
  ASSERT_EQ(zt::read_bytes(whole_pkg), whole);
  // 210 = 55 header bytes, then 29 + 3 × 24 for first.txt, then 30 + 24 for second.txt.
  ASSERT_EQ(whole.size(), 210u);
  int refused = 0, stored = 0;
  // Runs from a 1-byte cut up to the whole package. At 210 the cut is the intact file.
  for (size_t cut = 1; cut <= whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " bytes");
    const Bytes cut_bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
    zt::write_bytes(pkg, cut_bytes);
    const ToolRun r = pkgtool({"add", pkg, d + "/third"});
    if (r.status != 0) {
      expect_error(r, "p.pkg is damaged: Error: Unable to read from file p.pkg.");
      EXPECT_EQ(zt::read_bytes(pkg), cut_bytes);
      ++refused;
      continue;
    }
    ++stored;
    const Extracted added = extracted(pkg, "third", d + "/out");
    EXPECT_TRUE(added.ok && added.bytes == third) << "stored, yet it does not read back";
    // The add above may have changed p.pkg, so the cut bytes are rewritten to before.pkg to see
    // what read back before the add.
    zt::write_bytes(d + "/before.pkg", cut_bytes);
    for (const char* name : {"first.txt", "second.txt"}) {
      const Extracted before = extracted(d + "/before.pkg", name, d + "/out");
      // An entry that could not be read from the cut copy is not required to read back after the
      // add.
      if (!before.ok) continue;
      const Extracted after = extracted(pkg, name, d + "/out");
      EXPECT_TRUE(after.ok && after.bytes == before.bytes) << name << " read back before, and not now";
    }
    // Stops at the first cut that fails, instead of reporting the same fault for every remaining
    // length.
    if (HasFailure()) break;
  }
  // Whole, it takes the file.
  EXPECT_EQ(refused + stored, 210);
  // The uncut package, at least, must take the third file.
  EXPECT_GE(stored, 1);
}

}  // namespace
