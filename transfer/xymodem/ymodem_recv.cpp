// YMODEM batch receive, with acknowledgements or streaming (YMODEM-G): each file is announced in
// block 0, its data follow, EOT ends it; an empty block 0 ends the batch.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "transfer/file_lists.h"
#include "transfer/xymodem/block_reader.h"
#include "transfer/xymodem/engine.h"
#include "transfer/xymodem/files.h"
#include "transfer/xymodem/framing.h"
#include "transfer/xymodem/session.h"

using transfer::Result;

namespace xymodem {

namespace {

std::string join(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// What came in the place of a block.
enum class Event { silence, eot, cancel, good, repeat, bad };
// What the receiver waits for: a file's block 0, or its data.
enum class Phase { any, header, data };
// How a row leaves the receiver: on with this file, on to the next, or at the end.
enum class Step { go_on, next_file, ok, failed };

class Receiver {
public:
    Receiver(Session &s, const char *download_dir, bool streaming)
        : s(s), dir_(download_dir ? download_dir : ""), streaming_(streaming),
          start_(streaming ? STREAM_START : CRC_START), data_(large_block) {}

    Result run()
    {
        for (;;) {
            begin_file();
            for (Step step = Step::go_on; step == Step::go_on;) {
                if (s.line.aborted())
                    return aborted();
                const Event event = next_event();
                if (event != Event::eot && event != Event::silence)
                    eot_once_ = false;
                step = act(event);
                if (step == Step::ok)
                    return Result::ok;
                if (step == Step::failed)
                    return Result::failed;
            }
        }
    }

private:
    // The row for the event in this phase acts and says how to go on.
    Step act(Event event)
    {
        struct Row {
            Event event;
            Phase phase;
            Step (Receiver::*act)();
        };
        static constexpr Row rows[] = {
            {Event::silence, Phase::any, &Receiver::ask_again},
            {Event::eot, Phase::any, &Receiver::end_of_file},
            {Event::cancel, Phase::any, &Receiver::cancelled},
            {Event::repeat, Phase::any, &Receiver::repeat},      // our ACK was lost
            {Event::bad, Phase::any, &Receiver::reject},
            {Event::good, Phase::header, &Receiver::open_file},  // block 0: a file, or the end of the batch
            {Event::good, Phase::data, &Receiver::write_data},
        };
        const Phase phase = file_.is_open() ? Phase::data : Phase::header;
        for (const Row &r : rows)
            if (r.event == event && (r.phase == Phase::any || r.phase == phase))
                return (this->*r.act)();
        return Step::failed;
    }

    void begin_file()
    {
        path_.clear();
        announced_ = FileHeader();
        expected_ = 0;
        received_ = 0;
        eot_once_ = false;
        s.start_file();
        s.send_byte(start_);
    }

    Event next_event()
    {
        const int header = s.get_byte(10);
        if (header < 0) {
            s.message("Timeout during SOH");
            return Event::silence;
        }
        if (header == EOT)
            return Event::eot;
        if (header == CAN) {
            s.message("CAN block %lu", expected_);
            return Event::cancel;
        }
        if (header != SOH && header != STX) {
            s.message("Bad SOH block %lu: 0x%lX", expected_, header);
            return Event::bad;
        }
        size_ = header == STX ? large_block : small_block;
        switch (read_block(s, expected_, file_.is_open() && !streaming_, true, data_.data(), size_, expected_)) {
        case BlockRead::good: return Event::good;
        case BlockRead::repeat: return Event::repeat;
        default: return Event::bad;
        }
    }

    Step ask_again()
    {
        s.purge_send(start_);
        return Step::go_on;
    }

    // A lone 0x04 may be noise; a real sender repeats EOT after a NAK.
    Step end_of_file()
    {
        if (!eot_once_) {
            eot_once_ = true;
            s.purge_send(NAK);
            return Step::go_on;
        }
        if (file_.is_open() && received_ < announced_.length) {
            char text[400];
            std::snprintf(text, sizeof text, "Short file %s: %ld of %ld bytes", path_.c_str(), received_,
                          announced_.length);
            s.show(text);
            return give_up();
        }
        s.send_byte(ACK);
        if (file_.is_open() && !file_.finish(announced_.length, announced_.mtime, announced_.mode))
            return write_failed();
        return Step::next_file;
    }

    Step cancelled()
    {
        file_.discard();
        return Step::failed;
    }

    // Block 0 repeated also asks for the data again.
    Step repeat()
    {
        s.send_byte(ACK);
        if (s.good_blocks == 0)
            s.send_byte(start_);
        return Step::go_on;
    }

    // A streaming sender resends nothing: any bad block ends the transfer.
    Step reject()
    {
        if (streaming_)
            return give_up();
        s.purge_send(NAK);
        return Step::go_on;
    }

    Step open_file()
    {
        if (data_[0] == 0) {
            if (!streaming_)
                s.send_byte(ACK);
            return Step::ok;
        }
        announced_ = parse_block0(std::span(data_.data(), size_t(size_)));
        const std::string name = received_file_name(announced_.name);
        path_ = join(dir_, name);
        if (name.empty() || !file_.create(path_)) {
            show_path("Unable to Open %s", name.empty() ? announced_.name : path_);
            return give_up();
        }
        s.report.file_started(path_.c_str(), announced_.length > 0 ? announced_.length : -1);
        if (!streaming_)
            s.send_byte(ACK);
        s.send_byte(start_);
        ++expected_;
        return Step::go_on;
    }

    Step write_data()
    {
        if (!file_.write(std::span(data_.data(), size_t(size_))))
            return write_failed();
        received_ += size_;
        if (announced_.length > 0)
            received_ = std::min(received_, announced_.length);
        ++s.good_blocks;
        s.block_done(received_, announced_.length);
        if (!streaming_)
            s.send_byte(ACK);
        ++expected_;
        return Step::go_on;
    }

    Step write_failed()
    {
        show_path("Error writing to %s", path_);
        return give_up();
    }

    // The sender is cancelled; what was received stays, as it may be all there is.
    Step give_up()
    {
        s.send_byte(CAN);
        s.send_byte(CAN);
        file_.keep_partial();
        return Step::failed;
    }

    Result aborted()
    {
        file_.discard();
        if (s.line.aborted() == -1) {
            s.report.failure("Ymodem", "Carrier Lost!", transfer::Severity::stop);
        } else {
            s.line.wait_quarters(4);
            s.send_byte(CAN);
            s.send_byte(CAN);
        }
        return Result::aborted;
    }

    void show_path(const char *format, const std::string &path)
    {
        char text[300];
        std::snprintf(text, sizeof text, format, path.c_str());
        s.show(text);
    }

    Session &s;
    const std::string dir_;
    const bool streaming_;
    const uint8_t start_;
    std::vector<uint8_t> data_;
    int size_ = small_block;             // of the block just read
    ReceivedFile file_;
    std::string path_;
    FileHeader announced_;
    uint8_t expected_ = 0;
    long received_ = 0;
    bool eot_once_ = false;
};

}  // namespace

Result receive_ymodem(transfer::Line &line, transfer::Report &report, const char *download_dir, bool streaming)
{
    Session s{line, report, false};
    return Receiver(s, download_dir, streaming).run();
}

}  // namespace xymodem
