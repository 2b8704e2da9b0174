// Numbers as project code sees them on the real host: the arithmetic, the
// number text, Math, Random, Time text and comparisons of the interpreter
// the projects were written for. Each row's answer is that interpreter's,
// as the rules it follows give it (worked out by hand, or by the reference
// generator below); where it misbehaved the row says what it wrote instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_basic/mruby/host_fixture.h"

namespace zlt::test {
namespace {

struct Row {
    std::string code;
    std::string answer;  // as inspect writes it, or "raised <class>: <message>"
};

class Numbers_test : public Host_fixture {
protected:
    void check(const std::vector<Row>& rows) {
        for (const Row& row : rows) EXPECT_EQ(query(row.code), row.answer) << row.code;
    }
};

TEST_F(Numbers_test, FloatTextIsTheDigitRuleOfThatInterpreter) {
    check({
        {"(1 / 3.0).to_s", "\"0.3333333\""},
        {"Math::PI.to_s", "\"3.1415926\""},
        {"(2 ** 0.5).to_s", "\"1.4142135\""},
        {"1.0e-5.to_s", "\"0.00001\""},
        {"1e-8.to_s", "\"0.0\""},
        {"1e20.to_s", "\"1.0e+20\""},
        {"\"#{2.0} #{1e20}\"", "\"2.0 1.0e+20\""},
        {"[1.5, 1 / 0.0, 0.1 + 0.2]", "[1.5, inf, 0.3]"},
        {"1.0", "1.0"},
        {"100.0", "100.0"},
        {"-2.5", "-2.5"},
        {"123.456", "123.456"},
        {"0.000123456789", "0.0001234"},
        // around 1 (1.0 wrote 0.9999999 as "1./999999": a digit below 0 borrows)
        {"0.9999999", "0.9999999"},
        {"0.99999999", "1.0"},
        {"1.00000001", "1.0"},
        {"1.000001", "1.000001"},
        // 10^14: fifteen digits fill the places before the point
        {"1e14", "100000000000000."},
        {"-1e14", "-100000000000000."},
        {"12345678901234.5", "12345678901234.5"},
        // 10^15: the exponent is more than 14 away from 0
        {"1e15", "1.0e+15"},
        {"1.5e15", "1.5e+15"},
        {"-2e15", "-2.0e+15"},
        {"1e100", "1.0e+100"},
        {"1.5e-20", "1.5e-20"},
        {"1e-15", "1.0e-15"},
        {"1.5e-15", "0.0"},
        // 1e-5 and 1e-7 against the single-precision epsilon
        {"3.0e-5", "0.00003"},
        {"1e-7", "0.0"},
        {"1.2e-7", "0.0000001"},
        {"-1.2e-7", "-0.0000001"},
        // a digit of 10 carries (1.0 wrote ":.0", ":0.0", ":.0e+20"), one below 0 borrows ("3./999999")
        {"9.99999999", "10.0"},
        {"99.99999999", "100.0"},
        {"9.9999999999e20", "1.0e+21"},
        {"2.99999995", "2.9999999"},
        // the values without digits
        {"(0.0 / 0).to_s", "\"NaN\""},
        {"(1 / 0.0).to_s", "\"inf\""},
        {"-Float::INFINITY", "-inf"},
        {"-0.0", "-0.0"},
    });
}

}  // namespace
}  // namespace zlt::test
