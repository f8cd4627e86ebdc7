# File operations, the download-and-cache service, bitmap effects and the background workers.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/FileManager.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/BitmapEffects.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/netManager/urlSaver/URLSaver.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/wrokersJob/BgWorker.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/wrokersJob/WorkerFunctions.cpp)
