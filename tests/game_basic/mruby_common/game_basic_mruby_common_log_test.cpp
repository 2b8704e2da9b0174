#include "game_basic/mruby_common/script_fixture.h"

#include <string>

#include "system/logger.h"

namespace zlt::test {
namespace {

using system::Log_type;
using system::Logger;

// The player's logs: ten user-log files, and the system log as the
// engine logger's handler.
class Logger_test : public Script_fixture {
protected:
    void SetUp() override {
        Script_fixture::SetUp();
        auto& user = root->get_user_log();
        for (int i = 0; i < 10; ++i) user.file_names.push_back("log/log_user_" + std::to_string(i) + ".txt");
        user.rotate();
        auto& system = root->get_system_log();
        system.file_names = {"log/log.txt"};
        system.attach_to_logger = 1;
        system.rotate();
        // As in the player: without the library's fiber scheduler every
        // script frame would log a script error of its own.
        load_library();
    }

    std::string user_log() {
        root->get_user_log().handler.flush();
        return read_file("log/log_user_0.txt");
    }
    std::string system_log() {
        root->get_system_log().handler.flush();
        return read_file("log/log.txt");
    }
};

TEST_F(Logger_test, WritesTheUserLogAndTheEngineLogsWithTheLevelsPrefix) {
    struct Row {
        const char* level;
        const char* prefix;
    };
    const Row rows[] = {{":fatal", "Fatal : "}, {":error", "Error : "}, {":warn", "Warn : "},
                        {":debug", "Debug : "}, {":info", "Info : "},   {"'info'", "Info : "}};
    int number = 0;
    for (const Row& row : rows) {
        const std::string message = "disk full " + std::to_string(++number);
        EXPECT_EQ(query("l = ZoltaCommonLogger.new; l.log(" + std::string(row.level) + ", '" + message + "').equal?(l)"),
                  "true");
        EXPECT_NE(user_log().find(std::string(row.prefix) + message + "\n"), std::string::npos) << row.level;
        const std::string engine_line = std::string(row.prefix) + "User log: " + message + "\n";
        EXPECT_NE(log_text().find(engine_line), std::string::npos) << row.level;
        EXPECT_NE(system_log().find(engine_line), std::string::npos) << row.level;
    }
    EXPECT_EQ(query("ZoltaCommonLogger.new.log(:info, '')").rfind("#<ZoltaCommonLogger", 0), 0u);
    EXPECT_NE(user_log().find("\nInfo : \n"), std::string::npos);
    EXPECT_NE(log_text().find("Info : User log: \n"), std::string::npos);
}

TEST_F(Logger_test, IgnoresOtherLevelsAndRefusesOtherArguments) {
    EXPECT_EQ(query("l = ZoltaCommonLogger.new; l.log(:verbose, 'nowhere').equal?(l)"), "true");
    EXPECT_EQ(query("ZoltaCommonLogger.new.log(:Info, 'nowhere') && 1"), "1");
    EXPECT_EQ(user_log().find("nowhere"), std::string::npos);
    EXPECT_EQ(log_text().find("nowhere"), std::string::npos);
    EXPECT_EQ(query("ZoltaCommonLogger.new.log(5, 'x')").rfind("raised TypeError", 0), 0u);
    EXPECT_EQ(query("ZoltaCommonLogger.new.log(:info, 5)").rfind("raised TypeError", 0), 0u);
    EXPECT_EQ(query("ZoltaCommonLogger.new.log(:info)").rfind("raised ArgumentError", 0), 0u);
}

TEST_F(Logger_test, ReadsThePreviousRunsUserLogAndThisRunsSystemLog) {
    // The first run ever: the rotation made the previous run's file empty.
    EXPECT_EQ(query("ZoltaCommonLogger.new.get_user_log"), "\"\"");
    ASSERT_TRUE(run("ZoltaCommonLogger.new.log(:warn, 'first run')"));
    // Script frames come between the line and the next start.
    ASSERT_TRUE(script_frames(3));
    // As far as the root scene has flushed it.
    root->get_system_log().handler.flush();
    EXPECT_NE(query("ZoltaCommonLogger.new.get_system_log").find("Warn : User log: first run"), std::string::npos);
    // The next run's start.
    root->get_user_log().rotate();
    EXPECT_EQ(query("ZoltaCommonLogger.new.get_user_log"), "\"Warn : first run\\n\"");
}

// A previous run's log of any size gives its start, as much as one run may
// write.
TEST_F(Logger_test, ReadsAtMostTheCapOfALog) {
    Scoped_log_file_cap cap(100);
    zlt::system::Limits limits;
    limits.log_file_bytes = cap.bytes;
    root->set_limits(limits);
    write_file("log/log_user_1.txt", std::string(300, 'a'));
    EXPECT_EQ(query("ZoltaCommonLogger.new.get_user_log"), "\"" + std::string(100, 'a') + "\"");
    for (int i = 0; i < 20; ++i) Logger::log(Log_type::Info, "engine line " + std::to_string(i));
    root->get_system_log().handler.flush();
    EXPECT_EQ(query("ZoltaCommonLogger.new.get_system_log.size"), "100");
}

TEST_F(Logger_test, AnUnreadableLogGivesAnEmptyStringAndAnErrorLine) {
    root->get_user_log().file_names.resize(1);
    EXPECT_EQ(query("ZoltaCommonLogger.new.get_user_log"), "\"\"");
    EXPECT_NE(log_text().find("Error : read log 1"), std::string::npos);
}

TEST_F(Logger_test, TheGameObjectCarriesALogger) {
    // Only once the game component has made the game object.
    EXPECT_EQ(query("g = ZoltaCommonTable[:game_value]; g.nil? || g.instance_eval { @logger }.class"),
              query("ZoltaCommonTable[:game_value].nil? || ZoltaCommonLogger"));
}

TEST_F(Logger_test, DoesNothingWhileStopping) {
    EXPECT_EQ(answer_while_stopping("ZoltaCommonLogger.new", "log", "[:error, 'late line']"), "receiver");
    EXPECT_EQ(user_log().find("late line"), std::string::npos);
    EXPECT_EQ(log_text().find("late line"), std::string::npos);
}

TEST_F(Logger_test, ReadsNothingWhileStopping) {
    EXPECT_EQ(answer_while_stopping("ZoltaCommonLogger.new", "get_user_log"), "receiver");
}

}  // namespace
}  // namespace zlt::test
