# The scene base that the main window drives as its event handler, and the
# game runtime beneath a project: zlt_game (scene base), zlt_game_basic (the
# runtime's interfaces, the root scene, its loading screen and logs) and one
# library per runtime area below src/game_basic/<area>/ (zlt_game_basic_<area>),
# so that a test links only the areas it stands on.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZLT_JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)

file(GLOB_RECURSE ZLT_GAME_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/game/*.cpp)
add_library(zlt_game ${ZLT_LIBRARY_KIND} ${ZLT_GAME_SOURCES})
target_link_libraries(zlt_game PUBLIC zlt_framework zlt_renderer zlt_core)

file(GLOB ZLT_GAME_BASIC_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/src/game_basic/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/game_basic/scene/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/game_basic/log/*.cpp)
add_library(zlt_game_basic ${ZLT_LIBRARY_KIND} ${ZLT_GAME_BASIC_SOURCES})
target_link_libraries(zlt_game_basic PUBLIC
    zlt_game zlt_gui zlt_world zlt_sprite zlt_framework zlt_renderer zlt_core PkgConfig::ZLT_JSONCPP)

# Areas, each on the root scene and on the areas it names.
function(zlt_game_basic_area area)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/game_basic/${area}/*.cpp)
    add_library(zlt_game_basic_${area} ${ZLT_LIBRARY_KIND} ${sources})
    target_link_libraries(zlt_game_basic_${area} PUBLIC zlt_game_basic ${ARGN})
endfunction()
zlt_game_basic_area(network zlt_network)
zlt_game_basic_area(data)
zlt_game_basic_area(speak zlt_game_basic_data)
zlt_game_basic_area(sprite zlt_mruby)
# The script host, and the script API beneath which every script method sits.
zlt_game_basic_area(mruby zlt_mruby zlt_game_basic_data zlt_game_basic_network)
zlt_game_basic_area(sprite_command zlt_game_basic_sprite zlt_game_basic_mruby zlt_mruby)
zlt_game_basic_area(mruby_common zlt_game_basic_mruby zlt_game_basic_sprite zlt_game_basic_sprite_command
                    zlt_game_basic_speak zlt_game_basic_data zlt_game_basic_network zlt_font)

if(ZLT_BUILD_TESTS)
    # The network area's tests talk to the HTTP tests' servers, and serve
    # images of the graphics tests' writers.
    add_library(zlt_test_game_basic_network_support INTERFACE)
    target_link_libraries(zlt_test_game_basic_network_support INTERFACE zlt_test_network_support
                          zlt_test_graphics_support)
    # The command lists write the fiber mode through the script API's state.
    add_library(zlt_test_game_basic_sprite_command_support INTERFACE)
    target_link_libraries(zlt_test_game_basic_sprite_command_support INTERFACE zlt_game_basic_mruby_common)
    # The host's tests run it under the real API root and script library.
    add_library(zlt_test_game_basic_mruby_support INTERFACE)
    target_link_libraries(zlt_test_game_basic_mruby_support INTERFACE zlt_game_basic_mruby_common)
    # The script API's tests talk to the HTTP tests' servers, drive the
    # text-input dialog under X, and draw and write images in a window.
    add_library(zlt_test_game_basic_mruby_common_support INTERFACE)
    target_link_libraries(zlt_test_game_basic_mruby_common_support INTERFACE
        zlt_test_network_support zlt_test_framework_support zlt_test_renderer_support)
endif()
