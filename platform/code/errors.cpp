/*
 * Keeps two kinds of error reporting. Soft errors are a stored code and argument, turned into
 * message text only when asked for. Warnings and fatal errors are looked up by code in tables that
 * end with a sentinel row and are shown in a message box; fatal errors then call fatal_exit. Debug
 * lines go to the console or to a debug file. Message texts live in static buffers, so each call
 * may overwrite the text an earlier call returned.
 */
#include "errors.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"

// Shared state: set_last_error writes it and get_last_error_text reads it; nothing here clears it,
// so it holds the most recent code until the next set.
INT_U16 last_error_code = 0;
// snprintf cuts a stored argument to 1023 characters plus the terminator.
char last_error_argument[1024] = "";

// Shared more_info texts, used by the rows whose reasons match.
static const char* const memory_info =
    "Dynamic memory failed to allocate, this is normally due to a lack of free system memory";
static const char* const path_info = "Check that path and filename are correct";
static const char* const option_info = "Check command line options specified";

// Row fields: code, a flag (1 appends the caller's extra text), message, and more_info (non-null
// makes the box ask about more information). The 0xFFFFFFFF row is the sentinel where find_record
// stops, so new rows go before it.
const ERROR_RECORD warning_table[] = {
    {WARNING_DEBUG_MESSAGE, 1, "DEBUG MESSAGE:", nullptr},
    {WARNING_DEBUG_FILE_CREATE, 1, "Unable to create debug file", nullptr},
    {WARNING_DEBUG_FILE_OPEN, 1, "Unable to open debug file", nullptr},
    {WARNING_SOUND_START, 1, "Sound layer was unable to start", nullptr},
    {WARNING_PALETTE_OVERFLOW, 0, "Too many colour for a 256 Palette",
     "There were more that 256 colours when tring to save an image, all unsaved colours have been "
     "defaulted to palette entry 0"},
    {WARNING_SCROLLBAR_SIZE, 0, "Scrollbar dimentions are invalid", nullptr},
    {WARNING_SLIDER_WIDTH, 0, "Slider bar width is invalid", nullptr},
    {0xFFFFFFFFu, 0, nullptr, nullptr},
};

