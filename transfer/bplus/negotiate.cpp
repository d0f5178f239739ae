// Answers to the host's ENQ and ESC I, and the '+' transport-parameter exchange.
#include "transfer/bplus/packet.h"

#include <algorithm>

#include "transfer/bplus/checks.h"

const char bp_ident_text[] = "#IBX,AC,CA,SS7o,PB,PX,+";

void bp_enq_reply(ProtocolBlock &pb)
{
    bp_init(pb, pb.send_ahead_wanted, 0);
    if (pb.send_ahead_wanted) {
        bp_write_raw(pb, DLE);
        bp_write_raw(pb, '+');
        bp_write_raw(pb, '+');
    }
    bp_write_raw(pb, DLE);
    bp_write_raw(pb, uint8_t('0' + pb.sequence));
}

void bp_ident_reply(ProtocolBlock &pb)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    int saved_method = pb.check_method;
    pb.check_method = 0;
    bp_check_start(pb);
    for (const char *p = bp_ident_text; *p; ++p) {
        bp_write_raw(pb, uint8_t(*p));
        bp_check_feed(pb, uint8_t(*p));
    }
    bp_write_raw(pb, uint8_t(hex[(pb.check >> 4) & 0x0F]));
    bp_write_raw(pb, uint8_t(hex[pb.check & 0x0F]));
    bp_write_raw(pb, 0x0D);
    pb.check_method = saved_method;
}

namespace {
enum Param { p_type, p_ws, p_wr, p_bs, p_cm, p_dq, p_tl, p_quote_set, p_dr = 15, p_ur, p_fi };

// Replaces both packet buffers; on failure the old ones stay.
bool resize_buffers(ProtocolBlock &pb, int size)
{
    auto *send = static_cast<uint8_t *>(pb.hooks.allocate(size_t(size)));
    auto *receive = static_cast<uint8_t *>(pb.hooks.allocate(size_t(size)));
    if (!send || !receive) {
        if (send)
            pb.hooks.release(send);
        if (receive)
            pb.hooks.release(receive);
        return false;
    }
    if (pb.send_buffer)
        pb.hooks.release(pb.send_buffer);
    if (pb.receive_buffer)
        pb.hooks.release(pb.receive_buffer);
    pb.send_buffer = send;
    pb.receive_buffer = receive;
    pb.buffer_size = size;
    return true;
}
}  // namespace

int bp_negotiate(ProtocolBlock &pb)
{
    uint8_t *ours = pb.send_buffer;
    ours[p_type] = '+';
    ours[p_ws] = pb.send_ahead_wanted ? 2 : 0;
    ours[p_wr] = 2;
    ours[p_bs] = uint8_t(pb.buffer_size / 128);
    ours[p_cm] = 1;
    ours[p_tl] = uint8_t(pb.transport_limit);
    bp_quote_bitmap(pb.quote, ours + p_quote_set);
    ours[p_dr] = 2;
    ours[p_ur] = 0;
    ours[p_fi] = 1;

    auto host = [&pb](int i) { return i < pb.received_length ? int(pb.receive_buffer[i]) : 0; };
    // A host that leaves the block size out keeps ours: a size of 0 would leave no room for data.
    int block_size = host(p_bs) > 0 ? std::min(host(p_bs), int(ours[p_bs])) : ours[p_bs];
    int window = std::min(int(ours[p_ws]), host(p_wr));
    int check_method = std::min(host(p_cm), 1);
    int transport_layer = std::min(host(p_tl), pb.transport_limit);
    pb.download_resume = std::min(host(p_dr), 2);
    pb.upload_resume = 0;
    pb.file_information = std::min(host(p_fi), 1);

    if (pb.received_length >= bp_params_length) {
        QuoteTable theirs = bp_quote_set_from_bitmap(pb.receive_buffer + p_quote_set);
        for (int v = 0; v < 32; ++v) {
            pb.quote.low[v] = pb.quote.low[v] || theirs.low[v];
            pb.quote.high[v] = pb.quote.high[v] || theirs.high[v];
        }
        ours[p_dq] = 1;
    } else {
        ours[p_dq] = uint8_t(bp_default_quote_byte(pb.quote));
    }

    pb.quoting = QuoteMode::all_controls;
    pb.high_quoting = true;
    int result = bp_send_packet(pb, bp_params_length) && bp_wait_acks(pb);
    if (result) {
        pb.check_method = check_method;
        pb.transport_layer = transport_layer;
        pb.send_sequence = pb.sequence;
        pb.window = window;
        if (!resize_buffers(pb, block_size * 128 + 1))
            result = 0;
    }
    pb.quoting = QuoteMode::by_table;
    return result;
}
