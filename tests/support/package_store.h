// Storing entries in a test package. Apart from test_support.h, so that only
// the programs that store entries link the package code.
#ifndef TESTS_SUPPORT_PACKAGE_STORE_H
#define TESTS_SUPPORT_PACKAGE_STORE_H

#include <cstdio>
#include <string>

#include "folder.h"
#include "package.h"
#include "test_support.h"

namespace zt {

// Stores `body` in the package as `entry`, through a scratch file in the
// folder `scratch_dir`.
inline bool store_package_entry(PACKAGE* package, const std::string& scratch_dir, const std::string& entry,
                                const std::string& body) {
  FOLDER folder;
  folder.set(("$ROOT2" + scratch_dir).c_str());
  write_text(scratch_dir + "/scratch", body);
  const bool stored = package->store_file(&folder, "scratch", entry.c_str());
  std::remove((scratch_dir + "/scratch").c_str());
  return stored;
}

}  // namespace zt

#endif
