// Buffered data files over plain or gzip streams, the byte-order handling of
// text files, and the file-information texts.
#include "data_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "errors.h"

// Default buffer length for a DATA_FILE built with size -1; the constructor still clamps it
// between DATA_FILE_MIN_BUFFER and DATA_FILE_MAX_BUFFER, so a value outside those limits acts as
// the nearest limit.
INT_S32 data_file_default_buffer_size = 524288;

// write_at does its positioned writes through this pointer, which starts as POSIX pwrite; a
// replacement must keep pwrite's contract: the count of bytes written, or a negative result with
// errno set.
ssize_t (*data_file_pwrite)(int fd, const void* data, size_t count, off_t offset) = pwrite;

// Returns null on a null argument, on a failed duplicate, on an unreadable stdio position, on a
// failed seek of the duplicate, or when gzdopen refuses; each failure after the duplicate exists
// closes it, so no descriptor is left open.
gzFile gzopen_file(FILE* stream, const char* mode) {
  if (!stream || !mode) return nullptr;
  // The gzip stream works on a duplicate of the descriptor, placed where the
  // stdio stream stands; closing it leaves the stdio stream to its owner.
  fflush(stream);
  off_t at = ftello(stream);
  int fd = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // A duplicate shares its open file description and offset with the original descriptor, so this
  // lseek also moves the offset under the stdio stream.
  if (at < 0 || lseek(fd, at, SEEK_SET) < 0) {
    close(fd);
    return nullptr;
  }
  gzFile gz = gzdopen(fd, mode);
  // gzdopen does not close the descriptor when it fails, so it is closed here; on success the
  // gzFile owns fd, and gzclose closes it.
  if (!gz) close(fd);
  return gz;
}

// For a handle from gzopen_file, only the duplicated descriptor is closed and the stdio stream
// stays open; a null handle gives Z_STREAM_ERROR without calling gzclose.
int gzclose_keep_file(gzFile file) { return file ? gzclose(file) : Z_STREAM_ERROR; }

DATA_FILE::DATA_FILE(INT_S32 size)
    : buffer(nullptr),
      buffer_position(0),
      buffer_fill(0),
      buffer_size(0),
      mode(0),
      stream(nullptr),
      header_flag(0),
      dirty(0),
      gzip_stream(nullptr),
      file_size(0),
      buffer_offset(0),
      write_error(0) {
  // Example: DATA_FILE(-1) takes the 524288-byte default, and a request above DATA_FILE_MAX_BUFFER
  // is cut to that limit before allocating.
  if (size == -1) size = data_file_default_buffer_size;
  if (size < DATA_FILE_MIN_BUFFER) size = DATA_FILE_MIN_BUFFER;
  if (size > DATA_FILE_MAX_BUFFER) size = DATA_FILE_MAX_BUFFER;
  buffer = new (std::nothrow) INT_U8[size];
  // buffer_size is set only after this point, so it stays 0 while buffer is null.
  if (!buffer) report_fatal_error(FATAL_DATA_FILE_CACHE_MEMORY, nullptr);
  buffer_size = size;
}

DATA_FILE::~DATA_FILE() { delete[] buffer; }

// The length of a plain stream, or -1 when it cannot be told or does not
// fit the format's 32-bit offsets.
static INT_S64 stream_length(FILE* f) {
  // Leaves the stream at its end; raw_read and raw_write place the stream themselves before each
  // transfer, and attach rewinds before reading the header byte.
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  off_t n = ftello(f);
  if (n < 0 || n > static_cast<off_t>(0xFFFFFFFFu)) return -1;
  return n;
}

// The uncompressed length of a gzip stream opened for reading, which is
// rewound afterwards; -1 on a damaged stream or one too long for 32 bits.
static INT_S64 gzip_length(gzFile gz, INT_U8* scratch, INT_S32 size) {
  INT_S64 total = 0;
  for (;;) {
    int n = gzread(gz, scratch, static_cast<unsigned>(size));
    if (n < 0) return -1;
    if (n == 0) break;
    total += n;
    if (total > 0xFFFFFFFFll) return -1;
  }
  int err = 0;
  // After gzread returns 0, Z_BUF_ERROR means the compressed input ended mid-stream, so a
  // truncated gzip file counts as the bytes it could decode rather than failing.
  gzerror(gz, &err);
  if (err != Z_OK && err != Z_BUF_ERROR) return -1;
  if (gzrewind(gz) != 0) return -1;
  return total;
}

