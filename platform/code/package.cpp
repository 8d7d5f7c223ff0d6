// Package container: opening, directory, extraction, storing, entry files.
#include "package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>

#include "debug_stream.h"
#include "errors.h"
#include "output_file.h"

#define PACKAGE_ERROR(code, argument) package_error((code), (argument), __LINE__)

namespace {

// A soft error, also reported to the "ZORV Platform" stream.
void package_error(INT_U16 code, const char* argument, INT_S32 line) {
  set_last_error(code, argument);
  if (DEBUG_STREAM* stream = platform_debug_stream())
    stream->report("code/package", line, get_error_code_text(code, argument));
}

const char MAGIC[8] = {'Z', 'O', 'R', 'V', 'P', 'K', 'G', 0};
enum {
  ENTRY_FIXED_SIZE = 20,  // name length and four links
  BLOCK_OVERHEAD = 8,     // next link and used count
  ROOT_FIXED_SIZE = 24,   // name length and five words
  HEADER_SIZE = 16,
  NAME_FIELD_SIZE = 256
};

char* copy_name(const char* text, size_t length) {
  char* copy = new (std::nothrow) char[length + 1];
  if (!copy) return nullptr;
  memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

}  // namespace

ssize_t (*package_pread)(int fd, void* buffer, size_t count, off_t offset) = pread;

void package_copy_hook_none(PACKAGE*, INT_U64, INT_U32) {}
void (*package_copy_hook)(PACKAGE* package, INT_U64 copied, INT_U32 size) = package_copy_hook_none;

namespace {

bool pread_exactly(int fd, void* out, size_t count, off_t at) {
  char* p = static_cast<char*>(out);
  while (count > 0) {
    ssize_t got = package_pread(fd, p, count, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    at += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

// Reads up to `count` bytes at `at`; the number read, short only at the end
// of the file; -1 on an error.
ssize_t pread_some(int fd, void* out, size_t count, off_t at) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = package_pread(fd, static_cast<char*>(out) + done, count - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// The links of a block chain, read with as few system calls as the layout
// allows. A block is [next link][data][used count]; the used count of one
// block and the next link of the block right behind it are adjacent, so both
// come in one read, and when the chain continues with that block (as it does
// wherever a file was stored in one go) its link needs no read of its own.
struct CHAIN_READER {
  int fd;
  off_t base;  // file offset of position 0
  INT_U32 block_size;
  bool swap;
  INT_U64 ahead_position = 0;  // the block whose link `ahead_link` holds; 0 = none
  INT_U32 ahead_link = 0;

  INT_U32 word(const INT_U8* p) const {
    INT_U32 v;
    memcpy(&v, p, 4);
    return swap ? __builtin_bswap32(v) : v;
  }

  // The caller has checked that the whole block lies inside the file.
  bool read(INT_U32 position, INT_U32* next, INT_U32* used) {
    const off_t raw = base + static_cast<off_t>(position);
    INT_U8 bytes[8];
    if (position == ahead_position) {
      *next = ahead_link;
    } else {
      if (!pread_exactly(fd, bytes, 4, raw)) return false;
      *next = word(bytes);
    }
    ahead_position = 0;
    const ssize_t got = pread_some(fd, bytes, 8, raw + 4 + static_cast<off_t>(block_size));
    if (got < 4) return false;
    *used = word(bytes);
    if (got == 8) {
      ahead_position = static_cast<INT_U64>(position) + BLOCK_OVERHEAD + block_size;
      ahead_link = word(bytes + 4);
    }
    return true;
  }

  // A whole block from `got` bytes of the file at its position: its link,
  // its data (from offset 4) and its used count, and the next block's link
  // when the bytes reach it.
  bool take_whole(INT_U32 position, const INT_U8* bytes, size_t got, INT_U32* next, INT_U32* used) {
    if (got < static_cast<size_t>(block_size) + 8) return false;
    *next = word(bytes);
    *used = word(bytes + 4 + block_size);
    ahead_position = 0;
    if (got >= static_cast<size_t>(block_size) + 12) {
      ahead_position = static_cast<INT_U64>(position) + BLOCK_OVERHEAD + block_size;
      ahead_link = word(bytes + 8 + block_size);
    }
    return true;
  }

  // A whole block and the next one's link in one read, into `bytes`
  // (block_size + 12 long).
  bool read_whole(INT_U32 position, INT_U8* bytes, INT_U32* next, INT_U32* used) {
    const ssize_t got = pread_some(fd, bytes, block_size + 12, base + static_cast<off_t>(position));
    return got >= 0 && take_whole(position, bytes, static_cast<size_t>(got), next, used);
  }
};

// Entries that fit one block no larger than this are read whole and
// written: one read and one write instead of two reads and an in-kernel
// copy, which costs more than a write for a few kilobytes.
const INT_U32 kWholeBlockRead = 64 * 1024;
// Read ahead at a time by a walk over the entry records.
const size_t kRecordWindowBytes = 64 * 1024;
// Records further apart than this (each entry's data between them) are read
// one at a time: a window would carry the data through memory for nothing.
const INT_U64 kFarRecordBytes = 2 * 1024;

enum COPY_RESULT { COPIED, READ_FAILED, WRITE_FAILED };

// Copies count bytes at offset `at` of one file to the end of another, inside
// the kernel where it can; through `buffer` (at least count bytes, allocated
// on demand) where it cannot.
COPY_RESULT copy_range(int from, off_t at, int to, size_t count, PACKAGE_BLOCK* buffer, size_t buffer_size) {
  while (count > 0) {
    off_t in = at;
    ssize_t copied = copy_file_range(from, &in, to, nullptr, count, 0);
    if (copied > 0) {
      at += copied;
      count -= static_cast<size_t>(copied);
      continue;
    }
    if (copied == 0) return READ_FAILED;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
    return WRITE_FAILED;
  }
  if (count == 0) return COPIED;
  if (!buffer->data) buffer->data = new (std::nothrow) INT_U8[buffer_size];
  if (!buffer->data) return WRITE_FAILED;
  if (!pread_exactly(from, buffer->data, count, at)) return READ_FAILED;
  return write_whole(to, buffer->data, count) ? COPIED : WRITE_FAILED;
}

// The byte ranges that a package's records and blocks take, gathered to
// show that each lies inside the file and none overlaps another.
struct LAYOUT {
  INT_U64 length;  // of the package's data
  INT_U64 claimed = 0;
  std::vector<std::pair<INT_U64, INT_U64>>& spans;  // start, end; the package's own, kept for the next check

  LAYOUT(INT_U64 data_length, std::vector<std::pair<INT_U64, INT_U64>>& kept) : length(data_length), spans(kept) {
    spans.clear();
  }

  // The caller has checked that the range lies inside the file. False once
  // the ranges claimed add up to more than the file holds, which only
  // overlapping ones can: a chain or a directory that runs in a circle ends
  // here, after as many steps as the file has room for.
  bool claim(INT_U64 start, INT_U64 size) {
    claimed += size;
    if (claimed > length) return false;
    spans.emplace_back(start, start + size);
    return true;
  }

  bool disjoint() {
    // A package written by stores alone is claimed in its own order.
    if (!std::is_sorted(spans.begin(), spans.end())) std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
      if (spans[i].first < spans[i - 1].second) return false;
    return true;
  }
};

}  // namespace

// ---------------------------------------------------------------- records

INT_U64 PACKAGE::data_length() { return file ? file->get_size() : 0; }

bool PACKAGE::block_fits(INT_U32 position) {
  return position != 0 &&
         static_cast<INT_U64>(position) + BLOCK_OVERHEAD + header.block_size <= data_length();
}

INT_U32 PACKAGE::word_at(const INT_U8* bytes) const {
  INT_U32 v;
  memcpy(&v, bytes, 4);
  return file->swap_flag ? __builtin_bswap32(v) : v;
}

void PACKAGE::put_word(INT_U8* bytes, INT_U32 value) const {
  if (file->swap_flag) value = __builtin_bswap32(value);
  memcpy(bytes, &value, 4);
}

bool PACKAGE::read_words(INT_U32 position, INT_U32* words, size_t count) {
  INT_U8 bytes[4 * 8];
  if (count > 8 || !read_raw(position, bytes, 4 * count)) return false;
  for (size_t i = 0; i < count; ++i) words[i] = word_at(bytes + 4 * i);
  return true;
}

// Every write of the package goes to its own position, which may lie
// anywhere the format's 32-bit positions reach.
bool PACKAGE::write_at(INT_U32 position, const void* bytes, size_t count) {
  forget_read_ahead();
  return file->write_at(position, bytes, count);
}

bool PACKAGE::write_words(INT_U32 position, const INT_U32* words, size_t count) {
  INT_U8 bytes[4 * 8];
  if (count > 8) return false;
  for (size_t i = 0; i < count; ++i) put_word(bytes + 4 * i, words[i]);
  return write_at(position, bytes, 4 * count);
}

bool PACKAGE::read_header() {
  if (data_length() < static_cast<INT_U64>(header.position) + HEADER_SIZE) return false;
  INT_U32 w[4];
  if (!read_words(header.position, w, 4)) return false;
  header.block_size = w[0];
  header.root_position = w[1];
  header.first_free = w[2];
  header.last_free = w[3];
  return true;
}

bool PACKAGE::write_header() {
  const INT_U32 w[4] = {header.block_size, header.root_position, header.first_free, header.last_free};
  return write_words(header.position, w, 4);
}

bool PACKAGE::read_root() {
  INT_U64 length = data_length();
  INT_U32 position = header.root_position;
  if (position == 0 || static_cast<INT_U64>(position) + 4 > length) return false;
  INT_U32 name_length = 0;
  if (!read_words(position, &name_length, 1)) return false;
  if (static_cast<INT_U64>(position) + ROOT_FIXED_SIZE + name_length > length) return false;
  char* name = new (std::nothrow) char[static_cast<size_t>(name_length) + 1];
  if (!name) {
    PACKAGE_ERROR(ERROR_PACKAGE_NO_MEMORY, nullptr);
    return false;
  }
  INT_U32 w[5];
  if ((name_length && !read_raw(position + 4, name, name_length)) || !read_words(position + 4 + name_length, w, 5)) {
    delete[] name;
    return false;
  }
  name[name_length] = 0;
  delete[] root.name;
  root.name = name;
  root.name_length = name_length;
  root.position = position;
  root.first_entry = w[0];
  root.last_entry = w[1];
  for (int i = 0; i < 3; ++i) root.reserved[i] = w[2 + i];
  return true;
}

// A record is a u32 name length, the name, and `count` words.
bool PACKAGE::write_named_record(INT_U32 position, const char* name, INT_U32 name_length, const INT_U32* words,
                                 size_t count) {
  std::unique_ptr<INT_U8[]> bytes(new (std::nothrow) INT_U8[4 + static_cast<size_t>(name_length) + 4 * count]);
  if (!bytes) {
    PACKAGE_ERROR(ERROR_PACKAGE_NO_MEMORY, nullptr);
    return false;
  }
  put_word(bytes.get(), name_length);
  if (name_length) memcpy(bytes.get() + 4, name, name_length);
  for (size_t i = 0; i < count; ++i) put_word(bytes.get() + 4 + name_length + 4 * i, words[i]);
  return write_at(position, bytes.get(), 4 + static_cast<size_t>(name_length) + 4 * count);
}

bool PACKAGE::write_root() {
  const INT_U32 w[5] = {root.first_entry, root.last_entry, root.reserved[0], root.reserved[1], root.reserved[2]};
  return write_named_record(root.position, root.name, root.name_length, w, 5);
}

// Everything written so far reaches the descriptor, which the readers below
// use directly.
void PACKAGE::sync_file() {
  file->flush();
  fflush(file->stream);
}

// Directory records are read straight from the file: a lookup that walks the
// directory would otherwise refill the data file's whole buffer per record.
bool PACKAGE::read_raw(INT_U32 position, void* out, size_t count) {
  sync_file();
  return pread_exactly(fileno(file->stream), out, count, static_cast<off_t>(position) + file->header_flag);
}

bool PACKAGE::read_entry_record(INT_U32 position, PACKAGE_ENTRY* out, RECORD_WINDOW* window, bool with_block,
                                std::optional<INT_U32>* link_behind) {
  if (link_behind) link_behind->reset();
  INT_U64 length = data_length();
  if (position == 0 || static_cast<INT_U64>(position) + ENTRY_FIXED_SIZE > length) return false;
  // One read takes a record with a name of ordinary length whole.
  INT_U8 chunk[ENTRY_FIXED_SIZE + 236];
  size_t first = static_cast<size_t>(std::min<INT_U64>(sizeof chunk, length - position));
  // The file may have been cut short since it was opened: what the read
  // delivers counts, not the length known then.
  sync_file();
  const int fd = fileno(file->stream);
  ssize_t got;
  if (window) {
    // A walk reads the file ahead where the records lie close together
    // (small entries in small blocks): one read serves dozens of them.
    if (position < window->start || position + first > window->start + window->size) {
      const bool far = window->last != 0 && position > window->last && position - window->last > kFarRecordBytes;
      size_t ahead = far ? first : window->bytes.size();
      // A record is written just before its entry's first block: one read
      // takes both, and the entry's copy reads nothing more of a small one.
      if (far && with_block && header.block_size <= kWholeBlockRead &&
          first + header.block_size + 12 <= window->bytes.size())
        ahead = first + header.block_size + 12;
      ahead = static_cast<size_t>(std::min<INT_U64>(ahead, length - position));
      const ssize_t n = pread_some(fd, window->bytes.data(), ahead, static_cast<off_t>(position) + file->header_flag);
      window->start = position;
      window->size = n > 0 ? static_cast<size_t>(n) : 0;
    }
    window->last = position;
    got = static_cast<ssize_t>(std::min<INT_U64>(first, window->start + window->size - position));
    memcpy(chunk, window->bytes.data() + (position - window->start), static_cast<size_t>(got));
  } else {
    got = pread_some(fd, chunk, first, static_cast<off_t>(position) + file->header_flag);
  }
  if (got < ENTRY_FIXED_SIZE) return false;
  first = static_cast<size_t>(got);
  INT_U32 name_length = word_at(chunk);
  // The name must lie inside the file before anything is allocated for it.
  if (static_cast<INT_U64>(position) + ENTRY_FIXED_SIZE + name_length > length) return false;
  char* name = new (std::nothrow) char[static_cast<size_t>(name_length) + 1];
  if (!name) {
    PACKAGE_ERROR(ERROR_PACKAGE_NO_MEMORY, nullptr);
    return false;
  }
  INT_U8 links[16];
  if (ENTRY_FIXED_SIZE + static_cast<size_t>(name_length) <= first) {
    memcpy(name, chunk + 4, name_length);
    memcpy(links, chunk + 4 + name_length, sizeof links);
    if (link_behind && ENTRY_FIXED_SIZE + static_cast<size_t>(name_length) + 4 <= first)
      *link_behind = word_at(chunk + ENTRY_FIXED_SIZE + name_length);
  } else if (first < sizeof chunk || !read_raw(position + 4, name, name_length) ||
             !read_raw(position + 4 + name_length, links, sizeof links)) {
    delete[] name;
    return false;
  }
  name[name_length] = 0;
  delete[] out->name;
  out->name = name;
  out->name_length = name_length;
  out->position = position;
  out->first_block = word_at(links);
  out->last_block = word_at(links + 4);
  out->next_entry = word_at(links + 8);
  out->size = word_at(links + 12);
  return true;
}

bool PACKAGE::write_entry_record(const PACKAGE_ENTRY* entry) {
  const INT_U32 w[4] = {entry->first_block, entry->last_block, entry->next_entry, entry->size};
  return write_named_record(entry->position, entry->name, entry->name_length, w, 4);
}

// Blocks lie after the root record: a link into the header or the root
// comes only from damage and must never be written through.
bool PACKAGE::block_writable(INT_U32 position) {
  return block_fits(position) &&
         position >= static_cast<INT_U64>(root.position) + ROOT_FIXED_SIZE + root.name_length;
}

// ---------------------------------------------------------------- opening

PACKAGE::PACKAGE(FOLDER* folder, const char* file_name, INT_U8 create, INT_S32 block_size, INT_U8 cache_flag)
    : file(nullptr),
      first_cached_entry(nullptr),
      last_cached_entry(nullptr),
      cache(cache_flag),
      read_only(0),
      changed(0),
      directory_damaged(0) {
  snprintf(name_, sizeof name_, "%s", file_name ? file_name : "");
  if (!folder || !file_name || !*file_name) {
    PACKAGE_ERROR(ERROR_FILE_NOT_FOUND, name_);
    return;
  }
  // Only a regular file is opened: the open of a FIFO waits for a writer,
  // that of a device may do anything. A name changed after this look is
  // caught on the opened descriptor, and that open never waits.
  struct stat st;
  if (stat(folder->native_path_text(file_name), &st) == 0 && !S_ISREG(st.st_mode)) {
    PACKAGE_ERROR(ERROR_FILE_READ, name_);
    return;
  }
  DATA_FILE* probe = open_regular_data_file(folder, file_name, DATA_FILE_READ, DATA_FILE_HEADER);
  if (!probe) {
    if (stat(folder->native_path_text(file_name), &st) == 0) {
      // There but unreadable: creating would destroy it.
      PACKAGE_ERROR(ERROR_FILE_READ, name_);
      return;
    }
    if (!create) {
      PACKAGE_ERROR(ERROR_FILE_NOT_FOUND, name_);
      return;
    }
    if (block_size < 1) block_size = data_file_default_buffer_size;
    if (block_size > DATA_FILE_MAX_BUFFER) block_size = DATA_FILE_MAX_BUFFER;
    // A new file only: a name that appeared meanwhile (a link, say) is not
    // written through.
    file = open_regular_data_file(folder, file_name, DATA_FILE_WRITE, DATA_FILE_HEADER);
    if (!file) {
      PACKAGE_ERROR(ERROR_PACKAGE_OPEN_WRITE, name_);
      return;
    }
    header.block_size = static_cast<INT_U32>(block_size);
    header.position = 10;  // after the magic and the version
    root.position = header.root_position = header.position + HEADER_SIZE;
    root.name = copy_name("root", 4);
    root.name_length = 4;
    if (!root.name) {
      PACKAGE_ERROR(ERROR_PACKAGE_NO_MEMORY, nullptr);
      close_data_file(&file);
      folder->remove_file(file_name);
      return;
    }
    const bool ok = file->write(MAGIC, 8) == 8 && file->write_u16(1) && write_header() && write_root();
    if (!close_data_file_checked(&file) || !ok) {
      PACKAGE_ERROR(ERROR_FILE_WRITE, name_);
      folder->remove_file(file_name);
      return;
    }
  } else {
    close_data_file(&probe);
  }

  file = open_regular_data_file(folder, file_name, DATA_FILE_UPDATE, DATA_FILE_HEADER);
  if (!file) {
    // A medium that cannot be written is still read.
    PACKAGE_ERROR(ERROR_PACKAGE_OPEN_APPEND, name_);
    file = open_regular_data_file(folder, file_name, DATA_FILE_READ, DATA_FILE_HEADER);
    if (!file) return;
    read_only = 1;
  }
  char magic[8];
  INT_U16 version = 0;
  INT_U16 failure = ERROR_NONE;
  file->seek(0, 0);
  if (file->read(magic, 8) != 8)
    failure = ERROR_FILE_READ;
  else if (memcmp(magic, MAGIC, 7) != 0)
    failure = ERROR_NOT_A_PACKAGE;
  else if (!file->read_u16(&version) || data_length() < 10)
    failure = ERROR_FILE_READ;
  else if (static_cast<INT_S16>(version) > 1)
    failure = ERROR_PACKAGE_VERSION;
  else {
    header.position = 10;
    // A block larger than any buffer the system makes comes only from damage.
    if (!read_header() || header.block_size == 0 || header.block_size > DATA_FILE_MAX_BUFFER || !read_root())
      failure = ERROR_FILE_READ;
  }
  if (failure) {
    PACKAGE_ERROR(failure, name_);
    close_data_file(&file);
    return;
  }
  if (cache) load_directory();
  set_last_error(ERROR_NONE, nullptr);
}

PACKAGE::~PACKAGE() {
  if (file) {
    if (cache) {
      if (changed && !read_only) write_directory();
      free_directory();
    }
    close_data_file(&file);
  }
  delete[] root.name;
  root.name = nullptr;
}

// ---------------------------------------------------------------- directory

bool PACKAGE::stamp_file(FILE_STAMP* out) {
  struct stat st;
  if (!file || !file->stream || fstat(fileno(file->stream), &st) != 0) return false;
  out->size = st.st_size;
  out->modified_s = st.st_mtim.tv_sec;
  out->modified_ns = st.st_mtim.tv_nsec;
  out->changed_s = st.st_ctim.tv_sec;
  out->changed_ns = st.st_ctim.tv_nsec;
  return true;
}

void PACKAGE::start_directory() {
  free_directory();
  directory_damaged = 0;
  if (!file) return;
  // Taken before the walk: a change made while it reads is seen next time.
  if (!stamp_file(&loaded_stamp_)) loaded_stamp_ = FILE_STAMP();
  if (walk_window_.bytes.empty()) walk_window_.bytes.resize(kRecordWindowBytes);
  walk_next_ = root.first_entry;
}

PACKAGE_ENTRY* PACKAGE::walk_directory(const char* name) {
  const INT_U64 limit = data_length() / ENTRY_FIXED_SIZE + 1;
  // The first record a lookup reads is most often the one it looks for (a
  // run looks its files up in the package's order): it comes with its block.
  bool first = true;
  while (walk_next_ != 0) {
    const INT_U32 position = walk_next_;
    walk_next_ = 0;
    if (!walk_seen_.insert(position).second || walk_seen_.size() > limit) {
      directory_damaged = 1;
      break;
    }
    PACKAGE_ENTRY* entry = new (std::nothrow) PACKAGE_ENTRY;
    if (!entry) break;
    if (!read_entry_record(position, entry, &walk_window_, first)) {
      delete entry;
      directory_damaged = 1;
      break;
    }
    first = false;
    entry->origin = entry;
    cached_entries.push_back(entry);
    const bool first_of_name = cached_index.emplace(entry->name, entry).second;
    if (last_cached_entry)
      last_cached_entry->next_cached = entry;
    else
      first_cached_entry = entry;
    last_cached_entry = entry;
    walk_next_ = entry->next_entry;
    if (name && first_of_name && strcmp(entry->name, name) == 0) return entry;
  }
  return nullptr;
}

const INT_U8* PACKAGE::read_ahead_block(INT_U32 position, size_t* available) const {
  const RECORD_WINDOW& w = walk_window_;
  if (w.size == 0 || position < w.start) return nullptr;
  const INT_U64 offset = position - w.start;
  if (offset + BLOCK_OVERHEAD + header.block_size > w.size) return nullptr;
  *available = static_cast<size_t>(w.size - offset);
  return w.bytes.data() + offset;
}

void PACKAGE::load_directory() {
  start_directory();
  walk_directory(nullptr);
}

void PACKAGE::keep_directory() {
  if (cache || !file) return;
  cache = 1;
  start_directory();
}

bool PACKAGE::refresh_directory() {
  if (!file || !cache || changed) return false;
  FILE_STAMP now;
  if (!stamp_file(&now) || now == loaded_stamp_) return false;
  // Nothing the data file holds of the earlier contents is read again.
  sync_file();
  file->file_size = static_cast<INT_U32>(std::min<INT_S64>(now.size, 0xFFFFFFFFll));
  const PACKAGE_HEADER old_header = header;
  if (!read_header() || header.block_size == 0 || header.block_size > DATA_FILE_MAX_BUFFER || !read_root()) {
    // No longer a package that can be read: every lookup says so.
    header = old_header;
    free_directory();
    directory_damaged = 1;
    loaded_stamp_ = now;
    return true;
  }
  start_directory();
  return true;
}

void PACKAGE::write_directory() {
  if (!file || read_only) return;
  write_header();
  write_root();
  for (PACKAGE_ENTRY* entry : cached_entries) write_entry_record(entry);
}

void PACKAGE::free_directory() {
  layout_whole_ = false;
  cached_index.clear();
  for (PACKAGE_ENTRY* entry : cached_entries) delete entry;
  cached_entries.clear();
  first_cached_entry = last_cached_entry = nullptr;
  walk_next_ = 0;
  walk_seen_.clear();
  walk_window_.size = 0;
  walk_window_.last = 0;
}

bool PACKAGE::find_entry(const char* name, PACKAGE_ENTRY* out) {
  lookup_damaged_ = cache && directory_damaged;
  if (!file || !name || !out || root.first_entry == 0) return false;
  if (cache) {
    const auto found = cached_index.find(name);
    const PACKAGE_ENTRY* entry = found != cached_index.end() ? found->second : walk_directory(name);
    lookup_damaged_ = directory_damaged;
    if (!entry) return false;
    char* copy = copy_name(entry->name, entry->name_length);
    if (!copy) {
      PACKAGE_ERROR(ERROR_PACKAGE_NO_MEMORY, nullptr);
      return false;
    }
    delete[] out->name;
    out->name = copy;
    out->name_length = entry->name_length;
    out->position = entry->position;
    out->first_block = entry->first_block;
    out->last_block = entry->last_block;
    out->next_entry = entry->next_entry;
    out->size = entry->size;
    out->next_cached = entry->next_cached;
    out->origin = entry->origin;
    return true;
  }
  INT_U32 position = root.first_entry;
  INT_U64 limit = data_length() / ENTRY_FIXED_SIZE + 1;
  std::unordered_set<INT_U32> seen;
  RECORD_WINDOW window;
  window.bytes.resize(kRecordWindowBytes);
  while (position != 0) {
    if (!seen.insert(position).second || seen.size() > limit || !read_entry_record(position, out, &window)) {
      lookup_damaged_ = true;
      return false;
    }
    out->next_cached = nullptr;
    out->origin = nullptr;
    if (strcmp(out->name, name) == 0) return true;
    position = out->next_entry;
  }
  return false;
}

bool PACKAGE::look_up_entry(const char* name, PACKAGE_ENTRY* out) {
  if (name && find_entry(name, out)) return true;
  // A directory cut short may well hold the name further on: the package
  // could not be read, which is not the same as a name it lacks.
  if (lookup_damaged_)
    PACKAGE_ERROR(ERROR_FILE_READ, name_);
  else
    PACKAGE_ERROR(ERROR_PACKAGE_ENTRY_NOT_FOUND, name);
  return false;
}

// ---------------------------------------------------------------- extraction

bool PACKAGE::extract(FOLDER* destination, const char* destination_name, const char* entry_name,
                      PACKAGE_PROGRESS progress, INT_WORD user) {
  if (!file) {
    PACKAGE_ERROR(ERROR_PACKAGE_NOT_OPEN, nullptr);
    return false;
  }
  const char* wanted = entry_name ? entry_name : destination_name;
  if (!destination || !destination_name) {
    PACKAGE_ERROR(ERROR_FILE_CREATE, destination_name);
    return false;
  }
  PACKAGE_ENTRY entry;
  if (!look_up_entry(wanted, &entry)) return false;
  return extract_entry(destination, destination_name, entry, progress, user);
}

bool PACKAGE::extract_entry(FOLDER* destination, const char* destination_name, const PACKAGE_ENTRY& entry,
                            PACKAGE_PROGRESS progress, INT_WORD user) {
  if (!file) {
    PACKAGE_ERROR(ERROR_PACKAGE_NOT_OPEN, nullptr);
    return false;
  }
  if (!destination || !destination_name) {
    PACKAGE_ERROR(ERROR_FILE_CREATE, destination_name);
    return false;
  }
  // The output is opened by name, as any file a caller names: a device or a
  // FIFO is written to. The installation run, whose folders others may
  // write to, makes its files itself and uses copy_entry.
  FILE* output = destination->open_file(destination_name, "wb");
  if (!output) {
    PACKAGE_ERROR(ERROR_FILE_CREATE, destination_name);
    return false;
  }
  bool copied = copy_entry(entry, fileno(output), destination_name, progress, user);
  if (fclose(output) != 0 && copied) {
    PACKAGE_ERROR(ERROR_FILE_WRITE, destination_name);
    copied = false;
  }
  if (copied) set_last_error(ERROR_NONE, nullptr);
  return copied;
}

bool PACKAGE::copy_entry(const PACKAGE_ENTRY& entry, int output, const char* destination_name,
                         PACKAGE_PROGRESS progress, INT_WORD user) {
  if (!file) {
    PACKAGE_ERROR(ERROR_PACKAGE_NOT_OPEN, nullptr);
    return false;
  }
  // The output is a plain copy of the stored bytes: they move from the
  // package file to the output without passing through the data files'
  // buffers (and inside the kernel where it can copy between files).
  sync_file();
  const int from = fileno(file->stream);
  const int to = output;
  // Walk the chain trusting nothing: every block lies inside the file, no
  // block comes twice, no count exceeds the block, the total never exceeds
  // the entry's size.
  PACKAGE_BLOCK block;
  CHAIN_READER chain{from, static_cast<off_t>(file->header_flag), header.block_size, file->swap_flag != 0};
  INT_U64 total = 0;
  INT_U64 limit = data_length() / (BLOCK_OVERHEAD + static_cast<INT_U64>(header.block_size)) + 1;
  // Filled from the second block on: a one-block entry allocates nothing.
  std::unordered_set<INT_U32> seen;
  INT_U64 blocks = 0;
  bool damaged = false;
  bool write_failed = false;
  // An entry the directory gives as one block's worth is read with its
  // block whole; the walk's checks stay as they are.
  const bool whole = entry.size <= header.block_size && header.block_size <= kWholeBlockRead;
  if (whole && block_bytes_.size() < header.block_size + 12) block_bytes_.resize(header.block_size + 12);
  for (INT_U32 position = entry.first_block; position != 0; position = block.next_block) {
    block.next_block = 0;
    const bool read_whole = whole && blocks == 0;
    if (blocks == 1) seen.insert(entry.first_block);
    const bool repeated = blocks >= 1 && !seen.insert(position).second;
    if (repeated || ++blocks > limit || !block_fits(position)) {
      damaged = true;
      break;
    }
    bool read = false;
    if (read_whole) {
      // The lookup's walk may have read the block with its record. Copied
      // out: the progress callback may look something up, and the walk
      // reuse its bytes.
      size_t available = 0;
      if (const INT_U8* ahead = read_ahead_block(position, &available)) {
        available = std::min<size_t>(available, header.block_size + 12);
        memcpy(block_bytes_.data(), ahead, available);
        read = chain.take_whole(position, block_bytes_.data(), available, &block.next_block, &block.used);
      } else {
        read = chain.read_whole(position, block_bytes_.data(), &block.next_block, &block.used);
      }
    } else {
      read = chain.read(position, &block.next_block, &block.used);
    }
    if (!read || block.used > header.block_size || total + block.used > entry.size) {
      damaged = true;
      break;
    }
    if (block.used == 0) continue;
    total += block.used;
    if (progress) progress(this, static_cast<INT_U32>(total), entry.size, user);
    off_t data = static_cast<off_t>(position) + file->header_flag + 4;
    COPY_RESULT result = read_whole ? (write_whole(to, block_bytes_.data() + 4, block.used) ? COPIED : WRITE_FAILED)
                                    : copy_range(from, data, to, block.used, &block, header.block_size);
    if (result != COPIED) {
      (result == READ_FAILED ? damaged : write_failed) = true;
      break;
    }
    package_copy_hook(this, total, entry.size);
  }
  if (!damaged && !write_failed && total != entry.size) damaged = true;
  if (damaged) {
    // What could not be read is the package, not the entry.
    PACKAGE_ERROR(ERROR_FILE_READ, name_);
    return false;
  }
  if (write_failed) {
    PACKAGE_ERROR(ERROR_FILE_WRITE, destination_name);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- storing

namespace {

// A copy of a record read from the file; false when its name could not be
// copied.
bool copy_record(const PACKAGE_ENTRY& from, PACKAGE_ENTRY* to) {
  char* name = copy_name(from.name, from.name_length);
  if (!name) return false;
  delete[] to->name;
  to->name = name;
  to->name_length = from.name_length;
  to->position = from.position;
  to->first_block = from.first_block;
  to->last_block = from.last_block;
  to->next_entry = from.next_entry;
  to->size = from.size;
  to->next_cached = to->origin = nullptr;
  return true;
}

// The package file, byte-order byte included, stays within the 32-bit
// offsets its positions are.
const INT_U64 kMaxDataLength = 0xFFFFFFFFull - 1;

}  // namespace

// A store writes where nothing that can be read lies, and links its entry
// behind the real last one, so it reads the whole layout before it writes
// anything: the header, the root, every record along the directory, the
// blocks of every chain and of the header's free list. Each lies inside the
// file (blocks after the root), no two overlap (a chain or a directory that
// runs in a circle overlaps itself), every chain ends at the last block its
// owner names, the directory at the root's last entry. A package cut short,
// or damaged anywhere a store relies on, is reported (4103) and left as it is.
//
// Stores in a row need not read it all again: a held directory is this
// object's own since its check, and a package file this object alone wrote
// since its last store (its size and times as that store left them) is
// only looked up.
bool PACKAGE::check_layout(const char* name, PACKAGE_ENTRY* found, bool* was_found, PACKAGE_ENTRY* tail) {
  *was_found = false;
  if (cache && layout_whole_) {
    *was_found = find_entry(name, found);
    return true;
  }
  FILE_STAMP now;
  if (layout_whole_ && stamp_file(&now) && now == stored_stamp_ && look_up_for_store(name, found, was_found, tail))
    return true;
  layout_whole_ = false;
  sync_file();
  LAYOUT layout(data_length(), layout_spans_);
  const INT_U64 block_span = BLOCK_OVERHEAD + static_cast<INT_U64>(header.block_size);
  // `first_link`: the first block's link, when the record's read brought it.
  auto chain_whole = [&](INT_U32 first, INT_U32 last, std::optional<INT_U32> first_link) {
    INT_U32 end = 0;
    for (INT_U32 position = first; position != 0;) {
      INT_U32 next;
      if (!block_writable(position) || !layout.claim(position, block_span)) return false;
      if (position == first && first_link)
        next = *first_link;
      else if (!read_words(position, &next, 1))
        return false;
      end = position;
      position = next;
    }
    return end == last;
  };
  // The magic, the version and the header are nobody's to write over.
  bool whole = layout.claim(0, static_cast<INT_U64>(header.position) + HEADER_SIZE) &&
               layout.claim(root.position, ROOT_FIXED_SIZE + root.name_length) &&
               chain_whole(header.first_free, header.last_free, std::nullopt);
  INT_U32 last_position = 0;
  if (whole && cache) {
    walk_directory(nullptr);
    whole = !directory_damaged;
    for (const PACKAGE_ENTRY* e = first_cached_entry; whole && e; e = e->next_cached) {
      whole = layout.claim(e->position, ENTRY_FIXED_SIZE + e->name_length) &&
              chain_whole(e->first_block, e->last_block, std::nullopt);
      last_position = e->position;
    }
  } else if (whole) {
    RECORD_WINDOW& window = fresh_check_window();
    PACKAGE_ENTRY record;
    for (INT_U32 position = root.first_entry; whole && position != 0; position = record.next_entry) {
      std::optional<INT_U32> behind;
      whole = read_entry_record(position, &record, &window, false, &behind) &&
              layout.claim(position, ENTRY_FIXED_SIZE + record.name_length);
      // A record is written right before its entry's first block: the read
      // of the one most often brings the other's link.
      const bool adjacent =
          static_cast<INT_U64>(record.first_block) == static_cast<INT_U64>(position) + ENTRY_FIXED_SIZE + record.name_length;
      whole = whole && chain_whole(record.first_block, record.last_block, adjacent ? behind : std::nullopt);
      if (whole && !*was_found && strcmp(record.name, name) == 0) {
        if (!copy_record(record, found)) {
          PACKAGE_ERROR(ERROR_PACKAGE_NO_MEMORY, nullptr);
          return false;
        }
        *was_found = true;
      }
      last_position = position;
    }
    if (whole && last_position && !copy_record(record, tail)) {
      PACKAGE_ERROR(ERROR_PACKAGE_NO_MEMORY, nullptr);
      return false;
    }
  }
  whole = whole && root.last_entry == last_position && layout.disjoint();
  if (!whole) {
    PACKAGE_ERROR(ERROR_FILE_READ, name_);
    return false;
  }
  if (cache) {
    layout_whole_ = true;
    *was_found = find_entry(name, found);
  }
  return true;
}

PACKAGE::RECORD_WINDOW& PACKAGE::fresh_check_window() {
  if (check_window_.bytes.empty()) check_window_.bytes.resize(kRecordWindowBytes);
  check_window_.start = check_window_.last = 0;
  check_window_.size = 0;
  return check_window_;
}

// A lookup on a layout known whole: the first record of the name, or, read
// to the directory's end, the last record. False when the directory could
// not be read to its end (then it is checked whole).
bool PACKAGE::look_up_for_store(const char* name, PACKAGE_ENTRY* found, bool* was_found, PACKAGE_ENTRY* tail) {
  // Not found, the lookup leaves the last record it read in `found`.
  *was_found = find_entry(name, found);
  if (*was_found) return true;
  if (lookup_damaged_) return false;
  return found->position == 0 || copy_record(*found, tail);
}

// The first `wanted` blocks of the free list, or as many as it has.
INT_U64 PACKAGE::free_blocks_up_to(INT_U64 wanted) {
  INT_U64 count = 0;
  for (INT_U32 position = header.first_free; position != 0 && count < wanted; ++count)
    if (!read_words(position, &position, 1)) break;
  return count;
}

namespace {

// One change of a few words in place, and what they held, so that a change
// that cannot be finished is taken back.
struct PATCH {
  INT_U32 position;
  size_t count;
  INT_U32 before[4];
  INT_U32 after[4];
};

}  // namespace

// A store never writes over anything a reader or a later store relies on
// until its new content is whole. The new entry's record and blocks go to the
// end of the file, and to free blocks (their links in the list unchanged);
// a replaced entry keeps its blocks. Only then a few words in place take the
// free blocks off the list, link the entry in (or point the replaced one at
// its new chain) and hand the old chain to the free list. A store that fails
// on the way (a full disk, a source cut short) leaves the package as it was:
// what it appended is cut away again, the words changed are put back.
bool PACKAGE::store_file(FOLDER* source_folder, const char* source_name, const char* entry_name,
                         INT_U8 replace, PACKAGE_PROGRESS progress, INT_WORD user) {
  if (!file) {
    PACKAGE_ERROR(ERROR_PACKAGE_NOT_OPEN, nullptr);
    return false;
  }
  if (read_only) {
    PACKAGE_ERROR(ERROR_FILE_WRITE, name_);
    return false;
  }
  if (!source_folder || !source_name) {
    PACKAGE_ERROR(ERROR_PACKING_OPEN, source_name);
    return false;
  }
  const char* name = entry_name ? entry_name : source_name;
  // Sizes and positions are 32-bit: a larger source cannot be stored.
  struct stat st;
  if (stat(source_folder->native_path_text(source_name), &st) == 0 &&
      static_cast<INT_U64>(st.st_size) > 0xFFFFFFFFull) {
    PACKAGE_ERROR(ERROR_PACKING_OPEN, source_name);
    return false;
  }
  DATA_FILE* source = open_data_file(source_folder, source_name, DATA_FILE_READ, 0, 0);
  if (!source) {
    PACKAGE_ERROR(ERROR_PACKING_OPEN, source_name);
    return false;
  }
  PACKAGE_ENTRY entry, tail;
  bool found = false;
  if (!check_layout(name, &entry, &found, &tail) || (found && !replace)) {
    close_data_file(&source);
    return false;
  }
  const bool stored = store_source(source, source_name, name, found ? &entry : nullptr,
                                   tail.position ? &tail : nullptr, progress, user);
  close_data_file(&source);
  if (stored) set_last_error(ERROR_NONE, nullptr);
  return stored;
}

bool PACKAGE::store_source(DATA_FILE* source, const char* source_name, const char* name, PACKAGE_ENTRY* replaced,
                           PACKAGE_ENTRY* tail, PACKAGE_PROGRESS progress, INT_WORD user) {
  const INT_U32 size = source->get_size();
  const INT_U32 block_size = header.block_size;
  const INT_U64 span = BLOCK_OVERHEAD + static_cast<INT_U64>(block_size);
  const INT_U64 old_length = data_length();
  const INT_U32 name_length = replaced ? replaced->name_length : static_cast<INT_U32>(strlen(name));
  const INT_U64 record_bytes = replaced ? 0 : ENTRY_FIXED_SIZE + static_cast<INT_U64>(name_length);
  // A store that cannot fit within the format's end is refused before it
  // writes: at most size / block size + 1 blocks, as many of them from the
  // free list as it holds.
  const INT_U64 most_blocks = size / block_size + 1;
  if (old_length + record_bytes + most_blocks * span > kMaxDataLength &&
      old_length + record_bytes + (most_blocks - free_blocks_up_to(most_blocks)) * span > kMaxDataLength) {
    PACKAGE_ERROR(ERROR_FILE_WRITE, name_);
    return false;
  }
  // Everything the store needs is at hand before its first write.
  std::unique_ptr<INT_U8[]> bytes(new (std::nothrow) INT_U8[span]);
  // A new entry of a held directory: its record in memory.
  std::unique_ptr<PACKAGE_ENTRY> held;
  if (!replaced && cache) {
    held.reset(new (std::nothrow) PACKAGE_ENTRY);
    if (held) held->name = copy_name(name, name_length);
  }
  if (!bytes || (!replaced && cache && (!held || !held->name))) {
    PACKAGE_ERROR(ERROR_PACKAGE_NO_MEMORY, nullptr);
    return false;
  }
  // Until a store has ended well the layout is not known to be whole.
  layout_whole_ = false;

  // The new content. Blocks come from the free list first, in its order, so
  // the links written into them are the ones they have in the list; the
  // last one taken is relinked only once the content is whole.
  INT_U64 end = old_length + record_bytes;
  INT_U32 free_next = header.first_free;
  INT_U32 last_taken = 0, last_taken_link = 0, last_taken_next = 0;
  auto place = [&](INT_U32* position, bool* from_list, INT_U32* list_link) {
    if (free_next) {
      if (!read_words(free_next, list_link, 1)) return false;
      *position = free_next;
      *from_list = true;
      free_next = *list_link;
      return true;
    }
    // Past the format's end only for a source that grew since its size was
    // taken (its one more block, empty, is still a position); the write
    // there is refused.
    *position = static_cast<INT_U32>(end);
    *from_list = false;
    end += span;
    return true;
  };
  INT_U32 position = 0, list_link = 0, first_block = 0, last_block = 0;
  bool from_list = false;
  INT_U32 total = 0;
  bool written = place(&position, &from_list, &list_link);
  first_block = position;
  while (written) {
    INT_U8* data = bytes.get() + 4;
    // Never more than the size recorded: a growing source is cut there.
    const INT_U32 wanted = std::min(size - total, block_size);
    INT_S32 got = wanted ? source->read(data, static_cast<INT_S32>(wanted)) : 0;
    if (got < 0) got = 0;
    memset(data + got, 0, block_size - static_cast<INT_U32>(got));
    const bool more = got > 0 && !source->eof();
    INT_U32 next = 0, next_link = 0;
    bool next_from_list = false;
    if (more && !place(&next, &next_from_list, &next_link)) {
      written = false;
      break;
    }
    put_word(bytes.get(), from_list ? list_link : next);
    put_word(data + block_size, static_cast<INT_U32>(got));
    total += static_cast<INT_U32>(got);
    if (got > 0 && progress) progress(this, total, size, user);
    if (from_list) {
      last_taken = position;
      last_taken_link = list_link;
      last_taken_next = next;
    }
    written = write_at(position, bytes.get(), span);
    last_block = position;
    if (!more) break;
    position = next;
    from_list = next_from_list;
    list_link = next_link;
  }
  // A source that delivers less than its size was cut short or could not
  // be read: nothing of it is kept.
  const bool short_source = written && total != size;
  if (written && !short_source && !replaced) {
    const INT_U32 words[4] = {first_block, last_block, 0, size};
    written = write_named_record(static_cast<INT_U32>(old_length), name, name_length, words, 4);
  }

  // The words that make it part of the package, in an order where a stop
  // between two leaves blocks no one names, never a block named twice.
  PACKAGE_HEADER now = header;
  PATCH patches[6];
  size_t count = 0;
  auto change = [&](INT_U32 at, std::initializer_list<INT_U32> before, std::initializer_list<INT_U32> after) {
    PATCH& p = patches[count++];
    p.position = at;
    p.count = before.size();
    std::copy(before.begin(), before.end(), p.before);
    std::copy(after.begin(), after.end(), p.after);
  };
  const INT_U32 free_words = header.position + 8;
  if (last_taken) {
    now.first_free = last_taken_link;
    if (last_taken_link == 0) now.last_free = 0;
    if (!cache) change(free_words, {header.first_free, header.last_free}, {now.first_free, now.last_free});
    if (last_taken_next != last_taken_link) change(last_taken, {last_taken_link}, {last_taken_next});
  }
  const INT_U32 record_position = static_cast<INT_U32>(old_length);
  const INT_U32 root_first = root.first_entry ? root.first_entry : record_position;
  if (!cache && replaced) {
    change(replaced->position + 4 + name_length,
           {replaced->first_block, replaced->last_block, replaced->next_entry, replaced->size},
           {first_block, last_block, replaced->next_entry, size});
  } else if (!cache) {
    if (tail) change(tail->position + 4 + tail->name_length + 8, {tail->next_entry}, {record_position});
    change(root.position + 4 + root.name_length, {root.first_entry, root.last_entry}, {root_first, record_position});
  }
  if (replaced && replaced->first_block) {
    const INT_U32 after_taking[2] = {now.first_free, now.last_free};
    if (now.last_free)
      change(now.last_free, {0}, {replaced->first_block});
    else
      now.first_free = replaced->first_block;
    now.last_free = replaced->last_block;
    if (!cache) change(free_words, {after_taking[0], after_taking[1]}, {now.first_free, now.last_free});
  }
  bool linked = written && !short_source;
  size_t tried = 0;
  while (linked && tried < count) {
    linked = write_words(patches[tried].position, patches[tried].after, patches[tried].count);
    ++tried;
  }
  if (!linked) {
    // Put back in reverse order, the one that failed (in part, perhaps)
    // too; then the end of the file as it was.
    while (tried > 0) {
      --tried;
      write_words(patches[tried].position, patches[tried].before, patches[tried].count);
    }
    if (data_length() > old_length) file->cut_to(static_cast<INT_U32>(old_length));
    if (short_source)
      PACKAGE_ERROR(ERROR_PACKING_OPEN, source_name);
    else
      PACKAGE_ERROR(ERROR_FILE_WRITE, name_);
    return false;
  }

  // The package holds the entry: the in-memory records follow.
  header.first_free = now.first_free;
  header.last_free = now.last_free;
  if (replaced) {
    PACKAGE_ENTRY* kept = cache && replaced->origin ? replaced->origin : replaced;
    kept->first_block = first_block;
    kept->last_block = last_block;
    kept->size = size;
  } else {
    root.first_entry = root_first;
    root.last_entry = record_position;
    if (cache) {
      PACKAGE_ENTRY* entry = held.release();
      entry->name_length = name_length;
      entry->position = record_position;
      entry->first_block = first_block;
      entry->last_block = last_block;
      entry->size = size;
      entry->origin = entry;
      cached_entries.push_back(entry);
      cached_index.emplace(std::string_view(entry->name, strlen(entry->name)), entry);
      if (last_cached_entry) {
        last_cached_entry->next_cached = entry;
        last_cached_entry->next_entry = record_position;
      } else {
        first_cached_entry = entry;
      }
      last_cached_entry = entry;
    }
  }
  changed = 1;
  layout_whole_ = cache || stamp_file(&stored_stamp_);
  return true;
}

// ---------------------------------------------------------------- entry files

bool PACKAGE::prepare_entry_file(const char* entry_name, INT_S32 mode, FOLDER* folder, char* temporary_name) {
  if (!file || !entry_name || strlen(entry_name) >= NAME_FIELD_SIZE) return false;
  if (mode < 0 || mode > 2) return false;
  // Nothing can be stored back into a package opened for reading only.
  if (read_only && mode != 0) return false;
  // In the process's own folder: a program ended by a signal takes it away
  // whole, so no copy is left in the shared "$TEMP".
  if (!get_private_temp_folder(folder)) return false;
  if (!folder->unique_file_name(temporary_name, NAME_FIELD_SIZE, ".tmp")) return false;
  PACKAGE_ENTRY entry;
  if (find_entry(entry_name, &entry)) {
    // An entry that cannot be extracted gives no file, so that closing it can
    // never store a truncated copy back.
    if (!extract(folder, temporary_name, entry_name)) {
      folder->remove_file(temporary_name);
      temporary_name[0] = 0;
      return false;
    }
    return true;
  }
  if (mode != 0) return true;
  // Nothing to read: the name reserved in $TEMP goes again.
  folder->remove_file(temporary_name);
  temporary_name[0] = 0;
  return false;
}

PACKAGE_DATA_FILE::PACKAGE_DATA_FILE()
    : DATA_FILE(-1), package(nullptr), temporary_folder(FOLDER::UNSET()), read_only(1) {
  temporary_name[0] = 0;
  entry_name[0] = 0;
}

bool PACKAGE_DATA_FILE::finish_close() {
  bool ok = true;
  if (package && !read_only) {
    ok = !write_failed() && package->store_file(&temporary_folder, temporary_name, entry_name, 1, nullptr, 0);
    if (ok) package->changed = 1;
    package = nullptr;  // stored (or given up) once
  }
  return ok;
}

PACKAGE_DATA_FILE::~PACKAGE_DATA_FILE() {
  // Deleted without close_data_file_checked: the copy is still stored.
  finish_close();
  if (temporary_name[0]) temporary_folder.remove_file(temporary_name);
}

PACKAGE_TEXT_FILE::PACKAGE_TEXT_FILE() : package(nullptr), temporary_folder(FOLDER::UNSET()), read_only(1) {
  temporary_name[0] = 0;
  entry_name[0] = 0;
}

PACKAGE_DATA_FILE* PACKAGE::open_file(const char* entry_name, INT_S32 mode, INT_U32 swap) {
  PACKAGE_DATA_FILE* entry_file = new (std::nothrow) PACKAGE_DATA_FILE;
  if (!entry_file) return nullptr;
  if (!prepare_entry_file(entry_name, mode, &entry_file->temporary_folder, entry_file->temporary_name)) {
    delete entry_file;
    return nullptr;
  }
  if (!DATA_FILE::open(&entry_file->temporary_folder, entry_file->temporary_name, mode, swap, entry_file, 0)) {
    delete entry_file;
    return nullptr;
  }
  snprintf(entry_file->entry_name, sizeof entry_file->entry_name, "%s", entry_name);
  entry_file->read_only = mode == 0;
  entry_file->package = this;
  return entry_file;
}

PACKAGE_TEXT_FILE* PACKAGE::open_text_file(const char* entry_name, INT_S32 mode, INT_U8 unicode) {
  PACKAGE_TEXT_FILE* entry_file = new (std::nothrow) PACKAGE_TEXT_FILE;
  if (!entry_file) return nullptr;
  if (!prepare_entry_file(entry_name, mode, &entry_file->temporary_folder, entry_file->temporary_name)) {
    delete entry_file;
    return nullptr;
  }
  if (!TEXT_FILE::open(&entry_file->temporary_folder, entry_file->temporary_name, mode, unicode, entry_file)) {
    entry_file->temporary_folder.remove_file(entry_file->temporary_name);
    delete entry_file;
    return nullptr;
  }
  snprintf(entry_file->entry_name, sizeof entry_file->entry_name, "%s", entry_name);
  entry_file->read_only = mode == 0;
  entry_file->package = this;
  return entry_file;
}

void close_package_file(DATA_FILE** entry_file) { close_package_file_checked(entry_file); }

bool close_package_file_checked(DATA_FILE** entry_file) { return close_data_file_checked(entry_file); }

void close_package_text_file(PACKAGE_TEXT_FILE** entry_file) { close_package_text_file_checked(entry_file); }

bool close_package_text_file_checked(PACKAGE_TEXT_FILE** entry_file) {
  if (!entry_file || !*entry_file) return false;
  PACKAGE_TEXT_FILE* text = *entry_file;
  bool complete = true;
  if (text->stream) {
    if (fflush(text->stream) != 0 || ferror(text->stream)) complete = false;
    if (fclose(text->stream) != 0) complete = false;
    text->stream = nullptr;
  }
  bool ok = complete;
  if (text->package && !text->read_only) {
    ok = complete &&
         text->package->store_file(&text->temporary_folder, text->temporary_name, text->entry_name, 1, nullptr, 0);
    if (ok) text->package->changed = 1;
  }
  if (text->temporary_name[0]) text->temporary_folder.remove_file(text->temporary_name);
  delete text;
  *entry_file = nullptr;
  return ok;
}
