# The Qt backend of the window layer on a real X server (Xvfb).
if(TARGET orx_platform_qt)
  add_executable(qt_backend_tests ${CMAKE_CURRENT_LIST_DIR}/qt_backend_test.cpp)
  target_link_libraries(qt_backend_tests PRIVATE orx_platform_qt GTest::gtest)
  add_test(NAME qt_backend
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/qt_xvfb_run.sh $<TARGET_FILE:qt_backend_tests>
                   --screenshots=${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(qt_backend PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60
                       ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