namespace {
// Indexed by mode: 0 reads, 1 creates or truncates for writing, 2 reads and writes without
// truncating; every opener checks 0..2 before indexing.
const char* const kStreamModes[] = {"rb", "wb", "r+b"};
}

// Reuses an existing DATA_FILE and its buffer; when attach fails it has already closed the stream,
// so nothing is left to close here.
bool DATA_FILE::open(FOLDER* folder, const char* name, INT_S32 mode, INT_U32 swap, DATA_FILE* file,
                     INT_U8 gzip) {
  if (!folder || !name || !*name || !file || mode < 0 || mode > 2) return false;
  FILE* f = folder->open_file(name, kStreamModes[mode]);
  if (!f) return false;
  return attach(f, mode, swap, file, gzip);
}

// Like open_data_file but opens through open_regular_file and never uses gzip; on attach failure
// the stream is already closed, so only the object is deleted.
DATA_FILE* open_regular_data_file(FOLDER* folder, const char* name, INT_S32 mode, INT_U32 swap) {
  if (!folder || !name || !*name || mode < 0 || mode > 2) return nullptr;
  FILE* f = folder->open_regular_file(name, kStreamModes[mode]);
  if (!f) return nullptr;
  DATA_FILE* file = new (std::nothrow) DATA_FILE(-1);
  if (!file) {
    fclose(f);
    return nullptr;
  }
  if (!DATA_FILE::attach(f, mode, swap, file, 0)) {
    delete file;
    return nullptr;
  }
  return file;
}

// With swap equal to DATA_FILE_HEADER, the file's first byte stores the swap flag and header_flag
// is 1; every internal offset counts that byte, and tell, get_size and seek subtract it. Otherwise
// swap is used as given and offsets start at 0. Each failure path closes f through fail, so
// callers must not close it again.
bool DATA_FILE::attach(FILE* f, INT_S32 mode, INT_U32 swap, DATA_FILE* file, INT_U8 gzip) {
  // Our own buffer does the buffering; stdio then reports a failed write at
  // the write itself.
  setvbuf(f, nullptr, _IONBF, 0);
  gzFile gz = nullptr;
  file->buffer_position = file->buffer_fill = 0;
  file->dirty = 0;
  file->write_error = 0;
  file->error_flag = 0;
  auto fail = [&]() {
    if (gz) gzclose_keep_file(gz);
    fclose(f);
    return false;
  };
  INT_U8 byte = 0;
  if (swap == DATA_FILE_HEADER) {
    file->header_flag = 1;
    if (mode == DATA_FILE_WRITE) {
      if (gzip && !(gz = gzopen_file(f, "w"))) return fail();
      bool ok = gz ? gzwrite(gz, &byte, 1) == 1 : fwrite(&byte, 1, 1, f) == 1;
      if (!ok) return fail();
      file->swap_flag = 0;
      file->file_size = file->buffer_offset = 1;
    } else {
      rewind(f);
      INT_S64 length;
      if (gzip) {
        if (!(gz = gzopen_file(f, "r"))) return fail();
        // The file's own buffer serves as scratch; nothing in it counts yet because buffer_fill
        // was reset to 0.
        length = gzip_length(gz, file->buffer, file->buffer_size);
        if (length < 0) return fail();
        // After gzip_length rewinds, reading the header byte leaves the gzip stream at
        // uncompressed offset 1, which matches buffer_offset 1; an empty file gives swap flag 0.
        if (length > 0 && gzread(gz, &byte, 1) != 1) return fail();
      } else {
        length = stream_length(f);
        if (length < 0) return fail();
        rewind(f);
        if (length > 0 && fread(&byte, 1, 1, f) != 1) return fail();
      }
      if (mode == DATA_FILE_READ) {
        file->swap_flag = byte;
        file->file_size = static_cast<INT_U32>(length);
        file->buffer_offset = 1;
      } else {
        if (length == 0) {
          // An empty file gets the header byte of a file written here.
          if (gz || fseeko(f, 0, SEEK_SET) != 0 || fwrite(&byte, 1, 1, f) != 1) return fail();
          length = 1;
        }
        file->swap_flag = byte;
        // Update starts at the end so that writes append; a 10-byte header file gets file_size and
        // buffer_offset 10, and tell() gives 10 + 0 - 1 = 9.
        file->file_size = file->buffer_offset = static_cast<INT_U32>(length);
      }
    }
  } else {
    file->header_flag = 0;
    file->swap_flag = swap;
    if (mode == DATA_FILE_WRITE) {
      file->file_size = file->buffer_offset = 0;
    } else {
      INT_S64 length = stream_length(f);
      if (length < 0) return fail();
      file->file_size = static_cast<INT_U32>(length);
      // Reading starts at the first byte; update starts at the end, as with a header.
      file->buffer_offset = mode == DATA_FILE_READ ? 0 : static_cast<INT_U32>(length);
    }
  }
  file->stream = f;
  file->gzip_stream = gz;
  file->mode = static_cast<INT_U32>(mode);
  return true;
}

