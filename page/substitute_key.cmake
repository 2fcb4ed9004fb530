# Writes the page's module script with the scrambling key of this build filled in.
configure_file(${SOURCE} ${DESTINATION} @ONLY)
