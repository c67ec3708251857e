# http-parser ships no CMake or pkg-config file. Its static library (libhttp-parser-dev has it) is
# linked where there is one: a shared one is one more file for the loader to map at every start
# and to pass in each of its symbol look-ups, for code only the sync server and client use.
# Gives the imported target HttpParser::HttpParser.
find_library(HTTP_PARSER_LIBRARY NAMES libhttp_parser.a http_parser)
find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(HttpParser REQUIRED_VARS HTTP_PARSER_LIBRARY
                                  HTTP_PARSER_INCLUDE_DIR)
if(HttpParser_FOUND AND NOT TARGET HttpParser::HttpParser)
    add_library(HttpParser::HttpParser UNKNOWN IMPORTED GLOBAL)
    set_target_properties(HttpParser::HttpParser PROPERTIES
                          IMPORTED_LOCATION "${HTTP_PARSER_LIBRARY}"
                          INTERFACE_INCLUDE_DIRECTORIES "${HTTP_PARSER_INCLUDE_DIR}")
endif()
