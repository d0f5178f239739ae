# XMODEM and YMODEM against lrzsz over a pty, and through the fault relay.
find_program(ORX_SX sx)
if(ORX_SX AND TARGET orx-transfer AND TARGET fault-relay)
  foreach(group xmodem-send ymodem-send receive faults-xmodem faults-ymodem)
    add_test(NAME xymodem_lrzsz_${group}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/xymodem_lrzsz_test.sh ${CMAKE_BINARY_DIR} ${group})
    set_tests_properties(xymodem_lrzsz_${group} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
