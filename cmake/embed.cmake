# Files compiled into the program: the Brotli-compressed placeholder page and
# the page scripts. Each becomes a byte array in a generated source file.
find_program(BROTLI_EXE brotli REQUIRED)

function(orvek_embed_file out_var symbol input)
  set(cpp "${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${cpp}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${cpp} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/bin2cpp.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/bin2cpp.cmake"
    VERBATIM)
  set(${out_var} "${cpp}" PARENT_SCOPE)
endfunction()

function(orvek_embed_assets out_var)
  set(br "${CMAKE_BINARY_DIR}/embedded/index.html.br")
  add_custom_command(
    OUTPUT "${br}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/embedded"
    COMMAND ${BROTLI_EXE} --best --force --no-copy-stat -o "${br}" "${PROJECT_SOURCE_DIR}/dist/index.html"
    DEPENDS "${PROJECT_SOURCE_DIR}/dist/index.html"
    VERBATIM)
  orvek_embed_file(page embedded_index_html_br "${br}")
  set(sources "${page}")
  file(GLOB scripts CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*/*/*.js" "${PROJECT_SOURCE_DIR}/src/*/*/*/*.js")
  foreach(js IN LISTS scripts)
    get_filename_component(name "${js}" NAME_WE)
    orvek_embed_file(one "embedded_${name}_js" "${js}")
    list(APPEND sources "${one}")
  endforeach()
  # The executable's icon group: one PNG per size.
  foreach(size 16 24 32 48 64 256)
    orvek_embed_file(one "embedded_icon_${size}_png" "${PROJECT_SOURCE_DIR}/icons-veskel/resource/icon-${size}.png")
    list(APPEND sources "${one}")
  endforeach()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
