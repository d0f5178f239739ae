// Framing, the packet read state machine, the send-ahead window and failure packets.
#include "transfer/bplus/packet.h"

#include <cstring>
#include <new>
#include <vector>

#include "transfer/bplus/checks.h"

namespace {
void nothing() {}

void free_block(ProtocolBlock &pb, uint8_t *&block)
{
    if (block)
        pb.hooks.release(block);
    block = nullptr;
}

void free_outstanding(ProtocolBlock &pb)
{
    for (auto &slot : pb.slots) {
        free_block(pb, slot.copy);
        slot = {};
    }
    pb.outstanding = 0;
    pb.oldest = 0;
}

void call_idle_hooks(ProtocolBlock &pb)
{
    pb.hooks.idle_sent();
    pb.hooks.idle_received();
    pb.bytes_sent = pb.bytes_received = 0;
}

bool stopping(const ProtocolBlock &pb) { return pb.hooks.stopping && pb.hooks.stopping(); }

// The raw read: a byte or -1; counts toward the idle hook.
int read_raw(ProtocolBlock &pb, int seconds)
{
    int c = pb.hooks.read_byte(seconds);
    if (c >= 0 && pb.idle_interval > 0 && ++pb.bytes_received >= pb.idle_interval) {
        pb.hooks.idle_received();
        pb.bytes_received = 0;
    }
    return c;
}

// One data byte, a DLE pair decoded; records whether it came without DLE.
int read_decoded(ProtocolBlock &pb, int seconds)
{
    int c = read_raw(pb, seconds);
    if (c < 0)
        return -1;
    pb.last_unquoted = c != DLE;
    if (c == DLE) {
        c = read_raw(pb, seconds);
        if (c < 0)
            return -1;
        c = bp_unquote(uint8_t(c));
    }
    pb.last_byte = c;
    return c;
}

void write_quoted(ProtocolBlock &pb, uint8_t byte)
{
    if (!bp_is_quoted(pb, byte)) {
        bp_write_raw(pb, byte);
        return;
    }
    bp_write_raw(pb, DLE);
    bp_write_raw(pb, byte < 0x20 ? uint8_t(byte + 0x40) : uint8_t(byte - 0x20));
}

void send_ack_digit(ProtocolBlock &pb)
{
    bp_write_raw(pb, DLE);
    bp_write_raw(pb, uint8_t('0' + pb.sequence));
}

// Frees the acknowledged packet and every older one.
void release_acknowledged(ProtocolBlock &pb, int digit)
{
    for (int i = pb.outstanding - 1; i >= 0; --i) {
        int slot = (pb.oldest + i) % bp_slots;
        if (pb.slots[slot].sequence != digit)
            continue;
        call_idle_hooks(pb);
        for (int k = 0; k <= i; ++k) {
            auto &done = pb.slots[(pb.oldest + k) % bp_slots];
            free_block(pb, done.copy);
            done = {};
        }
        pb.oldest = (slot + 1) % bp_slots;
        pb.outstanding -= i + 1;
        return;
    }
}

void resend_outstanding(ProtocolBlock &pb)
{
    for (int i = 0; i < pb.outstanding; ++i) {
        const auto &slot = pb.slots[(pb.oldest + i) % bp_slots];
        bp_write_packet(pb, slot.sequence, slot.copy, slot.length);
    }
}
}  // namespace

ProtocolBlock *BP_Create_PDB(std::function<void *(size_t)> allocate, std::function<void(void *)> release)
{
    void *memory = allocate(sizeof(ProtocolBlock));
    if (!memory)
        return nullptr;
    auto *pb = new (memory) ProtocolBlock;
    pb->hooks.allocate = std::move(allocate);
    pb->hooks.release = std::move(release);
    pb->hooks.read_byte = [](int) { return -1; };
    pb->hooks.write_byte = [](uint8_t) { return 1; };
    pb->hooks.transmit_error = pb->hooks.receive_error = [](const ProtocolBlock &) {};
    pb->hooks.idle_sent = pb->hooks.idle_received = nothing;
    return pb;
}

void bp_free_pdb(ProtocolBlock *pb)
{
    if (!pb)
        return;
    auto release = pb->hooks.release;
    pb->~ProtocolBlock();
    release(pb);
}

