# Refuses a SORVANE_WEBSITE that is not an address with a scheme and a host: the
# connection check probes that host, and a bare "www.example.org" would give it an
# empty one, so the person would see a network fault. Included where the value is
# set; its test runs it alone (cmake -DSORVANE_WEBSITE=... -P).
if(NOT SORVANE_WEBSITE MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?(/[^ ]*)?$")
  message(FATAL_ERROR "SORVANE_WEBSITE must be an address with a scheme and a host, "
                      "such as https://www.example.org, not \"${SORVANE_WEBSITE}\".")
endif()
