// A scripted far end for the Kermit engine, and the fixture of the engine tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "settings/settings.h"
#include "tests/support/scripted_line.h"
#include "transfer/dialog_report.h"
#include "transfer/kermit/kermit.h"
#include "transfer/kermit/session.h"

namespace kermit_test {

using namespace kermit;
namespace fs = std::filesystem;

// The far end speaks in tokens, one after each packet of the engine:
//   "S0"  Send-Init with the row's parameters      "I0"  Y with the row's parameters
//   "F1:name", "D2:data", "Z3", "B4", "Y5", "N6", "E7:text", "R0:name"   packets (data encoded)
//   "!..." the same packet with a broken check      ""    silence
//   "D2:a|D3:b"  several packets at once, as a window or a stream sends them
class ScriptedLine : public transfer_test::ScriptedLine {
public:
    ScriptedLine(std::string far_params, std::vector<std::string> script, bool far_speaks_first)
        : params_(std::move(far_params)), script_(std::move(script))
    {
        read_params(far_, reinterpret_cast<const uint8_t *>(params_.data()), int(params_.size()));
        far_.check_in_use = far_.check_wanted;
        far_.binary = true;
        if (far_speaks_first)
            say_next();
    }

    std::vector<std::string> engine_packets;     // "S0", "F1:name", "D2:<decoded>" ...
    std::string engine_params;                   // data of the engine's last S or parameter Y
    int abort_after = -1;                        // engine packets before the flag is raised
    int abort_value = 1;

    int aborted() const override
    {
        return abort_after >= 0 && int(engine_packets.size()) >= abort_after ? abort_value : 0;
    }

private:
    void heard(const uint8_t *bytes, int n) override
    {
        for (int i = 0; i < n; ++i) {
            if (collector_.feed(bytes[i], CR) != PacketCollector::Fed::packet)
                continue;
            engine_packets.push_back(describe(collector_.body(), collector_.size()));
            say_next();
        }
    }
    void say_next()
    {
        if (next_ < script_.size())
            say(packet(script_[next_++]));
    }

    std::string packet(std::string token)
    {
        if (token.empty())
            return "";
        if (const size_t bar = token.find('|'); bar != std::string::npos)
            return packet(token.substr(0, bar)) + packet(token.substr(bar + 1));
        const bool broken = token[0] == '!';
        if (broken)
            token.erase(0, 1);
        char type = token[0];
        const int seq = std::atoi(token.c_str() + 1);
        const size_t colon = token.find(':');
        std::string text = colon == std::string::npos ? "" : token.substr(colon + 1);
        uint8_t data[data_buffer_size];
        int len;
        if (type == 'S' || type == 'I') {
            len = int(params_.size());
            std::copy(params_.begin(), params_.end(), data);
        } else {
            len = encode_text(far_, text, data);
        }
        const int check = type == 'S' || type == 'I' || !negotiated_ ? 1 : far_.check_in_use;
        if (type == 'I') {
            type = 'Y';
            negotiated_ = true;
        }
        uint8_t out[send_buffer_size];
        const int n = build_packet(far_, check, uint8_t(type), seq, data, len, out);
        if (broken)
            out[n - 2] ^= 1;
        return std::string(reinterpret_cast<char *>(out), size_t(n));
    }

    // Send-Init and the Y carrying parameters must come with the type-1 check, all else with the agreed one.
    std::string describe(const uint8_t *body, int size)
    {
        Params as = far_;
        const bool init = size > 2 && (body[2] == 'S' || (body[2] == 'Y' && body[1] == ' ' && size > 12));
        if (size > 2 && body[2] == 'G')
            negotiated_ = false;                 // a command: the far end is back in its command loop
        as.check_in_use = init || !negotiated_ ? 1 : far_.check_in_use;
        Packet pk;
        if (!parse_packet(body, size, as, pk))
            return "?";
        if (init) {
            engine_params.assign(reinterpret_cast<const char *>(pk.data), size_t(pk.len));
            negotiated_ = negotiated_ || pk.type == 'Y';
        }
        std::string d = pk.type == 'S' || init ? "" : decode_text(far_, pk.data, pk.len);
        return std::string(1, char(pk.type)) + std::to_string(pk.seq) + (d.empty() ? "" : ":" + d);
    }

    std::string params_;
    Params far_;
    std::vector<std::string> script_;
    size_t next_ = 0;
    PacketCollector collector_;
    bool negotiated_ = false;                    // both ends use the agreed check type
};

inline std::string joined(const std::vector<std::string> &v)
{
    std::string s;
    for (const auto &x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

inline std::string file_text(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class KermitSession : public testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        settings.parity = 0;
        settings.kstream = kstream_auto;
        kermit_window = largest_window;
        dir = fs::temp_directory_path() / ("kermit_session_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The engine reporting to dialog `dlg` (or none), as the port runs it.
    static int kermit_in_dialog(Line &line, Window dlg, int command, const char *local, const char *remote,
                                bool typed)
    {
        transfer::DialogReport report(dlg);
        return transfer::result_number(run_kermit(line, report, dlg, command, local, remote, typed));
    }

    void put(const std::string &name, const std::string &content)
    {
        std::ofstream(dir / name, std::ios::binary) << content;
    }
    fs::path dir;
};

constexpr const char *far_type1 = "~* @-#Y1~";
constexpr const char *far_crc = "~* @-#Y3~";

}  // namespace kermit_test
