// The server's thread, its connections and their output. Every connection
// reads one request at a time (its line and header fields at most
// MAX_HEADER_BYTES, within REQUEST_TIME), answers it and reads the next,
// unless the answer closes it; a connection of the event stream then only
// writes. A connection has a place of one of three kinds: unread (no whole
// request yet: at most MAX_UNREAD, the one that has waited longest closed
// for a newcomer), served (a request being answered or a stream: at most
// MAX_CLIENTS) or refused (being told why, then closed). Each connection
// writes one piece at a time from a queue of its own; the pieces of the
// stream are shared by all its clients, so that a message is held once
// however many read it.

#include "tools/listen/status_server.h"

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
// Asio of Boost 1.74 uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

namespace chatterwick::listen {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A whole request, and the wait for the next on a connection kept open: a
// client that sends slowly or not at all gives its place up.
constexpr auto REQUEST_TIME = std::chrono::seconds(10);
// One write: a client that takes longer to read it is dropped.
constexpr auto WRITE_TIME = std::chrono::seconds(30);
// How often the stream's clients hear that it lives.
constexpr auto KEEP_ALIVE_EVERY = std::chrono::seconds(15);
// After a failure to accept (no descriptors left, say), the next try.
constexpr auto ACCEPT_RETRY = std::chrono::milliseconds(100);

// The 503 for a client beyond MAX_CLIENTS, written and closed at once.
constexpr std::string_view TOO_MANY_CLIENTS =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 44\r\nConnection: close\r\nRetry-After: 5\r\n\r\n"
    "Too many clients at once; try again later.\r\n";

using Piece = std::shared_ptr<const std::string>;

class Connection;

// What the server and its connections share; the connections keep it alive.
struct Hub {
    ServedAddress served;
    PageSettings page;
    std::string stateJson;
    std::list<Connection*> unread;  // oldest first
    std::set<Connection*> clients;  // served: answered or streaming
    std::size_t refusals = 0;       // connections being told why they are refused
    std::function<void(const std::string&)> note;
};

// Where a connection stands.
enum class Place { none, unread, served, refused };

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, std::shared_ptr<Hub> hub)
        : stream_(std::move(socket)), hub_(std::move(hub)) {}
    ~Connection() { leave(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start() {
        enterUnread();
        readRequest();
    }

    bool streaming() const { return after_ == After::stream && !closed_; }

    // A piece of the stream; a client too far behind is dropped.
    void queue(const Piece& piece) {
        if (closed_) {
            return;
        }
        if ((writing_ || !pending_.empty()) && pendingBytes_ + piece->size() > MAX_PENDING_BYTES) {
            hub_->note("a client of /events fell more than " + std::to_string(MAX_PENDING_BYTES) +
                       " bytes behind and was dropped");
            close();
            return;
        }
        pending_.push_back(piece);
        pendingBytes_ += piece->size();
        writeNext();
    }

    void close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        leave();
        pending_.clear();
        pendingBytes_ = 0;
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

  private:
    // What follows the pieces queued now, once they are written.
    enum class After { readNext, close, stream };

    // A place among those still to send a request, the oldest given up for it when they are full.
    void enterUnread() {
        leave();
        if (hub_->unread.size() >= MAX_UNREAD) {
            hub_->unread.front()->close();
        }
        unreadAt_ = hub_->unread.insert(hub_->unread.end(), this);
        place_ = Place::unread;
    }

    // A place for a whole request: served when one is free, refused otherwise;
    // false when even the refusals are full, and the connection closes unanswered.
    bool enter(bool refused) {
        leave();
        if (!refused && hub_->clients.size() < MAX_CLIENTS) {
            hub_->clients.insert(this);
            place_ = Place::served;
            return true;
        }
        if (hub_->refusals >= MAX_CLIENTS) {
            close();
            return false;
        }
        ++hub_->refusals;
        place_ = Place::refused;
        return true;
    }

    void leave() {
        if (place_ == Place::unread) {
            hub_->unread.erase(unreadAt_);
        } else if (place_ == Place::served) {
            hub_->clients.erase(this);
        } else if (place_ == Place::refused) {
            --hub_->refusals;
        }
        place_ = Place::none;
    }

    // The refusal of a request, in a place of its own.
    void refuse(std::string bytes) {
        if (enter(true)) {
            after_ = After::close;
            queue(std::make_shared<const std::string>(std::move(bytes)));
        }
    }

    void readRequest() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(MAX_HEADER_BYTES));
        stream_.expires_after(REQUEST_TIME);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code failure, std::size_t) {
                             self->onRequest(failure);
                         });
    }

    void onRequest(beast::error_code failure) {
        if (closed_) {
            return;
        }
        const bool notHttp =
            failure && failure.category() != make_error_code(http::error::end_of_stream).category();
        if (notHttp || failure == http::error::end_of_stream) {
            close();  // gone, too slow, or the connection failed: nobody to answer
            return;
        }
        if (failure) {
            const bool tooLong = failure == http::error::header_limit;
            refuse(tooLong ? rawAnswer(431, "The request's header is too long.")
                           : rawAnswer(400, "The request is not well-formed HTTP/1.1."));
            return;
        }
        answer(parser_->get());
    }

    static RequestHead headOf(const http::request<http::empty_body>& request) {
        const auto text = [](beast::string_view view) {
            return std::string_view(view.data(), view.size());
        };
        RequestHead head{text(request.method_string()),
                         text(request.target()),
                         {},
                         text(request["Sec-Fetch-Site"]),
                         text(request["Sec-Fetch-Mode"]),
                         text(request["Sec-Fetch-Dest"])};
        for (const auto& field : request) {
            if (field.name() == http::field::host) {
                head.hosts.push_back(text(field.value()));
            }
        }
        return head;
    }

    void answer(const http::request<http::empty_body>& request) {
        const Answer answer =
            answerRequest(headOf(request), hub_->served, hub_->page, hub_->stateJson);
        const bool head = request.method() == http::verb::head;
        if (answer.close) {
            refuse(responseBytes(answer, head));
            return;
        }
        if (!enter(false)) {
            return;
        }
        if (place_ == Place::refused) {
            after_ = After::close;
            queue(std::make_shared<const std::string>(TOO_MANY_CLIENTS));
            return;
        }
        if (answer.route == Route::events) {
            after_ = head ? After::close : After::stream;
            queue(std::make_shared<const std::string>(streamHeader() + (head ? "" : answer.body)));
            if (!head) {
                watchForClose();
            }
            return;
        }
        after_ = !request.keep_alive() ? After::close : After::readNext;
        queue(std::make_shared<const std::string>(responseBytes(answer, head)));
    }

    // A client of the stream sends nothing more; reading shows at once when it
    // has gone, so that its place is free again before the next write fails.
    void watchForClose() {
        stream_.socket().async_read_some(
            asio::buffer(scratch_),
            [self = shared_from_this()](beast::error_code failure, std::size_t) {
                if (failure) {
                    self->close();
                } else if (!self->closed_) {
                    self->watchForClose();
                }
            });
    }

    void writeNext() {
        if (writing_ || closed_ || pending_.empty()) {
            return;
        }
        writing_ = true;
        current_ = std::move(pending_.front());
        pending_.pop_front();
        pendingBytes_ -= current_->size();
        stream_.expires_after(WRITE_TIME);
        asio::async_write(stream_, asio::buffer(*current_),
                          [self = shared_from_this()](beast::error_code failure, std::size_t) {
                              self->onWritten(failure);
                          });
    }

    void onWritten(beast::error_code failure) {
        writing_ = false;
        current_.reset();
        if (failure || closed_) {
            close();
            return;
        }
        stream_.expires_never();
        if (!pending_.empty()) {
            writeNext();
        } else if (after_ == After::close) {
            close();
        } else if (after_ == After::readNext) {
            enterUnread();
            readRequest();
        }
    }

    // What every answer says: its type is as given, and no other site's page may use it.
    template <class Fields>
    static void setOwnOnly(Fields& fields, bool anyPage = false) {
        fields.set(http::field::cache_control, "no-store");
        fields.set("X-Content-Type-Options", "nosniff");
        if (!anyPage) {
            fields.set("Cross-Origin-Resource-Policy", "same-origin");
        }
    }

    std::string responseBytes(const Answer& answer, bool head) const {
        return responseBytes(answer, head, hub_->page);
    }

    static std::string responseBytes(const Answer& answer, bool head, const PageSettings& page) {
        http::response<http::string_body> response(static_cast<http::status>(answer.status), 11);
        response.set(http::field::content_type, answer.contentType);
        setOwnOnly(response, answer.anyPage);
        if (answer.route == Route::page) {
            response.set("Content-Security-Policy", pagePolicy(page));
            response.set("X-Frame-Options", "DENY");
        } else {
            response.set("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
        }
        if (answer.status == 405) {
            response.set(http::field::allow, "GET, HEAD");
        }
        response.body() = answer.body;
        response.keep_alive(!answer.close);
        response.prepare_payload();
        if (head) {
            response.body().clear();  // its Content-Length stays the GET's
        }
        std::ostringstream bytes;
        bytes << response;
        return bytes.str();
    }

    std::string rawAnswer(unsigned status, std::string_view why) const {
        return responseBytes(refusal(status, why), false);
    }

    // The stream's header: its body runs until the connection closes.
    static std::string streamHeader() {
        http::response<http::empty_body> response(http::status::ok, 11);
        response.set(http::field::content_type, "text/event-stream; charset=utf-8");
        setOwnOnly(response);
        response.keep_alive(false);
        std::ostringstream bytes;
        bytes << response.base();
        return bytes.str();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_{MAX_HEADER_BYTES};
    std::array<char, 512> scratch_{};  // what a client of the stream sends, unread
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::shared_ptr<Hub> hub_;
    Place place_ = Place::none;
    std::list<Connection*>::iterator unreadAt_;
    After after_ = After::readNext;
    std::deque<Piece> pending_;
    std::size_t pendingBytes_ = 0;  // of pending_, not of current_
    Piece current_;                 // being written
    bool writing_ = false;
    bool closed_ = false;
};

}  // namespace

