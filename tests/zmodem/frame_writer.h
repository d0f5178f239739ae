// Frames as a far end puts them on the line, made by the frame layer itself.
#pragma once

#include <string>

#include "tests/zmodem/script_line.h"
#include "transfer/zmodem/frames.h"

class Frames {
public:
    Frames &bin(int type, zmodem::Header h)
    {
        link_.zsbhdr(type, h);
        return *this;
    }
    Frames &hex(int type, zmodem::Header h)
    {
        link_.zshhdr(type, h);
        return *this;
    }
    Frames &data(const std::string &bytes, uint8_t end)
    {
        link_.zsdata(reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()), end);
        return *this;
    }
    Frames &raw(const std::string &bytes)
    {
        line_.out += bytes;
        return *this;
    }
    // ZFILE with the given file header text (name, 0, information) and management option.
    Frames &file(const std::string &text, uint8_t management = 0)
    {
        return bin(zmodem::ZFILE, {0, 0, management, 0}).data(text, zmodem::ZCRCW);
    }
    std::string take()
    {
        std::string s;
        s.swap(line_.out);
        return s;
    }

private:
    ScriptLine line_;
    zmodem::ZmodemLink link_{line_};
};
