// Stand-ins for the configuration rewrite's seams, shared by its tests.
#ifndef CONFIG_TEST_SEAMS_H
#define CONFIG_TEST_SEAMS_H

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ct {

// Reads of the file whose inode is `unread_inode` fail (EIO); others are
// read as they are.
inline ino_t unread_inode = 0;
inline ssize_t unreadable_file(int fd, void* data, size_t size, off_t at) {
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_ino == unread_inode) return errno = EIO, -1;
  return pread(fd, data, size, at);
}

}  // namespace ct

#endif