DATA_FILE* open_data_file(FOLDER* folder, const char* name, INT_S32 mode, INT_U32 swap, INT_U8 gzip) {
  if (!folder || !name || !*name || mode < 0 || mode > 2) return nullptr;
  // Opened before the buffer is had: a probe of a name that is not there
  // (a skin's state images, an image's formats) costs no buffer.
  FILE* f = folder->open_file(name, kStreamModes[mode]);
  if (!f) return nullptr;
  DATA_FILE* file = new (std::nothrow) DATA_FILE(-1);
  if (!file) {
    fclose(f);
    return nullptr;
  }
  if (!DATA_FILE::attach(f, mode, swap, file, gzip)) {
    delete file;
    return nullptr;
  }
  return file;
}

// Example: a header file just opened for reading has buffer_offset 1 and position 0, so tell()
// returns 0.
INT_U32 DATA_FILE::tell() { return buffer_offset + static_cast<INT_U32>(buffer_position) - header_flag; }

INT_U32 DATA_FILE::get_size() {
  if (!stream) return 0;
  // Only bytes written count: a position past the end is no data yet.
  INT_U64 end = file_size;
  // Example: a new header file has file_size 1; after 5 buffered bytes at offset 1, end becomes 6
  // and the size is 5.
  if (dirty && buffer_fill > 0 && static_cast<INT_U64>(buffer_offset) + buffer_fill > end)
    end = static_cast<INT_U64>(buffer_offset) + buffer_fill;
  if (end < header_flag) return 0;
  return static_cast<INT_U32>(end - header_flag);
}

bool DATA_FILE::position_stream(INT_U32 offset) {
  if (!gzip_stream) return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
  // gztell counts uncompressed bytes, so offset is compared in the same units as buffer_offset; a
  // reading gzseek backwards restarts decompression from the start and can be slow.
  z_off_t at = gztell(gzip_stream);
  if (at == static_cast<z_off_t>(offset)) return true;
  // A writing gzip stream only moves forward (zlib writes the gap as zeros).
  if (mode == DATA_FILE_WRITE && at > static_cast<z_off_t>(offset)) return false;
  return gzseek(gzip_stream, static_cast<z_off_t>(offset), SEEK_SET) == static_cast<z_off_t>(offset);
}

// Writes at buffer_offset and returns the byte count taken, with 0 for a placement failure or a
// gzip error.
INT_S32 DATA_FILE::raw_write(const void* data, INT_S32 count) {
  if (!position_stream(buffer_offset)) return 0;
  if (gzip_stream) {
    // A gzip stream opened for reading cannot take data.
    if (mode != DATA_FILE_WRITE) return 0;
    int n = gzwrite(gzip_stream, data, static_cast<unsigned>(count));
    return n > 0 ? n : 0;
  }
  return static_cast<INT_S32>(fwrite(data, 1, static_cast<size_t>(count), stream));
}

