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
# The default is the public half of the test publisher's key pair, which tests/service derives
# from a fixed seed (update_pages.cpp) and signs its update files with: a fresh build installs what
# the local test service offers. A real deployment sets its own publisher's key.
set(ZELMORA_PUBLISHER_KEY "3c12a619e66361530c4120c4c49c94995df6652dc48153c76429ddf3787373a8" CACHE STRING "Publisher's Ed25519 public key, hex; files are checked against it before installing")

configure_file(${CMAKE_CURRENT_LIST_DIR}/deployment_config.h.in
               ${CMAKE_BINARY_DIR}/generated/deployment_config.h @ONLY)
