# B-Plus against the host simulator, over a pty and through the fault relay.
if(TARGET orx-transfer AND TARGET bplus-host)
  foreach(scenario download download_checksum_no_window download_without_negotiation upload upload_empty
          resume resume_refused resume_wrong_bytes overwrite_refused bad_packets host_failure unknown_packet
          bad_direction named_outside abort carrier_loss relay existing_kept overwrite_option names refused_name)
    add_test(NAME bplus_host.${scenario}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bplus_host_test.sh ${CMAKE_BINARY_DIR} ${scenario})
    set_tests_properties(bplus_host.${scenario} PROPERTIES TIMEOUT 60)
  endforeach()
endif()
