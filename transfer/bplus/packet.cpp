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

int bp_read_packet(ProtocolBlock &pb, bool wait, bool lead_in_seen, bool acknowledge, bool resend_allowed)
{
    enum State { idle, after_dle, seq, data, check1, check2, crc_verify, sum_verify, order, nak, ack,
                 no_answer, resend };
    State state = lead_in_seen ? seq : idle;
    int errors = 0;
    int number = 0;
    int length = 0;
    pb.status = bp_none;
    // A failed read during an abort ends the call at once; otherwise it is a time-out to recover from.
    auto abandoned = [&pb] {
        pb.status = bp_read_failed;
        return stopping(pb);
    };
    for (;;) {
        int c;
        switch (state) {
        case idle:
            if (pb.outstanding > 0 && pb.received_since_send > pb.window + 2) {
                pb.status = bp_overrun;
                pb.received_since_send = 0;
                state = no_answer;
                break;
            }
            c = read_raw(pb, wait ? pb.wait_seconds : 0);
            if (c < 0) {
                if (abandoned() || !wait)
                    return 0;
                state = no_answer;
            } else if (c == DLE) {
                state = after_dle;
            } else if (c == NAK) {
                state = no_answer;
            } else if (c == ENQ) {
                state = ack;
            } else if (c == ETX) {
                pb.status = bp_stray_etx;
                state = nak;
            }
            break;
        case after_dle:
            c = read_raw(pb, pb.wait_seconds);
            if (c < 0) {
                if (abandoned())
                    return 0;
                state = no_answer;
            } else if (c >= '0' && c <= '9') {
                int digit = c - '0';
                if (pb.inquiry_pending && digit == pb.expected_digit) {
                    pb.inquiry_pending = false;
                    if (pb.outstanding == 0)
                        return 1;
                    state = resend;
                    break;
                }
                release_acknowledged(pb, digit);
                if (!pb.inquiry_pending)
                    return 1;
                pb.expected_digit = digit;
                state = idle;
            } else if (c == ';') {
                call_idle_hooks(pb);
                state = idle;
            } else if (c == 'B') {
                state = seq;
            } else if (c == ENQ) {
                state = ack;
            } else {
                state = idle;
            }
            break;
        case seq:
            c = read_raw(pb, pb.wait_seconds);
            if (c < 0) {
                if (abandoned())
                    return 0;
                state = nak;
            } else if (c == ENQ) {
                state = ack;
            } else {
                bp_check_start(pb);
                number = c - '0';
                bp_check_feed(pb, uint8_t(c));
                length = 0;
                state = data;
            }
            break;
        case data:
            c = read_decoded(pb, pb.wait_seconds);
            if (c < 0) {
                if (abandoned())
                    return 0;
                state = nak;
            } else if (pb.last_unquoted && c == ETX) {
                state = check1;
            } else if (pb.last_unquoted && c == ENQ) {
                state = ack;
            } else if (length >= pb.buffer_size) {
                pb.status = bp_too_long;
                state = nak;
            } else {
                pb.receive_buffer[length++] = uint8_t(c);
                bp_check_feed(pb, uint8_t(c));
            }
            break;
        case check1:
        case check2:
            bp_check_feed(pb, state == check1 ? ETX : uint8_t(pb.last_byte));
            c = read_decoded(pb, pb.wait_seconds);
            if (c < 0) {
                if (abandoned())
                    return 0;
                state = nak;
            } else if (pb.last_unquoted && c == ENQ) {
                state = ack;
            } else if (state == check2) {
                state = crc_verify;
            } else {
                state = pb.check_method == 1 ? check2 : sum_verify;
            }
            break;
        case crc_verify:
            bp_check_feed(pb, uint8_t(pb.last_byte));
            if (pb.check != 0) {
                pb.status = bp_bad_crc;
                state = nak;
            } else {
                state = order;
            }
            break;
        case sum_verify:
            if (pb.last_byte != pb.check) {
                pb.status = bp_bad_checksum;
                state = nak;
            } else {
                state = order;
            }
            break;
        case order:
            if (number == (pb.sequence + 1) % 10 || (length > 0 && pb.receive_buffer[0] == 'F')) {
                ++pb.received_since_send;
                pb.sequence = number;
                call_idle_hooks(pb);
                if (acknowledge)
                    send_ack_digit(pb);
                pb.received_length = length;
                pb.status = bp_packet;
                return 0;
            }
            if (number == pb.sequence) {
                state = ack;
            } else {
                pb.status = bp_out_of_order;
                state = nak;
            }
            break;
        case nak:
            pb.hooks.receive_error(pb);
            bp_write_raw(pb, NAK);
            if (++errors >= pb.error_limit)
                return 0;
            state = idle;
            break;
        case ack:
            send_ack_digit(pb);
            state = idle;
            break;
        case no_answer:
            if (pb.outstanding == 0) {
                state = nak;
                break;
            }
            pb.hooks.transmit_error(pb);
            pb.inquiry_pending = true;
            pb.expected_digit = -1;
            bp_write_raw(pb, ENQ);
            bp_write_raw(pb, ENQ);
            if (++errors >= pb.error_limit)
                return 0;
            state = idle;
            break;
        case resend:
            if (!resend_allowed)
                return 0;
            resend_outstanding(pb);
            state = idle;
            break;
        }
    }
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
