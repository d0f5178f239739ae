// A scripted ZMODEM receiver for interop tests, run on a pty as the far end. It announces the
// buffer length and capabilities it is given, stores what it receives in DIR, can skip a file or
// ask again for an offset, and writes DIR/trace: one line per header and subpacket it saw, and a
// "FAULT" line for anything the sender must not do. With --ymodem-only it behaves as rz does once
// it has given up on ZMODEM: it asks for YMODEM with 'C' now and then and answers nothing else.
//   zmodem_script_receiver [--buffer N] [--flags F] [--skip NAME] [--rpos OFFSET:TIMES] [--ymodem-only] DIR
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/comm.h"
#include "transfer/zmodem/frames.h"

using namespace zmodem;

namespace {

class StdioLine : public ZmodemLine {
public:
    explicit StdioLine(std::unique_ptr<CommDevice> d) : device_(std::move(d)) {}
    void write(const uint8_t *bytes, size_t n) override { device_->write(std::span<const uint8_t>(bytes, n)); }
    void message(const std::string &) override {}

protected:
    int refill(int tenths) override
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tenths * 100);
        in_ = buf_;
        for (;;) {
            int n = device_->read(buf_);
            if (n < 0)
                std::exit(4);                  // the line went away
            if (n > 0) {
                in_len_ = n;
                in_pos_ = 0;
                return buf_[in_pos_++];
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    std::unique_ptr<CommDevice> device_;
    uint8_t buf_[512];
};

const char *end_name(int r)
{
    switch (r) {
    case GOTCRCE: return "CRCE";
    case GOTCRCG: return "CRCG";
    case GOTCRCQ: return "CRCQ";
    case GOTCRCW: return "CRCW";
    }
    return "BAD";
}

}  // namespace

int main(int argc, char **argv)
{
    unsigned buffer_length = 0;
    uint8_t flags = CANFDX | CANOVIO | CANFC32;
    std::string skip, dir;
    long rpos_offset = -1;
    int rpos_times = 0;
    bool ymodem_only = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--buffer") buffer_length = unsigned(std::atoi(v)), ++i;
        else if (a == "--flags") flags = uint8_t(std::strtol(v, nullptr, 0)), ++i;
        else if (a == "--skip") skip = v, ++i;
        else if (a == "--rpos") std::sscanf(v, "%ld:%d", &rpos_offset, &rpos_times), ++i;
        else if (a == "--ymodem-only") ymodem_only = true;
        else dir = a;
    }
    std::ofstream trace(dir + "/trace");
    int error = 0;
    StdioLine line(open_comm_device("stdio:", error));
    ZmodemLink link(line);
    link.rx_timeout = 50;

    if (ymodem_only) {
        Header hdr{};
        link.rx_timeout = 3;
        for (int asked = 0; asked < 60; ++asked) {
            const uint8_t request = 'C';
            line.write(&request, 1);
            if (link.zgethdr(hdr) == ZRQINIT)
                trace << "ZRQINIT" << std::endl;
        }
        return 0;
    }

    const Header init{uint8_t(buffer_length), uint8_t(buffer_length >> 8), 0, flags};
    std::FILE *file = nullptr;
    uint32_t offset = 0;
    int timeouts = 0;
    uint8_t buf[8200];
    Header hdr{};
    link.zshhdr(ZRINIT, init);
    for (bool done = false; !done && timeouts < 10;) {
        int t = link.zgethdr(hdr);
        switch (t) {
        case TIMEOUT:
            ++timeouts;
            link.zshhdr(file ? ZRPOS : ZRINIT, file ? position_header(offset) : init);
            break;
        case ERROR:              // the rest of a stream we asked to have again
            break;
        case ZRQINIT:
            link.zshhdr(ZRINIT, init);
            break;
        case ZFILE: {
            if (link.zrdata(buf, 1024) != GOTCRCW) {
                link.zshhdr(ZNAK, position_header(0));
                break;
            }
            buf[link.rx_count] = 0;
            std::string name = reinterpret_cast<char *>(buf);
            trace << "ZFILE " << name << "\n";
            if (hdr[ZF0] != 0)
                trace << "ZFILE " << name << " conversion " << int(hdr[ZF0]) << "\n";
            if (name == skip) {
                link.zshhdr(ZSKIP, position_header(0));
                break;
            }
            if (file)
                std::fclose(file);
            file = std::fopen((dir + "/" + name.substr(name.find_last_of('/') + 1)).c_str(), "wb");
            offset = 0;
            link.zshhdr(ZRPOS, position_header(0));
            break;
        }
        case ZDATA: {
            trace << "ZDATA " << link.rx_pos << " " << char(link.rx_kind) << "\n";
            if (!file || link.rx_pos != offset) {
                link.zshhdr(ZRPOS, position_header(offset));
                break;
            }
            if (!(flags & CANFC32) && link.rx_kind == ZBIN32)
                trace << "FAULT CRC-32 frames to a receiver that cannot check them\n";
            unsigned since_wait = 0;
            for (bool frame = true; frame;) {
                int r = link.zrdata(buf, sizeof buf - 1);
                if (r < GOTCRCE) {
                    link.zshhdr(ZRPOS, position_header(offset));
                    break;
                }
                trace << end_name(r) << " " << link.rx_count << "\n";
                if (long(offset) == rpos_offset && rpos_times > 0) {
                    --rpos_times;               // as if this subpacket had arrived damaged
                    link.zshhdr(ZRPOS, position_header(offset));
                    break;
                }
                since_wait += unsigned(link.rx_count);
                if (buffer_length && since_wait > buffer_length)
                    trace << "FAULT " << since_wait << " bytes without a wait\n";
                std::fwrite(buf, 1, size_t(link.rx_count), file);
                offset += uint32_t(link.rx_count);
                if (r == GOTCRCW || r == GOTCRCQ) {
                    link.zshhdr(ZACK, position_header(offset));
                    since_wait = 0;
                }
                frame = r == GOTCRCG || r == GOTCRCQ;
            }
            break;
        }
        case ZEOF:
            trace << "ZEOF " << link.rx_pos << "\n";
            if (file && link.rx_pos == offset) {
                std::fclose(file);
                file = nullptr;
                link.zshhdr(ZRINIT, init);
            }
            break;
        case ZFIN:
            trace << "ZFIN" << std::endl;      // written before the sender may hang up
            link.zshhdr(ZFIN, position_header(0));
            line.read(20);
            line.read(5);
            done = true;
            break;
        default:
            link.zshhdr(ZNAK, position_header(0));
            break;
        }
    }
    return 0;
}
