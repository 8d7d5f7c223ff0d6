// Error reporting. Soft errors leave a code and an argument text for the
// caller to fetch; warnings and fatal errors are raised by code from their
// tables and shown in a message box; a fatal error then ends the process.
#ifndef ZORV_ERRORS_H
#define ZORV_ERRORS_H

#include "zorv_types.h"

struct ERROR_RECORD {
  INT_U32 code;          // 0xFFFFFFFF ends a table
  INT_U32 append_extra;  // nonzero: the caller's extra text is appended
  const char* message;
  const char* more_info;  // or null
};

extern const ERROR_RECORD warning_table[];
extern const ERROR_RECORD error_table[];

// The soft error state: 0 = none; the argument holds at most 1023 characters.
extern INT_U16 last_error_code;
extern char last_error_argument[1024];

// Soft error codes.
enum : INT_U16 {
  ERROR_NONE = 0,
  ERROR_CONFIG_ENTRY_NOT_FOUND = 256,
  ERROR_CONFIG_UNEXPECTED_END = 257,
  ERROR_COLOUR_DARKEN_RANGE = 4096,
  ERROR_CONFIG_BAD_ID = 4097,
  ERROR_CONFIG_OPEN = 4098,
  ERROR_CONFIG_NO_CALLBACK = 4099,
  ERROR_CONFIG_NO_MEMORY = 4100,
  ERROR_PACKAGE_OPEN_APPEND = 4101,
  ERROR_PACKAGE_OPEN_WRITE = 4102,
  ERROR_FILE_READ = 4103,
  ERROR_FILE_WRITE = 4104,
  ERROR_NOT_A_PACKAGE = 4105,
  ERROR_PACKAGE_VERSION = 4106,
  ERROR_PACKAGE_NO_MEMORY = 4107,
  ERROR_FILE_NOT_FOUND = 4108,
  ERROR_PACKAGE_NOT_OPEN = 4109,
  ERROR_PACKING_OPEN = 4110,
  ERROR_FILE_CREATE = 4111,
  ERROR_PACKAGE_ENTRY_NOT_FOUND = 4112,
};

// Warning codes: rows of warning_table.
enum : INT_U32 {
  WARNING_DEBUG_MESSAGE = 0x00,
  WARNING_DEBUG_FILE_CREATE = 0x01,
  WARNING_DEBUG_FILE_OPEN = 0x02,
  WARNING_SOUND_START = 0x03,
  WARNING_PALETTE_OVERFLOW = 0x10,
  WARNING_SCROLLBAR_SIZE = 0x20,
  WARNING_SLIDER_WIDTH = 0x21,
};