int bp_init(ProtocolBlock &pb, bool send_ahead_wanted, int interval)
{
    free_outstanding(pb);
    pb.send_ahead_wanted = send_ahead_wanted;
    pb.window = 0;
    if (pb.buffer_size == 0)
        pb.buffer_size = bp_first_buffer_size;
    pb.error_limit = 10;
    pb.quoting = QuoteMode::by_table;
    pb.status = bp_none;
    pb.sequence = pb.send_sequence = 0;
    pb.check_method = 0;
    pb.transport_limit = pb.transport_layer = 0;
    pb.received_length = 0;
    pb.received_since_send = 0;
    pb.inquiry_pending = false;
    pb.expected_digit = -1;
    pb.bytes_sent = pb.bytes_received = 0;
    pb.download_resume = pb.upload_resume = pb.file_information = 0;
    pb.quote = bp_default_quote_table();
    if (interval == 0)
        return 1;
    pb.idle_interval = interval;
    free_block(pb, pb.send_buffer);
    free_block(pb, pb.receive_buffer);
    pb.send_buffer = static_cast<uint8_t *>(pb.hooks.allocate(size_t(pb.buffer_size)));
    pb.receive_buffer = static_cast<uint8_t *>(pb.hooks.allocate(size_t(pb.buffer_size)));
    if (!pb.send_buffer || !pb.receive_buffer) {
        free_block(pb, pb.send_buffer);
        free_block(pb, pb.receive_buffer);
        return 0;
    }
    return 1;
}

int bp_speed_interval(int baud)
{
    static constexpr struct { int baud, interval; } table[] = {
        {110, 5}, {300, 17}, {450, 21}, {1200, 89}, {1800, 129}, {2400, 160}, {4800, 234}, {9600, 346},
    };
    for (const auto &row : table)
        if (row.baud == baud)
            return row.interval;
    return 5;
}

void bp_release(ProtocolBlock &pb)
{
    free_outstanding(pb);
    free_block(pb, pb.send_buffer);
    free_block(pb, pb.receive_buffer);
}

void bp_check_start(ProtocolBlock &pb) { pb.check = pb.check_method == 1 ? bp_crc_start : 0; }

void bp_check_feed(ProtocolBlock &pb, uint8_t byte)
{
    pb.check = pb.check_method == 1 ? bp_crc_update(pb.check, byte)
                                    : bp_checksum_update(uint8_t(pb.check), byte);
}

bool bp_write_raw(ProtocolBlock &pb, uint8_t byte)
{
    while (!pb.hooks.write_byte(byte))
        if (stopping(pb))
            return false;
    if (pb.idle_interval > 0 && ++pb.bytes_sent >= pb.idle_interval) {
        pb.hooks.idle_sent();
        pb.bytes_sent = 0;
    }
    return true;
}

void bp_write_packet(ProtocolBlock &pb, int sequence, const uint8_t *data, int length)
{
    bp_check_start(pb);
    bp_write_raw(pb, DLE);
    bp_write_raw(pb, 'B');
    uint8_t digit = uint8_t('0' + sequence);
    bp_write_raw(pb, digit);
    bp_check_feed(pb, digit);
    for (int i = 0; i < length; ++i) {
        write_quoted(pb, data[i]);
        bp_check_feed(pb, data[i]);
    }
    bp_write_raw(pb, ETX);
    bp_check_feed(pb, ETX);
    if (pb.check_method == 1) {
        write_quoted(pb, uint8_t(pb.check >> 8));
        write_quoted(pb, uint8_t(pb.check & 0xFF));
    } else {
        write_quoted(pb, uint8_t(pb.check));
    }
}

