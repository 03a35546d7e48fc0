/*
 * Tests Android::Jdwp against a loopback peer. ReleasePacket must yield an exact 15-byte sequence.
 * ReleaseApplication must report true only when the peer answers the handshake with the same text,
 * and false for any other reply or a closed port. Peer listens on a port the kernel picks, and its
 * one thread accepts a single client, reads 14 bytes, sends the chosen reply, reads a 15-byte
 * packet and answers with an 11-byte header. The destructor shuts the socket down and joins that
 * thread before closing it.
 */
#include "android/JdwpWire.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A loopback listener on an ephemeral port that answers one connection with the given bytes
// after reading the handshake, and a reply header after reading the packet.
class Peer {
public:
    explicit Peer(std::string handshakeReply) : reply_(std::move(handshakeReply))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address has port 0, so bind takes a free ephemeral port, which getsockname
        // reads back for the test.
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 1), 0);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            pollfd wait{fd_, POLLIN, 0};
            // The wait is capped at 10 seconds, so the thread ends even when no client connects,
            // and the destructor's join returns.
            if (::poll(&wait, 1, 10000) != 1) return;
            int peer = ::accept(fd_, nullptr, nullptr);
            char buffer[32];
            // 14 is the length of "JDWP-Handshake"; MSG_WAITALL blocks until all of it arrives or
            // the connection ends.
            if (::recv(peer, buffer, 14, MSG_WAITALL) == 14) {
                ::send(peer, reply_.data(), reply_.size(), MSG_NOSIGNAL);
                // 15 bytes is the length of the packet that ReleasePacketBytes expects, so the
                // header is sent only after a whole packet.
                if (::recv(peer, buffer, 15, MSG_WAITALL) == 15) {
                    const unsigned char header[11] = {0, 0, 0, 11, 0, 0, 0, 1, 0x80, 0, 0};
                    ::send(peer, header, sizeof header, MSG_NOSIGNAL);
                }
            }
            ::close(peer);
        });
    }
    ~Peer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    unsigned port = 0;

private:
    std::string reply_;
    int fd_ = -1;
    std::thread thread_;
};

TEST(Jdwp, ReleasesAnApplicationThatAnswersTheHandshake)
{
    Peer peer("JDWP-Handshake");
    EXPECT_TRUE(Android::Jdwp::ReleaseApplication(peer.port));
}

TEST(Jdwp, ReleasePacketBytes)
{
    auto packet = Android::Jdwp::ReleasePacket();
    EXPECT_EQ(std::string(packet.begin(), packet.end()),
              std::string("\0\0\0\x0f\0\0\0\x01\0\x01\x10\0\0\0\0", 15));
}

TEST(Jdwp, AnyOtherListenerIsNotTakenForTheApplication)
{
    // The reply is also 14 bytes long, so only its content differs from the handshake, and the
    // peer still walks through its whole exchange.
    Peer peer("HTTP/1.1 400 B");
    EXPECT_FALSE(Android::Jdwp::ReleaseApplication(peer.port));
}

TEST(Jdwp, NothingListening)
{
    unsigned port;
    {
        // Leaving the scope closes the listener, so nothing is behind the remembered port any
        // more.
        Peer closed("x");
        port = closed.port;
    }
    EXPECT_FALSE(Android::Jdwp::ReleaseApplication(port));
}

}  // namespace
