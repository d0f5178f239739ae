// Host-side framing and reading of the B-Plus line.
#include "tools/bplus-host/host_link.h"

#include <chrono>
#include <thread>

#include "transfer/bplus/checks.h"

namespace bphost {

namespace {
bool default_quoted(uint8_t b) { return b == ETX || b == ENQ || b == DLE || b == 0x11 || b == 0x13 || b == NAK; }
}  // namespace

void HostLink::raw(const std::string &bytes)
{
    size_t done = 0;
    for (int tries = 0; done < bytes.size() && tries < 1000; ++tries) {
        int n = line_->write({reinterpret_cast<const uint8_t *>(bytes.data()) + done, bytes.size() - done});
        if (n < 0) {
            lost_ = true;
            return;
        }
        done += size_t(n);
        if (done < bytes.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void HostLink::frame(int number, const std::string &data, bool damage)
{
    std::string out{char(DLE), 'B', char('0' + number)};
    uint16_t check = check_method ? bp_crc_start : 0;
    auto feed = [&](uint8_t b) {
        check = check_method ? bp_crc_update(check, b) : bp_checksum_update(uint8_t(check), b);
    };
    auto put = [&](uint8_t b) {
        if ((b < 0x20 && default_quoted(b)) || (quote_high && b >= 0x80 && b < 0xA0 && default_quoted(b - 0x80))) {
            out.push_back(char(DLE));
            out.push_back(char(b < 0x20 ? b + 0x40 : b - 0x20));
        } else {
            out.push_back(char(b));
        }
    };
    feed(uint8_t('0' + number));
    for (char c : data) {
        put(uint8_t(c));
        feed(uint8_t(c));
    }
    out.push_back(char(ETX));
    feed(ETX);
    if (damage)
        check ^= 0x21;
    if (check_method)
        put(uint8_t(check >> 8));
    put(uint8_t(check));
    raw(out);
}

int HostLink::byte(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!lost_) {
        uint8_t b;
        int n = line_->read({&b, 1});
        if (n < 0)
            lost_ = true;
        else if (n == 1)
            return b;
        else if (std::chrono::steady_clock::now() >= end)
            return -1;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return -2;
}

Event HostLink::next(int seconds) { return next_ms(seconds * 1000); }

std::string HostLink::text_line(int seconds, bool &complete)
{
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    complete = false;
    while (text.size() < 200) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        int c = left > 0 ? byte(left) : -1;
        if (c < 0)
            break;
        if (c == '\r' || c == '\n') {
            complete = true;
            break;
        }
        text.push_back(char(c));
    }
    return text;
}

Event HostLink::next_ms(int ms)
{
    for (;;) {
        int c = byte(ms);
        if (c < 0)
            return {c == -2 ? Event::lost : Event::timeout};
        if (c == NAK)
            return {Event::nak};
        if (c == ENQ)
            return {Event::enq};
        if (c != DLE)
            continue;
        c = byte(ms);
        if (c < 0)
            return {c == -2 ? Event::lost : Event::timeout};
        if (c >= '0' && c <= '9')
            return {Event::ack, c - '0'};
        if (c == '+') {
            byte(ms);      // the second '+' of the ENQ answer
            return {Event::plus_reply};
        }
        if (c != 'B')
            continue;
        Event e{Event::packet};
        int number = byte(ms);
        if (number < 0)
            return {Event::timeout};
        e.digit = number - '0';
        uint16_t check = check_method ? bp_crc_start : 0;
        auto feed = [&](uint8_t b) {
            check = check_method ? bp_crc_update(check, b) : bp_checksum_update(uint8_t(check), b);
        };
        feed(uint8_t(number));
        auto decoded = [&](bool &bare) {
            int b = byte(ms);
            bare = b != DLE;
            if (b == DLE) {
                b = byte(ms);
                if (b >= 0)
                    b = (b >= 0x60 ? b + 0x80 : b) & 0x9F;
            }
            return b;
        };
        bool bare = false;
        int b;
        while ((b = decoded(bare)) >= 0 && !(bare && b == ETX)) {
            e.data.push_back(char(b));
            feed(uint8_t(b));
        }
        if (b < 0)
            return {Event::timeout};
        feed(ETX);
        int first = decoded(bare);
        if (first < 0)
            return {Event::timeout};
        bool good;
        if (check_method) {
            int second = decoded(bare);
            if (second < 0)
                return {Event::timeout};
            good = check == uint16_t(first << 8 | second);
        } else {
            good = check == first;
        }
        if (!good)
            e.kind = Event::bad_packet;
        return e;
    }
}

bool HostLink::send(const std::string &data)
{
    sequence = (sequence + 1) % 10;
    bool damage = corrupt_next > 0;
    if (damage) {
        --corrupt_next;
        log += "sending packet " + std::to_string(sequence) + " with a bad check\n";
    }
    frame(sequence, data, damage);
    unacked_.emplace_back(sequence, data);
    return wait_until(size_t(window));
}

bool HostLink::wait_until(size_t most_unacked)
{
    int errors = 0;
    while (unacked_.size() > most_unacked) {
        Event e = next(5);
        switch (e.kind) {
        case Event::ack:
            release(e.digit);
            break;
        case Event::enq:
            send_ack();
            break;
        case Event::nak:
        case Event::timeout:
            if (++errors > 10)
                return false;
            log += e.kind == Event::nak ? "NAK: " : "silence: ";
            recover();
            break;
        case Event::packet:
            sequence = e.digit;
            send_ack();
            last_packet = e;
            return false;
        case Event::lost:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Lets the terminal's complaints about the rest of the window pass, asks for its last
// acknowledgement and sends again what it has not taken.
void HostLink::recover()
{
    for (;;) {
        Event e = next_ms(200);
        if (e.kind == Event::timeout || e.kind == Event::lost)
            break;
        if (e.kind == Event::ack)
            release(e.digit);
        else if (e.kind == Event::enq)
            send_ack();
    }
    raw(std::string(1, char(ENQ)));
    Event e = next(5);
    if (e.kind == Event::ack)
        release(e.digit);
    log += "resending " + std::to_string(unacked_.size()) + "\n";
    for (const auto &[number, data] : unacked_)
        frame(number, data, false);
}

void HostLink::release(int digit)
{
    for (size_t i = 0; i < unacked_.size(); ++i)
        if (unacked_[i].first == digit) {
            unacked_.erase(unacked_.begin(), unacked_.begin() + long(i) + 1);
            return;
        }
}

Event HostLink::next_packet(int seconds, bool acknowledge)
{
    for (int errors = 0; errors < 10;) {
        Event e = next(seconds);
        switch (e.kind) {
        case Event::packet:
            if (e.digit == (sequence + 1) % 10 || (!e.data.empty() && e.data[0] == 'F')) {
                sequence = e.digit;
                if (acknowledge)
                    send_ack();
                return e;
            }
            if (e.digit == sequence) {
                send_ack();
                break;
            }
            [[fallthrough]];
        case Event::bad_packet:
            log += "damaged or misnumbered packet: NAK\n";
            raw(std::string(1, char(NAK)));
            ++errors;
            break;
        case Event::enq:
            send_ack();
            break;
        case Event::ack:
        case Event::nak:
        case Event::plus_reply:
            break;
        case Event::timeout:
        case Event::lost:
            return e;
        }
    }
    return {Event::timeout};
}

}  // namespace bphost
