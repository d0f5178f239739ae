# The same byte streams through our emulator, pyte and libvterm; disagreements are tabled.
find_library(ORX_VTERM_LIB vterm)
# Debian's python3-pyte belongs to the system interpreter.
find_program(ORX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(ORX_VTERM_LIB AND ORX_SYSTEM_PYTHON)
  add_executable(emulator_diff_vterm ${CMAKE_CURRENT_LIST_DIR}/emulator_diff_vterm.c)
  target_link_libraries(emulator_diff_vterm PRIVATE ${ORX_VTERM_LIB})
  add_test(NAME emulator_diff_harness
    COMMAND ${ORX_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/emulator_diff_harness.py
            $<TARGET_FILE:orx-screen> $<TARGET_FILE:emulator_diff_vterm>)
  set_tests_properties(emulator_diff_harness PROPERTIES TIMEOUT 60)
endif()
