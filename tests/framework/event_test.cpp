/*
 * Exercises input events with no window or display. Key symbols are turned into engine codes,
 * fresh events are read for their defaults, and a touch passes by reference through the handler
 * base, so that the caller sees what an override wrote to it. Each test builds its own events and
 * depends on no other.
 */
#include <gtest/gtest.h>

#include "framework/event_handler_base.h"
#include "framework/event_keyboard.h"
#include "framework/event_touch.h"

using zlt::framework::Event_handler_base;
using zlt::framework::Event_keyboard;
using zlt::framework::Event_touch;

TEST(Event_keyboard, key_codes_come_from_the_symbol) {
    struct Case {
        int symbol;
        int code;
    };
    // Ranges are tried at both ends and one step outside: '0' to '9' give 1 to 10, so 47 and 58
    // give 0; 'a' to 'z' give 11 to 36, so 96 and 123 give 0.
    const Case cases[] = {
        {'0', 1},  {'9', 10}, {'a', 11}, {'z', 36},  {273, 37}, {274, 38}, {276, 39}, {275, 40},
        {47, 0},   {58, 0},   {96, 0},   {123, 0},  {32, 0},  {13, 0},  {282, 0},  // F1
        {256, 0},  // keypad 0
        {277, 0},  {0, 0},    {-1, 0},   {1 << 20, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Event_keyboard::key_code(c.symbol), c.code) << "symbol " << c.symbol;
}

TEST(Event_touch, is_built_unhandled_as_a_kind_1_event) {
    Event_touch touch;
    EXPECT_EQ(touch.kind, 1);
    EXPECT_EQ(touch.unhandled, 1);
    Event_keyboard key;
    EXPECT_EQ(key.kind, 1);
}

namespace {

// The first receiver takes the touch; the next one looks only at what is left.
class Consuming_handler : public Event_handler_base {
public:
    void touch_down(Event_touch& event) override {
        ++seen;
        event.unhandled = 0;
    }
    int seen = 0;
};

}  // namespace

TEST(Event_handler_base, a_consumed_touch_comes_back_handled) {
    Consuming_handler handler;
    Event_handler_base& base = handler;
    Event_touch touch;
    touch.x = 10;
    touch.y = 20;
    base.touch_down(touch);
    EXPECT_EQ(handler.seen, 1);
    EXPECT_EQ(touch.unhandled, 0);

    // The base ignores everything and leaves the event as it was.
    Event_handler_base plain;
    Event_touch other;
    plain.touch_down(other);
    plain.touch_move(other);
    plain.touch_up(other);
    Event_keyboard key;
    plain.key_down(key);
    plain.key_up(key);
    plain.step();
    plain.restore();
    plain.save();
    plain.window_resize(1, 1);
    EXPECT_EQ(other.unhandled, 1);
}