INT_S32 DATA_FILE::raw_read(void* data, INT_S32 count) {
  if (!position_stream(buffer_offset)) return 0;
  if (gzip_stream) {
    int n = gzread(gzip_stream, data, static_cast<unsigned>(count));
    return n > 0 ? n : 0;
  }
  return static_cast<INT_S32>(fread(data, 1, static_cast<size_t>(count), stream));
}

// Writes any dirty bytes at buffer_offset, then moves buffer_offset past what was used. Example:
// offset 100, fill 50, position 20, dirty: 50 bytes go to 100..149, file_size reaches at least
// 150, and the next transfer starts at 120. A read buffer fully consumed (position 50) moves the
// offset to 150 instead.
void DATA_FILE::flush() {
  if (!stream) return;
  INT_U32 old = buffer_offset;
  if (dirty && buffer_fill >= 1) {
    INT_S32 written = raw_write(buffer, buffer_fill);
    if (written != buffer_fill) write_error = 1;
    if (written > 0 && old + static_cast<INT_U32>(written) > file_size)
      file_size = old + static_cast<INT_U32>(written);
  }
  buffer_offset = old + static_cast<INT_U32>(buffer_fill);
  if (buffer_position < buffer_fill) {
    buffer_offset = old + static_cast<INT_U32>(buffer_position);
    // Codecs that read the stdio stream directly after a flush find it at the
    // logical position; a writing gzip stream cannot go back, and its next
    // write reports that.
    position_stream(buffer_offset);
  }
  buffer_position = buffer_fill = 0;
  dirty = 0;
}

void DATA_FILE::seek(INT_S32 position, INT_U8 from_end) {
  INT_S64 target = position;
  if (from_end) target += get_size();
  target += header_flag;
  // Nothing lies before the data or beyond the format's 32-bit offsets.
  if (target < header_flag || target > 0xFFFFFFFFll) return;
  INT_U32 t = static_cast<INT_U32>(target);
  if (t == buffer_offset + static_cast<INT_U32>(buffer_position)) return;
  // A target inside the buffered span, its end included, only moves buffer_position. Example:
  // offset 100, fill 50 and header_flag 1: seek(149, 0) gives t = 150 and position 50 with no I/O.
  if (buffer_offset <= t && t <= buffer_offset + static_cast<INT_U32>(buffer_fill)) {
    buffer_position = static_cast<INT_S32>(t - buffer_offset);
    return;
  }
  flush();
  buffer_offset = t;
  // Placed at once (an end-of-file state ends with the move); a writing gzip
  // stream moves only when data follows, so a seek alone adds nothing.
  if (!(gzip_stream && mode == DATA_FILE_WRITE)) position_stream(t);
}

INT_S32 DATA_FILE::read(void* data, INT_S32 count) {
  if (!stream) return 0;
  // Read access on a write-only file is a fatal error raised through report_fatal_error.
  if (mode != DATA_FILE_READ && mode != DATA_FILE_UPDATE) report_fatal_error(FATAL_READ_FROM_WRITE_FILE, nullptr);
  if (!data || count <= 0) return 0;
  INT_U8* out = static_cast<INT_U8*>(data);
  INT_S32 total = 0;
  for (;;) {
    INT_S32 available = buffer_fill - buffer_position;
    if (available >= count) {
      memcpy(out, buffer + buffer_position, static_cast<size_t>(count));
      buffer_position += count;
      return total + count;
    }
    if (available > 0) {
      memcpy(out, buffer + buffer_position, static_cast<size_t>(available));
      buffer_position += available;
      out += available;
      count -= available;
      total += available;
    }
    // Without this flush, a refill would overwrite dirty bytes and buffer_offset would not move
    // past the bytes already consumed.
    flush();  // written out when dirty; the buffer then starts after it
    INT_S32 got = raw_read(buffer, buffer_size);
    buffer_fill = got;
    buffer_position = 0;
    // A short count means the end of data or a failed read; the buffer is left empty so the next
    // call tries the stream again.
    if (got <= 0) {
      buffer_fill = 0;
      return total;
    }
  }
}

