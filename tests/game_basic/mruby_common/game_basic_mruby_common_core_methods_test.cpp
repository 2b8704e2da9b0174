// The interpreter's core methods that projects call (reflection, and the
// few small methods older interpreters had), on the real host with the
// basic library: in a downloaded project and in the start menu.
#include <string>

#include "game_basic/mruby_common/game_fixture.h"
#include "game_basic/mruby_common/start_menu_fixture.h"

namespace zlt::test {
namespace {

// Each row's classes are its own, so that a row that changes one (remove_*)
// changes nothing another row reads.
const char* const probe_classes =
    "module ZltMixin; ZLT_ONE = 1; end\n"
    "class ZltProbe\n include ZltMixin\n def initialize; @a = 1; end\n def open_one; :open; end\n"
    " def guarded; :guarded; end\n protected :guarded\n def hidden; :hidden; end\n private :hidden\nend\n"
    "class ZltCvars; @@n = 7; end\n"
    "class ZltDropped; @@gone = 3; end\n"
    "class ZltRemoved; def gone; end; def kept; end; end\n"
    "$zlt_global = 1\n"
    "def zlt_own(list); list.select { |m| [:open_one, :guarded, :hidden].include?(m) }.sort; end\n";

// One check: a script, and the text its result must have. The tests below run it through query,
// which hands back an exception as text beginning with "raised", so a method the interpreter lacks
// fails its own row and the rest still run.
struct Row {
    const char* name;
    // May hold several statements; the value of the last one is what gets compared.
    const char* call;
    // Written as Ruby's inspect prints it: a symbol keeps its colon, and a string keeps its
    // quotes, as in "\"zolta\"" for :zolta.id2name.
    const char* answer;
};

// The rows run in order in one interpreter, so a local change must stay on a fresh object or on a
// class no other row uses. Lists of several method names are sorted, which keeps the answers free
// of the interpreter's own order; included_modules is left unsorted and so pins the order too. In
// the try_convert row, o converts through its to_ary to [2], while b, whose to_ary gives 5 and not
// an array, must answer nil and not raise.
const Row rows[] = {
    {"Kernel#send", "ZltProbe.new.send(:hidden)", ":hidden"},
    {"Kernel#instance_variable_get", "ZltProbe.new.instance_variable_get(:@a)", "1"},
    {"Kernel#instance_variable_set", "o = ZltProbe.new; [o.instance_variable_set(:@b, 2), o.instance_variable_get(:@b)]",
     "[2, 2]"},
    {"Kernel#instance_variable_defined?",
     "o = ZltProbe.new; [o.instance_variable_defined?(:@a), o.instance_variable_defined?(:@b)]", "[true, false]"},
    {"Kernel#instance_variables", "ZltProbe.new.instance_variables", "[:@a]"},
    // The method lists are mruby's: they do not tell visibility apart.
    {"Kernel#methods", "zlt_own(ZltProbe.new.methods)", "[:guarded, :hidden, :open_one]"},
    {"Kernel#public_methods", "ZltProbe.new.public_methods(false).sort", "[:guarded, :hidden, :initialize, :open_one]"},
    {"Kernel#private_methods", "ZltProbe.new.private_methods(false).sort",
     "[:guarded, :hidden, :initialize, :open_one]"},
    {"Kernel#protected_methods", "ZltProbe.new.protected_methods(false).sort",
     "[:guarded, :hidden, :initialize, :open_one]"},
    {"Kernel#singleton_methods", "o = Object.new; def o.solo; end; o.singleton_methods", "[:solo]"},
    {"Kernel#singleton_class", "o = Object.new; def o.solo; end; o.singleton_class.instance_methods(false)",
     "[:solo]"},
    {"Kernel#global_variables", "global_variables.include?(:$zlt_global)", "true"},
    {"Module#class_variable_get", "ZltCvars.class_variable_get(:@@n)", "7"},
    {"Module#class_variable_set", "c = Class.new; [c.class_variable_set(:@@m, 4), c.class_variable_get(:@@m)]",
     "[4, 4]"},
    {"Module#class_variable_defined?", "[ZltCvars.class_variable_defined?(:@@n), ZltCvars.class_variable_defined?(:@@z)]",
     "[true, false]"},
    {"Module#class_variables", "ZltCvars.class_variables", "[:@@n]"},
    {"Module#remove_class_variable",
     "[ZltDropped.remove_class_variable(:@@gone), ZltDropped.class_variable_defined?(:@@gone)]", "[3, false]"},
    {"Module#constants", "ZltMixin.constants", "[:ZLT_ONE]"},
    {"Module#included_modules", "ZltProbe.included_modules", "[ZltMixin, Kernel]"},
    {"Module#instance_methods", "ZltProbe.instance_methods(false).sort", "[:guarded, :hidden, :initialize, :open_one]"},
    {"Module#remove_method",
     "ZltRemoved.remove_method(:gone); [ZltRemoved.new.respond_to?(:gone), ZltRemoved.new.respond_to?(:kept)]",
     "[false, true]"},
    {"Symbol#id2name", ":zolta.id2name", "\"zolta\""},
    {"Hash#to_hash", "h = {a: 1}; h.to_hash.equal?(h)", "true"},
    {"Array.try_convert",
     "o = Object.new; def o.to_ary; [2]; end; b = Object.new; def b.to_ary; 5; end; "
     "[Array.try_convert([1]), Array.try_convert(5), Array.try_convert(o), Array.try_convert(b)]",
     "[[1], nil, [2], nil]"},
};

class Core_methods_project_test : public Game_fixture {};
// A suite of its own, so that the same rows are also checked in the interpreter the start menu
// sets up.
class Core_methods_start_menu_test : public Start_menu_fixture {};

TEST_F(Core_methods_project_test, each_method_answers_as_documented) {
    load_library();
    // Stops the test if the classes do not load, since most rows would then fail for that reason
    // alone.
    ASSERT_TRUE(run_in(7, probe_classes));
    // EXPECT and not ASSERT, so one wrong answer does not hide the rows after it; the name tells
    // which row failed.
    for (const Row& row : rows) EXPECT_EQ(query(row.call), row.answer) << row.name;
}

TEST_F(Core_methods_start_menu_test, each_method_answers_as_documented) {
    ASSERT_TRUE(run(probe_classes, "0 start_menu :probe.rb"));
    for (const Row& row : rows) EXPECT_EQ(query(row.call), row.answer) << row.name;
}

// The interpreter still reaches files, processes and the network only
// through the engine.
TEST_F(Core_methods_project_test, nothing_reaches_files_processes_or_the_network) {
    load_library();
    // The rescue sits inside the block, so a name whose lookup raises counts as not defined and
    // the remaining names are still tried. The answer lists whatever was found, which makes a
    // failure name the constant.
    EXPECT_EQ(query("%i(IO File Dir Socket TCPSocket BasicSocket Process Kernel::Process).select { |c| "
                    "Object.const_defined?(c) rescue false }"),
              "[]");
    // The true makes respond_to? count private methods too, as Ruby usually keeps such Kernel
    // functions private.
    EXPECT_EQ(query("%i(system exec spawn fork open require load syscall).select { |m| respond_to?(m, true) }"), "[]");
    // Backquotes are syntax that calls a method, so they are tested by running them: the call must
    // raise and not start a command.
    EXPECT_EQ(query("`true`"), "raised NotImplementedError: backquotes not implemented");
}

// What the sample and the start menu read: the game's services in its
// instance variables.
TEST_F(Core_methods_project_test, the_games_services_are_read_by_reflection) {
    load_library();
    // A variable that is not set reads as nil and would show up here as NilClass.
    EXPECT_EQ(query("g = game; [:@loader, :@logger].map { |v| g.instance_variable_get(v).class }"),
              "[ZoltaCommonLoader, ZoltaCommonLogger]");
    EXPECT_EQ(query("game.respond_to?(:login)"), "false");
}

TEST_F(Core_methods_start_menu_test, the_games_services_are_read_by_reflection) {
    // The start menu's game holds three services more than the two checked in a project: login,
    // config and http.
    EXPECT_EQ(query("g = game; [:@loader, :@logger, :@login, :@config, :@http].map { |v| "
                    "g.instance_variable_get(v).class }"),
              "[ZoltaCommonLoader, ZoltaCommonLogger, ZoltaCommonLogin, ZoltaCommonConfig, ZoltaCommonHttp]");
}

}  // namespace
}  // namespace zlt::test
