// The B-Plus packet layer: the protocol block, quoting, framing, the send-ahead window,
// acknowledgements, recovery by NAK and ENQ, and the '+' parameter exchange.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

constexpr uint8_t ETX = 0x03;   // ends a packet's data
constexpr uint8_t ENQ = 0x05;   // asks for the last acknowledgement
constexpr uint8_t DLE = 0x10;   // lead-in of packets, acknowledgements and quoted bytes
constexpr uint8_t NAK = 0x15;   // the last packet was bad

// Status codes of the last packet-layer operation
enum : int {
    bp_none = 0,
    bp_read_failed = 1,      // time-out or abort
    bp_no_memory = 2,        // no room for a packet copy
    bp_packet = 3,           // a packet is in the receive buffer
    bp_stray_etx = 4,        // ETX outside a packet
    bp_too_long = 5,         // packet longer than the buffer
    bp_bad_checksum = 6,
    bp_bad_crc = 7,
    bp_out_of_order = 8,
    bp_overrun = 10,         // the other side sent more than window + 2 packets while ours waited
};

enum class QuoteMode { by_table, all_controls };

struct ProtocolBlock;

struct BpHooks {
    std::function<int(int seconds)> read_byte;          // 0-255, or -1 after the time or an abort
    std::function<int(uint8_t byte)> write_byte;        // non-zero on success
    std::function<void(const ProtocolBlock &)> transmit_error, receive_error;
    std::function<void *(size_t size)> allocate;        // zero-filled, or nullptr
    std::function<void(void *block)> release;
    std::function<void()> idle_sent, idle_received;     // every idle interval of bytes
    // The transfer is being given up (user abort, carrier lost): reads and write retries end at
    // once instead of going through the time-out and retry path.
    std::function<bool()> stopping;
};

// Which control bytes are sent as DLE pairs: per v in 0..31, v and v + 0x80.
struct QuoteTable {
    std::array<bool, 32> low{}, high{};
};
QuoteTable bp_default_quote_table();

struct OutstandingPacket {
    int sequence = 0;
    int length = 0;
    uint8_t *copy = nullptr;
};

constexpr int bp_slots = 5;
constexpr int bp_first_buffer_size = 513;   // 512 data bytes and the type byte
constexpr int bp_params_length = 18;

struct ProtocolBlock {
    BpHooks hooks;
    uint8_t *send_buffer = nullptr;
    uint8_t *receive_buffer = nullptr;
    int received_length = 0;
    int buffer_size = 0;
    int window = 0;
    bool send_ahead_wanted = false;
    int transport_limit = 0;
    int transport_layer = 0;
    int idle_interval = 0;
    int error_limit = 10;
    int wait_seconds = 30;              // time-out of every waiting read
    QuoteMode quoting = QuoteMode::by_table;
    int status = bp_none;
    std::array<OutstandingPacket, bp_slots> slots{};
    int outstanding = 0;
    int oldest = 0;
    int sequence = 0;
    int send_sequence = 0;
    int check_method = 0;               // 0 checksum, 1 CRC
    uint16_t check = 0;
    int last_byte = 0;
    bool last_unquoted = false;
    int received_since_send = 0;
    bool inquiry_pending = false;
    int expected_digit = -1;
    QuoteTable quote = bp_default_quote_table();
    bool high_quoting = false;
    int download_resume = 0, upload_resume = 0, file_information = 0;
    int bytes_sent = 0, bytes_received = 0;   // toward the next idle-hook call
};

// Lifecycle
ProtocolBlock *BP_Create_PDB(std::function<void *(size_t)> allocate, std::function<void(void *)> release);
void bp_free_pdb(ProtocolBlock *pb);             // the block itself, through its free hook
int bp_init(ProtocolBlock &pb, bool send_ahead_wanted, int interval);
int bp_speed_interval(int baud);                 // the interval of bp_init for a line speed
void bp_release(ProtocolBlock &pb);

// Check register
void bp_check_start(ProtocolBlock &pb);
void bp_check_feed(ProtocolBlock &pb, uint8_t byte);

// Quoting
bool bp_is_quoted(const ProtocolBlock &pb, uint8_t byte);
uint8_t bp_unquote(uint8_t after_dle);
int bp_quote_level(uint8_t byte);
void bp_quote_bitmap(const QuoteTable &table, uint8_t out[8]);
QuoteTable bp_quote_set_from_bitmap(const uint8_t bitmap[8]);
int bp_default_quote_byte(const QuoteTable &table);

// Line
bool bp_write_raw(ProtocolBlock &pb, uint8_t byte);
void bp_write_packet(ProtocolBlock &pb, int sequence, const uint8_t *data, int length);
int bp_read_packet(ProtocolBlock &pb, bool wait, bool lead_in_seen, bool acknowledge, bool resend_allowed);
int bp_get_packet(ProtocolBlock &pb, bool lead_in_seen, bool wait, bool acknowledge);
void bp_send_ack(ProtocolBlock &pb);
int bp_send_packet(ProtocolBlock &pb, int length);
int bp_wait_acks(ProtocolBlock &pb);
void bp_send_failure(ProtocolBlock &pb, char code, const char *text);

// Replies and the parameter exchange
void bp_enq_reply(ProtocolBlock &pb);
void bp_ident_reply(ProtocolBlock &pb);
int bp_negotiate(ProtocolBlock &pb);

extern const char bp_ident_text[];