// Same layout as warning_table. Rows whose message ends with a colon mostly set the flag, so the
// extra text names the option, file or resource; FATAL_OPTION_UNKNOWN with extra "-x" shows
// "Unrecognised command line option: -x". With a duplicated code, only the first row is ever
// found.
const ERROR_RECORD error_table[] = {
    {FATAL_MAIN_WINDOW, 0, "Main window pointer invalid", "Unable to create main window"},
    {FATAL_SCREEN_MODE, 0, "Unable to open screen mode", nullptr},
    {FATAL_GRAPHICS_NOT_OPEN, 0, "OpenGraphics() not called",
     "A graphics routine was called before the graphics were opened"},
    {FATAL_INVISIBLE_COLOUR, 0, "COLOUR_INVISIBLE was passed as an invalid argument",
     "Transparent colour was used in an inavlid situation"},
    {FATAL_NO_MOUSE_DRIVER, 0, "No mouse driver installed", "Check that your mouse is configured properly"},
    {FATAL_TWO_MOUSE_HANDLERS, 0, "Two mouse handlers declared",
     "There is only support for one mouse, but application has asked for two mouse handlers"},
    {FATAL_THREE_JOYSTICK_HANDLERS, 0, "Three joystick handlers declared",
     "There is only support for two joysticks, but application has asked for three joystick handlers"},
    {FATAL_TWO_KEYBOARD_HANDLERS, 0, "Two keyboard handlers declared",
     "There is only support for one keyboard, but application has asked for two keyboard handlers"},
    {FATAL_KEYBOARD_BUFFER_MEMORY, 0, "Unable to allocate keyboard buffer", nullptr},
    {FATAL_KEYBOARD_CONFIG_OPEN, 1, "Unable to open keyboard configuration file", path_info},
    {FATAL_SOCKET_BUFFER_SIZE, 0, "Receive buffer ssize supplied to TCPIP::TCPIP() was invalid", nullptr},
    {FATAL_SOCKET_MEMORY, 0, "Unable to allocate dynamic memory for TCP/IP layer", memory_info},
    {FATAL_PATH_TYPE, 0, "Path type constant passed to function FOLDER::set() was invalid", nullptr},
    {FATAL_PATH_PLATFORM_ID, 0,
     "Platform OS ID read from disk in function FOLDER::get_from_data_device() was invalid", nullptr},
    {FATAL_READ_FROM_WRITE_FILE, 0, "Attempted to read data from a file that was opened for writing", nullptr},
    {FATAL_WRITE_TO_READ_FILE, 0, "Attempted to write to a file that was opened for reading", nullptr},
    {FATAL_SWAP_IMAGE, 0, "Unable to create swap image",
     "XCreateImage() failed to allocate image for swap_screens() function"},
    {FATAL_COLOUR_MAP_MEMORY, 0, "Unable to allocate dynamic memory for colour mapping array", memory_info},
    {FATAL_COLOUR_DEPTH, 0, "The desktop colour depth is not supported",
     "The current destop or display is in an unsupported colour mode, change the number of colours and "
     "try again"},
    {FATAL_WINDOW_OPEN, 1, "Unable to open the window",
     "Check that your graphics card supports the requested mode and if you have changed your disply "
     "setting return them back to defaults"},
    {FATAL_TWO_SOUND_HANDLERS, 0, "Two sound handlers declared",
     "There is only support for one sound device, but application has asked for two"},
    {FATAL_DATA_FILE_CACHE_MEMORY, 0, "Unable to allocate dynamic memory for data file cache", memory_info},
    {FATAL_IMAGE_MEMORY, 0, "Unable to allocate dynamic memory for image", memory_info},
    {FATAL_FONT_STARTUP, 0, "Unable to startup the font system", nullptr},
    {FATAL_FONT_LOAD, 0, "Unable to load font from disk",
     "The font file was either not found or was corrupt, check all required font files are present and "
     "that they contain valid information"},
    {FATAL_FONT_MEMORY, 0, "Unable to allocate dynamic memory for font", memory_info},
    {FATAL_FONT_PIXEL_SIZE, 0, "Unable to set the font pixel size", nullptr},
    {FATAL_FONT_GLYPH, 0, "Unable to render font glyph", nullptr},
    {FATAL_PCX_OPEN, 1, "Unable to open PCX image file", path_info},
    {FATAL_PCX_HEADER, 1, "Unable to read PCX header from file",
     "Check that file is a PCX file with 256 colour palette"},
    {FATAL_SPRITE_COUNT, 0, "Invalid number of sprite images specified", nullptr},
    {FATAL_SPRITE_MEMORY, 0, "Unable to allocate memory for sprite image", nullptr},
    {FATAL_PCX_PALETTE, 1, "No PCX palatte found in file", nullptr},
    {FATAL_STAR_COUNT, 0, "Invalid number of stars specified for starfeild", nullptr},
    {FATAL_STARFIELD_SIZE, 0, "Invalid starfield dimentions specifed", nullptr},
    {FATAL_STARFIELD_MEMORY, 0, "Unable to allocate memory for starfield", nullptr},
    {FATAL_OPTION_FORMAT, 1, "Invalid argument format for command line option:", option_info},
    {FATAL_OPTION_ARGUMENT, 1, "No argument for command line option:", option_info},
    {FATAL_OPTION_UNKNOWN, 1, "Unrecognised command line option:", option_info},
    {FATAL_HTTP_MEMORY, 0, "Unable to allocate dynamic memory for http", memory_info},
    {FATAL_SOCKETS_OPEN, 0, "Unable to open sockets",
     "Unable to open the listen sockets to allow incoming TCP/IP connections"},
    {FATAL_OBJECT_SIZE, 0, "Screen object has invalid size",
     "Either the width or height of this screen object was less than zero"},
    {FATAL_BUTTON_TITLE_MEMORY, 0, "Unable to allocate memory for button title", nullptr},
    {FATAL_BUTTON_SIZE, 0, "Invalid button size or title", nullptr},
    {FATAL_DIALOG_TITLE_MEMORY, 0, "Unable to allocate memory for dialog title", nullptr},
    {FATAL_DIALOG_SIZE, 0, "Invalid dialog size or title", nullptr},
    {FATAL_SCRIPT_TITLE_MEMORY, 0, "Unable to allocate memory for script title", nullptr},
    {FATAL_ABOUT_BUTTON_MEMORY, 0, "Unable to allocate memory for about box close button", nullptr},
    {FATAL_ABOUT_SCRIPTS_MEMORY, 0, "Unable to allocate memory for about box scripts", nullptr},
    {FATAL_KEYPAD_MEMORY, 0, "Unable to allocate memory for keypad data members", nullptr},
    {FATAL_PAGE_AREA_COUNT, 0, "Invalid area count supplied to page manager",
     "There must be at least one area supplied to the page manager"},
    {FATAL_TWO_PAGE_MANAGERS, 0, "Two page managers declared",
     "Page manager is used to control the window manager system and there should be only one declared"},
    {FATAL_PAGE_AREAS_MEMORY, 0, "Unable to allocate memory for page manager areas", nullptr},
    {FATAL_TWO_PAGE_TOOL_MANAGERS, 0, "Two page tool managers declared",
     "Page tool manager is used to control the window manager system and there should be only one declared"},
    {FATAL_SCROLLBAR_SLEW, 0, "Srollbar slew values are invalid", nullptr},
    {FATAL_SCROLLBAR_OFF_SCREEN, 0, "Scrollbar is not on the drawable screen", nullptr},
    {FATAL_SCROLLBAR_NO_VALUE, 0, "The scrollbar slew variable pointer is invalid", nullptr},
    {FATAL_SCROLLBAR_VALUE_TYPE, 0, "Scrollbar slew variable is of the wrong type",
     "Scrollbar slew varible in not an integer based parameter, must be a INT_S8_TYPE, INT_TYPE, "
     "INT_S16_TYPE or INT_S32_TYPE"},
    {FATAL_SCROLLBAR_TYPE, 0, "Invalid scrollbar type", nullptr},
    {FATAL_EDIT_BOX_SIZE, 0, "Invalid dimensions passed to edit box constructor", nullptr},
    {FATAL_EDIT_BOX_MEMORY, 0, "Unable to allocate memory for edit box buffer", nullptr},
    {FATAL_TEXT_WINDOW_SCREEN_MEMORY, 0, "Unable to allocate memory for text window screen buffer", nullptr},
    {FATAL_TEXT_WINDOW_DATA_MEMORY, 0, "Unable to allocate memory for text window data buffer", memory_info},
    {FATAL_LIST_BOX_ROWS, 0, "Invalid number of rows passed to list box", nullptr},
    {FATAL_LIST_BOX_SELECTION, 0, "List box start selection not found in list", nullptr},
    {FATAL_PROGRESS_SIZE, 0, "Invalid dimensions passed to progress bar constructor", nullptr},
    {FATAL_PROGRESS_TITLE_MEMORY, 0, "Unable to allocate memory for progress bar title", nullptr},
    // Application modules outside the library; nothing here raises them.
    {FATAL_APP_DATA_MEMORY, 0, "Unable to allocate dynamic memory for application data", memory_info},
    {FATAL_APP_DATA_OPEN, 1, "Unable to open application data file:", path_info},
    {FATAL_APP_DATA_READ, 1, "Unable to read application data file:", path_info},
    {FATAL_APP_MODULE_MEMORY, 0, "Unable to allocate dynamic memory for application module", memory_info},
    {FATAL_APP_MODULE_NOT_STARTED, 0, "Application module was not initialised", nullptr},
    {FATAL_APP_RESOURCES_MEMORY, 0, "Unable to allocate dynamic memory for application resources", memory_info},
    {FATAL_APP_RESOURCE_NOT_FOUND, 1, "Application resource not found:", nullptr},
    {FATAL_APP_MODULE_STARTED_TWICE, 0, "Application module was started twice", nullptr},
    {FATAL_APP_MODULE_ARGUMENT, 0, "Invalid argument passed to application module", nullptr},
    {0xFFFFFFFFu, 0, nullptr, nullptr},
};

