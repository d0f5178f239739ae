# The real program under Xvfb, driven by xdotool: start-up and menu, drawing, keys, clipboard
# and printing. Label "program"; screenshots land in the build folder for a look.
if(TARGET winorx)
  find_program(ORX_PYTHON3 python3)
  set(ORX_PROGRAM_TESTS startup drawing keys clipboard flood shell transfer_end utf8)
  foreach(name IN LISTS ORX_PROGRAM_TESTS)
    add_test(NAME program_${name}
             COMMAND ${ORX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/program_${name}.py $<TARGET_FILE:winorx>)
  endforeach()
  # A B-Plus host's start: the host simulator on the program's line.
  if(TARGET bplus-host)
    add_test(NAME program_bplus
             COMMAND ${ORX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/program_bplus.py $<TARGET_FILE:winorx> $<TARGET_FILE:bplus-host>)
    list(APPEND ORX_PROGRAM_TESTS bplus)
  endif()
  foreach(name IN LISTS ORX_PROGRAM_TESTS)
    set_tests_properties(program_${name} PROPERTIES LABELS program SKIP_RETURN_CODE 77 TIMEOUT 60
                         ENVIRONMENT "ORX_SCREENSHOTS=${CMAKE_CURRENT_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()
