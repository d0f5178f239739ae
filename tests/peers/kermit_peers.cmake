# Kermit against C-Kermit and G-Kermit on ptys: both directions, a server, the fault relay,
# sliding windows and streaming.
foreach(group receive send gkermit server faults_send faults_receive windows streaming faults_windows)
  add_test(NAME kermit_peers_${group}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/kermit_peers_test.sh ${CMAKE_BINARY_DIR} ${group})
  set_tests_properties(kermit_peers_${group} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
endforeach()

# The same for orx-transfer built on the console backend alone, while orx-transfer itself still
# needs the headless backend for protocols not yet moved.
if(TARGET orx-transfer-console)
  foreach(group receive send gkermit server faults_send)
    add_test(NAME kermit_peers_console_${group}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/kermit_peers_test.sh ${CMAKE_BINARY_DIR} ${group} ${CMAKE_BINARY_DIR}/orx-transfer-console)
    set_tests_properties(kermit_peers_console_${group} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
  endforeach()
endif()
