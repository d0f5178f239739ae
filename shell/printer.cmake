# The printing layer. The window layer comes from the backend the program links, the printer
# modes it switches off (terminal_state) from orx_terminal.
add_library(orx_printer STATIC ${CMAKE_CURRENT_LIST_DIR}/printer.cpp)
target_link_libraries(orx_printer PUBLIC orx_wait)
