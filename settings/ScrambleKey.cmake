# The key the stored password is scrambled with. A settings file can only be
# read back with the key that wrote it, so keep it when upgrading.
set(KORVEL_SCRAMBLE_KEY "KORVEL7DROSSBANE3POP9WATCH5MAIL2HEX8KEY4QZ1XJ" CACHE STRING
    "Password scrambling key for KORVEL.INI: 45 upper-case letters and digits")
string(LENGTH "${KORVEL_SCRAMBLE_KEY}" _korvel_key_length)
if(NOT _korvel_key_length EQUAL 45 OR NOT KORVEL_SCRAMBLE_KEY MATCHES "^[A-Z0-9]+$")
  message(FATAL_ERROR "KORVEL_SCRAMBLE_KEY must be exactly 45 characters, each an "
                      "upper-case letter A-Z or a digit 0-9 (it has ${_korvel_key_length}).")
endif()
