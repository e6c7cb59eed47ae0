# Page capture: from the page the browser shows to the finished thumbnail. It sees the browser
# only through its interface, so it links no engine.
add_library(vistrel_capture STATIC ${CMAKE_CURRENT_LIST_DIR}/PageCapture.cpp)
target_include_directories(vistrel_capture PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vistrel_capture PUBLIC vistrel_imaging Qt6::Core)
