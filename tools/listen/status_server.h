#pragma once
// The listener's HTTP server for a browser source (Boost.Beast over
// Boost.Asio): a thread of its own serves the page, the event stream and the
// status, with the answers of http_answers.h. The listener hands it each
// message's JSON object; that call only queues it for the server's thread,
// so that no client ever holds the listener.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/listen/http_answers.h"
#include "tools/listen/listen_options.h"

namespace chatterwick::listen {

class StatusServer {
  public:
    // Listens on the address and serves from a thread of its own; nullptr,
    // with the system's reason in `failure`, when it cannot listen there.
    // `note` tells of a client dropped, from the server's thread.
    static std::unique_ptr<StatusServer> start(const ServeAddress& address, PageSettings page,
                                               std::string stateJson,
                                               std::function<void(const std::string&)> note,
                                               std::string& failure);
    // Closes every connection and ends the thread.
    ~StatusServer();
    StatusServer(const StatusServer&) = delete;
    StatusServer& operator=(const StatusServer&) = delete;

    // From any thread, never waiting for a client: the state from now on,
    // sent to every client of the event stream.
    void publish(std::string stateJson);

    // The address and the port it listens on (the system's choice for port 0).
    const ServedAddress& served() const;

    // The page's address, "http://127.0.0.1:8080/".
    std::string pageUrl() const;

    class Impl;

  private:
    explicit StatusServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace chatterwick::listen
