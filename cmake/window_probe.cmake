# A small program for the real-window check (tests/e2e/xvfb_window.sh): it
# opens the display, draws a fixed picture, compares the window's pixels with
# a headless frame and echoes the keys and clicks it receives.
add_executable(tov-window-probe ${CMAKE_SOURCE_DIR}/tests/probe/window_probe.cpp)
target_link_libraries(tov-window-probe PRIVATE tov_core)
