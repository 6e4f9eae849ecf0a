// One probe of the lab, sent from whichever namespace it runs in; exit 0 when it was answered.
//   lab_probe http ADDRESS PORT     a GET of /, prints the body
//   lab_probe udp ADDRESS PORT      one datagram (answered when sendto takes it)
//   lab_probe ping ADDRESS          one ICMP or ICMPv6 echo, answered by its reply
//   lab_probe dns SERVER NAME       an A (or, with an IPv6 server, AAAA) query, prints the answer's address
// An ADDRESS may carry a zone ("fe80::1%up0"). Each probe gives up after two seconds, or after
// QUINDLE_PROBE_WAIT milliseconds (probes that are expected to go unanswered need not wait long).

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Milliseconds that one poll may wait. The loops in http and ping get a fresh wait for each
// packet.
int limitMs = 2000;

// Turns numeric text into a socket address without a name lookup, so a probe sends no DNS traffic
// of its own. The family follows the text, and getaddrinfo also reads the zone of a link-local
// address.
bool resolve(const char* address, const char* port, int type, sockaddr_storage& out, socklen_t& length)
{
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = type;
    addrinfo* found = nullptr;
    if (getaddrinfo(address, port, &hints, &found) != 0 || !found)
        return false;
    std::memcpy(&out, found->ai_addr, found->ai_addrlen);
    length = found->ai_addrlen;
    freeaddrinfo(found);
    return true;
}

// Also true at end of stream or on a socket error, so the caller still has to check what recv
// returns.
bool readable(int socket)
{
    pollfd waiting{.fd = socket, .events = POLLIN, .revents = 0};
    return poll(&waiting, 1, limitMs) == 1;
}

// Reads errno, so callers set it themselves where no system call did, as after a timeout. The
// result becomes the exit code.
int fail(const char* what)
{
    std::printf("%s: %s\n", what, std::strerror(errno));
    return 1;
}

int http(const char* address, const char* port)
{
    sockaddr_storage target{};
    socklen_t length = 0;
    if (!resolve(address, port, SOCK_STREAM, target, length))
        return fail("address");
    // Non-blocking, so connect returns at once with EINPROGRESS and limitMs bounds the handshake
    // instead of the kernel's much longer retries.
    const int socket = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&target), length) != 0 && errno != EINPROGRESS)
        return fail("connect");
    pollfd waiting{.fd = socket, .events = POLLOUT, .revents = 0};
    // A socket turns writable when the handshake fails as well as when it succeeds; SO_ERROR tells
    // which. The value stays 0 on a timeout, and ETIMEDOUT is reported then.
    int error = 0;
    socklen_t size = sizeof error;
    if (poll(&waiting, 1, limitMs) != 1 || getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error) {
        errno = error ? error : ETIMEDOUT;
        return fail("connect");
    }
    // With HTTP/1.0 the server closes after its answer, which ends the read loop without a last
    // full wait.
    const std::string request = "GET / HTTP/1.0\r\nHost: lab\r\n\r\n";
    if (send(socket, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return fail("send");
    std::string answer;
    char buffer[2048];
    while (readable(socket)) {
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, std::size_t(got));
    }
    const std::size_t body = answer.find("\r\n\r\n");
    if (body == std::string::npos) {
        errno = ETIMEDOUT;
        return fail("answer");
    }
    std::printf("%s\n", answer.substr(body + 4).c_str());
    return 0;
}

int udp(const char* address, const char* port)
{
    sockaddr_storage target{};
    socklen_t length = 0;
    if (!resolve(address, port, SOCK_DGRAM, target, length))
        return fail("address");
    const int socket = ::socket(target.ss_family, SOCK_DGRAM, 0);
    // On Linux an output firewall rule that drops the datagram makes sendto fail with EPERM, so a
    // block shows here although UDP promises no reply.
    if (sendto(socket, "probe", 5, 0, reinterpret_cast<sockaddr*>(&target), length) != 5)
        return fail("sendto");
    std::printf("sent\n");
    return 0;
}

