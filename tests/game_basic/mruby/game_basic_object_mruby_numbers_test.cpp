// Numbers as project code sees them on the real host: the arithmetic, the
// number text, Math, Random, Time text and comparisons of the interpreter
// the projects were written for. Each row's answer is that interpreter's,
// as the rules it follows give it (worked out by hand, or by the reference
// generator below); where it misbehaved the row says what it wrote instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game_basic/mruby/host_fixture.h"

namespace zlt::test {
namespace {

// Both fields are std::string because the Random rows compute their answers at run time.
struct Row {
    std::string code;
    std::string answer;  // as inspect writes it, or "raised <class>: <message>"
};

class Numbers_test : public Host_fixture {
protected:
    // Rows run in order on one interpreter, so a row can depend on those before it, as the srand
    // rows do. EXPECT lets the remaining rows run after a wrong one.
    void check(const std::vector<Row>& rows) {
        for (const Row& row : rows) EXPECT_EQ(query(row.code), row.answer) << row.code;
    }
};

// std::mt19937 is MT19937 with the seeding of init_genrand: an
// implementation of the published generator apart from the interpreter's.
std::vector<uint32_t> outputs(uint32_t seed, int count) {
    std::mt19937 generator(seed);
    std::vector<uint32_t> values;
    // The generator's result type may be wider than 32 bits, and the cast brings each output to
    // the width the rows work with.
    for (int i = 0; i < count; ++i) values.push_back(static_cast<uint32_t>(generator()));
    return values;
}

// Writes the numbers as inspect writes an Array of Integers, such as [42, 67, 76], so that the
// text can stand as a row's answer. No values give [].
std::string list(const std::vector<uint64_t>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) text += (i > 0 ? ", " : "") + std::to_string(values[i]);
    return text + "]";
}

// What rand(n) is expected to answer for these outputs: the plain remainder. Seed 42 starts with
// 1608637542, so rand(100) gives 42.
std::vector<uint64_t> modulo(const std::vector<uint32_t>& values, uint64_t n) {
    std::vector<uint64_t> result;
    for (uint32_t value : values) result.push_back(value % n);
    return result;
}

// The shuffle rule: from the last index down to 1, element i swaps with
// element (next output % length).
std::string shuffled(uint32_t seed, std::vector<uint64_t> values) {
    // The remainder is taken by the whole length at each step, not by the part still to be
    // shuffled, so the more usual i + 1 would give other orders. Five values use four outputs and
    // a single value uses none. The list must hold at least one value, because the loop starts at
    // size() - 1.
    std::mt19937 generator(seed);
    for (size_t i = values.size() - 1; i > 0; --i)
        std::swap(values[i], values[static_cast<uint32_t>(generator()) % values.size()]);
    return list(values);
}

TEST_F(Numbers_test, IntegerDivisionIsTheFloatQuotientAndAZeroDivisorNeverRaises) {
    // The same division is written with literals, variables, x /= 2, send and inject, since these
    // can take different ways through the interpreter and must agree. The answer is a Float even
    // when it is whole, so 6 / 3 gives 2.0. div, % and divmod on Integers round down instead:
    // -7.divmod(2) is [-4, 1], as -4 * 2 + 1 is -7.
    check({
        {"7 / 2", "3.5"},
        {"-7 / 2", "-3.5"},
        {"7 / -2", "-3.5"},
        {"6 / 3", "2.0"},
        {"1 / 3", "0.3333333"},
        {"\"#{800 / 3}\"", "\"266.6666666\""},
        {"(a = 7; b = 2; a / b)", "3.5"},
        {"(x = 7; x /= 2; x)", "3.5"},
        {"(def half(n); n / 2; end; half(5))", "2.5"},
        {"[6, 4].inject(:/)", "1.5"},
        {"6.send(:/, 4)", "1.5"},
        {"7.quo(2)", "3.5"},
        {"7 / 2.0", "3.5"},
        {"7.5 / 2", "3.75"},
        {"-7.5 / -2.5", "3.0"},
        {"(4611686018427387904 / 2).class", "Float"},
        // zero divisors
        {"1 / 0", "inf"},
        {"-1 / 0", "-inf"},
        {"0 / 0", "NaN"},
        {"(x = 9; x /= 0; x)", "inf"},
        {"1.quo(0)", "inf"},
        {"1.0 / 0", "inf"},
        {"-1 / 0.0", "-inf"},
        {"0.0 / 0", "NaN"},
        {"5 % 0", "NaN"},
        {"5 % 0.0", "NaN"},
        {"5.5 % 0", "NaN"},
        {"5.remainder(0)", "NaN"},
        {"7.divmod(0)", "[inf, NaN]"},
        {"-7.divmod(0)", "[-inf, NaN]"},
        {"0.divmod(0)", "[NaN, NaN]"},
        {"5.5.divmod(0)", "[inf, NaN]"},
        // what stays integer arithmetic (1.0's Float#divmod answered nil)
        {"7.div(2)", "3"},
        {"-7.div(2)", "-4"},
        {"7.div(-2)", "-4"},
        {"7 % 3", "1"},
        {"-7 % 3", "2"},
        {"7.divmod(2)", "[3, 1]"},
        {"-7.divmod(2)", "[-4, 1]"},
        {"7.5.divmod(2)", "[3, 1.5]"},
    });
}

TEST_F(Numbers_test, IntegerResultsPastTheRangeAreFloats) {
    // The rows sit on both sides of the signed 64-bit limits. -4611686018427387904 * 2 is exactly
    // -2**63 and stays an Integer, while 4611686018427387904 << 1 is 2**63, one past the largest,
    // and becomes a Float.
    check({
        {"10 ** 100", "1.0e+100"},
        {"3 ** 40", "1.2157665e+19"},
        {"2 ** 62", "4611686018427387904"},
        {"(2 ** 63).class", "Float"},
        {"9223372036854775807 + 1", "9.223372e+18"},
        {"(x = 9223372036854775807; x += 1; x)", "9.223372e+18"},
        {"(a = 9223372036854775807; b = 5; a + b)", "9.223372e+18"},
        {"(a = -9223372036854775807; a - 10)", "-9.223372e+18"},
        {"-9223372036854775807 - 2", "-9.223372e+18"},
        {"9223372036854775807 * 2", "1.8446744e+19"},
        {"9223372036854775807.send(:*, 3)", "2.7670116e+19"},
        {"[9223372036854775807, 1].inject(:+)", "9.223372e+18"},
        {"-4611686018427387904 * 2", "-9223372036854775808"},
        {"1 << 64", "1.8446744e+19"},
        {"4611686018427387904 << 1", "9.223372e+18"},
        {"1 >> -64", "1.8446744e+19"},
        // 1.0's 32-bit Integers wrapped this to 1410065408
        {"100000 * 100000", "10000000000"},
    });
}

TEST_F(Numbers_test, FloatTextIsTheDigitRuleOfThatInterpreter) {
    // Rows that call to_s expect quotes, since the result is an inspected String; the bare rows
    // show the Float's own inspect. Pi shows digits being cut, not rounded: 3.1415926. The
    // single-precision epsilon is about 1.19e-7, so 1e-7 gives 0.0 and 1.2e-7 still shows a digit.
    // 1e-15 is 15 powers of ten from 1 and takes the exponent form, but the logarithm of 1.5e-15
    // is about -14.8, so it keeps the plain form and shows nothing.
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

TEST_F(Numbers_test, MathHasNoDomainErrorsAndFloatRoundingKeepsWhatHasNoInteger) {
    // Conversion to an Integer hands the Float back when no 64-bit Integer can hold it, as with
    // NaN, inf and 1e20. Otherwise to_i and to_int cut towards zero, floor goes down and round
    // takes halves away from zero, so -2.5 gives -3 for both floor and round.
    check({
        {"Math.sqrt(-1)", "NaN"},
        {"Math.acos(2)", "NaN"},
        {"Math.asin(-2)", "NaN"},
        {"Math.log(-1)", "NaN"},
        {"Math.log(0)", "-inf"},
        {"Math.log(8, -2)", "NaN"},
        {"Math.log10(-5)", "NaN"},
        {"Math.log2(-1)", "NaN"},
        {"Math.acosh(0)", "NaN"},
        {"Math.atanh(1)", "inf"},
        {"Math.atanh(2)", "NaN"},
        {"Math.sqrt(16)", "4.0"},
        {"Math.log(8, 2)", "3.0"},
        {"Math::TOLERANCE == 1e-12", "true"},
        // by the digit rule its text is that of a number below the epsilon
        {"Math::TOLERANCE.to_s", "\"0.0\""},
        {"Float::NAN.to_i", "NaN"},
        {"Float::INFINITY.to_i", "inf"},
        {"(-Float::INFINITY).floor", "-inf"},
        {"Float::NAN.ceil", "NaN"},
        {"Float::INFINITY.round", "inf"},
        {"Float::NAN.round(2)", "NaN"},
        {"(-Float::INFINITY).truncate", "-inf"},
        {"(1 / 0).floor", "inf"},
        {"1e20.to_i", "1.0e+20"},
        {"2.7.to_i", "2"},
        {"2.7.to_int", "2"},
        {"-2.7.to_int", "-2"},
        {"2.5.round", "3"},
        {"-2.5.round", "-3"},
        {"-2.5.floor", "-3"},
    });
}

TEST_F(Numbers_test, RandomIsMt19937WithItsPublishedCheck) {
    EXPECT_EQ(outputs(5489, 1)[0], 3499211612u);  // the reference itself
    // The rows with two generators, or with a copy, expect the same output twice, so they list one
    // element of seven two times.
    const std::vector<uint32_t> seven = outputs(7, 2);
    const std::vector<uint32_t> four = outputs(4, 3);
    // Apart from the literal answers, the numbers come from the reference generator. A negative
    // limit counts by its size, so rand(-6) is the output % 6. Multiplying rand by 4294967295 and
    // rounding gives the whole output back, which checks all its bits. The three calls after
    // srand(4) must take three outputs in a row, and would each give the first if they had
    // separate generators with that seed.
    check({
        {"srand(5489); rand(2 ** 32)", "3499211612"},
        {"srand(42); [rand(100), rand(100), rand(100)]", "[42, 67, 76]"},
        {"srand(42); [rand(100), rand(100), rand(100)]", list(modulo(outputs(42, 3), 100))},
        {"r = Random.new(7); [r.rand(10), r.rand(10)]", list(modulo(seven, 10))},
        {"[Random.new(7).rand(10), Random.new(7).rand(10)]", list(modulo({seven[0], seven[0]}, 10))},
        // a copy goes on with the same sequence
        {"(r = Random.new(7); r.rand(10); c = r.dup; [r.rand(10), c.rand(10)])", list(modulo({seven[1], seven[1]}, 10))},
        {"srand(8); rand(-6)", std::to_string(outputs(8, 1)[0] % 6)},
        {"Random.new(9).rand(1000000)", std::to_string(outputs(9, 1)[0] % 1000000)},
        // no argument: seed 0
        {"Random.new.rand(100)", std::to_string(outputs(0, 1)[0] % 100)},
        // rand and rand(0): the output over 4294967295.0
        {"srand(1); (rand * 4294967295).round", std::to_string(outputs(1, 1)[0])},
        {"srand(1); (rand(0) * 4294967295).round", std::to_string(outputs(1, 1)[0])},
        {"srand(1); rand.class", "Float"},
        // Kernel, Random and Random::DEFAULT share the global generator
        {"srand(4); [rand(10), Random.rand(10), Random::DEFAULT.rand(10)]", list(modulo(four, 10))},
        {"srand(3); [1, 2, 3, 4, 5].shuffle", shuffled(3, {1, 2, 3, 4, 5})},
        {"[1, 2, 3, 4, 5].shuffle(Random.new(3))", shuffled(3, {1, 2, 3, 4, 5})},
        {"(a = [1, 2, 3, 4, 5]; a.shuffle!(Random.new(3)); a)", shuffled(3, {1, 2, 3, 4, 5})},
        {"srand(11); (1..12).to_a.shuffle", shuffled(11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
        {"[1].shuffle(Random.new(1))", "[1]"},
        {"[1, 2].shuffle(\"no generator\")", "raised TypeError: wrong argument type String (expected Random)"},
        {"rand(1.5)", "raised ArgumentError: invalid argument type"},
        {"Random.new(1).rand(\"2\")", "raised ArgumentError: invalid argument type"},
        {"srand(2.5)", "raised ArgumentError: invalid argument type"},
        {"Random.new(1.5)", "raised ArgumentError: invalid argument type"},
    });
}

TEST_F(Numbers_test, SrandAnswersTheSeedBeforeItNilTheFirstTime) {
    // The order matters: a row on the global generator answers the seed set by the row before it,
    // and the first needs an interpreter that nothing has seeded. A bare srand sets seed 0, as the
    // row after it shows. Random.new(7) keeps a seed of its own and answers 7, not the 2 set just
    // before.
    check({
        {"srand(9)", "nil"},
        {"srand(10)", "9"},
        {"srand", "10"},
        {"srand(1)", "0"},
        {"Random.srand(2)", "1"},
        {"Random.new(7).srand(8)", "7"},
        {"Random.new.srand", "0"},
    });
}

TEST_F(Numbers_test, AFirstRandWithoutSrandSeedsFromTheClockButGivesNoSeed) {
    // Without a known seed only ranges can be checked. The range for rand includes 1, because an
    // output divided by 4294967295.0 can be exactly 1.0. The last row must come after the rand
    // calls, since its nil shows that they left no seed to report.
    check({
        {"rand(10).between?(0, 9)", "true"},
        {"(0..1).include?(rand)", "true"},
        {"srand(5)", "nil"},
    });
}

TEST_F(Numbers_test, TimeTextIsWeekdayMonthDayTimeZoneAndYear) {
    // Only the UTC times name a zone. The local row reads back the fields it was given and prints
    // no zone, so its answer does not depend on the machine's time zone.
    check({
        {"Time.at(0).utc.to_s", "\"Thu Jan 01 00:00:00 UTC 1970\""},
        {"Time.at(0).utc.inspect", "\"Thu Jan 01 00:00:00 UTC 1970\""},
        {"Time.at(0).utc.asctime", "\"Thu Jan 01 00:00:00 UTC 1970\""},
        {"Time.at(0).utc.ctime", "\"Thu Jan 01 00:00:00 UTC 1970\""},
        {"\"#{Time.at(0).utc}\"", "\"Thu Jan 01 00:00:00 UTC 1970\""},
        {"Time.gm(2024, 3, 9, 7, 5, 3).to_s", "\"Sat Mar 09 07:05:03 UTC 2024\""},
        {"Time.local(2024, 12, 25, 23, 59, 59).to_s", "\"Wed Dec 25 23:59:59 2024\""},
    });
}

TEST_F(Numbers_test, ComparisonsWithWhatCannotBeComparedAnswerFalse) {
    // 3 < nil and 120 > nil are both false, so a false answer does not mean that the opposite
    // comparison holds. A script that tests score > best while best is still nil takes its else
    // branch.
    check({
        {"3 < nil", "false"},
        {"3 <= \"a\"", "false"},
        {"2.5 >= nil", "false"},
        {"(best = nil; 120 > best)", "false"},
        {"(score = 3; best = nil; score > best ? :new : :old)", ":old"},
        {"\"a\" < nil", "false"},
        {"\"a\" >= 1", "false"},
        {"3.between?(nil, 5)", "false"},
        {"\"b\".between?(\"a\", nil)", "false"},
        {"Time.at(0) < nil", "false"},
        // comparable values still compare
        {"3.between?(1, 5)", "true"},
        {"1 < 2.5", "true"},
        {"\"b\" > \"a\"", "true"},
        {"3 == nil", "false"},
    });
}

TEST_F(Numbers_test, EmptyStructFloatToIntAndAllSymbols) {
    // Two instances of a Struct without members are equal, as they have nothing to differ in. The
    // symbols looked for stand in the row's own source, so the interpreter has met them before
    // all_symbols runs.
    check({
        {"Struct.new().new.to_a", "[]"},
        {"(Empty = Struct.new; [Empty.members, Empty.new == Empty.new])", "[[], true]"},
        {"Struct.new(:a).new(1).a", "1"},
        {"2.5.to_int", "2"},
        {"Symbol.all_symbols.include?(:zolta_probe_symbol)", "true"},
        // short names too, which the interpreter could keep out of its table
        {"Symbol.all_symbols.include?(:ab)", "true"},
        {"Symbol.all_symbols.all? { |s| s.is_a?(Symbol) }", "true"},
    });
}

// The interpreter's own library methods that divided Integers with /.
TEST_F(Numbers_test, LibraryMethodsThatDividedIntegersKeepTheirAnswers) {
    // Integer / gives a Float here, so positions and counts found by halving must still come out
    // whole. center(7, "xy") adds five characters to "ab", two on the left and three on the right,
    // and bsearch needs a whole middle index. With 7 <=> x the block returns a number, so bsearch
    // looks for an exact match instead of the first true.
    check({
        {"\"ab\".center(7, \"xy\")", "\"xyabxyx\""},
        {"\"abc\".center(8)", "\"  abc   \""},
        {"\"abc\".center(2)", "\"abc\""},
        {"\"ab\".ljust(7, \"123\")", "\"ab12312\""},
        {"\"ab\".rjust(6, \"xy\")", "\"xyxyab\""},
        {"[1, 2].product([3, 4], [5])", "[[1, 3, 5], [1, 4, 5], [2, 3, 5], [2, 4, 5]]"},
        {"(r = []; [1, 2].product([3]) { |x| r << x }; r)", "[[1, 3], [2, 3]]"},
        {"[1, 3, 5, 7, 9].bsearch { |x| x >= 4 }", "5"},
        {"[1, 3, 5, 7, 9].bsearch_index { |x| x >= 4 }", "2"},
        {"[1, 3, 5, 7, 9, 11].bsearch { |x| 7 <=> x }", "7"},
        {"[10, 20, 30].bsearch { |x| x >= 35 }", "nil"},
        {"[5, 3, 1, 4, 2].sort!", "[1, 2, 3, 4, 5]"},
        {"[3, 1, 2].sort { |a, b| b <=> a }", "[3, 2, 1]"},
        {"%w(pear fig apple).sort_by { |w| w.size }", "[\"fig\", \"pear\", \"apple\"]"},
        {"(a = (1..40).to_a.reverse; a.sort!; a == (1..40).to_a)", "true"},
        {"(a = []; 1.step(10, 3) { |i| a << i }; a)", "[1, 4, 7, 10]"},
        {"(a = []; 1.0.step(2.0, 0.5) { |f| a << f }; a)", "[1.0, 1.5, 2.0]"},
        {"(r = []; (1..7).each_slice(3) { |s| r << s }; r)", "[[1, 2, 3], [4, 5, 6], [7]]"},
    });
}

}  // namespace
}  // namespace zlt::test
