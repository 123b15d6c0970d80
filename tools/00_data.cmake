# The data files the program reads (message base, graphics file) are made at
# build time into ${CMAKE_BINARY_DIR}/data; each builder fragment hangs its
# output on this target.
set(TOV_DATA_OUT ${CMAKE_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${TOV_DATA_OUT})
add_custom_target(tov_data ALL)
