// A scripted ZMODEM receiver for interop tests, run on a pty as the far end: it announces a
// small buffer and the capabilities it is given, stores what it receives, and writes a verdict
// ("ok" or what the sender did wrong) into DIR/verdict.
//   zmodem_small_receiver BUFFER_LENGTH ZF0_FLAGS DIR
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    int read(int tenths) override
    {
        if (pos_ < len_)
            return buf_[pos_++];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tenths * 100);
        for (;;) {
            int n = device_->read(buf_);
            if (n < 0)
                std::exit(4);                  // the line went away
            if (n > 0) {
                len_ = n;
                pos_ = 0;
                return buf_[pos_++];
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void write(const uint8_t *bytes, size_t n) override
    {
        device_->write(std::span<const uint8_t>(bytes, n));
    }
    void message(const std::string &) override {}

private:
    std::unique_ptr<CommDevice> device_;
    uint8_t buf_[512];
    int len_ = 0, pos_ = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const unsigned buffer_length = unsigned(std::atoi(argv[1]));
    const uint8_t flags = uint8_t(std::strtol(argv[2], nullptr, 0));
    const std::string dir = argv[3];
    int error = 0;
    StdioLine line(open_comm_device("stdio:", error));
    ZmodemLink link(line);
    link.rx_timeout = 50;

    std::string verdict = "ok";
    auto fault = [&](const std::string &what) {
        if (verdict == "ok")
            verdict = what;
    };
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
        case ZRQINIT:
            link.zshhdr(ZRINIT, init);
            break;
        case ZFILE:
            if (link.zrdata(buf, 1024) != GOTCRCW) {
                link.zshhdr(ZNAK, position_header(0));
                break;
            }
            if (file)
                std::fclose(file);
            buf[link.rx_count] = 0;
            file = std::fopen((dir + "/" + reinterpret_cast<char *>(buf)).c_str(), "wb");
            offset = 0;
            link.zshhdr(ZRPOS, position_header(0));
            break;
        case ZDATA: {
            if (!file || link.rx_pos != offset) {
                link.zshhdr(ZRPOS, position_header(offset));
                break;
            }
            if (!(flags & CANFC32) && link.rx_kind == ZBIN32)
                fault("CRC-32 frames to a receiver that cannot check them");
            unsigned since_wait = 0;
            for (bool frame = true; frame;) {
                int r = link.zrdata(buf, sizeof buf - 1);
                if (r < GOTCRCE) {
                    link.zshhdr(ZRPOS, position_header(offset));
                    break;
                }
                since_wait += unsigned(link.rx_count);
                if (buffer_length && since_wait > buffer_length)
                    fault("more than the announced buffer without a wait: " + std::to_string(since_wait));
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
            if (file && link.rx_pos == offset) {
                std::fclose(file);
                file = nullptr;
                link.zshhdr(ZRINIT, init);
            }
            break;
        case ZFIN:
            std::ofstream(dir + "/verdict") << verdict;    // before the sender may hang up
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
