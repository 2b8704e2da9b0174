# The player application (zlt_game_escape): the main loop, the player's root
# scene and the project player; the program `zolta` is its entry.
file(GLOB_RECURSE ZLT_GAME_ESCAPE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/game_escape/*.cpp)
list(FILTER ZLT_GAME_ESCAPE_SOURCES EXCLUDE REGEX "/src/game_escape/main\\.cpp$")
add_library(zlt_game_escape ${ZLT_LIBRARY_KIND} ${ZLT_GAME_ESCAPE_SOURCES})
target_link_libraries(zlt_game_escape PUBLIC
    zlt_game_basic_mruby_common zlt_game_basic_speak zlt_game_basic_sprite zlt_game_basic_network
    zlt_game_basic_data zlt_game_basic zlt_gui zlt_framework zlt_network zlt_core)

zlt_executable(zolta ${CMAKE_CURRENT_SOURCE_DIR}/src/game_escape/main.cpp)
target_link_libraries(zolta PRIVATE zlt_game_escape)

if(ZLT_BUILD_TESTS)
    # The fixture service as a child process, for the player's tests.
    file(GLOB ZLT_TEST_GAME_ESCAPE_SUPPORT_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/game_escape/support/*.cpp)
    # The fixture's own test is a test program of its own.
    list(FILTER ZLT_TEST_GAME_ESCAPE_SUPPORT_SOURCES EXCLUDE REGEX "_test\\.cpp$")
    add_library(zlt_test_game_escape_support STATIC ${ZLT_TEST_GAME_ESCAPE_SUPPORT_SOURCES})
    target_include_directories(zlt_test_game_escape_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(zlt_test_game_escape_support PUBLIC zlt_test_support zlt_test_framework_support)
endif()

if(ZLT_BUILD_TESTS)
    # The end-to-end cases: the real player on an X server of its own, the
    # fixture service, xdotool and screenshots (tests/e2e/player_e2e.py).
    # Debian's interpreter first: a version manager's shim costs a second a start.
    enable_testing()
    find_program(ZLT_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(NOT ZLT_PYTHON3)
        find_program(ZLT_PYTHON3 python3 REQUIRED)
    endif()
    # Every shipped image is what scripts/make_images.py draws, byte for byte.
    add_test(NAME Resources.images_are_what_their_script_draws
             COMMAND ${ZLT_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make_images.py --check)
    set_tests_properties(Resources.images_are_what_their_script_draws PROPERTIES LABELS game_escape TIMEOUT 120)
    foreach(case start_menu covered login start_project local_mode bad_service sample failures start_menu_missing
                 signals no_display run_sh two_players exit_summary small_window error_screen login_messages
                 local_mode_cached sample_lists sample_projects service_backlog library_opened cache_read_only
                 big_images cut_downloads log_flood huge_old_log save_limit memory_bomb frozen_frame
                 settings_file limits_at_floors log_flood_then_error logs_alike past_bounds
                 native_recursion slow_compile)
        add_test(NAME Player_e2e.${case}
                 COMMAND ${ZLT_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/player_e2e.py
                         --player $<TARGET_FILE:zolta> --artifacts ${CMAKE_BINARY_DIR}/e2e_shots ${case})
        set_tests_properties(Player_e2e.${case} PROPERTIES
                             LABELS game_escape_display TIMEOUT 300)
    endforeach()
    # The frame pace: a project's on_step count at the default pace, at 30 and unpaced.
    add_test(NAME Player_e2e.frame_pace
             COMMAND ${ZLT_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/frame_pace_e2e.py
                     --player $<TARGET_FILE:zolta> --artifacts ${CMAKE_BINARY_DIR}/e2e_shots)
    set_tests_properties(Player_e2e.frame_pace PROPERTIES LABELS game_escape_display TIMEOUT 300)
endif()
