# The keyboard query of kbtest, on its own so kbtest links nothing else of the platform.
add_library(orx_posix_keyboard STATIC ${CMAKE_SOURCE_DIR}/platform/posix/keyboard_probe.cpp)
