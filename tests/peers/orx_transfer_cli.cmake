# orx-transfer as a user runs it against lrzsz: exit status, overwrite answers, DOWNLOAD_DIR and
# the console progress.
find_program(ORX_SZ sz)
if(ORX_SZ AND TARGET orx-transfer AND TARGET fault-relay)
  add_test(NAME orx_transfer_cli COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/orx_transfer_cli_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(orx_transfer_cli PROPERTIES TIMEOUT 300)
endif()
