# Widgets in a world: labels, the frame-rate label, buttons and message windows.
file(GLOB_RECURSE ZLT_GUI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/gui/*.cpp)
add_library(zlt_gui ${ZLT_LIBRARY_KIND} ${ZLT_GUI_SOURCES})
target_link_libraries(zlt_gui PUBLIC zlt_world zlt_sprite zlt_font zlt_framework zlt_core)

if(ZLT_BUILD_TESTS)
    # Tests under tests/gui/ draw through the sprite fixtures (the recording
    # renderer, the SDL window with a renderer on it).
    add_library(zlt_test_gui_support INTERFACE)
    target_include_directories(zlt_test_gui_support INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(zlt_test_gui_support INTERFACE zlt_gui zlt_test_sprite_support)
endif()
