// A telnet server for tests on 127.0.0.1: greets a connection with a script of bytes, keeps
// what arrives and sends what a test gives it.
#pragma once

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

std::string s(std::initializer_list<int> bytes);
// The answers a willing server gives to our opening requests.
extern const std::string agreeable;

class ScriptedServer {
public:
    // Listens on a free port; with `accept_it` accepts one connection and sends `greeting` at once.
    explicit ScriptedServer(std::string greeting, bool accept_it = true);
    ~ScriptedServer();
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    void send(const std::string &bytes);
    std::string received();
    bool peer_closed() const { return closed_; }
    // Waits up to `ms` until the received bytes contain `what`.
    bool wait_for(const std::string &what, int ms = 3000);

private:
    void serve();

    std::string greeting_;
    int listen_fd_ = -1, port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string outgoing_, received_;
    std::atomic<bool> stop_{false}, closed_{false};
};
