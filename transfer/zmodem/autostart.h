// Recognises a host's ZMODEM start in the terminal's received bytes: sz's ZRQINIT or rz's ZRINIT.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zmodem {

class StartDetector {
public:
    enum class Start { none, download, upload };   // download: the host sends (ZRQINIT); upload: ZRINIT

    // Bytes as they arrive, in reads split anywhere; reports the first start whose hex header
    // checks out, and `end` (when given) is set to the index just past that header.
    Start scan(const uint8_t *bytes, size_t n, size_t *end = nullptr);
    Start feed(uint8_t byte);
    void reset() { state_ = 0; }

private:
    int state_ = 0;            // 0 hunting, 1 after ZPAD, 2 after ZDLE, 3 in the hex digits
    int digits_ = 0;
    uint8_t value_[7] = {};    // type, four header bytes, CRC
};

}  // namespace zmodem
