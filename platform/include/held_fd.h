// A file descriptor with one owner, closed when the owner lets it go.
#ifndef ZORV_HELD_FD_H
#define ZORV_HELD_FD_H

#include <unistd.h>

class HELD_FD {
 public:
  HELD_FD() = default;
  explicit HELD_FD(int fd) : fd_(fd) {}
  ~HELD_FD() { reset(); }
  HELD_FD(const HELD_FD&) = delete;
  HELD_FD& operator=(const HELD_FD&) = delete;
  HELD_FD(HELD_FD&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HELD_FD& operator=(HELD_FD&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor over to another owner.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

#endif
