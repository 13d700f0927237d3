# Writes the build information resources into the build tree at configure time and
# compiles them into sw_util as string constants.
function(sw_build_resources target)
  set(SW_GIT_BRANCH "unknown")
  set(SW_GIT_COMMIT "unknown")
  set(SW_GIT_COMMIT_ABBREV "unknown")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commit
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND commit)
      set(SW_GIT_COMMIT "${commit}")
      string(SUBSTRING "${commit}" 0 7 SW_GIT_COMMIT_ABBREV)
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --abbrev-ref HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE branch
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND branch)
      set(SW_GIT_BRANCH "${branch}")
    endif()
  endif()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/util/BuildInfo.git.properties.in
                 ${dir}/git.properties @ONLY)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/util/BuildInfo.scrollwick.properties.in
                 ${dir}/scrollwick.properties @ONLY)

  # Every byte as a hex escape, so that no content can break the literal.
  set(definitions "")
  foreach(resource git scrollwick)
    file(READ ${dir}/${resource}.properties hex HEX)
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
    string(TOUPPER ${resource} upper)
    string(APPEND definitions
      "extern const std::string_view ${upper}_PROPERTIES;\n"
      "const std::string_view ${upper}_PROPERTIES{\"${escaped}\", sizeof(\"${escaped}\") - 1};\n")
  endforeach()
  set(generated ${dir}/BuildResources.cpp)
  file(CONFIGURE OUTPUT ${generated} CONTENT
    "// Generated at configure time from the build information resources.\n#include <string_view>\n\nnamespace util::buildresources {\n${definitions}}\n"
    @ONLY)
  target_sources(${target} PRIVATE ${generated})
endfunction()