class StatusServer::Impl {
  public:
    Impl(std::shared_ptr<Hub> hub) : hub_(std::move(hub)) {}
    ~Impl() {
        if (thread_.joinable()) {
            asio::post(io_, [this] {
                closeAll();
                io_.stop();
            });
            thread_.join();
        }
    }

    std::string listen(const ServeAddress& address) {
        beast::error_code failure;
        const auto ip = asio::ip::make_address(address.address, failure);
        const tcp::endpoint endpoint(ip, address.port);
        if (!failure) {
            acceptor_.open(endpoint.protocol(), failure);
        }
#ifndef _WIN32
        // A listener started again binds while the last one's connections linger.
        // (Windows allows that by itself, and there the option would let another
        // program take the port.)
        if (!failure) {
            acceptor_.set_option(tcp::acceptor::reuse_address(true), failure);
        }
#endif
        if (!failure) {
            acceptor_.bind(endpoint, failure);
        }
        if (!failure) {
            acceptor_.listen(asio::socket_base::max_listen_connections, failure);
        }
        if (failure == asio::error::address_in_use) {
            return "the port " + std::to_string(address.port) +
                   " is in use by another program (or another listener); choose another with "
                   "--serve";
        }
        if (failure == asio::error::access_denied) {
            return "the system does not let this program use the port " +
                   std::to_string(address.port) + "; choose another with --serve";
        }
        if (failure) {
            return failure.message();
        }
        hub_->served = {acceptor_.local_endpoint().address().to_string(),
                        acceptor_.local_endpoint().port()};
        return {};
    }