int ping(const char* address)
{
    sockaddr_storage target{};
    socklen_t length = 0;
    if (!resolve(address, nullptr, SOCK_RAW, target, length))
        return fail("address");
    const bool v6 = target.ss_family == AF_INET6;
    const int socket = ::socket(target.ss_family, SOCK_RAW, v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    if (socket < 0)
        return fail("socket");
    unsigned char packet[16] = {};
    packet[0] = v6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
    packet[4] = 0x51; // identifier
    packet[7] = 1;    // sequence
    // The kernel fills in the ICMPv6 checksum but not the ICMP one. The words 0x0800, 0x5100 and
    // 0x0001 add up to 0x5901, and the complement 0xA6FE goes into bytes 2 and 3, which must be
    // zero while summing.
    if (!v6) {
        unsigned sum = 0;
        for (std::size_t index = 0; index < sizeof packet; index += 2)
            sum += unsigned(packet[index]) << 8 | packet[index + 1];
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        packet[2] = std::uint8_t(~sum >> 8);
        packet[3] = std::uint8_t(~sum & 0xFF);
    }
    if (sendto(socket, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&target), length) != sizeof packet)
        return fail("sendto");
    unsigned char reply[1500];
    // A raw socket receives other ICMP traffic too, so anything but the matching echo reply is
    // skipped.
    while (readable(socket)) {
        const ssize_t got = recv(socket, reply, sizeof reply, 0);
        // IPv4 raw sockets hand over the IP header too.
        const std::size_t offset = v6 ? 0 : std::size_t(reply[0] & 0x0F) * 4;
        // A first byte of 0x45 means 5 words of 4 bytes: the type is then at 20 and the identifier
        // at 24. A failed recv gives -1, which cannot pass the length test.
        if (got > ssize_t(offset + 8) && reply[offset] == (v6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY) &&
            reply[offset + 4] == 0x51) {
            std::printf("reply\n");
            return 0;
        }
    }
    errno = ETIMEDOUT;
    return fail("ping");
}

int dns(const char* server, const char* name)
{
    sockaddr_storage target{};
    socklen_t length = 0;
    if (!resolve(server, "53", SOCK_DGRAM, target, length))
        return fail("address");
    const bool v6 = target.ss_family == AF_INET6;
    std::string query("\x51\x51\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    std::string label;
    // Each label goes out behind its length, so isp.lab becomes 3 isp 3 lab; the end of the name
    // closes the last label.
    for (const char* at = name;; ++at) {
        if (*at == '.' || *at == '\0') {
            query += char(label.size());
            query += label;
            label.clear();
            if (*at == '\0')
                break;
        } else {
            label += *at;
        }
    }
    // The first zero ends the name, the second is the high byte of the record type (28 is AAAA, 1
    // is A); class IN follows. For isp.lab the query is 25 bytes.
    query += std::string("\x00\x00", 2);
    query += char(v6 ? 28 : 1);
    query += std::string("\x00\x01", 2);
    const int socket = ::socket(target.ss_family, SOCK_DGRAM, 0);
    if (sendto(socket, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&target), length) !=
        ssize_t(query.size()))
        return fail("sendto");
    unsigned char answer[1500];
    if (!readable(socket)) {
        errno = ETIMEDOUT;
        return fail("dns");
    }
    const ssize_t got = recv(socket, answer, sizeof answer, 0);
    // An IPv4 answer for isp.lab needs at least 25 + 4 = 29 bytes. Byte 7 is the low byte of the
    // answer count, and zero there means no record.
    const std::size_t size = v6 ? 16 : 4;
    // The address is the answer's last bytes: one question, one record.
    if (got < ssize_t(query.size() + size) || answer[0] != 0x51 || (answer[7] == 0)) {
        errno = ENOENT;
        return fail("dns");
    }
    char text[INET6_ADDRSTRLEN];
    inet_ntop(v6 ? AF_INET6 : AF_INET, answer + got - ssize_t(size), text, sizeof text);
    std::printf("%s\n", text);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* wait = std::getenv("QUINDLE_PROBE_WAIT"))
        limitMs = std::atoi(wait);
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 3 && words[0] == "http")
        return http(argv[2], argv[3]);
    if (words.size() == 3 && words[0] == "udp")
        return udp(argv[2], argv[3]);
    if (words.size() == 2 && words[0] == "ping")
        return ping(argv[2]);
    if (words.size() == 3 && words[0] == "dns")
        return dns(argv[2], argv[3]);
    std::fprintf(stderr, "usage: lab_probe http|udp ADDRESS PORT | ping ADDRESS | dns SERVER NAME\n");
    return 2;
}
