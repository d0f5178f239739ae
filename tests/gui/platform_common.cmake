# Backend-independent parts of the window layer.
add_executable(platform_common_tests ${CMAKE_CURRENT_LIST_DIR}/platform_dirlist_test.cpp)
target_link_libraries(platform_common_tests PRIVATE orx_platform_common GTest::gtest_main)
gtest_discover_tests(platform_common_tests)
