// One run of the Kermit engine: the send and receive state machines, Get and Finish, over a Line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "transfer/file_lists.h"
#include "transfer/kermit/link.h"
#include "transfer/kermit/window.h"
#include "transfer/report.h"
#include "transfer/result.h"

namespace kermit {

constexpr int max_tries = 10;        // per packet, and at least this above the window size

// Reads the open file for the encoder.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE *f) : file_(f) {}
    int read(uint8_t *into, int n) override;
private:
    std::FILE *file_;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(std::FILE *f) : file_(f) {}
    bool write(const uint8_t *bytes, int n) override;
private:
    std::FILE *file_;
};

class Session {
public:
    Session(Line &line, transfer::Report &report, bool binary);
    // A failure is reported before it is returned; aborted: by the user or a lost carrier.
    transfer::Result send_files(const char *first_name, bool typed, bool finish_after);
    transfer::Result receive_files(const std::string &directory, const char *get_name, bool finish_after);
    bool finish();

    Params p;
    PacketLink link;

private:
    // Send machine
    char send_step(char state);
    char send_init();
    char init_acked();
    char send_file_header();
    char header_acked();
    char send_data();
    char data_acked();
    char send_eof();
    char eof_acked();
    char send_break();
    char break_acked();
    bool late_answer(uint8_t type) const;

    // Send machine, data with packets in flight
    char open_send_window();
    char window_step();
    char send_next_data();
    char window_answer(bool wait);
    char resend(int seq);
    void acknowledge(int seq);

    // Receive machine
    char receive_step(char state);
    char nak(char state);
    char accept_init(char state);
    char repeat_init(char state);
    char repeat_ack(char state);
    char repeat_answer(char state, bool with_params);
    char open_file(char state);
    char write_data(char state);
    char close_file(char state);
    char end_of_batch(char state);
    char remote_error(char state);
    char late_repeat(char state);
    bool write_field(const uint8_t *data, int len);

    // Receive machine, data with packets in flight
    char open_receive_window();
    char receive_window_step();
    char window_trouble();
    void nak_lowest();
    char windowed_data();
    char streamed_data();

    // Shared
    // Runs a machine from `state` to its end ('C' complete, 'A' failed), then the finish when asked.
    transfer::Result run(char state, char (Session::*step)(char), bool finish_after);
    void advance();
    void ack(int seq, const uint8_t *data = nullptr, int len = 0, int check_type = 0);
    void error(const std::string &text);
    transfer::Result end_aborted();
    transfer::Result end_failed();
    int retry_limit() const;
    bool close_current();
    std::string output_path(const std::string &announced) const;

    transfer::Report &report_;
    transfer::MessageLine message_;
    Received in_;
    uint8_t field_[data_buffer_size];
    int field_len_ = 0;
    int seq_ = 0;
    int tries_ = 0;
    int old_tries_ = 0;
    long packets_ = 0;
    PacketWindow window_;
    int in_flight_ = 0;              // sending: packets sent and not all acknowledged
    int clean_acks_ = 0;             // sending: packets acknowledged since the last one sent again
    bool end_of_file_ = false;       // sending: the encoder has taken the whole file
    bool nak_sent_ = false;          // receiving: the lowest missing packet has been asked for

    // The current file
    std::FILE *file_ = nullptr;
    char name_[file_name_buffer] = {};
    bool typed_ = true;
    long size_ = 0;
    std::optional<FileSource> source_;
    std::optional<Encoder> encoder_;
    std::string directory_;
    std::string path_;               // of the file being received
    std::optional<FileSink> sink_;
    std::optional<Decoder> decoder_;
};

}  // namespace kermit

namespace kermit {
// kermit_transfer over any line (the port, or a test's scripted far end); `owner` (or none)
// owns the boxes of the file lists and of a failure to start.
transfer::Result run_kermit(Line &line, transfer::Report &report, Window owner, int command, const char *local,
               const char *remote, bool typed);
}  // namespace kermit
