// Command-line option scanner.
#include "options.h"

#include <cstring>
#include <string>

#include "errors.h"

char* option_argument = nullptr;

static INT_U16 option_index = 1;
static INT_U8 advance_pending = 0;

void reset_option_scanner() {
  option_index = 1;
  advance_pending = 0;
  option_argument = nullptr;
}

// Returns the letter of the next argument that starts with '-', skipping all others, or -1 at the
// end or at one starting with "--"; a letter followed by ':' in options takes the next argument.
// With "ab:" and {"prog","-b","x"} it returns 'b' with option_argument "x", then -1.
INT_S32 get_next_option(INT_S16 argc, char** argv, const char* options) {
  if (!argv || !options) return '?';
  // The step past the last option, or past its argument, is taken on the next call rather than
  // when that option is returned.
  if (advance_pending) {
    ++option_index;
    advance_pending = 0;
  }
  while (option_index < argc && (!argv[option_index] || argv[option_index][0] != '-')) ++option_index;
  if (option_index >= argc) return -1;
  char* arg = argv[option_index];
  option_argument = arg;
  if (arg[1] == '-') return -1;
  if (strlen(arg) != 2) report_fatal_error(FATAL_OPTION_FORMAT, arg);
  INT_S32 result = -1;
  for (const char* o = options; *o; ++o) {
    if (*o == ':' || *o != arg[1]) continue;
    if (o[1] != ':') {
      result = static_cast<unsigned char>(*o);
      break;
    }
    ++option_index;
    if (option_index < argc && argv[option_index] && argv[option_index][0] != '-') {
      option_argument = argv[option_index];
      result = static_cast<unsigned char>(*o);
      break;
    }
    report_fatal_error(FATAL_OPTION_ARGUMENT, arg);
  }
  if (result < 0) report_fatal_error(FATAL_OPTION_UNKNOWN, arg);
  advance_pending = 1;
  return result;
}
