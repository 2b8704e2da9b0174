# HTTP client: URL utilities, plain HTTP/1.0 and verified HTTPS over
# Boost.Asio, and the service that queues results for their owner.
find_package(Boost 1.74 REQUIRED COMPONENTS system)
find_package(OpenSSL 3 REQUIRED)

file(GLOB_RECURSE ZLT_NETWORK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/network/*.cpp)
add_library(zlt_network ${ZLT_LIBRARY_KIND} ${ZLT_NETWORK_SOURCES})
target_link_libraries(zlt_network PUBLIC zlt_core Boost::headers Boost::system OpenSSL::SSL OpenSSL::Crypto)

if(ZLT_BUILD_TESTS)
    file(GLOB_RECURSE ZLT_TEST_NETWORK_SUPPORT_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/network/support/*.cpp)
    find_package(GTest REQUIRED)
    add_library(zlt_test_network_support STATIC ${ZLT_TEST_NETWORK_SUPPORT_SOURCES})
    target_include_directories(zlt_test_network_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(zlt_test_network_support PUBLIC zlt_network OpenSSL::SSL zlt_test_support GTest::gtest)
endif()

# The download benchmark's client, run by bench/http_download.sh.
if(ZLT_BUILD_BENCH)
    zlt_executable(http_download_client bench/http_download_client.cpp)
    target_link_libraries(http_download_client PRIVATE zlt_network)
endif()
