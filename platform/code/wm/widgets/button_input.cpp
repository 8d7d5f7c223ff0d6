// The push button: the input pass and the pointer shape.
#include "../wm_platform.h"
#include "page_manager.h"
#include "wm_button.h"
#include "wm_globals.h"
#include "../wm_internal.h"
#include "widget_shared.h"

namespace {

enum : INT_U8 { kPointerArrow = 1, kPointerPressed = 2, kPointerDraggable = 3, kPointerDragging = 4 };

bool is_set(COLOUR c) { return (c >> 24) != 0; }

// Milliseconds from `since` to `now` exceed `period` (wraps with the clock).
bool later_than(INT_U32 now, INT_U32 since, INT_U32 period) { return now - since > period; }

bool cursor_available(INT_U8 kind) { return wm_platform_set_cursor(kind, 1) != 0; }

}  // namespace

INT_S32 WM_BUTTON::handle_input() {
  const INT_U32 now = wm_frame_ms;  // callbacks may run frames of their own
  POINTER_READ p = read_pointer();
  if (wm_idle_click_delay && idle_click_step()) return WM_ACTION_HANDLED;
  if (p.entry && !press_on_entry(&p)) return WM_ACTION_NONE;

  // Pop-ups, children and the base click. From here on callbacks may delete
  // the button (or its grid row, or its grid): nothing of it is touched
  // after that.
  INT_S32 result = 0;
  if (!wm_call_survives(this, [&] { result = WM_SCREEN_OBJECT::handle_input(); }) || result ||
      !visible)
    return result;

  if (drag_callback) {
    if (!wm_call_survives(this, [&] { result = drag_step(p.px, p.py, p.over, p.left, p.right); }) ||
        result)
      return result;
  }
  if (hint) {
    if (!wm_call_survives(this, [&] { result = hint_step(p.px, p.py, p.left); }) || result)
      return result;
  }
  if (!take_owner_state()) return WM_ACTION_NONE;

  // A disabled button still follows the pointer button, so that a press it
  // saw never turns into a release once it is enabled again.
  if (!enabled) {
    was_left_down = p.left;
    was_right_down = p.right;
    armed = 0;
    repeating = 0;
    return WM_ACTION_NONE;
  }

  follow_pointer_look(p.over);
  INT_U8 event = 0;
  if (!detect_event(p, now, &event)) return WM_ACTION_HANDLED;
  if (event && !answer_event(event, p.left, &result)) return result;

  // A normal button lets go of its pressed look with the pointer button.
  if (press_mode == BUTTON_PRESS_NORMAL && !p.left && pressed) {
    pressed = 0;
    armed = 0;
    if (visible) show();
  }

  // The pointer shape, and the pointer buttons as the next pass compares them.
  set_pointer_shape(p.over, p.left, p.right);
  was_left_down = p.left;
  was_right_down = p.right;
  if (!p.left) armed = 0;
  return result;
}

WM_BUTTON::POINTER_READ WM_BUTTON::read_pointer() {
  POINTER_READ p;
  p.px = wm_pointer_x();
  p.py = wm_pointer_y();
  const INT_U32 mask = wm_button_mask();
  p.left = (mask & 1u) ? 1 : 0;
  p.right = (mask & 2u) ? 1 : 0;
  p.over = is_over(p.px, p.py);
  p.entry = press_mode == BUTTON_PRESS_ON_ENTRY;
  keys_stand_in(&p);
  return p;
}

// Keys stand in for the pointer: the focus key (alone, unlike the base
// class) when focused or the default button, else the shortcut key. A key
// going down is a press over the button, coming up a release.
void WM_BUTTON::keys_stand_in(POINTER_READ* p) {
  const INT_U8 activate = wm_key_is_down(static_cast<INT_S32>(wm_activate_key));
  const INT_U8 shortcut =
      shortcut_key && wm_key_is_down(static_cast<INT_S32>(shortcut_key)) ? 1 : 0;
  enum { NONE, PRESS, RELEASE } simulated = NONE;
  if ((wm_focus_object == this || default_button) && activate)
    simulated = PRESS;
  else if ((wm_focus_object == this || default_button) && was_activate_key_down)
    simulated = RELEASE;
  else if (shortcut)
    simulated = PRESS;
  else if (was_shortcut_key_down)
    simulated = RELEASE;
  if (simulated != NONE) {
    p->over = 1;
    p->left = simulated == PRESS ? 1 : 0;
    p->right = 0;
    p->entry = false;
  }
  was_activate_key_down = activate;
  was_shortcut_key_down = shortcut;
}

