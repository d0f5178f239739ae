// The clipboard, plain text only (UTF-8 at this interface).
#pragma once

#include <string>
#include <string_view>

bool clipboard_has_text();
std::string clipboard_text();
bool set_clipboard_text(std::string_view text);
void empty_clipboard();
