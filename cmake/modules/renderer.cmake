# Graphics (bitmaps, image decoding, small value types) and the renderer
# (GLES 2.0 on EGL, shader programs, textures and their loaders).
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Boost REQUIRED)
find_package(PkgConfig REQUIRED)
# Xlib and its MIT-SHM extension carry the frames to the window.
pkg_check_modules(ZLT_EGL REQUIRED IMPORTED_TARGET egl glesv2 x11 xext)

file(GLOB_RECURSE ZLT_GRAPHICS_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/graphics/*.cpp)
add_library(zlt_graphics ${ZLT_LIBRARY_KIND} ${ZLT_GRAPHICS_SOURCES})
target_link_libraries(zlt_graphics PUBLIC zlt_core PNG::PNG JPEG::JPEG ZLIB::ZLIB)

file(GLOB_RECURSE ZLT_RENDERER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/renderer/*.cpp)
# Sprites and the text texture loader stand on the font module: zlt_sprite.
list(FILTER ZLT_RENDERER_SOURCES EXCLUDE REGEX
     "/src/renderer/sprite/|/src/renderer/texture_loader_standard_font_device\\.cpp$")
add_library(zlt_renderer ${ZLT_LIBRARY_KIND} ${ZLT_RENDERER_SOURCES})
target_link_libraries(zlt_renderer PUBLIC zlt_graphics zlt_core Boost::boost PkgConfig::ZLT_EGL)

if(ZLT_BUILD_TESTS)
    # Writers of small PNG, JPEG and TGA files for the decoder tests.
    file(GLOB ZLT_GRAPHICS_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/graphics/support/*.cpp)
    add_library(zlt_test_graphics_support STATIC ${ZLT_GRAPHICS_TEST_SUPPORT_SOURCES})
    target_include_directories(zlt_test_graphics_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(zlt_test_graphics_support PUBLIC zlt_graphics zlt_test_support)

    # A small SDL window with a renderer on it, for the tests that draw.
    # Through pkg-config: FindSDL would add SDLmain, whose main clashes with the tests'.
    pkg_check_modules(ZLT_SDL REQUIRED IMPORTED_TARGET sdl x11)
    file(GLOB ZLT_RENDERER_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/renderer/support/*.cpp)
    add_library(zlt_test_renderer_support STATIC ${ZLT_RENDERER_TEST_SUPPORT_SOURCES})
    target_include_directories(zlt_test_renderer_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(zlt_test_renderer_support PUBLIC zlt_renderer zlt_test_graphics_support zlt_test_support PkgConfig::ZLT_SDL)
endif()
