# The main window over SDL 1.2, its input events and the text-input dialog
# over Xlib, Xft and XIM; XRandR tells the display's refresh rate.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZLT_FRAMEWORK_DEPS REQUIRED IMPORTED_TARGET sdl x11 xext xrandr xft fontconfig)
find_package(Boost REQUIRED)

file(GLOB_RECURSE ZLT_FRAMEWORK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/*.cpp)
add_library(zlt_framework ${ZLT_LIBRARY_KIND} ${ZLT_FRAMEWORK_SOURCES})
target_link_libraries(zlt_framework PUBLIC zlt_core zlt_renderer Boost::headers PkgConfig::ZLT_FRAMEWORK_DEPS)

if(ZLT_BUILD_TESTS)
    # The probe: the real window, renderer and dialog under the player's main
    # loop, for the tests that drive it from outside.
    zlt_executable(zlt_framework_probe ${CMAKE_CURRENT_SOURCE_DIR}/tests/framework/probe/framework_probe.cpp)
    target_link_libraries(zlt_framework_probe PRIVATE zlt_game_escape zlt_framework)
    target_compile_definitions(zlt_framework_probe PRIVATE ZLT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

    file(GLOB ZLT_TEST_FRAMEWORK_SUPPORT_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/framework/support/*.cpp)
    add_library(zlt_test_framework_support STATIC ${ZLT_TEST_FRAMEWORK_SUPPORT_SOURCES})
    target_include_directories(zlt_test_framework_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(zlt_test_framework_support PUBLIC zlt_framework zlt_test_support)
    target_compile_definitions(zlt_test_framework_support PUBLIC
        ZLT_FRAMEWORK_PROBE="$<TARGET_FILE:zlt_framework_probe>")
    add_dependencies(zlt_test_framework_support zlt_framework_probe)
endif()