// Entering the button presses it, leaving it releases it. False when the
// pass ends here: the pointer button is held over the button.
bool WM_BUTTON::press_on_entry(POINTER_READ* p) {
  if (!p->left) {
    if (pressed != p->over) show();
    pressed = p->over;
    p->left = p->over;
    return true;
  }
  if (p->over) return false;
  p->left = 0;
  if (pressed) show();
  pressed = 0;
  return true;
}

// The state byte from the owner's state callback; a change redraws. False
// when the callback deleted the button.
bool WM_BUTTON::take_owner_state() {
  if (!state_callback) return true;
  INT_U8 s = 0;
  if (!wm_call_survives(this, [&] { s = state_callback(this, state_callback_arg); })) return false;
  if (s != state) {
    state = s;
    show();
  }
  return true;
}

// Hover, where something shows it, and the pressed look in the mode where
// it follows the pointer.
void WM_BUTTON::follow_pointer_look(INT_U8 over) {
  if ((state_skins[BUTTON_SKIN_OVER].is_valid() || is_set(mouse_over_colour) ||
       is_set(mouse_over_text_colour) || over_icon.width) &&
      hover != over) {
    hover = over;
    show();
  }
  if (press_mode == BUTTON_PRESS_FOLLOWS_POINTER && pressed != over) {
    pressed = over;
    show();
  }
}

// The click event of this pass in *event, 0 for none: a press or a release
// inside, a release outside, or an auto-repeat, the later winning. False
// when the focus change a press makes deleted the button.
bool WM_BUTTON::detect_event(const POINTER_READ& p, INT_U32 now, INT_U8* event) {
  *event = 0;
  if ((p.entry || p.over) && p.left != was_left_down) {
    if (p.left) {
      armed = 1;
      repeating = 0;
      press_time = now;
      // A focus callback may delete the button.
      if (!wm_call_survives(this, [&] { take_focus(); })) return false;
      *event = BUTTON_EVENT_PRESS;
    } else if (armed || always_armed) {
      armed = 0;
      press_time = 0;
      if (!repeating) *event = BUTTON_EVENT_RELEASE;  // a repeat already answered the press
      repeating = 0;
    }
  }
  if ((click_events & BUTTON_EVENT_RELEASE_OUTSIDE) && !p.over && was_left_down && !p.left && armed) {
    armed = 0;
    *event = BUTTON_EVENT_RELEASE_OUTSIDE;
  }
  if ((click_events & BUTTON_EVENT_REPEAT) && (p.left || p.entry) && p.over && (armed || always_armed) &&
      later_than(now, press_time, repeating ? wm_repeat_interval : wm_repeat_delay)) {
    repeating = 1;
    press_time = now;
    *event = BUTTON_EVENT_REPEAT;
  }
  return true;
}

// The action callback for an event the button answers (with `released` set
// for the releases), then the owner's state again and a redraw. *result is
// the callback's code, 1 when it gave 0 or there is none; it stays as it was
// for an event the button does not answer. False when a callback deleted the
// button: the pass ends with *result (1 at least).
bool WM_BUTTON::answer_event(INT_U8 event, INT_U8 left, INT_S32* result) {
  if (press_mode == BUTTON_PRESS_NORMAL) pressed = left;
  if (event & click_events) {
    released = (event == BUTTON_EVENT_RELEASE || event == BUTTON_EVENT_RELEASE_OUTSIDE) ? 1 : 0;
    widgets::play_click_sound();
    bool lives = true;
    if (action_callback)
      lives = wm_call_survives(this, [&] { *result = action_callback(this, action_arg1, action_arg2); });
    if (*result == WM_ACTION_NONE) *result = WM_ACTION_HANDLED;
    if (!lives) return false;
    released = 0;
  }
  if (state_callback) {
    INT_U8 s = 0;
    if (!wm_call_survives(this, [&] { s = state_callback(this, state_callback_arg); })) {
      if (*result == WM_ACTION_NONE) *result = WM_ACTION_HANDLED;
      return false;
    }
    state = s;
  }
  if (visible) show();
  return true;
}

void WM_BUTTON::set_pointer_shape(INT_U8 over, INT_U8 left, INT_U8 right) {
  INT_U8 kind;
  if (drag_x != -1 && drag_y != -1) {
    kind = cursor_available(kPointerDragging) ? kPointerDragging : kPointerDraggable;
  } else if (over) {
    if ((left || right || pressed) && cursor_available(kPointerPressed))
      kind = kPointerPressed;
    else if (drag_callback && cursor_available(kPointerDraggable))
      kind = kPointerDraggable;
    else
      kind = kPointerArrow;
  } else {
    return;
  }
  if (wm_page_manager) wm_page_manager->set_cursor_shape(kind);
}
