if(VARNEX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VARNEX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VARNEX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VARNEX_SANITIZE must be '', 'address' or 'thread'")
endif()

if(VARNEX_FUZZ)
  # Coverage for the fuzzer in every library the target links.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
