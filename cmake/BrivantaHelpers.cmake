# Helpers that keep every source folder one static library and every test folder one GoogleTest
# executable. Sources are globbed so that adding a class needs no edit here.

# Precompiled headers. Two small host targets precompile the Qt and standard headers nearly every
# source reads (and GoogleTest for the suites); every library and test executable reuses them, so
# each header set is parsed once per build. GCC uses a precompiled file only when the source is
# compiled with the same definitions that the headers test, so the hosts carry what every consumer
# carries: Qt Core, the Asio settings and -pthread (set for the whole build). The headers are Qt
# Core and standard ones, which test none of the GUI modules' definitions that only the interface
# libraries add. A mismatch is an error, not a silent slowdown (-Werror=invalid-pch), so a clean
# build proves the files are used.
# A compiler cache would hash the large precompiled file for every source, which makes its hits
# slow, so the headers are precompiled only in builds without one (such as a fresh machine's).
# Both ways build the same code: CI builds once each way.
if(CCACHE_PROGRAM)
    set(brivanta_pch_default OFF)
else()
    set(brivanta_pch_default ON)
endif()
option(BRIVANTA_PCH "Reuse precompiled common headers" ${brivanta_pch_default})
set(BRIVANTA_PCH_HEADERS
    <algorithm> <cstdint> <functional> <memory> <mutex> <optional> <vector>
    <QByteArray> <QDateTime> <QHash> <QList> <QPointer> <QString> <QStringList> <QVariant>)

function(brivanta_pch_host name)
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PchHost.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Core ${ARGN})
    target_compile_definitions(${name} PRIVATE ASIO_STANDALONE ASIO_NO_DEPRECATED)
    target_precompile_headers(${name} PRIVATE ${BRIVANTA_PCH_HEADERS})
endfunction()

# A source that includes a C library whose names clash with Qt's keywords (GLib's GDBus has a
# member named "signals") must see that library before any Qt header; the forced include of the
# precompiled Qt headers would come first, so such sources are compiled without it.
function(brivanta_skip_pch_for_c_headers sources)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.cpp$")
            file(STRINGS ${source} clashing
                 REGEX "^[ \t]*#[ \t]*include[ \t]*<(glib|gio|gobject|libsecret|gtk|gdk)[-/.0-9a-z]*")
            if(clashing)
                set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endif()
    endforeach()
endfunction()

# brivanta_use_pch(<target> LIBRARY|TEST <sources>)
function(brivanta_use_pch target kind sources)
    if(NOT BRIVANTA_PCH OR BRIVANTA_FUZZ)
        return()
    endif()
    if(kind STREQUAL "LIBRARY")
        if(NOT TARGET brivanta_pch_library)
            brivanta_pch_host(brivanta_pch_library)
        endif()
        target_precompile_headers(${target} REUSE_FROM brivanta_pch_library)
    else()
        if(NOT TARGET brivanta_pch_test)
            brivanta_pch_host(brivanta_pch_test GTest::gtest GTest::gmock)
            target_precompile_headers(brivanta_pch_test PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
        endif()
        target_precompile_headers(${target} REUSE_FROM brivanta_pch_test)
    endif()
    target_compile_options(${target} PRIVATE -Werror=invalid-pch)
    brivanta_skip_pch_for_c_headers("${sources}")
endfunction()

# brivanta_library(<folder> [DEPS <targets>...])
# Builds src/<folder>/*.cpp into the static library brivanta_<folder>, which the rest of the
# project includes as "<folder>/Header.h". Each library's include folder holds only its own
# folder (build/include/<folder>/<folder>, a link to the sources), and a target sees the include
# folders of the libraries it links: a source reaches its own library and those below it, and an
# include of a library above fails to compile.
function(brivanta_library folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(brivanta_${folder} STATIC ${sources})
    set(include_dir ${CMAKE_BINARY_DIR}/include/${folder})
    file(MAKE_DIRECTORY ${include_dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_dir}/${folder} SYMBOLIC)
    target_include_directories(brivanta_${folder} PUBLIC ${include_dir})
    target_link_libraries(brivanta_${folder} PUBLIC ${ARG_DEPS})
    brivanta_use_pch(brivanta_${folder} LIBRARY "${sources}")
endfunction()

# brivanta_test(<folder> [GUI] [DEPS <targets>...])
# Builds tests/<folder>/*.cpp with the shared test support into test_<folder> and registers every
# test with CTest; each test then runs in a process of its own with a fresh home folder. GUI gives
# the tests a QApplication with the font pinned in place of the QCoreApplication.
function(brivanta_test folder)
    cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_executable(test_${folder} ${sources})
    if(ARG_GUI)
        target_link_libraries(test_${folder} PRIVATE brivanta_guitestsupport ${ARG_DEPS})
    else()
        target_link_libraries(test_${folder} PRIVATE brivanta_testsupport ${ARG_DEPS})
    endif()
    brivanta_use_pch(test_${folder} TEST "${sources}")
    if(BRIVANTA_TSAN)
        # Process starts that the race detector can follow (see the source).
        target_sources(test_${folder} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/tsan/ForkingClone.cpp)
        set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/tsan/ForkingClone.cpp
                                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        target_link_libraries(test_${folder} PRIVATE ${CMAKE_DL_LIBS})
        target_link_options(test_${folder} PRIVATE -Wl,--export-dynamic-symbol=clone)
    endif()
    # Listing the tests of a sanitizer build can take seconds on a busy machine.
    gtest_discover_tests(test_${folder}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:second_deadlock_stack=1")
endfunction()

# brivanta_benchmark(<name> [DEPS <targets>...]) builds bench/<name>.cpp into bench_<name>.
function(brivanta_benchmark name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
endfunction()

# Fuzzing. With BRIVANTA_FUZZ (configure with clang++, see scripts/fuzz.sh) every library is
# built with coverage instrumentation and the sanitizers, and each fuzz target links libFuzzer.
option(BRIVANTA_FUZZ "Build the fuzz targets as libFuzzer binaries (needs clang)" OFF)
if(BRIVANTA_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                        -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -g)
    add_link_options(-fsanitize=address,undefined)
endif()

# brivanta_fuzz_target(<name> [DEPS <targets>...])
# Builds fuzz/<name>.cpp, which defines LLVMFuzzerTestOneInput, into fuzz_<name>. With
# BRIVANTA_FUZZ it is a libFuzzer binary; otherwise its main() replays every file of
# fuzz/corpus/<name>/ once, and CTest runs that replay as the test fuzz.<name>.
function(brivanta_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
    if(BRIVANTA_FUZZ)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/FuzzReplay.cpp)
        target_link_libraries(fuzz_${name} PRIVATE Qt6::Core)
        add_test(NAME fuzz.${name}
                 COMMAND fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
        set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT
            "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
    endif()
endfunction()
