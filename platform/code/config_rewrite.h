// A configuration file rewritten in place (where no new file can be made
// beside it) is half written for a moment; its old text is kept aside
// meanwhile, with the new one, and a read puts the old text back while the
// file holds what a rewrite cut short left there.
#ifndef CONFIG_REWRITE_H
#define CONFIG_REWRITE_H

#include <sys/types.h>

#include <cstddef>
#include <string>

// Before the file at `path` is read: puts back the old text of a rewrite in
// place that was cut short, while the file holds what the cut left (the old
// text, the new text's start over it, or the whole new text with the old
// one's tail); the whole new text, or anything written since, stays. The
// kept copy goes either way. False when the old text could not go back.
bool restore_cut_rewrite(const char* path);

// Writes `data` over the file open as target_fd (named `path` by the
// caller), its old text kept aside until the new one is synced. *why gets
// the reason of a failure that has more to tell than a failed write.
bool rewrite_in_place(const std::string& path, int target_fd, const char* data, size_t size, const char** why);

// Seams of the writes to a file rewritten in place (a rewrite's and a
// put-back's); defaults are the real calls, only tests change them.
extern ssize_t (*config_rewrite_write)(int fd, const void* data, size_t size, off_t at);  // pwrite
extern int (*config_rewrite_truncate)(int fd, off_t size);                               // ftruncate

#endif
