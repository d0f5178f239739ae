// telnet:HOST[:PORT] and rfc2217:HOST:PORT: a TCP connection that speaks telnet through
// TelnetProtocol; with serial port control the remote port follows our line settings and lines.
#include "platform/posix/devices.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/posix/fd_io.h"
#include "platform/posix/net_connect.h"
#include "platform/posix/telnet_protocol.h"

namespace {

constexpr int negotiation_timeout_ms = 4000;
constexpr int tail_flush_ms = 50;        // a last half-sent escape pair may wait this long to leave
constexpr int discard_reads = 64;
const char *const default_terminal_type = "VT220";

class TelnetDevice : public CommDevice {
public:
    TelnetDevice(int fd, bool com_port) : fd_(fd), com_port_(com_port), protocol_(com_port) {}
    ~TelnetDevice() override { ::close(fd_); }

    // Opens the negotiation and waits, bounded, for the server's answers; "" or why it failed.
    std::string negotiate(const std::string &where)
    {
        protocol_.start();
        flush();
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + milliseconds(negotiation_timeout_ms);
        while (!protocol_.settled() && !lost_) {
            const int left = int(duration_cast<milliseconds>(deadline - steady_clock::now()).count());
            if (left <= 0)
                break;
            wait_comm_device(fd_, true, false, left);
            if (take_input(early_) < 0)
                return where + ": the server closed the connection";
        }
        if (!protocol_.answered())
            return where + ": no telnet answer within " + std::to_string(negotiation_timeout_ms / 1000) + " s";
        if (com_port_ && !protocol_.enabled_here(telnet::COM_PORT))
            return where + ": the server does not offer serial port control (RFC 2217)";
        return "";
    }

    int read(std::span<uint8_t> into) override
    {
        if (!type_given_)
            set_terminal_type(default_terminal_type);
        if (!early_.empty()) {
            size_t n = std::min(into.size(), early_.size());
            std::copy_n(early_.begin(), n, into.begin());
            early_.erase(early_.begin(), early_.begin() + long(n));
            return int(n);
        }
        if (into.empty())
            return 0;
        data_.clear();
        raw_.resize(into.size());
        if (take_input(data_) < 0 && data_.empty())
            return -1;
        std::copy(data_.begin(), data_.end(), into.begin());    // decoding never grows the bytes
        return int(data_.size());
    }

    int write(std::span<const uint8_t> bytes) override
    {
        if (lost_ || !flush())
            return lost_ ? -1 : 0;
        if (!pending_.empty() || protocol_.output_suspended() || bytes.empty())
            return 0;
        encoded_.clear();
        protocol_.encode(bytes, encoded_);
        int sent = write_available(fd_, encoded_, true);
        if (sent < 0) {
            lost_ = true;
            return -1;
        }
        // Count the data bytes whose encoding left; a pair cut in two is finished from pending_.
        size_t accepted = 0, through = 0;
        while (accepted < bytes.size() && through < size_t(sent))
            through += protocol_.encoded_size(bytes[accepted++]);
        pending_.assign(encoded_.begin() + long(sent), encoded_.begin() + long(through));
        if (!pending_.empty() && accepted == bytes.size()) {
            wait_comm_device(fd_, false, true, tail_flush_ms);
            flush();
        }
        return int(accepted);
    }

    bool carrier() const override { return !lost_ && protocol_.carrier(); }

    void set_dtr(bool on) override
    {
        if (com_port_) {
            protocol_.set_dtr(on);
            flush();
        } else if (!on && !lost_) {          // dropping DTR hangs up, as a modem would
            ::shutdown(fd_, SHUT_RDWR);
            lost_ = true;
        }
    }
    void set_rts(bool on) override
    {
        protocol_.set_rts(on);
        flush();
    }
    void set_break(bool on) override
    {
        protocol_.send_break(on);
        flush();
    }
    bool configure(const LineSettings &line) override
    {
        protocol_.configure(line);
        flush();
        return true;
    }
    void discard_input() override
    {
        early_.clear();
        std::vector<uint8_t> scrap;
        raw_.resize(4096);
        for (int i = 0; i < discard_reads && take_input(scrap) > 0; ++i)
            scrap.clear();
        protocol_.purge_received();
        flush();
    }
    int poll_fd() const override { return lost_ ? -1 : fd_; }
    // A telnet host is reached over TCP, intact; behind an RFC 2217 server is a real serial line.
    bool is_network() const override { return !com_port_; }
    void set_window_size(int rows, int columns) override
    {
        protocol_.set_window_size(rows, columns);
        flush();
    }
    void set_terminal_type(const std::string &name) override
    {
        type_given_ = true;
        protocol_.set_terminal_type(name);
        flush();
    }

private:
    // Reads what the socket has into raw_ and decodes it, data appended to `data`; the bytes read,
    // or -1 when the connection is gone.
    int take_input(std::vector<uint8_t> &data)
    {
        if (lost_)
            return -1;
        if (raw_.empty())
            raw_.resize(4096);
        int n = read_available(fd_, raw_);
        if (n < 0) {
            lost_ = true;
            return -1;
        }
        protocol_.receive({raw_.data(), size_t(n)}, data);
        flush();
        return n;
    }
    // Sends what is pending and what the protocol wants to say; false when the line is gone.
    bool flush()
    {
        auto control = protocol_.take_output();
        pending_.insert(pending_.end(), control.begin(), control.end());
        if (pending_.empty() || lost_)
            return !lost_;
        int n = write_available(fd_, pending_, true);
        if (n < 0) {
            lost_ = true;
            return false;
        }
        pending_.erase(pending_.begin(), pending_.begin() + n);
        return true;
    }

    int fd_;
    bool com_port_;
    TelnetProtocol protocol_;
    bool lost_ = false;
    bool type_given_ = false;
    std::vector<uint8_t> early_;       // data that came with the negotiation, not read yet
    std::vector<uint8_t> pending_;     // bytes for the socket that it has not taken yet
    std::vector<uint8_t> raw_, data_, encoded_;
};

}  // namespace

std::unique_ptr<CommDevice> open_telnet_device(const std::string &host_port, bool com_port, int &error)
{
    std::string reason;
    int fd = connect_tcp(host_port, com_port ? "" : "23", error, reason);
    if (fd < 0) {
        set_open_failure(reason);
        return nullptr;
    }
    auto device = std::make_unique<TelnetDevice>(fd, com_port);
    reason = device->negotiate(host_port);
    if (!reason.empty()) {
        error = open_cannot_start;
        set_open_failure(reason);
        return nullptr;
    }
    error = 0;
    return device;
}
