// The network loop's output queue on a real loopback socket: large and small frames
// queued in one round, and frames queued while a large one is half sent, reach the
// client whole, byte for byte and in order.

#include "protocol/frame_builder.h"
#include "server/net_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace server;

namespace {

std::string bigFrame(char fill, std::size_t bytes) {
    wire::FrameBuilder b(bytes + 64);
    b.array(2).integer(200).text(std::string(bytes, fill));
    return b.finish();
}

std::string smallFrame(int n) {
    return wire::FrameBuilder().array(2).integer(201).integer(n).finish();
}

// What the sender answers to [1] and to [2].
std::vector<std::string> answerTo(int command) {
    std::vector<std::string> frames;
    if (command == 1) {
        frames.push_back(bigFrame('a', 16'000'000));
        for (int i = 0; i < 50; ++i) frames.push_back(smallFrame(i));
        frames.push_back(bigFrame('b', 3'000'000));
    } else {
        for (int i = 100; i < 110; ++i) frames.push_back(smallFrame(i));
    }
    return frames;
}

class Sender : public ProtocolHandler {
public:
    explicit Sender(Outbox& out) : m_out(out) {}
    void opened(int, const std::string&) override {}
    void closed(int) override {}
    void frame(int connection, int command, const msgpack::object&) override {
        for (std::string& f : answerTo(command)) m_out.send(connection, std::move(f));
    }

private:
    Outbox& m_out;
};

bool sendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

bool readBytes(int fd, std::size_t count, std::string& into) {
    std::vector<char> buffer(1 << 16);
    while (count > 0) {
        const ssize_t n = ::recv(fd, buffer.data(), std::min(buffer.size(), count), 0);
        if (n <= 0) return false;
        into.append(buffer.data(), static_cast<std::size_t>(n));
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

TEST(ServerNet, QueuedFramesArriveWholeAndInOrder) {
    NetServer net;
    std::string error;
    ASSERT_TRUE(net.listen("127.0.0.1", 0, error)) << error;
    Sender sender(net);
    std::thread loop([&] { net.run(sender); });

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(net.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    std::string expected;
    for (int command : {1, 2})
        for (const std::string& f : answerTo(command)) expected += f;
    std::string received;
    ASSERT_TRUE(sendAll(fd, wire::FrameBuilder().array(1).integer(1).finish()));
    // Let the socket buffers fill, so that the first large frame is only partly sent when
    // the second request queues more frames behind it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(readBytes(fd, 1'000'000, received));
    ASSERT_TRUE(sendAll(fd, wire::FrameBuilder().array(1).integer(2).finish()));
    const bool complete = readBytes(fd, expected.size() - received.size(), received);
    net.stop();
    loop.join();
    ::close(fd);
    ASSERT_TRUE(complete) << received.size() << " of " << expected.size() << " bytes";
    // Not EXPECT_EQ: a failure would print 19 MB.
    EXPECT_TRUE(received == expected);
}

}  // namespace