// --- soft errors ---

void set_last_error(INT_U16 code, const char* argument) {
  last_error_code = code;
  // A null argument is stored as an empty string, so later formatting never receives null.
  snprintf(last_error_argument, sizeof last_error_argument, "%s", argument ? argument : "");
}

// Rebuilds the text on each call from the stored code and argument.
const char* get_last_error_text() { return get_error_code_text(last_error_code, last_error_argument); }

// Fixed texts are returned as literals; the codes with a %s pattern are formatted into one static
// buffer that the next such call overwrites. Any other code gives "Unknown Error Code".
const char* get_error_code_text(INT_U16 code, const char* argument) {
  const char* pattern;
  switch (code) {
    case ERROR_NONE: return "No Error";
    case ERROR_CONFIG_ENTRY_NOT_FOUND:
      pattern = "Warning: The requested entry was not found in the config file (%s)."; break;
    case ERROR_CONFIG_UNEXPECTED_END:
      return "Warning: Found end of config file before it was expected, this may indicate a corrupt file.";
    case ERROR_COLOUR_DARKEN_RANGE:
      return "Error: Colour darkening percentage was over 100% or less than -100% which makes no sense.";
    case ERROR_CONFIG_BAD_ID: return "Error: A blank or invalid ID arg was requested from the config file.";
    case ERROR_CONFIG_OPEN: pattern = "Error: Error trying to open the config file %s."; break;
    case ERROR_CONFIG_NO_CALLBACK:
      return "Error: Trying to read entire config file without supplying a callback function.";
    case ERROR_CONFIG_NO_MEMORY:
      return "Error: Unable to allocate dynamic memory for config file reader. Make sure that you have "
             "enough free memory by closing other running applications.";
    case ERROR_PACKAGE_OPEN_APPEND: pattern = "Error: Unable to open the package file %s in append mode."; break;
    case ERROR_PACKAGE_OPEN_WRITE: pattern = "Error: Unable to open the package file %s in write mode"; break;
    case ERROR_FILE_READ: pattern = "Error: Unable to read from file %s."; break;
    case ERROR_FILE_WRITE: pattern = "Error: Unable to write to file %s."; break;
    case ERROR_NOT_A_PACKAGE: pattern = "Error: %s does not appear to be a package file."; break;
    case ERROR_PACKAGE_VERSION: pattern = "Error: %s has unsupported package version."; break;
    case ERROR_PACKAGE_NO_MEMORY:
      return "Error: Unable to allocate dynamic memory for package system. Make sure that you have enough "
             "free memory by closing other running applications.";
    case ERROR_FILE_NOT_FOUND: pattern = "Error: Can not open file %s as it was not found."; break;
    case ERROR_PACKAGE_NOT_OPEN: return "Error: Package file did not open correctly.";
    case ERROR_PACKING_OPEN: pattern = "Error: Unable to open file %s for packing."; break;
    case ERROR_FILE_CREATE: pattern = "Error: Unable to create file %s."; break;
    case ERROR_PACKAGE_ENTRY_NOT_FOUND: pattern = "Error: File %s not found in package."; break;
    default: return "Unknown Error Code";
  }
  static char message[1200];
  // Each pattern here has exactly one %s; a 1023-character stored argument plus the longest
  // pattern fits in 1200 bytes.
  snprintf(message, sizeof message, pattern, argument ? argument : "");
  return message;
}

