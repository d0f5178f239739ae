# Kermit against C-Kermit and G-Kermit on ptys: both directions, a server, the fault relay,
# sliding windows and streaming.
foreach(group receive send gkermit server faults_send faults_receive windows streaming faults_windows)
  add_test(NAME kermit_peers_${group}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/kermit_peers_test.sh ${CMAKE_BINARY_DIR} ${group})
  set_tests_properties(kermit_peers_${group} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
endforeach()

