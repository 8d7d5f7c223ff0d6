// The choice of a skinned button's state skin, one row per state and set of
// usable skins.
#include <gtest/gtest.h>

#include <string>

#include "wm_button.h"

namespace {

INT_U32 bit(int skin) { return 1u << skin; }

const INT_U32 kAll = (1u << BUTTON_SKIN_COUNT) - 1;
const INT_U32 kUpDown = bit(BUTTON_SKIN_UP) | bit(BUTTON_SKIN_DOWN);

// The state from its letters: f flashing, p pressed, a active, d disabled,
// i indented, h hovered.
BUTTON_SKIN_STATE state_of(const std::string& letters) {
  auto has = [&](char c) { return letters.find(c) != std::string::npos; };
  return BUTTON_SKIN_STATE{has('f'), has('p'), has('a'), !has('d'), has('i'), has('h')};
}

struct ROW {
  const char* state;
  INT_U32 usable;
  int skin;
};

const ROW kRows[] = {
    // Plain states.
    {"", kAll, BUTTON_SKIN_UP},
    {"h", kAll, BUTTON_SKIN_OVER},
    {"h", kUpDown, BUTTON_SKIN_UP},
    {"i", kAll, BUTTON_SKIN_DOWN},
    {"ih", kAll, BUTTON_SKIN_DOWN},
    {"d", kAll, BUTTON_SKIN_DISABLED},
    {"di", kAll, BUTTON_SKIN_DISABLED},
    {"d", kUpDown, BUTTON_SKIN_UP},
    {"di", kUpDown, BUTTON_SKIN_DOWN},
    {"dh", kUpDown | bit(BUTTON_SKIN_OVER), BUTTON_SKIN_OVER},
    // Pressed and flashing come first, when they have their skins.
    {"pi", kAll, BUTTON_SKIN_HIGHLIGHTED},
    {"pi", kAll & ~bit(BUTTON_SKIN_HIGHLIGHTED), BUTTON_SKIN_DOWN},
    {"fpi", kAll, BUTTON_SKIN_FLASHING},
    {"fpi", kAll & ~bit(BUTTON_SKIN_FLASHING), BUTTON_SKIN_HIGHLIGHTED},
    {"f", kUpDown, BUTTON_SKIN_UP},
    {"pa", kAll, BUTTON_SKIN_HIGHLIGHTED},
    {"fa", kAll, BUTTON_SKIN_FLASHING},
    // Active: its own skins as far as there are any.
    {"a", kAll, BUTTON_SKIN_ACTIVE_UP},
    {"ah", kAll, BUTTON_SKIN_ACTIVE_OVER},
    {"aih", kAll, BUTTON_SKIN_ACTIVE_DOWN},
    {"adih", kAll, BUTTON_SKIN_ACTIVE_DISABLED},
    {"ad", kUpDown | bit(BUTTON_SKIN_DISABLED) | bit(BUTTON_SKIN_ACTIVE_UP), BUTTON_SKIN_ACTIVE_UP},
    {"ah", kUpDown | bit(BUTTON_SKIN_ACTIVE_UP), BUTTON_SKIN_ACTIVE_UP},
    {"ai", kUpDown | bit(BUTTON_SKIN_ACTIVE_OVER), BUTTON_SKIN_DOWN},
    {"ad", kUpDown | bit(BUTTON_SKIN_DISABLED), BUTTON_SKIN_DISABLED},
    {"adi", kUpDown, BUTTON_SKIN_DOWN},
    {"ah", kUpDown | bit(BUTTON_SKIN_OVER), BUTTON_SKIN_OVER},
    {"a", kUpDown, BUTTON_SKIN_UP},
    // The dragging skin is never a state skin.
    {"", bit(BUTTON_SKIN_DRAGGING) | kUpDown, BUTTON_SKIN_UP},
};

TEST(ButtonStateSkin, FirstRuleThatHoldsChoosesTheSkin) {
  for (const ROW& row : kRows)
    EXPECT_EQ(button_state_skin(state_of(row.state), row.usable), row.skin)
        << "state \"" << row.state << "\", usable 0x" << std::hex << row.usable;
}

// Up and down are taken as usable: a button is skinned only with both.
TEST(ButtonStateSkin, UpAndDownNeedNoUsableBit) {
  EXPECT_EQ(button_state_skin(state_of(""), 0), BUTTON_SKIN_UP);
  EXPECT_EQ(button_state_skin(state_of("i"), 0), BUTTON_SKIN_DOWN);
  EXPECT_EQ(button_state_skin(state_of("adhp"), 0), BUTTON_SKIN_UP);
}

}  // namespace
