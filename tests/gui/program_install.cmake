# The installed program: cmake --install into a scratch prefix, the manual pages checked, the
# information options without a display, and a first start that finds the shipped ORX.GLB.
if(TARGET winorx)
  find_program(ORX_PYTHON3 python3)
  add_test(NAME program_install
           COMMAND ${ORX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/program_install.py $<TARGET_FILE:winorx> ${CMAKE_BINARY_DIR})
  set_tests_properties(program_install PROPERTIES LABELS program SKIP_RETURN_CODE 77 TIMEOUT 90
                       ENVIRONMENT "ORX_SCREENSHOTS=${CMAKE_CURRENT_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
endif()
