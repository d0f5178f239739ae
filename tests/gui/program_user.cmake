# The real program as a user meets it: focus after dialogs and boxes, the screen size told to a
# pty host and maximising under a window manager, flow control on a pty, the mouse wheel.
if(TARGET winorx)
  find_program(ORX_PYTHON3 python3)
  foreach(name IN ITEMS focus resize flow wheel)
    add_test(NAME program_${name}
             COMMAND ${ORX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/program_${name}.py $<TARGET_FILE:winorx>)
    set_tests_properties(program_${name} PROPERTIES LABELS program SKIP_RETURN_CODE 77 TIMEOUT 60
                         ENVIRONMENT "ORX_SCREENSHOTS=${CMAKE_CURRENT_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()
