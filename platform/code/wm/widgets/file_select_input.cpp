// The file selector's input: rebuilding the list and the location menu, the
// commands of its parts and the new-folder dialog.
#include "wm_file_select.h"

#include <cstring>

#include "data_file.h"
#include "page_manager.h"
#include "sound.h"
#include "wm_button.h"
#include "wm_globals.h"
#include "wm_grid.h"
#include "wm_image_widget.h"
#include "wm_menu.h"
#include "wm_script.h"
#include "wm_text_edit.h"
#include "wm_text_edit_dialog.h"
#include "wm_widget_globals.h"
#include "../wm_internal.h"

namespace {

// Command codes travel as the command word of every callback into on_command, which switches on
// them. kCommandNewFolder serves both the toolbar button and the new-folder dialog's answer; the
// two are told apart by the calling object's kind.
enum : INT_WORD {
  kCommandOk = 1,
  kCommandCancel = 2,
  kCommandNewFolder = 3,
  kCommandLocation = 4,
  kCommandDrive = 5,
  kCommandFolder = 6,
  kCommandFile = 7,
  kCommandName = 8
};
// Stored in a click_arg1 where a count of levels to go up is expected. on_command tests for it
// before walking up, so -1 switches to the drives view instead of moving the folder.
const INT_S32 kMyComputer = -1;
const INT_U32 kTextLeft = 1;  // button flags of the list's text cells
// Folders deeper than this are not walked for the location menu.
const int kMaxLocationItems = 256;
// A new folder's name: what one folder name may hold (NAME_MAX).
const INT_S16 kNameMaxLength = 255;
// The text of row 0 in the folder view. Its cells carry kCommandLocation with one level up, or
// kMyComputer when the folder is a root.
const char kParentName[] = "..";

// Folder and file icons keep their shape in a cell of any size; the drive
// icons are shown as the skin drew them, fitted to the cell.
WM_IMAGE* make_icon(const IMAGE& picture, INT_WORD command, WM_FILE_SELECT* self,
                    INT_U8 keep_aspect) {
  // The selector pointer rides as the callback word, so the static on_command can find its
  // selector again. click_arg1 is left to the caller, which stores a row, drive index or level
  // count there.
  WM_IMAGE* icon = new WM_IMAGE(0, 0, 0, 0, 1, WM_FILE_SELECT::on_command, command,
                                reinterpret_cast<INT_WORD>(self), IMAGE_CLICK_RELEASE);
  icon->picture.copy_from(&picture);
  icon->picture.keep_aspect = keep_aspect;
  return icon;
}

}  // namespace

// A click only reports its row number (click_arg1), so the name is read back from column 1 of the
// grid. The result is null for a row out of range, such as -1 when nothing is selected, or for a
// cell that is not a button.
const char* WM_FILE_SELECT::row_text(INT_S32 row) const {
  if (row < 0 || row >= list->row_count) return nullptr;
  WM_SCREEN_OBJECT* cell = list->get_cell(1, static_cast<INT_S16>(row));
  return cell && (cell->kind & WM_KIND_BUTTON) ? static_cast<WM_BUTTON*>(cell)->text : nullptr;
}

// Column 1 holds the name. click_arg1 gets the row, so a click on the name tells on_command which
// row to read. The result is null when the grid refuses the cell.
WM_BUTTON* WM_FILE_SELECT::add_name_cell(INT_S16 row, const char* name, INT_WORD command) {
  WM_BUTTON* b = list->add_font_button_cell(1, row, name, &style.fg_colour, &wm_default_colour, kTextLeft,
                                            on_command, command, reinterpret_cast<INT_WORD>(this),
                                            BUTTON_EVENT_RELEASE);
  if (!b) return nullptr;
  b->click_arg1 = word_from_s32(row);
  b->literal_text = 1;
  // A drive's name is often its mount point: a path.
  b->shorten_text = drives_view ? BUTTON_SHORTEN_PATH : BUTTON_SHORTEN_ENDS;
  return b;
}

// Navigation calls this before changing folder. In save mode the typed name is kept, so it carries
// over to the folder being entered.
void WM_FILE_SELECT::clear_name_in_open_mode() {
  if (mode == FILE_SELECT_OPEN) name_box->set_text("");
}

