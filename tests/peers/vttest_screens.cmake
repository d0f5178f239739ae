# vttest on a pty with our emulator as its terminal; the screens are compared with expected ones.
add_executable(vttest_driver ${CMAKE_CURRENT_LIST_DIR}/vttest_driver.cpp)
target_link_libraries(vttest_driver PRIVATE orx_screen_host orx_posix_comm)
add_test(NAME vttest_screens
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/vttest_screens.sh $<TARGET_FILE:vttest_driver> ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(vttest_screens PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
