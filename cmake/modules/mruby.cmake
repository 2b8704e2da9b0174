# The interpreter (patched mruby 3.1.0, built and cached by
# scripts/build_mruby.sh at configure time) and its wrapper, zlt_mruby.
set(ZLT_MRUBY_BUILD_ARGS "")
if(ZLT_SANITIZE)
    list(APPEND ZLT_MRUBY_BUILD_ARGS --sanitize)
elseif(ZLT_SANITIZE_THREAD)
    list(APPEND ZLT_MRUBY_BUILD_ARGS --sanitize-thread)
endif()
execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/build_mruby.sh ${ZLT_MRUBY_BUILD_ARGS}
    OUTPUT_VARIABLE zlt_mruby_output
    RESULT_VARIABLE zlt_mruby_result)
if(NOT zlt_mruby_result EQUAL 0)
    message(FATAL_ERROR "scripts/build_mruby.sh failed (${zlt_mruby_result})")
endif()
string(STRIP "${zlt_mruby_output}" zlt_mruby_output)
string(REGEX REPLACE ".*\n" "" ZLT_MRUBY_PREFIX "${zlt_mruby_output}")
if(NOT EXISTS "${ZLT_MRUBY_PREFIX}/lib/libmruby.a")
    message(FATAL_ERROR "no interpreter library below '${ZLT_MRUBY_PREFIX}'")
endif()
file(GLOB ZLT_MRUBY_PATCHES ${PROJECT_SOURCE_DIR}/third_party/mruby/*.patch)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/scripts/build_mruby.sh
    ${ZLT_MRUBY_PATCHES}
    ${PROJECT_SOURCE_DIR}/third_party/mruby/build_config.rb)

file(STRINGS "${ZLT_MRUBY_PREFIX}/defines.txt" ZLT_MRUBY_DEFINES)
add_library(zlt_mruby_interpreter STATIC IMPORTED GLOBAL)
set_target_properties(zlt_mruby_interpreter PROPERTIES
    IMPORTED_LOCATION "${ZLT_MRUBY_PREFIX}/lib/libmruby.a"
    INTERFACE_INCLUDE_DIRECTORIES "${ZLT_MRUBY_PREFIX}/include"
    INTERFACE_COMPILE_DEFINITIONS "${ZLT_MRUBY_DEFINES}"
    INTERFACE_LINK_LIBRARIES m)

file(GLOB_RECURSE ZLT_MRUBY_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/mruby/*.cpp)
add_library(zlt_mruby ${ZLT_LIBRARY_KIND} ${ZLT_MRUBY_SOURCES})
target_link_libraries(zlt_mruby PUBLIC zlt_core zlt_mruby_interpreter)
