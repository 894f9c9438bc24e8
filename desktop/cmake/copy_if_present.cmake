# cmake -DSOURCE=<file> -DDEST=<file> -P copy_if_present.cmake: copies SOURCE to DEST when SOURCE exists
# (a run-time file that scripts/setup fetches), and removes a stale DEST when it does not.
if(EXISTS "${SOURCE}")
  get_filename_component(dest_dir "${DEST}" DIRECTORY)
  file(MAKE_DIRECTORY "${dest_dir}")
  file(COPY_FILE "${SOURCE}" "${DEST}" ONLY_IF_DIFFERENT)
elseif(EXISTS "${DEST}")
  file(REMOVE "${DEST}")
endif()
