# Shared helpers: one static library per source folder, one test executable per test folder.

function(lumbrava_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(LUMBRAVA_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
        # GCC 12 at -O3 reports short std::string appends as overlapping copies; that
        # stays a warning there so that a Release build goes through.
        target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-error=restrict>)
    endif()
endfunction()

# lumbrava_library(<name> [DEPS <targets>...])
# Builds every .cpp of the calling folder into the static library lumbrava_<name>,
# aliased lumbrava::<name>. Headers are included from the repository root
# ("nesting/uNestRaster.h"). A folder without sources yields an interface library.
function(lumbrava_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(target lumbrava_${name})
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
        lumbrava_warnings(${target})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
    add_library(lumbrava::${name} ALIAS ${target})
endfunction()

# lumbrava_tests(<name> [DEPS <targets>...])
# Builds every .cpp of tests/<name>/ into test_<name> and registers its cases with CTest.
function(lumbrava_tests name)
    # TIMEOUT: seconds each test of the folder may run, a guard against hangs
    cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(target test_${name})
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
        LUMBRAVA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${name}/data"
        LUMBRAVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        LUMBRAVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    lumbrava_warnings(${target})
    set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(ARG_TIMEOUT)
        list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ${properties})
endfunction()
