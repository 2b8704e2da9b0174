# The player application (zlt_game_escape): the main loop, the player's root
# scene and the project player; the program `zolta` is its entry.
file(GLOB_RECURSE ZLT_GAME_ESCAPE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/game_escape/*.cpp)
list(FILTER ZLT_GAME_ESCAPE_SOURCES EXCLUDE REGEX "/src/game_escape/main\\.cpp$")
add_library(zlt_game_escape STATIC ${ZLT_GAME_ESCAPE_SOURCES})
target_link_libraries(zlt_game_escape PUBLIC
    zlt_game_basic_mruby_common zlt_game_basic_speak zlt_game_basic_sprite zlt_game_basic_network
    zlt_game_basic_data zlt_game_basic zlt_gui zlt_framework zlt_network zlt_core)

zlt_executable(zolta ${CMAKE_CURRENT_SOURCE_DIR}/src/game_escape/main.cpp)
target_link_libraries(zolta PRIVATE zlt_game_escape)

if(ZLT_BUILD_TESTS)
    # The fixture service as a child process, for the player's tests.
    file(GLOB ZLT_TEST_GAME_ESCAPE_SUPPORT_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/game_escape/support/*.cpp)
    add_library(zlt_test_game_escape_support STATIC ${ZLT_TEST_GAME_ESCAPE_SUPPORT_SOURCES})
    target_include_directories(zlt_test_game_escape_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(zlt_test_game_escape_support PUBLIC zlt_test_support)
endif()
