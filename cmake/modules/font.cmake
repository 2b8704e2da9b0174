# Text layout and drawing over FreeType and fontconfig.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZLT_FONT_DEPS REQUIRED IMPORTED_TARGET freetype2 fontconfig)

file(GLOB_RECURSE ZLT_FONT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/font/*.cpp)
add_library(zlt_font ${ZLT_LIBRARY_KIND} ${ZLT_FONT_SOURCES})
# Fills graphics::Bitmap; the graphics types come from the renderer module.
target_link_libraries(zlt_font PUBLIC zlt_graphics zlt_core PRIVATE PkgConfig::ZLT_FONT_DEPS)