namespace {

// A location menu item, shortened as the label is: folders of one tree often
// differ only at the end of their names.
WM_BUTTON* add_location(WM_FILE_SELECT* s, const char* text, INT_S32 levels_up, INT_U8 literal) {
  // levels_up goes into click_arg1, and on_command calls go_up that many times. 0 is the current
  // folder itself, and kMyComputer means the drives view.
  WM_BUTTON* item = s->location_menu->menu->add_item(text, WM_FILE_SELECT::on_command, kCommandLocation,
                                                     reinterpret_cast<INT_WORD>(s), 0);
  if (!item) return nullptr;
  item->click_arg1 = word_from_s32(levels_up);
  item->shorten_text = BUTTON_SHORTEN_ENDS;
  item->literal_text = literal;
  return item;
}

// The location label: a folder's name is drawn as the bytes it holds, the
// caller's "My Computer" as a text.
void set_location_label(WM_FILE_SELECT* s, const char* text, INT_U8 literal) {
  s->location_menu->literal_text = literal;
  s->location_menu->set_text(text, 0);
}

// "My Computer" as the location menu's last item, then an empty list.
void end_locations_and_clear_list(WM_FILE_SELECT* s) {
  // Shared tail of both views: the "My Computer" item uses the caller's text, so literal is 0.
  // Resetting selected_row to -1 and row_count to 0 makes the next row placed land on row 0.
  add_location(s, s->my_computer_text.text, kMyComputer, 0);
  s->location_menu->place();
  s->list->clear_rows(1);
  s->selected_row = -1;
  s->row_count = 0;
}

}  // namespace

// Scroll buttons come out first so that any entries they displaced return to the grid and are
// cleared with the rest. The counters and displaced pointers are then zeroed by hand, so entry_at
// and layout see an empty menu.
void WM_FILE_SELECT::empty_location_menu() {
  WM_FLOATING_MENU* m = location_menu ? location_menu->menu : nullptr;
  if (!m) return;
  m->remove_scroll_buttons();
  if (m->grid) m->grid->clear_rows(1);
  m->entry_count = m->item_count = 0;
  m->first_visible = m->last_visible = 0;
  m->up_row = m->down_row = 0;
  m->up_displaced = m->down_displaced = nullptr;
  location_menu->place();
}

// In open mode a new folder has no use, so the button is disabled. The location items run from the
// current folder (0 levels up) through each parent until go_up fails at the root. For example, a
// folder two levels below a root gives items for 0, 1 and 2 levels, then "My Computer".
void WM_FILE_SELECT::fill_folder_view() {
  new_folder_button->set_enabled(mode == FILE_SELECT_OPEN ? 0 : 1);
  empty_location_menu();
  set_location_label(this, folder.display_name(), 1);
  FOLDER walk(folder);
  for (int i = 0; i < kMaxLocationItems; ++i) {
    add_location(this, walk.display_name(), i, 1);
    location_menu->place();
    if (!walk.go_up()) break;
  }
  end_locations_and_clear_list(this);

  // A copy is walked so the selector's own folder stays put. At a root go_up fails, and ".." then
  // leads to the drives view instead.
  FOLDER above(folder);
  const INT_WORD up = word_from_s32(above.go_up() ? 1 : kMyComputer);
  WM_IMAGE* icon = make_icon(wm_parent_folder_icon, kCommandLocation, this, 1);
  icon->click_arg1 = up;
  // A refused icon is owned by no one else, so it is deleted here. The ".." name cell is still
  // tried.
  if (!list->place_object(0, 0, icon)) delete icon;
  if (WM_BUTTON* b = add_name_cell(0, kParentName, kCommandLocation)) b->click_arg1 = up;
  // ".." is row 0: every entry goes to row row_count, which its cells carry.
  row_count = 1;

  // Pass 0 lists only folders and pass 1 only files, so folders come first. Folder mode runs pass
  // 0 alone and shows no files. The scan is reopened for each pass, and a scan that cannot be
  // opened ends the listing.
  for (int pass = 0; pass < (mode == FILE_SELECT_FOLDER ? 1 : 2); ++pass) {
    DIR_SCAN* scan = folder.open_scan(nullptr, show_hidden, 0, 0);
    if (!scan) break;
    DIR_SCAN_ITEM item;
    while (read_dir_scan(scan, &item))
      if ((item.is_folder != 0) == (pass == 0)) add_entry_row(&item);
    close_dir_scan(scan);
  }
}

// Row i is drive i. The icon's click_arg1 is i and the name cell's is its row, which is the same
// number, so a click on either gives on_command the drive index.
void WM_FILE_SELECT::fill_drives_view() {
  new_folder_button->set_enabled(0);
  empty_location_menu();
  set_location_label(this, my_computer_text.text, 0);
  end_locations_and_clear_list(this);
  const INT_U16 drives = count_drives();
  for (INT_U16 i = 0; i < drives; ++i) {
    const INT_S16 row = static_cast<INT_S16>(i);
    const int type = static_cast<int>(get_drive_type(i));
    // Drive types outside the icon table, or whose skin picture is empty (width 0), fall back to
    // icon 0.
    const IMAGE& picture = type >= 0 && type < WM_DRIVE_ICON_COUNT && wm_drive_icons[type].width > 0
                               ? wm_drive_icons[type]
                               : wm_drive_icons[0];
    WM_IMAGE* icon = make_icon(picture, kCommandDrive, this, 0);
    icon->click_arg1 = i;
    if (!list->place_object(0, row, icon)) delete icon;
    // A drive gone since it was counted has no name.
    const char* name = get_drive_name(i);
    add_name_cell(row, name ? name : "", kCommandDrive);
    row_count = static_cast<INT_S16>(row + 1);
  }
}

