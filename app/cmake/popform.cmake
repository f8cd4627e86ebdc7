# Pop-up forms: the form model and its field widgets.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopMenuFields.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopFieldInterface.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopField.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopFieldDate.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopFieldTime.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/popForm/PopFieldBoolean.cpp)
