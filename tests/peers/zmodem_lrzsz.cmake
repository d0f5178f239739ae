# ZMODEM against lrzsz's sz and rz, a scripted receiver and the fault relay, on ptys.
add_executable(zmodem_script_receiver ${CMAKE_CURRENT_LIST_DIR}/zmodem_script_receiver.cpp)
target_link_libraries(zmodem_script_receiver PRIVATE orx_zmodem_frames orx_posix_comm)

add_executable(zmodem_lrzsz_test ${CMAKE_CURRENT_LIST_DIR}/zmodem_lrzsz_test.cpp)
target_link_libraries(zmodem_lrzsz_test PRIVATE orx_zmodem orx_serial orx_platform_headless GTest::gtest_main)
target_compile_definitions(zmodem_lrzsz_test PRIVATE
  SCRIPT_RECEIVER="$<TARGET_FILE:zmodem_script_receiver>" FAULT_RELAY="$<TARGET_FILE:fault-relay>")
add_dependencies(zmodem_lrzsz_test zmodem_script_receiver fault-relay)
gtest_discover_tests(zmodem_lrzsz_test PROPERTIES TIMEOUT 60)