// With no rows the scroll is left alone. Otherwise the list is set to show its first row.
void WM_FILE_SELECT::rebuild() {
  if (drives_view)
    fill_drives_view();
  else
    fill_folder_view();
  // The scroll value counts from the bottom: its maximum shows the top.
  if (list->row_count > 0) list->set_scroll(list->scroll_maximum());
  list->show();
}

// The extension filter applies to files only, and an unset or empty extension lets every file
// through. With ".txt": "a.txt" has n=5, t=4, so "a.txt"+1 is compared and matches. "txt" has n=3
// < 4 and is skipped.
void WM_FILE_SELECT::add_entry_row(const DIR_SCAN_ITEM* entry) {
  if (!entry || !entry->name) return;
  const char* ext = extension.text ? extension.text : "";
  const size_t n = std::strlen(entry->name), t = std::strlen(ext);
  if (!entry->is_folder && t && (n < t || std::strcmp(entry->name + n - t, ext) != 0)) return;
  const INT_WORD command = entry->is_folder ? kCommandFolder : kCommandFile;
  const INT_WORD self = reinterpret_cast<INT_WORD>(this);
  const INT_S16 row = row_count;
  WM_IMAGE* icon = make_icon(entry->is_folder ? wm_folder_icon : wm_file_icon, command, this, 1);
  icon->click_arg1 = word_from_s32(row);
  // The whole row is dropped when its icon cannot be placed, so row_count stays put and later rows
  // stay aligned with their names.
  if (!list->place_object(0, row, icon)) {
    delete icon;
    return;  // the grid is full
  }
  add_name_cell(row, entry->name, command);
  // Size and time go in columns 2 and 3, with null texts shown empty. Each cell carries the same
  // command and row, so a click anywhere on the row acts like a click on its name.
  const char* texts[2] = {get_file_size_text(entry), get_file_time_text(entry)};
  for (INT_U16 column = 2; column <= 3; ++column)
    if (WM_BUTTON* b = list->add_font_button_cell(column, row, texts[column - 2] ? texts[column - 2] : "",
                                                  &style.fg_colour, &wm_default_colour, kTextLeft,
                                                  on_command, command, self, BUTTON_EVENT_RELEASE))
      b->click_arg1 = word_from_s32(row);
  // A file whose name equals the typed name is selected again on each rebuild, so the selection
  // survives a refresh. Folders are never selected.
  const char* typed = name_box->text.text ? name_box->text.text : "";
  if (!entry->is_folder && std::strcmp(entry->name, typed) == 0) {
    list->set_row_selected(row, 1);
    selected_row = row;
  }
  row_count = static_cast<INT_S16>(row + 1);
}

// Open and save need a typed name and a folder view, and folder mode needs only a folder view.
// Other modes keep the button as it is. set_enabled is called only on a change.
void WM_FILE_SELECT::update_ok_button() {
  INT_U8 on = ok_button->enabled;
  if (mode == FILE_SELECT_OPEN || mode == FILE_SELECT_SAVE)
    on = !drives_view && name_box->text.length() > 0 ? 1 : 0;
  else if (mode == FILE_SELECT_FOLDER)
    on = drives_view ? 0 : 1;
  if (on != ok_button->enabled) ok_button->set_enabled(on);
}

// Commands only set refresh_needed. The rebuild happens here, at the start of the next input pass,
// outside any cell's callback.
INT_S32 WM_FILE_SELECT::handle_input() {
  if (refresh_needed) {
    refresh_needed = 0;
    rebuild();
  }
  update_ok_button();
  INT_S32 r = 0;
  (void)wm_call_survives(this, [&] { r = WM_DIALOG::handle_input(); });
  return r;
}

// action_arg2 records the answer: 1 for OK, 0 for cancel. The click sound plays only when a handle
// and a sound name are set. Without a callback the result is 0.
INT_S32 WM_FILE_SELECT::answer(INT_U8 value) {
  action_arg2 = value;
  WM_CLICK_SOUND& s = wm_click_sound;
  if (s.handle && s.name[0])
    play_sound_file(s.handle, s.channel, &s.folder, s.name, s.volume, s.pan, 0);
  INT_S32 result = 0;
  if (action_callback)
    (void)wm_call_survives(this, [&] { result = action_callback(this, action_arg1, value); });
  return result;
}

