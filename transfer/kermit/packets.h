// Kermit packets: block checks, framing of normal and extended packets, Send-Init parameters,
// and the encoding of file bytes into data fields and back. Pure: no I/O.
#pragma once

#include <cstdint>
#include <string>

namespace kermit {

constexpr uint8_t SOH = 1;                  // MARK: starts every packet
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
constexpr uint8_t own_ctl_prefix = '#';     // the QCTL we announce: the far end prefixes its controls with it

constexpr int tochar(int x) { return x + 32; }
constexpr int unchar(int c) { return c - 32; }
constexpr uint8_t ctl(uint8_t c) { return uint8_t(c ^ 64); }

constexpr int longest_packet = 94 * 95 + 94;   // what the two extended length characters can say
constexpr int send_buffer_size = longest_packet + 16;     // one outgoing packet, MARK to end of line
constexpr int receive_buffer_size = longest_packet + 16;  // one incoming packet, MARK to end of line
constexpr int data_buffer_size = longest_packet + 16;     // a data field being built or just received
constexpr int message_size = 81;            // error texts, with their terminating zero
constexpr int longest_accepted = 1024;      // announced as our extended maximum when stop-and-wait
constexpr int longest_sent = 2048;          // the longest we send when stop-and-wait
constexpr int window_budget = 128 * 1024;   // the received packets a window may hold, in characters
constexpr int largest_window = 31;          // with numbers modulo 64 two windows never overlap
constexpr int field_margin = 12;            // a data field stops this far below the send limit
constexpr int own_params_size = 13;
constexpr int own_params_streaming_size = 18;   // with the checkpoint fields and WHATAMI

// CAPAS and WHATAMI bits.
constexpr int capas_long_packets = 2, capas_windows = 4;
constexpr int whatami_valid = 32, whatami_streaming = 8;

// What was agreed with the far end for one run; every run starts from these values.
struct Params {
    int send_limit = 80;            // longest packet the far end accepts
    int timeout = 10;               // seconds to wait for a whole packet
    int pad_count = 0;
    uint8_t pad_char = 0;
    uint8_t eol = CR;               // sent after every packet
    uint8_t ctl_prefix = '#';       // prefixes control characters in data we send
    bool eight_bit = false;
    uint8_t eight_prefix = '&';
    bool repeat = true;
    uint8_t repeat_prefix = '~';
    int check_wanted = 1;
    int check_in_use = 1;
    bool long_packets = false;
    bool binary = false;            // false: text mode, line ends converted
    bool parity = false;            // the line carries parity: the eighth bit is not data
    // Offered before the Send-Init exchange, agreed after it: the smaller window of the two
    // ends (1: stop-and-wait), and streaming only when both ends offered it.
    int window = 1;
    bool streaming = false;
};

// The longest packet we ask the far end for: a full window of them fits window_budget.
int announced_receive_length(const Params &p);

// Block checks over `text` (LEN up to the end of the data field).
int check_length(int type);
int check_sum12(const uint8_t *text, int n, bool parity);
uint16_t check_crc16(const uint8_t *text, int n, bool parity);
// Writes the check characters of `type` into `out`; returns how many.
int block_check(int type, const uint8_t *text, int n, bool parity, uint8_t *out);

// Send-Init and the Y answering it always carry the type-1 check, so that a side that has
// already switched can still answer a repeated Send-Init the other side can read.
int check_type_for(uint8_t packet_type, const Params &p);

// Frames one packet (MARK to end of line, no padding) into `out` of send_buffer_size; returns
// its length. Data and check of more than 92 characters take the extended form.
int build_packet(const Params &p, int check_type, uint8_t type, int seq, const uint8_t *data, int len,
                 uint8_t *out);

struct Packet {
    uint8_t type = 0;
    int seq = 0;
    int len = 0;                     // data length
    const uint8_t *data = nullptr;   // inside the body given to parse_packet
};

// Checks a received packet body (the characters after MARK, without the end of line): length
// fields, header check, block check. False for a bad packet.
bool parse_packet(const uint8_t *body, int n, const Params &p, Packet &out);

// Collects received characters into packet bodies: skips to MARK, ends at the end of line,
// starts again at a further MARK, discards what outgrows the receive buffer.
class PacketCollector {
public:
    enum class Fed { more, packet, overflow };
    Fed feed(uint8_t c, uint8_t eol);
    const uint8_t *body() const { return body_; }
    int size() const { return size_; }
    void reset() { collecting_ = false; size_ = 0; }
private:
    bool collecting_ = false;
    int size_ = 0;
    uint8_t body_[receive_buffer_size];
};

// Our Send-Init parameters into `out` (own_params_size characters, own_params_streaming_size when
// offering streaming). Announcing the eighth-bit prefix also switches that prefixing on.
int build_params(Params &p, uint8_t *out);
// The far end's parameters, field by field as far as `len` goes; the window and streaming become
// what both ends offered.
void read_params(Params &p, const uint8_t *d, int len);
// Values the far end left blank.
void fill_defaults(Params &p);

// Where encoded bytes come from: a file or a string, a block at a time.
class ByteSource {
public:
    static constexpr int read_error = -2;
    virtual ~ByteSource() = default;
    virtual int read(uint8_t *into, int n) = 0;   // bytes placed, 0 at the end, or read_error
};

// Fills data fields from a source: control and eighth-bit prefixing, repeat counts, and in
// text mode CR LF line ends on the line for the file's LF or CR LF.
class Encoder {
public:
    static constexpr int end_of_data = -1, read_error = -2;
    Encoder(const Params &p, ByteSource &source) : p_(p), source_(source) {}
    // Characters placed into `out` (stopping at the limit - 12), end_of_data when the
    // source is exhausted and nothing was placed, read_error when the source failed.
    int fill(uint8_t *out);
    long bytes_taken = 0;            // source bytes consumed
    bool runs = true;                // false: no repeat counts (texts sent before they were agreed)
    int limit = 0;                   // a packet length below the send limit; 0 the send limit
private:
    int next();
    int peek();
    // The source byte k ahead (0 or 1), not taken; inline while the block holds it, as for
    // nearly every byte.
    int look_raw(int k) { return at_ + k < end_ ? block_[at_ + k] : refill(k); }
    int refill(int k);
    int take_raw();
    void encode(uint8_t b, uint8_t *out, int &n) const;
    const Params &p_;
    ByteSource &source_;
    uint8_t block_[4096];            // read from the source, taken from at_ on
    int at_ = 0, end_ = 0;
};

// Where decoded bytes go: a file or a string.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const uint8_t *bytes, int n) = 0;
};

// Decodes the data fields of one file into a sink, in text mode writing a CR LF line end as LF.
class Decoder {
public:
    Decoder(const Params &p, ByteSink &sink) : p_(p), sink_(sink) {}
    bool field(const uint8_t *d, int len);   // false when the sink failed
    bool finish();                           // at the end of the file
    long bytes_written = 0;
private:
    bool put(uint8_t b);
    bool put_text(uint8_t b);
    bool flush_buffer();
    const Params &p_;
    ByteSink &sink_;
    bool cr_held_ = false;
    uint8_t buffer_[4096];
    int used_ = 0;
};

// One whole data field through a Decoder; false when the sink failed.
bool decode_field(const Params &p, const uint8_t *d, int len, ByteSink &sink, long &bytes_written);

// Encodes a short text (file name, error message) into one data field for the far end.
int encode_text(const Params &p, const std::string &text, uint8_t *out);
// Decodes a data field that carries text (file name, error message, remote name).
std::string decode_text(const Params &p, const uint8_t *d, int len);

}  // namespace kermit