// Fatal error codes: rows of error_table.
enum : INT_U32 {
  FATAL_MAIN_WINDOW = 0x00,
  FATAL_SCREEN_MODE = 0x01,
  FATAL_GRAPHICS_NOT_OPEN = 0x02,
  FATAL_INVISIBLE_COLOUR = 0x03,
  FATAL_NO_MOUSE_DRIVER = 0x04,
  FATAL_TWO_MOUSE_HANDLERS = 0x05,
  FATAL_THREE_JOYSTICK_HANDLERS = 0x06,
  FATAL_TWO_KEYBOARD_HANDLERS = 0x07,
  FATAL_KEYBOARD_BUFFER_MEMORY = 0x08,
  FATAL_KEYBOARD_CONFIG_OPEN = 0x09,
  FATAL_SOCKET_BUFFER_SIZE = 0x0A,
  FATAL_SOCKET_MEMORY = 0x0B,
  FATAL_PATH_TYPE = 0x0C,
  FATAL_PATH_PLATFORM_ID = 0x0D,
  FATAL_READ_FROM_WRITE_FILE = 0x0E,
  FATAL_WRITE_TO_READ_FILE = 0x0F,
  FATAL_SWAP_IMAGE = 0x10,
  FATAL_COLOUR_MAP_MEMORY = 0x11,
  FATAL_COLOUR_DEPTH = 0x12,
  FATAL_WINDOW_OPEN = 0x13,
  FATAL_TWO_SOUND_HANDLERS = 0x14,
  FATAL_DATA_FILE_CACHE_MEMORY = 0x15,
  FATAL_IMAGE_MEMORY = 0x20,
  FATAL_FONT_STARTUP = 0x21,
  FATAL_FONT_LOAD = 0x22,
  FATAL_FONT_MEMORY = 0x23,
  FATAL_FONT_PIXEL_SIZE = 0x24,
  FATAL_FONT_GLYPH = 0x25,
  FATAL_PCX_OPEN = 0x26,
  FATAL_PCX_HEADER = 0x27,
  FATAL_SPRITE_COUNT = 0x28,
  FATAL_SPRITE_MEMORY = 0x29,
  FATAL_PCX_PALETTE = 0x2A,
  FATAL_STAR_COUNT = 0x30,
  FATAL_STARFIELD_SIZE = 0x31,
  FATAL_STARFIELD_MEMORY = 0x32,
  FATAL_OPTION_FORMAT = 0x40,
  FATAL_OPTION_ARGUMENT = 0x41,
  FATAL_OPTION_UNKNOWN = 0x42,
  FATAL_HTTP_MEMORY = 0x50,
  FATAL_SOCKETS_OPEN = 0x51,
  FATAL_OBJECT_SIZE = 0x60,
  FATAL_BUTTON_TITLE_MEMORY = 0x61,
  FATAL_BUTTON_SIZE = 0x62,
  FATAL_DIALOG_TITLE_MEMORY = 0x63,
  FATAL_DIALOG_SIZE = 0x64,
  FATAL_SCRIPT_TITLE_MEMORY = 0x65,
  FATAL_ABOUT_BUTTON_MEMORY = 0x66,
  FATAL_ABOUT_SCRIPTS_MEMORY = 0x67,
  FATAL_KEYPAD_MEMORY = 0x68,
  FATAL_PAGE_AREA_COUNT = 0x69,
  FATAL_TWO_PAGE_MANAGERS = 0x6A,
  FATAL_PAGE_AREAS_MEMORY = 0x6B,
  FATAL_TWO_PAGE_TOOL_MANAGERS = 0x6C,
  FATAL_SCROLLBAR_SLEW = 0x70,
  FATAL_SCROLLBAR_OFF_SCREEN = 0x71,
  FATAL_SCROLLBAR_NO_VALUE = 0x72,
  FATAL_SCROLLBAR_VALUE_TYPE = 0x73,
  FATAL_SCROLLBAR_TYPE = 0x74,
  FATAL_EDIT_BOX_SIZE = 0x80,
  FATAL_EDIT_BOX_MEMORY = 0x81,
  FATAL_TEXT_WINDOW_SCREEN_MEMORY = 0x90,
  FATAL_TEXT_WINDOW_DATA_MEMORY = 0x91,
  FATAL_LIST_BOX_ROWS = 0x100,
  FATAL_LIST_BOX_SELECTION = 0x101,
  FATAL_PROGRESS_SIZE = 0x110,
  FATAL_PROGRESS_TITLE_MEMORY = 0x111,
  FATAL_APP_DATA_MEMORY = 0x1001,
  FATAL_APP_DATA_OPEN = 0x1010,
  FATAL_APP_DATA_READ = 0x1011,
  FATAL_APP_MODULE_MEMORY = 0x1020,
  FATAL_APP_MODULE_NOT_STARTED = 0x1021,
  FATAL_APP_RESOURCES_MEMORY = 0x1022,
  FATAL_APP_RESOURCE_NOT_FOUND = 0x1023,
  FATAL_APP_MODULE_STARTED_TWICE = 0x1024,
  FATAL_APP_MODULE_ARGUMENT = 0x1025,
};

// Stores the code and at most 1023 characters of the argument (null = "");
// set_last_error(ERROR_NONE, nullptr) clears the state.
void set_last_error(INT_U16 code, const char* argument);
// The message of the stored soft error.
const char* get_last_error_text();
// The message of a soft error code with its argument (null = ""); valid until
// the next call.
const char* get_error_code_text(INT_U16 code, const char* argument);

// Shows warning `code` in a box titled "Warning" and returns.
void report_warning(INT_U32 code, const char* extra);
// Shows error `code` in a box titled "Error" and ends the process (255).
[[noreturn]] void report_fatal_error(INT_U32 code, const char* extra);
// The platform's message box; with more_info the text asks whether more
// information is wanted.
void show_error_box(const char* title, const char* text, const char* more_info);

// "Debug - File: %s Line %d: = " (when source_file is given), the text and a
// line feed, on the console.
void print_debug_line(const char* source_file, INT_S32 line, const char* text);
// The same line appended to file_name (null = "debug.txt" in the working
// folder, which the first such call of the process empties).
void append_debug_file(const char* source_file, INT_S32 line, const char* text, const char* file_name);

#endif
