# Deployment settings: where the service lives. The defaults point at the local test service
# so that a fresh build works offline; a real deployment sets them at configure time, e.g.
#   cmake -DZELMORA_WEB_SERVER=www.example.com -DZELMORA_PORTAL_KEY=4711 ...
set(ZELMORA_WEB_SERVER "127.0.0.1:8480" CACHE STRING "Service web server, host[:port] (parameter page, reports, login page)")
set(ZELMORA_ACCOUNT_SERVER "127.0.0.1:8480" CACHE STRING "Account pages' server, host[:port]")
set(ZELMORA_PRODUCT_HOME "http://127.0.0.1:8480/" CACHE STRING "Product home page address")
set(ZELMORA_PRODUCT_DOMAIN "127.0.0.1" CACHE STRING "Product domain named in the messenger contact link")
set(ZELMORA_MESSENGER_HOST "127.0.0.1:8480" CACHE STRING "Instant-messenger contact host, host[:port]")
set(ZELMORA_MESSENGER_NUMBER "10000" CACHE STRING "Support messenger number")
set(ZELMORA_PHONE "010-00000000" CACHE STRING "Customer-service phone number")
set(ZELMORA_WEB_DOMAIN "127.0.0.1" CACHE STRING "Product web domain shown in the updater's caption")
set(ZELMORA_PORTAL_KEY "23456" CACHE STRING "Portal key shared with the portal server (0..65535)")
# The publisher's public key has no default: a build that is not given one installs no update
# file at all. tools/build.sh configures the local test service's key (tools/test_publisher_key)
# for the tests and the local demonstration; a real deployment sets its own publisher's key,
# made with zelmora-publish keygen.
set(ZELMORA_PUBLISHER_KEY "" CACHE STRING "Publisher's Ed25519 public key, 64 hex digits; files are checked against it before installing")
# The update server that the installed tosk.ini offers (section update: name = address).
set(ZELMORA_UPDATE_SERVER_NAME "${ZELMORA_WEB_DOMAIN}" CACHE STRING "Name of the update server in the installed tosk.ini")
set(ZELMORA_UPDATE_SERVER "http://${ZELMORA_WEB_SERVER}/update/" CACHE STRING "Address of the update server in the installed tosk.ini")

string(LENGTH "${ZELMORA_PUBLISHER_KEY}" publisher_key_length)
if(ZELMORA_PUBLISHER_KEY STREQUAL "")
    message(WARNING "ZELMORA_PUBLISHER_KEY is not set: the updater of this build refuses every "
                    "downloaded file. Set it to the publisher's public key (zelmora-publish keygen).")
elseif(NOT ZELMORA_PUBLISHER_KEY MATCHES "^[0-9a-fA-F]+$" OR NOT publisher_key_length EQUAL 64)
    message(WARNING "ZELMORA_PUBLISHER_KEY is not 64 hexadecimal digits: the updater of this "
                    "build refuses every downloaded file.")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/deployment_config.h.in
               ${CMAKE_BINARY_DIR}/generated/deployment_config.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/product_version.h.in
               ${CMAKE_BINARY_DIR}/generated/product_version.h @ONLY)
