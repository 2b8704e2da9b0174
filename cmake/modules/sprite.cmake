# Sprites, the sprite renderer and the text texture loader: renderer classes
# that draw through zlt_renderer and, for text, zlt_font (left out of
# zlt_renderer by renderer.cmake).
file(GLOB_RECURSE ZLT_SPRITE_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/src/renderer/sprite/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/renderer/texture_loader_standard_font_device.cpp)

add_library(zlt_sprite ${ZLT_LIBRARY_KIND} ${ZLT_SPRITE_SOURCES})
target_link_libraries(zlt_sprite PUBLIC zlt_renderer zlt_font zlt_core)

if(ZLT_BUILD_TESTS)
    # Tests under tests/sprite/ get zlt_sprite by their module; this support
    # library adds the recording renderer and the SDL window fixture.
    file(GLOB ZLT_SPRITE_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/sprite/support/*.cpp)
    add_library(zlt_test_sprite_support STATIC ${ZLT_SPRITE_TEST_SUPPORT_SOURCES})
    target_include_directories(zlt_test_sprite_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(zlt_test_sprite_support PUBLIC zlt_sprite zlt_test_renderer_support zlt_test_support)
endif()

if(ZLT_BUILD_BENCH)
    # The bunnymark draws in an SDL window; bench/run_bunnymark.sh runs it.
    pkg_check_modules(ZLT_BENCH_SDL REQUIRED IMPORTED_TARGET sdl)
    zlt_executable(sprite_bunnymark ${CMAKE_CURRENT_SOURCE_DIR}/bench/bunnymark/sprite_bunnymark.cpp)
    target_link_libraries(sprite_bunnymark PRIVATE zlt_sprite PkgConfig::ZLT_BENCH_SDL)
    target_compile_definitions(sprite_bunnymark PRIVATE ZLT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