namespace {
// The steps of reading a packet or an acknowledgement. The first six read a byte and go on by
// the table below; the others act and name the next step; the last three end the read.
enum class Step {
    idle, after_dle, number, data, check1, check2,
    stray_etx, acknowledged, idle_hooks, begin, store, first_check, verify, order, nak, ack, no_answer, resend,
    acknowledgement,    // ends with 1: an acknowledgement (or an inquiry's answer) arrived
    packet,             // ends with 0, a packet in the receive buffer
    gave_up,            // ends with 0: an abort, no wait, or too many errors
};

// What a byte read in a step is, as far as that step tells bytes apart.
enum class Got { nothing, dle, nak, enq, etx, digit, semicolon, lead_in, byte };

struct ReadRow {
    Step step;
    Got got;
    Step next;
};

// A byte no row names sends the read back to idle.
constexpr ReadRow read_rows[] = {
    {Step::idle, Got::nothing, Step::no_answer},      {Step::idle, Got::dle, Step::after_dle},
    {Step::idle, Got::nak, Step::no_answer},          {Step::idle, Got::enq, Step::ack},
    {Step::idle, Got::etx, Step::stray_etx},
    {Step::after_dle, Got::nothing, Step::no_answer}, {Step::after_dle, Got::digit, Step::acknowledged},
    {Step::after_dle, Got::semicolon, Step::idle_hooks}, {Step::after_dle, Got::lead_in, Step::number},
    {Step::after_dle, Got::enq, Step::ack},
    {Step::number, Got::nothing, Step::nak},          {Step::number, Got::enq, Step::ack},
    {Step::number, Got::byte, Step::begin},
    {Step::data, Got::nothing, Step::nak},            {Step::data, Got::etx, Step::check1},
    {Step::data, Got::enq, Step::ack},                {Step::data, Got::byte, Step::store},
    {Step::check1, Got::nothing, Step::nak},          {Step::check1, Got::enq, Step::ack},
    {Step::check1, Got::byte, Step::first_check},
    {Step::check2, Got::nothing, Step::nak},          {Step::check2, Got::enq, Step::ack},
    {Step::check2, Got::byte, Step::verify},
};

// Packet bytes arrive with their DLE pairs decoded, and an unquoted ETX or ENQ is a control;
// the check bytes are taken whatever they are, unless an unquoted ENQ.
Got classify(Step step, int c, bool unquoted)
{
    if (c < 0)
        return Got::nothing;
    switch (step) {
    case Step::idle:
        return c == DLE ? Got::dle : c == NAK ? Got::nak : c == ENQ ? Got::enq : c == ETX ? Got::etx : Got::byte;
    case Step::after_dle:
        return c >= '0' && c <= '9' ? Got::digit
               : c == ';'           ? Got::semicolon
               : c == 'B'           ? Got::lead_in
               : c == ENQ           ? Got::enq
                                    : Got::byte;
    case Step::data:
        return unquoted && c == ETX ? Got::etx : unquoted && c == ENQ ? Got::enq : Got::byte;
    case Step::check1:
    case Step::check2:
        return unquoted && c == ENQ ? Got::enq : Got::byte;
    default:
        return c == ENQ ? Got::enq : Got::byte;
    }
}

class PacketRead {
public:
    PacketRead(ProtocolBlock &pb, bool wait, bool acknowledge, bool resend_allowed)
        : pb_(pb), wait_(wait), acknowledge_(acknowledge), resend_allowed_(resend_allowed)
    {
    }

    int run(Step step)
    {
        pb_.status = bp_none;
        for (;;) {
            step = step <= Step::check2 ? read(step) : act(step);
            if (step == Step::acknowledgement)
                return 1;
            if (step == Step::packet || step == Step::gave_up)
                return 0;
        }
    }

private:
    Step read(Step step)
    {
        if (step == Step::idle && pb_.outstanding > 0 && pb_.received_since_send > pb_.window + 2) {
            pb_.status = bp_overrun;
            pb_.received_since_send = 0;
            return Step::no_answer;
        }
        if (step == Step::check1 || step == Step::check2)
            bp_check_feed(pb_, step == Step::check1 ? ETX : uint8_t(pb_.last_byte));
        const bool decoded = step >= Step::data;
        const int seconds = step == Step::idle && !wait_ ? 0 : pb_.wait_seconds;
        c_ = decoded ? read_decoded(pb_, seconds) : read_raw(pb_, seconds);
        if (c_ < 0) {
            // A failed read during an abort ends the call at once; otherwise it is a time-out to recover from.
            pb_.status = bp_read_failed;
            if (stopping(pb_) || (step == Step::idle && !wait_))
                return Step::gave_up;
        }
        const Got got = classify(step, c_, !decoded || pb_.last_unquoted);
        for (const auto &row : read_rows)
            if (row.step == step && row.got == got)
                return row.next;
        return Step::idle;
    }

    Step act(Step step)
    {
        switch (step) {
        case Step::stray_etx:
            pb_.status = bp_stray_etx;
            return Step::nak;
        case Step::acknowledged:
            return acknowledged(c_ - '0');
        case Step::idle_hooks:
            call_idle_hooks(pb_);
            return Step::idle;
        case Step::begin:
            bp_check_start(pb_);
            number_ = c_ - '0';
            bp_check_feed(pb_, uint8_t(c_));
            length_ = 0;
            return Step::data;
        case Step::store:
            if (length_ >= pb_.buffer_size) {
                pb_.status = bp_too_long;
                return Step::nak;
            }
            pb_.receive_buffer[length_++] = uint8_t(c_);
            bp_check_feed(pb_, uint8_t(c_));
            return Step::data;
        case Step::first_check:
            return pb_.check_method == 1 ? Step::check2 : Step::verify;
        case Step::verify:
            return verify();
        case Step::order:
            return order();
        case Step::nak:
            pb_.hooks.receive_error(pb_);
            bp_write_raw(pb_, NAK);
            return ++errors_ >= pb_.error_limit ? Step::gave_up : Step::idle;
        case Step::ack:
            send_ack_digit(pb_);
            return Step::idle;
        case Step::no_answer:
            if (pb_.outstanding == 0)
                return Step::nak;
            pb_.hooks.transmit_error(pb_);
            pb_.inquiry_pending = true;
            pb_.expected_digit = -1;
            bp_write_raw(pb_, ENQ);
            bp_write_raw(pb_, ENQ);
            return ++errors_ >= pb_.error_limit ? Step::gave_up : Step::idle;
        case Step::resend:
            if (!resend_allowed_)
                return Step::gave_up;
            resend_outstanding(pb_);
            return Step::idle;
        default:
            return Step::gave_up;
        }
    }