    void run() {
        accept();
        keepAlive();
        thread_ = std::thread([this] {
            for (;;) {
                try {
                    io_.run();
                    return;
                } catch (...) {
                    // Out of memory in one connection's work: that one is lost, the rest go on.
                }
            }
        });
    }

    void publish(std::string stateJson) {
        asio::post(io_, [this, stateJson = std::move(stateJson)]() mutable {
            const Piece event = std::make_shared<const std::string>(eventBytes(stateJson));
            hub_->stateJson = std::move(stateJson);
            toStreams(event);
        });
    }

    const ServedAddress& served() const {
        return hub_->served;
    }

  private:
    void accept() {
        acceptor_.async_accept([this](beast::error_code failure, tcp::socket socket) {
            if (failure == asio::error::operation_aborted) {
                return;
            }
            if (failure) {
                retry_.expires_after(ACCEPT_RETRY);
                retry_.async_wait([this](beast::error_code stopped) {
                    if (!stopped) {
                        accept();
                    }
                });
                return;
            }
            admit(std::move(socket));
            accept();
        });
    }

    void admit(tcp::socket socket) {
        std::make_shared<Connection>(std::move(socket), hub_)->start();
    }

    void keepAlive() {
        keepAlive_.expires_after(KEEP_ALIVE_EVERY);
        keepAlive_.async_wait([this](beast::error_code stopped) {
            if (stopped) {
                return;
            }
            toStreams(std::make_shared<const std::string>(KEEP_ALIVE_COMMENT));
            keepAlive();
        });
    }

