/*
 * Turns a script value into an int or float by testing for Float and Integer first, and calls the
 * value's own to_i or to_f only when it is neither. A result that is still no number gives 0.
 */
#pragma once
#include <mruby.h>

#include <climits>
#include <cmath>

namespace zlt::mruby {

// Conversions of script arguments to numbers. Out-of-range values are
// clamped to the target type, NaN becomes 0.
template <class Wrapper>
class Mruby_utility_template {
public:
    static int mrb_value_to_int(mrb_state* mrb, const mrb_value& value) {
        if (mrb_float_p(value)) return float_to_int(mrb_float(value));
        if (mrb_integer_p(value)) return integer_to_int(mrb_integer(value));
        // Can run script code, so the call may raise or change script state.
        mrb_value converted = mrb_funcall(mrb, value, "to_i", 0);
        if (mrb_integer_p(converted)) return integer_to_int(mrb_integer(converted));
        if (mrb_float_p(converted)) return float_to_int(mrb_float(converted));
        return 0;
    }

    static float mrb_value_to_float(mrb_state* mrb, const mrb_value& value) {
        if (mrb_float_p(value)) return static_cast<float>(mrb_float(value));
        // Large integers round here: 16777217 becomes 16777216.
        if (mrb_integer_p(value)) return static_cast<float>(mrb_integer(value));
        mrb_value converted = mrb_funcall(mrb, value, "to_f", 0);
        if (mrb_float_p(converted)) return static_cast<float>(mrb_float(converted));
        if (mrb_integer_p(converted)) return static_cast<float>(mrb_integer(converted));
        return 0.0f;
    }

    // Toward zero, clamped to int; NaN gives 0.
    static int float_to_int(mrb_float value) {
        if (std::isnan(value)) return 0;
        // Where mrb_float is 32-bit, INT_MAX rounds up to 2^31; >= keeps that value from the cast.
        if (value >= static_cast<mrb_float>(INT_MAX)) return INT_MAX;
        if (value <= static_cast<mrb_float>(INT_MIN)) return INT_MIN;
        return static_cast<int>(value);  // truncates toward zero
    }

private:
    static int integer_to_int(mrb_int value) {
        // mrb_int can be wider than int: 3000000000 gives INT_MAX and does not wrap.
        if (value > INT_MAX) return INT_MAX;
        if (value < INT_MIN) return INT_MIN;
        return static_cast<int>(value);
    }
};

}  // namespace zlt::mruby
