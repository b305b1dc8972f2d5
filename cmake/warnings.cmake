# Warnings for the project's own code, as an interface target.
add_library(kv_warnings INTERFACE)
if(MSVC)
  target_compile_options(kv_warnings INTERFACE /W4 $<$<BOOL:${KV_WERROR}>:/WX>)
else()
  target_compile_options(kv_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    $<$<BOOL:${KV_WERROR}>:-Werror>)
endif()