// --- warnings and fatal errors ---

static const ERROR_RECORD* find_record(const ERROR_RECORD* table, INT_U32 code) {
  // Linear scan that returns the first matching row, or null when the sentinel comes first.
  for (; table->code != 0xFFFFFFFFu; ++table) {
    if (table->code == code) return table;
  }
  return nullptr;
}

// "<prefix>: %04X:\n<message> " and the extra text, cut to 1023 characters.
static std::string compose(const char* prefix, const ERROR_RECORD* row, const char* extra) {
  char head[1024];
  // %04X pads to at least four hex digits, so code 0x1A shows as "001A"; the trailing space
  // divides the message from any extra text.
  snprintf(head, sizeof head, "%s: %04X:\n%s ", prefix, row->code, row->message);
  std::string text = head;
  if (row->append_extra && extra) text += extra;
  // Cut to 1023 characters, the same limit the fixed head buffer imposes.
  if (text.size() > 1023) text.resize(1023);
  return text;
}

// A null text shows nothing at all; with more_info set, the box text ends with a question instead
// of being shown alone.
void show_error_box(const char* title, const char* text, const char* more_info) {
  if (!text) return;
  if (more_info) {
    std::string asked = std::string(text) + "\n\nDo you require more information?";
    show_message_box(title, asked.c_str());
  } else {
    show_message_box(title, text);
  }
}

