// The scripted telnet server of the tests: one connection, served on a thread.
#include "tests/telnet/scripted_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/posix/telnet_protocol.h"
#include "tests/support/loopback_listener.h"

using namespace telnet;

std::string s(std::initializer_list<int> bytes) { return std::string(bytes.begin(), bytes.end()); }

const std::string agreeable = s({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, SGA, IAC, WILL, SGA, IAC, DO, TTYPE,
                                 IAC, DO, NAWS, IAC, WILL, ECHO});

ScriptedServer::ScriptedServer(std::string greeting, bool accept_it) : greeting_(std::move(greeting))
{
    listen_fd_ = listen_on_loopback(port_);
    if (accept_it)
        thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    close(listen_fd_);
}

void ScriptedServer::send(const std::string &bytes)
{
    std::lock_guard lock(mutex_);
    outgoing_ += bytes;
}

std::string ScriptedServer::received()
{
    std::lock_guard lock(mutex_);
    return received_;
}

bool ScriptedServer::wait_for(const std::string &what, int ms)
{
    for (uint32_t start = get_tick_count(); get_tick_count() - start < uint32_t(ms);) {
        if (received().find(what) != std::string::npos)
            return true;
        usleep(10000);
    }
    return false;
}

void ScriptedServer::serve()
{
    pollfd p{listen_fd_, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 20) == 0) {}
    if (stop_)
        return;
    int fd = accept(listen_fd_, nullptr, nullptr);
    send(greeting_);
    while (!stop_) {
        std::string out;
        {
            std::lock_guard lock(mutex_);
            out.swap(outgoing_);
        }
        if (!out.empty())
            ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, 10) == 1) {
            char buf[4096];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            std::lock_guard lock(mutex_);
            received_.append(buf, size_t(n));
        }
    }
    close(fd);
}
