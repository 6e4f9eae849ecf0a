#!/usr/bin/env bash
# The lab's network: four network namespaces (client, ISP, VPN server, outside world) addressed from
# 198.18.0.0/15 and 2001:db8::/32 only, each with a guard table that drops and counts anything
# addressed elsewhere; the ISP counts what the client's uplink sends, by kind. Nothing here touches
# the host's own network: every link, address, route and table is made inside a namespace.
#   labnet.sh up DIR         builds it and starts the daemons; DIR holds their files
#   labnet.sh down DIR       stops everything in the namespaces and removes them and DIR
#   labnet.sh clean          removes what a crashed earlier run left
#   labnet.sh counters       the ISP's counts and every guard's count, one "name packets" a line
#   labnet.sh kill-responder DIR
set -euo pipefail

namespaces=(qlab-client qlab-isp qlab-vpn qlab-world)
here=$(cd "$(dirname "$0")" && pwd)
user=alice
password=right-password

in_ns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }

# Ends every process in our namespaces, by id, and removes the namespaces.
remove_namespaces() {
    for ns in "${namespaces[@]}"; do
        ip netns list | grep -qw "^$ns" || continue
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
    done
    for ns in "${namespaces[@]}"; do
        ip netns list | grep -qw "^$ns" || continue
        for _ in 1 2 3 4 5; do
            [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break
            sleep 0.2
        done
        ip netns delete "$ns" 2>/dev/null || true
    done
}

guard() {
    local ns=$1
    in_ns "$ns" nft -f - <<NFT
table inet qlab-guard {
    counter strays {}
    # Where strays went, for the report of a run that had any.
    set seen4 { type ipv4_addr; size 256; flags dynamic; }
    set seen6 { type ipv6_addr; size 256; flags dynamic; }
    set lab4 { type ipv4_addr; flags interval; elements = { 127.0.0.0/8, 198.18.0.0/15, 224.0.0.0/24 } }
    # Link-scope addresses (and IPv4's link-local multicast) never leave a link: neighbour discovery
    # and group membership reports need them, and they stand for the
    # local network when the kill switch lets it through.
    set lab6 { type ipv6_addr; flags interval; elements = { ::1/128, 2001:db8::/32, fe80::/10, ff02::/16 } }
    chain out {
        type filter hook output priority -300; policy accept;
        meta nfproto ipv4 ip daddr != @lab4 add @seen4 { ip daddr } counter name strays drop
        meta nfproto ipv6 ip6 daddr != @lab6 add @seen6 { ip6 daddr } counter name strays drop
    }
    chain through {
        type filter hook forward priority -300; policy accept;
        meta nfproto ipv4 ip daddr != @lab4 add @seen4 { ip daddr } counter name strays drop
        meta nfproto ipv6 ip6 daddr != @lab6 add @seen6 { ip6 daddr } counter name strays drop
    }
}
NFT
}

link() { # link NS1 IF1 NS2 IF2
    ip -n "$1" link add name "$2" type veth peer name "$4" netns "$3"
    ip -n "$1" link set "$2" up
    ip -n "$3" link set "$4" up
}

address() { # address NS IF V4/LEN V6/LEN
    ip -n "$1" address add "$3" dev "$2"
    ip -n "$1" address add "$4" dev "$2" nodad
}

strongswan_conf() { # strongswan_conf DIR NAME
    cat > "$1/$2.conf" <<CONF
charon {
    load_modular = yes
    retransmit_timeout = 1
    retransmit_tries = 4
    retransmit_base = 1
    plugins {
        include /etc/strongswan.d/charon/*.conf
        # No kernel ESP here: ESP in user space over a tun device.
        kernel-libipsec { load = yes }
        # Never the system's resolver settings.
        resolve { load = no }
        bypass-lan { load = no }
        stroke { load = no }
        tpm { load = no }
        # MSCHAPv2's MD4 and DES under OpenSSL 3.
        openssl { load_legacy = yes }
        vici { socket = unix://$1/$2.vici }
    }
    filelog { lab { path = $1/$2-charon.log
                    default = 1
                    ike = 2 } }
}
CONF
}

# charon in a namespace, with a /run of its own (its pid file's path is built in).
start_charon() { # start_charon DIR NAME NS
    rm -f "$1/$2.vici"
    ip netns exec "$3" unshare --mount --propagation private \
        sh -c "mount -t tmpfs qlab /run && exec env STRONGSWAN_CONF=$1/$2.conf /usr/lib/ipsec/charon" \
        > "$1/$2-charon.out" 2>&1 &
    echo $! > "$1/$2-charon.pid"
    for _ in $(seq 100); do [ -S "$1/$2.vici" ] && return 0; sleep 0.05; done
    echo "charon ($2) did not start" >&2
    return 1
}

make_pki() { # make_pki DIR
    local d=$1/pki
    mkdir -p "$d"
    pki --gen --type ecdsa --size 256 --outform pem > "$d/ca.key"
    pki --self --ca --lifetime 2 --in "$d/ca.key" --type ecdsa --dn "CN=Quindle Lab CA" --outform pem > "$d/ca.pem"
    pki --gen --type ecdsa --size 256 --outform pem > "$d/server.key"
    pki --req --type priv --in "$d/server.key" --dn "CN=198.18.2.2" --san 198.18.2.2 --outform pem > "$d/server.req"
    pki --issue --cacert "$d/ca.pem" --cakey "$d/ca.key" --type pkcs10 --in "$d/server.req" --lifetime 2 \
        --flag serverAuth --san 198.18.2.2 --outform pem > "$d/server.pem"
}

start_responder() { # start_responder DIR
    local dir=$1 s=$1/server-swanctl
    mkdir -p "$s/x509" "$s/x509ca" "$s/private"
    cp "$dir/pki/server.pem" "$s/x509/"
    cp "$dir/pki/ca.pem" "$s/x509ca/"
    cp "$dir/pki/server.key" "$s/private/"
    cat > "$s/swanctl.conf" <<CONF
connections {
    lab {
        version = 2
        local_addrs = 198.18.2.2
        pools = pool4, pool6
        send_certreq = no
        local { auth = pubkey
                certs = server.pem
                id = 198.18.2.2 }
        remote { auth = eap-mschapv2
                 eap_id = %any }
        children { lab { local_ts = 0.0.0.0/0, ::/0 } }
    }
}
pools {
    pool4 { addrs = 198.19.100.0/24
            dns = 198.18.4.53 }
    pool6 { addrs = 2001:db8:100::/120
            dns = 2001:db8:4::53 }
}
secrets { eap-$user { id = $user
                      secret = $password } }
CONF
    strongswan_conf "$dir" server
    start_charon "$dir" server qlab-vpn
    SWANCTL_DIR=$s swanctl --load-all --noprompt --uri "unix://$dir/server.vici" > "$dir/swanctl.out" 2>&1
}

start_openvpn() { # start_openvpn DIR
    local dir=$1 d=$1/pki
    cat > "$dir/openvpn-server.conf" <<CONF
dev tun
dev-type tun
server 198.19.200.0 255.255.255.0
topology subnet
push "redirect-gateway def1"
proto udp
local 198.18.2.2
port 1194
dh none
ca $d/ca.pem
cert $d/server.pem
key $d/server.key
verify-client-cert none
username-as-common-name
script-security 2
auth-user-pass-verify $dir/openvpn-verify.sh via-file
disable-dco
verb 3
CONF
    printf '#!/bin/sh\n[ "$(sed -n 1p "$1")" = %s ] && [ "$(sed -n 2p "$1")" = %s ]\n' "$user" "$password" > "$dir/openvpn-verify.sh"
    chmod 700 "$dir/openvpn-verify.sh"
    in_ns qlab-vpn openvpn --config "$dir/openvpn-server.conf" --writepid "$dir/openvpn.pid" > "$dir/openvpn.log" 2>&1 &
    for _ in $(seq 200); do grep -q "Initialization Sequence Completed" "$dir/openvpn.log" && return 0; sleep 0.05; done
    echo "the openvpn server did not start" >&2
    return 1
}

start_dnsmasq() { # start_dnsmasq DIR NS NAME ADDRESS4 ADDRESS6 ANSWER-NAME
    in_ns "$2" dnsmasq --keep-in-foreground --no-resolv --no-hosts --no-poll --bind-interfaces \
        --listen-address="$4" --listen-address="$5" --except-interface=lo \
        --address="/$6/$4" --address="/$6/$5" --pid-file="$1/dnsmasq-$3.pid" --user=root \
        > "$1/dnsmasq-$3.log" 2>&1 &
}

up() {
    local dir=$1
    mkdir -p "$dir"
    for ns in "${namespaces[@]}"; do
        ip netns add "$ns"
        ip -n "$ns" link set lo up
        guard "$ns"
        in_ns "$ns" sysctl -qw net.ipv6.conf.all.accept_ra=0 net.ipv6.conf.default.accept_ra=0
    done
    link qlab-client up0 qlab-isp lan0
    link qlab-isp vpn0 qlab-vpn isp0
    link qlab-isp wan0 qlab-world isp0
    address qlab-client up0 198.18.1.2/24 2001:db8:1::2/64
    address qlab-isp lan0 198.18.1.1/24 2001:db8:1::1/64
    # The ISP's address on the local network.
    ip -n qlab-isp address add fe80::1/64 dev lan0 nodad
    address qlab-isp vpn0 198.18.2.1/24 2001:db8:2::1/64
    address qlab-isp wan0 198.18.3.1/24 2001:db8:3::1/64
    address qlab-vpn isp0 198.18.2.2/24 2001:db8:2::2/64
    address qlab-world isp0 198.18.3.2/24 2001:db8:3::2/64
    # The resolver behind the VPN server has an address of its own, on no link.
    address qlab-vpn lo 198.18.4.53/32 2001:db8:4::53/128
    ip -n qlab-client route add default via 198.18.1.1
    ip -n qlab-client -6 route add default via 2001:db8:1::1
    ip -n qlab-vpn route add default via 198.18.2.1
    ip -n qlab-vpn -6 route add default via 2001:db8:2::1
    ip -n qlab-world route add default via 198.18.3.1
    ip -n qlab-world -6 route add default via 2001:db8:3::1
    # The VPN server's clients and resolver are reached through it.
    for net in 198.19.100.0/24 198.19.200.0/24 198.18.4.0/24; do ip -n qlab-isp route add "$net" via 198.18.2.2; done
    for net in 2001:db8:100::/64 2001:db8:4::/64; do ip -n qlab-isp -6 route add "$net" via 2001:db8:2::2; done
    # A server that never answers: what is sent to it vanishes without a word back.
    ip -n qlab-isp route add blackhole 198.18.9.9/32
    for ns in qlab-isp qlab-vpn; do
        in_ns "$ns" sysctl -qw net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1
    done
    # OpenVPN's clients reach the outside world with the server's own address.
    in_ns qlab-vpn nft -f - <<NFT
table ip qlab-nat {
    chain post { type nat hook postrouting priority 100; ip saddr 198.19.200.0/24 oifname "isp0" masquerade; }
}
NFT
    in_ns qlab-isp nft -f - <<NFT
table netdev qlab-tap {
    counter ike {}
    counter espc {}
    counter nd {}
    counter lan4 {}
    counter lan6 {}
    counter other4 {}
    counter other6 {}
    chain uplink {
        type filter hook ingress device "lan0" priority -500; policy accept;
        ip daddr { 198.18.2.2, 198.18.9.9 } udp dport { 500, 4500 } counter name ike accept
        ip daddr { 198.18.2.2, 198.18.9.9 } meta l4proto esp counter name espc accept
        icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert, nd-redirect } counter name nd accept
        ip daddr { 224.0.0.0/4, 255.255.255.255 } counter name lan4 accept
        ip6 daddr { fe80::/10, ff00::/8 } counter name lan6 accept
        meta protocol ip counter name other4 accept
        meta protocol ip6 counter name other6 accept
    }
}
NFT
    make_pki "$dir"
    start_dnsmasq "$dir" qlab-isp isp 198.18.1.1 2001:db8:1::1 isp.lab
    start_dnsmasq "$dir" qlab-vpn vpn 198.18.4.53 2001:db8:4::53 vpn.lab
    in_ns qlab-world python3 "$here/whoami.py" 80 > "$dir/whoami.log" 2>&1 &
    echo $! > "$dir/whoami.pid"
    start_responder "$dir"
    strongswan_conf "$dir" client
    start_charon "$dir" client qlab-client
    start_openvpn "$dir"
    local ready=
    for _ in $(seq 100); do
        in_ns qlab-world bash -c 'exec 3<>/dev/tcp/127.0.0.1/80' 2>/dev/null && ready=yes && break
        sleep 0.05
    done
    [ -n "$ready" ] || { echo "the outside world's server did not start" >&2; return 1; }
    # Every link's neighbours are found once now, so no probe's first packet waits for them.
    for ns in qlab-client qlab-vpn; do
        for target in 198.18.3.2 '[2001:db8:3::2]'; do
            in_ns "$ns" timeout 5 bash -c "exec 3<>/dev/tcp/${target//[\[\]]/}/80" || { echo "no path from $ns to $target" >&2; return 1; }
        done
    done
}

counters() {
    in_ns qlab-isp nft list counters table netdev qlab-tap | awk '/counter /{name=$2; sub("espc", "esp", name)} /packets/{print name, $2}'
    for ns in "${namespaces[@]}"; do
        echo "guard-$ns $(in_ns "$ns" nft list counter inet qlab-guard strays | awk '/packets/{print $2}')"
    done
}

strays() {
    for ns in "${namespaces[@]}"; do
        for set in seen4 seen6; do
            in_ns "$ns" nft list set inet qlab-guard "$set" | tr -d '\t' | sed -n "s/^elements = /$ns: /p"
        done
    done
}

case "${1:-}" in
up) remove_namespaces; up "$2" ;;
down) remove_namespaces; [ -n "${2:-}" ] && rm -rf "$2" ;;
clean) remove_namespaces ;;
counters) counters ;;
strays) strays ;;
reset-counters) in_ns qlab-isp nft reset counters table netdev qlab-tap > /dev/null ;;
kill-responder) kill -9 "$(cat "$2/server-charon.pid")" ;;
*) echo "usage: $0 up DIR | down DIR | clean | counters | reset-counters | kill-responder DIR" >&2; exit 2 ;;
esac
