// The virtual Hayes modem: AT command interpreter, phone book and the comm device around them.
#include "platform/posix/virtual_modem.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/posix/devices.h"

namespace {

uint32_t now_ms()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string digits_of(const std::string &s)
{
    std::string d;
    for (char c : s)
        if (std::isdigit(uint8_t(c)))
            d += c;
    return d;
}

std::string lower(std::string s)
{
    for (auto &c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

bool parse_outcome(const std::string &word, DialOutcome &o)
{
    std::string w = lower(word);
    if (w == "busy") o.kind = DialOutcome::busy;
    else if (w == "noanswer") o.kind = DialOutcome::no_answer;
    else if (w == "nodialtone") o.kind = DialOutcome::no_dialtone;
    else if (w == "error") o.kind = DialOutcome::error;
    else {
        std::string target = word;
        if (auto at = target.find('@'); at != std::string::npos && at < target.find(':')) {
            o.speed = std::atoi(target.substr(0, at).c_str());
            target = target.substr(at + 1);
        }
        if (!target.starts_with("tcp:") && !target.starts_with("pty:") && !target.starts_with("telnet:")
            && !target.starts_with("rfc2217:"))
            return false;
        o.kind = DialOutcome::connect;
        o.target = target;
    }
    return true;
}

}  // namespace

bool PhoneBook::load(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
        add(line);
    return true;
}

void PhoneBook::add(const std::string &line)
{
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#')
        return;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos)
        return;
    Entry e{digits_of(line.substr(start, end - start)), {}};
    size_t pos = end;
    while ((pos = line.find_first_not_of(" \t", pos)) != std::string::npos) {
        size_t next = line.find_first_of(" \t", pos);
        std::string word = line.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (word.find("pty:") != std::string::npos) {
            word = line.substr(pos);       // a local command takes the rest of the line
            next = std::string::npos;
        }
        DialOutcome o;
        if (parse_outcome(word, o))
            e.outcomes.push_back(o);
        pos = next;
    }
    if (!e.outcomes.empty())
        entries_.push_back(std::move(e));
}

DialOutcome PhoneBook::outcome(const std::string &number, int n) const
{
    std::string d = digits_of(number);
    for (const auto &e : entries_)
        if (e.digits == d)
            return e.outcomes[size_t(n) < e.outcomes.size() ? size_t(n) : e.outcomes.size() - 1];
    return {};
}

void ModemCore::result(int code, const char *text)
{
    if (quiet_)
        return;
    char buf[48];
    if (verbose_)
        std::snprintf(buf, sizeof buf, "\r\n%s\r\n", text);
    else
        std::snprintf(buf, sizeof buf, "%d\r", code);
    out_ += buf;
}

void ModemCore::go_offline_hang_up()
{
    if (carrier_ && hangup)
        hangup();
    online_ = false;
    carrier_ = false;
}

void ModemCore::dial(const std::string &number)
{
    // "ATD host:port" dials a TCP host directly.
    DialOutcome o;
    std::string trimmed = number;
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.erase(trimmed.begin());
    if (trimmed.find(':') != std::string::npos) {
        o.kind = DialOutcome::connect;
        o.target = "tcp:" + trimmed;
    } else {
        std::string d = digits_of(number);
        o = book.outcome(d, dials_[d]++);
    }
    dialling_ = true;
    dial_due_ms_ = now_ + ring_ms;
    dialled_ = o;
}

void ModemCore::finish_dial(const DialOutcome &o)
{
    dialling_ = false;
    switch (o.kind) {
    case DialOutcome::busy: result(7, "BUSY"); return;
    case DialOutcome::no_answer: result(8, "NO ANSWER"); return;
    case DialOutcome::no_dialtone: result(6, "NO DIALTONE"); return;
    case DialOutcome::error: result(4, "ERROR"); return;
    case DialOutcome::connect: break;
    }
    if (!connect || !connect(o)) {
        result(3, "NO CARRIER");
        return;
    }
    online_ = carrier_ = true;
    last_data_ms_ = now_;
    plus_count_ = 0;
    int code = o.speed == 1200 ? 5 : o.speed == 2400 ? 10 : o.speed == 4800 ? 11 : o.speed == 9600 ? 12 : 1;
    char text[32];
    std::snprintf(text, sizeof text, o.speed == 300 ? "CONNECT" : "CONNECT %d", o.speed);
    result(code, text);
}

// One command of an AT line; false on a command this modem does not know.
bool ModemCore::execute(const std::string &cmd)
{
    size_t i = 0;
    auto number = [&]() {
        int v = 0;
        while (i < cmd.size() && std::isdigit(uint8_t(cmd[i])))
            v = v * 10 + (cmd[i++] - '0');
        return v;
    };
    while (i < cmd.size()) {
        char c = char(std::toupper(uint8_t(cmd[i++])));
        switch (c) {
        case ' ': break;
        case 'E': echo_ = number() != 0; break;
        case 'V': verbose_ = number() != 0; break;
        case 'Q': quiet_ = number() != 0; break;
        case 'H': number(); go_offline_hang_up(); break;
        case 'Z': number(); go_offline_hang_up(); echo_ = verbose_ = true; quiet_ = false; break;
        case 'L': case 'M': case 'X': case 'B': case 'I': number(); break;
        case '&': if (i < cmd.size()) ++i; number(); break;
        case 'O':
            number();
            if (!carrier_)
                return false;
            online_ = true;
            return true;
        case 'S': {
            int reg = number();
            if (reg >= 32)
                return false;
            if (i < cmd.size() && cmd[i] == '=') {
                ++i;
                s_[reg] = number();
            } else if (i < cmd.size() && cmd[i] == '?') {
                ++i;
                char buf[16];
                std::snprintf(buf, sizeof buf, "\r\n%03d\r\n", s_[reg]);
                out_ += buf;
            }
            break;
        }
        case 'D': {
            std::string rest = cmd.substr(i);
            if (!rest.empty() && (std::toupper(uint8_t(rest[0])) == 'T' || std::toupper(uint8_t(rest[0])) == 'P'))
                rest.erase(rest.begin());
            dial(rest);
            return true;             // the dial result is the answer
        }
        default:
            return false;
        }
    }
    result(0, "OK");
    return true;
}

void ModemCore::command_line(const std::string &line)
{
    size_t at = 0;
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (line.size() - at < 2)
        return;
    if (std::toupper(uint8_t(line[at])) != 'A' || std::toupper(uint8_t(line[at + 1])) != 'T') {
        result(4, "ERROR");
        return;
    }
    if (!execute(line.substr(at + 2)))
        result(4, "ERROR");
}

std::string ModemCore::from_terminal(const std::string &bytes, uint32_t now)
{
    now_ = now;
    std::string pass;
    uint32_t guard = uint32_t(s_[12]) * 20;
    for (char c : bytes) {
        if (online_) {
            // An escape is three escape characters after a quiet guard time, and quiet after them.
            bool counts = plus_count_ > 0 ? plus_count_ < 3 : now - last_data_ms_ >= guard;
            if (c == char(s_[2]) && counts) {
                ++plus_count_;
                plus_ms_ = now;
            } else {
                plus_count_ = 0;
                last_data_ms_ = now;
            }
            pass += c;
            continue;
        }
        if (dialling_) {               // a key while dialling abandons the call
            dialling_ = false;
            result(3, "NO CARRIER");
            continue;
        }
        if (echo_)
            out_ += c;
        if (c == char(s_[3])) {
            command_line(line_);
            line_.clear();
        } else if (c == char(s_[5])) {
            if (!line_.empty())
                line_.pop_back();
        } else if (c != '\n' && line_.size() < 80) {
            line_ += c;
        }
    }
    return pass;
}

void ModemCore::tick(uint32_t now)
{
    now_ = now;
    if (dialling_ && int32_t(now - dial_due_ms_) >= 0)
        finish_dial(dialled_);
    if (online_ && plus_count_ == 3 && now - plus_ms_ >= uint32_t(s_[12]) * 20) {
        plus_count_ = 0;
        online_ = false;
        result(0, "OK");
    }
}

void ModemCore::far_end_lost()
{
    if (!carrier_)
        return;
    online_ = carrier_ = false;
    if (hangup)
        hangup();
    result(3, "NO CARRIER");
}

void ModemCore::dtr(bool on)
{
    if (!on && carrier_) {
        go_offline_hang_up();
        result(3, "NO CARRIER");
    }
}

std::string ModemCore::take_output()
{
    std::string out;
    out.swap(out_);
    return out;
}

namespace {

// The device: the core, the far end while connected, and an epoll descriptor that is readable
// when either the far end or the core has something.
class ModemDevice : public CommDevice {
public:
    ModemDevice()
    {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        if (pipe(wake_) == 0)
            add_fd(wake_[0]);
        core_.connect = [this](const DialOutcome &o) {
            int error = 0;
            far_ = open_comm_device(o.target, error);
            if (far_ && !terminal_type_.empty())
                far_->set_terminal_type(terminal_type_);
            if (far_ && rows_ > 0)
                far_->set_window_size(rows_, columns_);
            if (far_ && far_->poll_fd() >= 0)
                add_fd(far_->poll_fd());
            return far_ != nullptr;
        };
        core_.hangup = [this] { drop_far_end(); };
    }
    ~ModemDevice() override
    {
        drop_far_end();
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::close(epoll_);
    }
    PhoneBook &book() { return core_.book; }

