# Where the demo service listens on this machine. The demo client build compiles these in as its
# deployment settings (client-settings.cmake); the service takes them as its default ports.
set(QUINDLE_DEMO_WEB_ORIGIN "http://127.0.0.1:47800")
set(QUINDLE_DEMO_API_ORIGIN "http://127.0.0.1:47801")
set(QUINDLE_DEMO_PUBLIC_IP_URL "http://127.0.0.1:47802/")
set(QUINDLE_DEMO_PROBE_URL "http://127.0.0.1:47803/generate_204")
# The OpenVPN servers, one for UDP and one for TCP, share this port number.
set(QUINDLE_DEMO_OPENVPN_PORT 47810)
