# The parser module's sources, for its module build and for the native fuzz
# build of the same code.
set(TAVRIK_MODULE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TAVRIK_MODULE_SOURCES
  ${TAVRIK_MODULE_DIR}/tavrik.cpp
  ${TAVRIK_MODULE_DIR}/wav_reader.cpp
  ${TAVRIK_MODULE_DIR}/sample_convert.cpp
  ${TAVRIK_MODULE_DIR}/stereo16.cpp)