    int read(std::span<uint8_t> into) override
    {
        service();
        size_t n = 0;
        while (n < into.size() && !pending_.empty()) {
            into[n++] = uint8_t(pending_.front());
            pending_.erase(pending_.begin());
        }
        if (n < into.size() && far_ && core_.online()) {
            int got = far_->read(into.subspan(n));
            if (got < 0)
                core_.far_end_lost();
            else
                n += size_t(got);
        }
        drain_wake();
        return int(n);
    }
    int write(std::span<const uint8_t> bytes) override
    {
        std::string pass = core_.from_terminal(std::string(bytes.begin(), bytes.end()), now_ms());
        if (!pass.empty() && far_) {
            size_t done = 0;
            while (done < pass.size()) {
                int n = far_->write({reinterpret_cast<const uint8_t *>(pass.data()) + done, pass.size() - done});
                if (n <= 0)
                    break;
                done += size_t(n);
            }
        }
        service();
        return int(bytes.size());
    }
    bool carrier() const override { return core_.carrier(); }
    void set_dtr(bool on) override { core_.dtr(on); service(); }
    void set_rts(bool) override {}
    void set_break(bool) override {}
    bool configure(const LineSettings &) override { return true; }
    void discard_input() override
    {
        service();
        pending_.clear();
        if (far_)
            far_->discard_input();
    }
    int poll_fd() const override { return epoll_; }
    // Kept for the far ends dialled later, which may tell their server (telnet).
    void set_window_size(int rows, int columns) override
    {
        rows_ = rows;
        columns_ = columns;
        if (far_)
            far_->set_window_size(rows, columns);
    }
    void set_terminal_type(const std::string &name) override
    {
        terminal_type_ = name;
        if (far_)
            far_->set_terminal_type(name);
    }

private:
    void add_fd(int fd)
    {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }
    void drop_far_end()
    {
        if (!far_)
            return;
        if (far_->poll_fd() >= 0)
            epoll_ctl(epoll_, EPOLL_CTL_DEL, far_->poll_fd(), nullptr);
        far_.reset();
    }
    void service()
    {
        core_.tick(now_ms());
        if (far_ && !far_->carrier())
            core_.far_end_lost();
        pending_ += core_.take_output();
        if (!pending_.empty())
            notify();
    }
    void notify()
    {
        if (!woken_ && ::write(wake_[1], "x", 1) == 1)
            woken_ = true;
    }
    void drain_wake()
    {
        if (!woken_ || !pending_.empty())
            return;
        char c;
        if (::read(wake_[0], &c, 1) == 1)
            woken_ = false;
    }

    ModemCore core_;
    std::unique_ptr<CommDevice> far_;
    std::string pending_;
    std::string terminal_type_;
    int rows_ = 0, columns_ = 0;
    int epoll_ = -1;
    int wake_[2] = {-1, -1};
    bool woken_ = false;
};

}  // namespace

std::unique_ptr<CommDevice> open_modem_device(const std::string &book_path, int &error)
{
    auto device = std::make_unique<ModemDevice>();
    if (!book_path.empty() && !device->book().load(book_path)) {
        error = open_missing;
        return nullptr;
    }
    error = 0;
    return device;
}