INT_S32 DATA_FILE::write(const void* data, INT_S32 count) {
  if (!stream || !data || count <= 0) return 0;
  if (mode != DATA_FILE_WRITE && mode != DATA_FILE_UPDATE) report_fatal_error(FATAL_WRITE_TO_READ_FILE, nullptr);
  // Flushes when the bytes would reach the buffer's end. Example: size 524288, position 524000 and
  // count 300 give 524300, so the buffer is flushed and the bytes go to its start. A count of at
  // least buffer_size always flushes here, so the direct write below follows earlier bytes in
  // order.
  if (static_cast<INT_S64>(buffer_position) + count >= buffer_size) flush();
  if (count < buffer_size) {
    memcpy(buffer + buffer_position, data, static_cast<size_t>(count));
    buffer_position += count;
    if (buffer_fill < buffer_position) buffer_fill = buffer_position;
    dirty = 1;
    return count;
  }
  // Large blocks skip the buffer and go straight to buffer_offset; a short write sets write_error,
  // which close_data_file_checked reports.
  INT_S32 written = raw_write(data, count);
  if (written != count) write_error = 1;
  if (written > 0) {
    buffer_offset += static_cast<INT_U32>(written);
    if (file_size < buffer_offset) file_size = buffer_offset;
  }
  return written;
}