// An unknown code still shows a generic warning; either way the function returns and the program
// goes on.
void report_warning(INT_U32 code, const char* extra) {
  const ERROR_RECORD* row = find_record(warning_table, code);
  if (!row) {
    show_error_box("Warning", "WARNING: Undefined warning encountered", nullptr);
    return;
  }
  std::string text = compose("WARNING", row, extra);
  show_error_box("Warning", text.c_str(), row->more_info);
}

// fatal_exit is called after the box whether or not the code was found in error_table.
void report_fatal_error(INT_U32 code, const char* extra) {
  const ERROR_RECORD* row = find_record(error_table, code);
  if (!row) {
    show_error_box("Error", "ERROR: Undefined error encountered", nullptr);
  } else {
    std::string text = compose("ERROR", row, extra);
    show_error_box("Error", text.c_str(), row->more_info);
  }
  fatal_exit("Application was unable to continue");
}

// --- debug lines ---

void print_debug_line(const char* source_file, INT_S32 line, const char* text) {
  if (source_file) {
    char head[1200];
    // %.1000s caps the file name so the head always fits in 1200 bytes; text is printed on its own
    // with no length cap.
    snprintf(head, sizeof head, "Debug - File: %.1000s Line %d: = ", source_file, line);
    print_text(head);
  }
  print_text(text ? text : "");
  print_text("\n");
}

// The first call in a run with no file name truncates debug.txt ("w"); later unnamed calls and
// every named call append. A named call never sets first_done, so the next unnamed call still
// truncates. Each line is opened, written and closed, so it is on disk before the next call. Open
// failures become warnings and nothing is written.
void append_debug_file(const char* source_file, INT_S32 line, const char* text, const char* file_name) {
  static bool first_done = false;
  FILE* f;
  if (!file_name && !first_done) {
    f = fopen("debug.txt", "w");
    if (!f) {
      report_warning(WARNING_DEBUG_FILE_CREATE, "debug.txt");
      return;
    }
    first_done = true;
  } else {
    f = fopen(file_name ? file_name : "debug.txt", "a");
    if (!f) {
      report_warning(WARNING_DEBUG_FILE_OPEN, file_name ? file_name : "debug.txt");
      return;
    }
  }
  if (source_file) fprintf(f, "Debug - File: %s Line %d: = %s\n", source_file, line, text ? text : "");
  else fprintf(f, "%s\n", text ? text : "");
  fclose(f);
}
