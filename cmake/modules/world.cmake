# Collision shapes and detection (core only) and the world scene, which draws
# through the sprite renderer.
file(GLOB_RECURSE ZLT_COLLISION_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/collision/*.cpp)
add_library(zlt_collision ${ZLT_LIBRARY_KIND} ${ZLT_COLLISION_SOURCES})
target_link_libraries(zlt_collision PUBLIC zlt_core)

file(GLOB_RECURSE ZLT_WORLD_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/world/*.cpp)
add_library(zlt_world ${ZLT_LIBRARY_KIND} ${ZLT_WORLD_SOURCES})
target_link_libraries(zlt_world PUBLIC zlt_collision zlt_sprite zlt_renderer)
