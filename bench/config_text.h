// The configuration file the configuration benchmarks work on.
#ifndef ZORV_BENCH_CONFIG_TEXT_H
#define ZORV_BENCH_CONFIG_TEXT_H

#include <cstdio>
#include <string>

// `entries` entries "setting_NNNNN" with a line of text each.
inline std::string config_entries_text(int entries) {
  std::string text;
  for (int i = 0; i < entries; i++) {
    char line[96];
    std::snprintf(line, sizeof line, "setting_%05d\n\tvalue of setting %d, some text\n", i, i);
    text += line;
  }
  return text;
}

#endif