// With prompt_over_selector the dialog takes the selector's rectangle; otherwise it gets -1 for
// each. The selector pointer goes in click_arg1 for on_command. The pop-up goes to the current
// page manager when there is one, else to the selector. The selector's button icons are copied
// only where they exist.
void WM_FILE_SELECT::open_new_folder_dialog() {
  // One at a time; a dialog closed by others has left the pop-up list.
  if (new_folder_dialog && is_popup(new_folder_dialog)) return;
  const bool over = prompt_over_selector != 0;
  WM_TEXT_EDIT_DIALOG* d = new WM_TEXT_EDIT_DIALOG(
      over ? get_x() : -1, over ? get_y() : -1, over ? width : -1, over ? height : -1,
      &entry_style, 1, on_command, kCommandNewFolder, ok_button->text, cancel_button->text,
      nullptr, kNameMaxLength);
  d->click_arg1 = reinterpret_cast<INT_WORD>(this);
  if (wm_page_manager && wm_page_manager->current_manager)
    wm_page_manager->current_manager->add_popup(d, 0);
  else
    add_popup(d, 0);
  if (ok_button->icon.width > 0) d->ok_button->set_icon(&ok_button->icon);
  if (cancel_button->icon.width > 0) d->cancel_button->set_icon(&cancel_button->icon);
  d->prompt_label->set_text_value(new_folder_prompt.text, 0);
  d->set_title(new_folder_title.text);
  d->edit_box->char_filter = WM_TEXT_EDIT::filter_file_name;
  new_folder_dialog = d;
}

INT_S32 WM_FILE_SELECT::on_command(WM_SCREEN_OBJECT* object, INT_WORD command, INT_WORD arg) {
  // Only an answer of 1 with a non-empty name enters the new folder. The dialog is then set to
  // delete itself when closed and starts its closing transition without a fade. The selector's
  // pointer is cleared first, so a later open_new_folder_dialog makes a new one.
  if (command == kCommandNewFolder && object && (object->kind & WM_KIND_TEXT_EDIT_DIALOG)) {
    // The new-folder dialog's answer: arg is the answer, the selector rides
    // in the dialog's click_arg1.
    WM_TEXT_EDIT_DIALOG* d = static_cast<WM_TEXT_EDIT_DIALOG*>(object);
    WM_FILE_SELECT* self = reinterpret_cast<WM_FILE_SELECT*>(d->click_arg1);
    const char* name = d->edit_box->text.text;
    if (self && word_to_s32(arg) == 1 && name && name[0]) {
      self->folder.enter(name, 1);
      self->refresh_needed = 1;
    }
    if (self && self->new_folder_dialog == d) self->new_folder_dialog = nullptr;
    d->delete_when_closed = 1;
    d->set_fade(0);
    d->start_transition(0);
    d->immediate = 0;
    return 0;
  }

  // For every other command the callback word is the selector. n is the clicked object's
  // click_arg1: a row, a drive index or a count of levels up.
  WM_FILE_SELECT* self = reinterpret_cast<WM_FILE_SELECT*>(arg);
  if (!self) return 0;
  const INT_S32 n = object ? word_to_s32(object->click_arg1) : 0;
  switch (command) {
    case kCommandOk:
      return self->answer(1);
    case kCommandCancel:
      return self->answer(0);
    case kCommandNewFolder:
      self->open_new_folder_dialog();
      break;
    case kCommandLocation:
      self->clear_name_in_open_mode();
      // Walking stops at the root. Two levels up from /a/b/c gives /a.
      if (n == kMyComputer) {
        self->drives_view = 1;
      } else {
        for (INT_S32 i = 0; i < n; ++i)
          if (!self->folder.go_up()) break;
      }
      self->refresh_needed = 1;
      break;
    case kCommandDrive:
      self->clear_name_in_open_mode();
      self->folder.set_to_drive(static_cast<INT_U16>(n));
      self->drives_view = 0;
      self->refresh_needed = 1;
      break;
    case kCommandFolder: {
      self->clear_name_in_open_mode();
      // A folder row's name is read from its row and entered. An unreadable row still triggers a
      // refresh.
      if (const char* name = self->row_text(n)) self->folder.enter(name, 0);
      self->refresh_needed = 1;
      break;
    }
    // No rebuild follows a file click, so the selection and the OK button are updated here at
    // once. The old row is deselected before selected_row moves to the new one.
    case kCommandFile: {
      const char* name = self->row_text(n);
      if (!name) break;
      self->name_box->set_text(name);
      self->list->set_row_selected(self->selected_row, 0);
      self->selected_row = static_cast<INT_S16>(n);
      self->list->set_row_selected(self->selected_row, 1);
      self->update_ok_button();
      break;
    }
    // Typing in the name box only changes whether OK is allowed.
    case kCommandName:
      if (self->mode == FILE_SELECT_OPEN || self->mode == FILE_SELECT_SAVE) self->update_ok_button();
      break;
    default:
      break;
  }
  return 0;
}