// Writes at a logical position straight to the descriptor; pwrite leaves the file offset, and so
// buffer_offset, unchanged. The buffer is flushed first so its bytes are on disk before these are
// written. EINTR is retried; any other failure or a zero-byte write returns false, and bytes
// already written stay in the file. Gzip files are refused.
bool DATA_FILE::write_at(INT_U32 position, const void* data, size_t count) {
  if (!stream || gzip_stream || (mode != DATA_FILE_WRITE && mode != DATA_FILE_UPDATE)) return false;
  const INT_U64 raw = static_cast<INT_U64>(position) + header_flag;
  if (raw + count > 0xFFFFFFFFull) return false;
  flush();
  if (fflush(stream) != 0) return false;
  const int fd = fileno(stream);
  const INT_U8* bytes = static_cast<const INT_U8*>(data);
  for (size_t done = 0; done < count;) {
    const ssize_t n = data_file_pwrite(fd, bytes + done, count - done, static_cast<off_t>(raw + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    if (raw + done > file_size) file_size = static_cast<INT_U32>(raw + done);
  }
  return true;
}

bool DATA_FILE::cut_to(INT_U32 length) {
  if (!stream || gzip_stream || (mode != DATA_FILE_WRITE && mode != DATA_FILE_UPDATE)) return false;
  // Example: length 100 on a header file truncates the descriptor to 101 bytes and sets file_size
  // to 101.
  const INT_U64 raw = static_cast<INT_U64>(length) + header_flag;
  if (raw > 0xFFFFFFFFull) return false;
  flush();
  if (fflush(stream) != 0 || ftruncate(fileno(stream), static_cast<off_t>(raw)) != 0) return false;
  file_size = static_cast<INT_U32>(raw);
  return true;
}

bool DATA_FILE::eof() {
  if (!stream) return true;
  if (buffer_fill > buffer_position) return false;
  // Buffered unread bytes mean not at the end; otherwise the stream's flag decides, and stdio sets
  // it only after a read has hit the end.
  return gzip_stream ? gzeof(gzip_stream) != 0 : feof(stream) != 0;
}

// Order: flush the buffer, close the gzip stream so its last compressed data reaches the duplicate
// descriptor, then close the stdio stream. Close failures count only when the file was opened to
// write. Returns false when any write failed or finish_close fails; the object is always deleted
// and *file set to null.
bool close_data_file_checked(DATA_FILE** file) {
  if (!file || !*file) return false;
  DATA_FILE* f = *file;
  bool writing = f->mode != DATA_FILE_READ;
  f->flush();
  if (f->gzip_stream) {
    int result = gzclose_keep_file(f->gzip_stream);
    if (writing && result != Z_OK) f->write_error = 1;
    f->gzip_stream = nullptr;
  }
  if (f->stream) {
    if (fclose(f->stream) != 0 && writing) f->write_error = 1;
    f->stream = nullptr;
  }
  bool ok = !f->write_error;
  if (!f->finish_close()) ok = false;
  delete f;
  *file = nullptr;
  return ok;
}

// Same close, with the result dropped.
void close_data_file(DATA_FILE** file) { close_data_file_checked(file); }

bool open_text_stream(FOLDER* folder, const char* name, INT_S32 mode, INT_U8 unicode, FILE** stream,
                      INT_U8* sixteen_bit, INT_U8* swapped) {
  if (!folder || !name || !*name || !stream || !sixteen_bit || !swapped || mode < 0 || mode > 2)
    return false;
  // Mode 1 writes, in binary when unicode is asked; mode 2 appends through a read-write binary
  // open; mode 0 reads in binary so that the first two bytes can be checked for a mark.
  const char* open_mode = mode == 1 ? (unicode ? "wb" : "w") : mode == 2 ? "r+b" : "rb";
  FILE* f = folder->open_file(name, open_mode);
  if (!f) return false;
  *sixteen_bit = 0;
  *swapped = 0;
  // The UTF-16 little-endian byte order mark.
  static const INT_U8 mark[2] = {0xFF, 0xFE};
  if (mode == 1) {
    *sixteen_bit = unicode ? 1 : 0;
    if (unicode && fwrite(mark, 1, 2, f) != 2) {
      fclose(f);
      return false;
    }
    *stream = f;
    return true;
  }
  INT_U8 head[2] = {0, 0};
  size_t got = fread(head, 1, 2, f);
  // FF FE marks little-endian UTF-16; FE FF marks the byte-reversed order, which readers get as
  // swapped.
  bool little = got == 2 && head[0] == 0xFF && head[1] == 0xFE;
  bool big = got == 2 && head[0] == 0xFE && head[1] == 0xFF;
  if (mode == 2) {
    if (big) {
      // Byte-reversed 16-bit files are not appended to.
      fclose(f);
      return false;
    }
    // r+b does not append by itself, so the stream is moved to the end before anything is written.
    fseek(f, 0, SEEK_END);
    if (little) {
      *sixteen_bit = 1;
      *stream = f;
      return true;
    }
    // Only a zero-length file becomes 16-bit when unicode is asked; a one-byte file, or text
    // without a mark, is reopened as 8-bit.
    if (got == 0 && unicode) {
      if (fwrite(mark, 1, 2, f) != 2) {
        fclose(f);
        return false;
      }
      *sixteen_bit = 1;
      *stream = f;
      return true;
    }
    fclose(f);
    f = folder->open_file(name, "a+");
    if (!f) return false;
    *stream = f;
    return true;
  }
  if (little || big) {
    *sixteen_bit = 1;
    *swapped = big ? 1 : 0;
    *stream = f;
    return true;
  }
  // The probe used up the first two bytes, so the file is reopened in text mode to read from its
  // start.
  fclose(f);
  f = folder->open_file(name, "r");
  if (!f) return false;
  *stream = f;
  return true;
}

// Local time from ctime_r with the trailing newline removed; a null item or a failed conversion
// gives an empty text. The static buffer is overwritten by each call.
const char* get_file_time_text(const DIR_SCAN_ITEM* item) {
  static char text[64];
  text[0] = 0;
  if (!item) return text;
  time_t t = static_cast<time_t>(item->modified);
  char buf[64];
  if (ctime_r(&t, buf)) {
    size_t n = strlen(buf);
    if (n && buf[n - 1] == '\n') buf[n - 1] = 0;
    strcpy(text, buf);
  }
  return text;
}

const char* get_file_size_text(const DIR_SCAN_ITEM* item) {
  static char text[64];
  if (!item) {
    text[0] = 0;
    return text;
  }
  double size = item->size;
  // Each threshold is strictly greater than its unit: 1536 gives "1.5 k", while exactly 1024 gives
  // "1024.0 b". The static buffer is overwritten by each call.
  if (item->size > 1073741824u)
    snprintf(text, sizeof text, "%.1lf %s", size / 1073741824.0, "G");
  else if (item->size > 1048576u)
    snprintf(text, sizeof text, "%.1lf %s", size / 1048576.0, "M");
  else if (item->size > 1024u)
    snprintf(text, sizeof text, "%.1lf %s", size / 1024.0, "k");
  else
    snprintf(text, sizeof text, "%.1lf %s", size, "b");
  return text;
}
