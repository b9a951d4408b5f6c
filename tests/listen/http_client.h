#pragma once
// A client of the listener's server over loopback, for the tests: it sends
// bytes and reads what comes back, each wait within a bound.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
// Asio of Boost 1.74 uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

namespace chatterwick::testing {

namespace asio = boost::asio;

// A client of the listener's server: what it sent, what came back.
class HttpClient {
  public:
    explicit HttpClient(std::uint16_t port) : socket_(io_) {
        boost::system::error_code failure;
        socket_.connect({asio::ip::make_address("127.0.0.1"), port}, failure);
        closed_ = static_cast<bool>(failure);
    }

    void send(std::string_view bytes) {
        boost::system::error_code ignored;
        asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ignored);
    }

    // Reads until what came holds `wanted`, or with nothing wanted until the
    // server closes; false when the time ran out first.
    bool readUntil(std::string_view wanted, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (wanted.empty() || received_.find(wanted) == std::string::npos) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (closed_ || left <= std::chrono::seconds(0)) {
                return closed_ && wanted.empty();
            }
            bool done = false;
            socket_.async_read_some(asio::buffer(chunk_),
                                    [&](boost::system::error_code failure, std::size_t size) {
                                        done = true;
                                        closed_ = closed_ || static_cast<bool>(failure);
                                        received_.append(chunk_.data(), size);
                                    });
            io_.restart();
            io_.run_for(left);
            if (!done) {
                socket_.cancel();
                io_.restart();
                io_.run();
                return false;
            }
        }
        return true;
    }

    const std::string& received() const { return received_; }
    bool closed() const { return closed_; }

  private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::array<char, 1 << 16> chunk_{};
    std::string received_;
    bool closed_ = false;
};

// A request of this server's own, after which the server closes.
inline std::string request(std::uint16_t port, std::string_view method, std::string_view target) {
    return std::string(method) + " " + std::string(target) +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
}

// The whole answer to one request on a connection of its own.
inline std::string exchange(std::uint16_t port, const std::string& bytes) {
    HttpClient client(port);
    client.send(bytes);
    client.readUntil("");
    return client.received();
}

}  // namespace chatterwick::testing
