# Run by CPack on the staged files before it packs them: every directory
# 0755, as the packager's umask may have made them otherwise.
file(GLOB_RECURSE dirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(d IN LISTS dirs)
  if(IS_DIRECTORY "${d}")
    file(CHMOD "${d}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
