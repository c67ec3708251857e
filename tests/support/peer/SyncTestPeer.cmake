# The test peer program: a second database serving the sync service in its own process, for the
# sync tests and the loopback sync benchmark.
add_executable(brivanta_sync_test_peer ${PROJECT_SOURCE_DIR}/tests/support/peer/SyncTestPeer.cpp)
target_link_libraries(brivanta_sync_test_peer PRIVATE brivanta_syncserver)
target_include_directories(brivanta_sync_test_peer PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