    // An acknowledgement digit; after our ENQ the same digit twice answers the inquiry.
    Step acknowledged(int digit)
    {
        if (pb_.inquiry_pending && digit == pb_.expected_digit) {
            pb_.inquiry_pending = false;
            return pb_.outstanding == 0 ? Step::acknowledgement : Step::resend;
        }
        release_acknowledged(pb_, digit);
        if (!pb_.inquiry_pending)
            return Step::acknowledgement;
        pb_.expected_digit = digit;
        return Step::idle;
    }

    Step verify()
    {
        if (pb_.check_method == 1) {
            bp_check_feed(pb_, uint8_t(pb_.last_byte));
            if (pb_.check != 0) {
                pb_.status = bp_bad_crc;
                return Step::nak;
            }
        } else if (pb_.last_byte != pb_.check) {
            pb_.status = bp_bad_checksum;
            return Step::nak;
        }
        return Step::order;
    }

    // The next packet in sequence (or a failure packet, whatever its number) is taken; the one
    // before again is acknowledged again; any other is refused.
    Step order()
    {
        if (number_ == (pb_.sequence + 1) % 10 || (length_ > 0 && pb_.receive_buffer[0] == 'F')) {
            ++pb_.received_since_send;
            pb_.sequence = number_;
            call_idle_hooks(pb_);
            if (acknowledge_)
                send_ack_digit(pb_);
            pb_.received_length = length_;
            pb_.status = bp_packet;
            return Step::packet;
        }
        if (number_ == pb_.sequence)
            return Step::ack;
        pb_.status = bp_out_of_order;
        return Step::nak;
    }

    ProtocolBlock &pb_;
    const bool wait_, acknowledge_, resend_allowed_;
    int c_ = 0, errors_ = 0, number_ = 0, length_ = 0;
};
}  // namespace

int bp_read_packet(ProtocolBlock &pb, bool wait, bool lead_in_seen, bool acknowledge, bool resend_allowed)
{
    return PacketRead(pb, wait, acknowledge, resend_allowed).run(lead_in_seen ? Step::number : Step::idle);
}

int bp_get_packet(ProtocolBlock &pb, bool lead_in_seen, bool wait, bool acknowledge)
{
    // An acknowledgement that ends a read is no packet: read on, so that it neither ends the
    // caller's wait nor hands back the packet received before it.
    while (bp_read_packet(pb, wait, lead_in_seen, acknowledge, true) == 1)
        lead_in_seen = false;
    return pb.status == bp_packet ? 1 : 0;
}

void bp_send_ack(ProtocolBlock &pb) { send_ack_digit(pb); }

int bp_send_packet(ProtocolBlock &pb, int length)
{
    while (pb.outstanding > pb.window)
        if (bp_read_packet(pb, true, false, true, true) == 0)
            return 0;
    auto *copy = static_cast<uint8_t *>(pb.hooks.allocate(size_t(length)));
    if (!copy) {
        pb.status = bp_no_memory;
        return 0;
    }
    auto &slot = pb.slots[(pb.oldest + pb.outstanding) % bp_slots];
    ++pb.outstanding;
    int &counter = pb.transport_layer == 1 ? pb.send_sequence : pb.sequence;
    counter = (counter + 1) % 10;
    slot.sequence = counter;
    slot.copy = copy;
    slot.length = length;
    pb.received_since_send = 0;
    bp_write_packet(pb, slot.sequence, pb.send_buffer, length);
    std::memcpy(copy, pb.send_buffer, size_t(length));
    return 1;
}

int bp_wait_acks(ProtocolBlock &pb)
{
    while (pb.outstanding > 0)
        if (bp_read_packet(pb, true, false, true, true) == 0)
            return 0;
    return 1;
}

void bp_send_failure(ProtocolBlock &pb, char code, const char *text)
{
    std::vector<uint8_t> data{'F', uint8_t(code)};
    data.insert(data.end(), text, text + std::strlen(text));
    while (pb.outstanding > 0 && bp_read_packet(pb, true, false, false, false) == 1) {
    }
    bp_write_packet(pb, (pb.sequence + 1) % 10, data.data(), int(data.size()));
    while (bp_read_packet(pb, true, false, false, false) == 0 && pb.status == bp_packet) {
    }
}