    void toStreams(const Piece& piece) {
        // Copied: a client dropped on the way leaves the set only later, but copy anyway
        // so that nothing depends on that.
        const std::vector<Connection*> connections(hub_->clients.begin(), hub_->clients.end());
        for (Connection* connection : connections) {
            if (connection->streaming()) {
                connection->queue(piece);
            }
        }
    }

    void closeAll() {
        beast::error_code ignored;
        acceptor_.close(ignored);
        keepAlive_.cancel();
        retry_.cancel();
        // Each leaves its place as it closes.
        while (!hub_->unread.empty()) {
            hub_->unread.front()->close();
        }
        const std::vector<Connection*> clients(hub_->clients.begin(), hub_->clients.end());
        for (Connection* connection : clients) {
            connection->close();
        }
    }

    asio::io_context io_{1};
    tcp::acceptor acceptor_{io_};
    asio::steady_timer keepAlive_{io_};
    asio::steady_timer retry_{io_};
    std::shared_ptr<Hub> hub_;
    std::thread thread_;
};

std::unique_ptr<StatusServer> StatusServer::start(const ServeAddress& address, PageSettings page,
                                                  std::string stateJson,
                                                  std::function<void(const std::string&)> note,
                                                  std::string& failure) {
    auto hub = std::make_shared<Hub>();
    hub->page = std::move(page);
    hub->stateJson = std::move(stateJson);
    hub->note = std::move(note);
    auto impl = std::make_unique<Impl>(hub);
    failure = impl->listen(address);
    if (!failure.empty()) {
        return nullptr;
    }
    impl->run();
    return std::unique_ptr<StatusServer>(new StatusServer(std::move(impl)));
}

StatusServer::StatusServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StatusServer::~StatusServer() = default;

void StatusServer::publish(std::string stateJson) {
    impl_->publish(std::move(stateJson));
}

const ServedAddress& StatusServer::served() const {
    return impl_->served();
}

std::string StatusServer::pageUrl() const {
    const ServedAddress& served = impl_->served();
    const bool v6 = served.address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + served.address + "]" : served.address) + ":" +
           std::to_string(served.port) + "/";
}

}  // namespace chatterwick::listen
