// Keyboard: Qt key events as key messages with virtual-key codes, scan codes, the extended bit
// and repeat flags; character messages from key-downs; the keyboard state.
#include <QGuiApplication>
#include <QKeyEvent>
#include <optional>
#include <set>

#include "platform/qt/backend.h"

namespace qtb {

namespace {

// Virtual-key codes of the window layer.
enum : int {
    vk_back = 0x08, vk_tab = 0x09, vk_clear = 0x0C, vk_return = 0x0D, vk_shift = 0x10, vk_control = 0x11,
    vk_menu = 0x12, vk_pause = 0x13, vk_capital = 0x14, vk_escape = 0x1B, vk_space = 0x20, vk_prior = 0x21,
    vk_next = 0x22, vk_end = 0x23, vk_home = 0x24, vk_left = 0x25, vk_up = 0x26, vk_right = 0x27,
    vk_down = 0x28, vk_snapshot = 0x2C, vk_insert = 0x2D, vk_delete = 0x2E, vk_lwin = 0x5B, vk_rwin = 0x5C,
    vk_apps = 0x5D, vk_numpad0 = 0x60, vk_multiply = 0x6A, vk_add = 0x6B, vk_subtract = 0x6D,
    vk_decimal = 0x6E, vk_divide = 0x6F, vk_f1 = 0x70, vk_scroll = 0x91,
};

// A physical key by its PC scan code: the virtual key it reports, and for keypad keys the one
// it reports while Num Lock is on.
struct PhysicalKey { uint8_t scan; bool extended; int vk; int numlock_vk; };

// Linux input event codes (X keycode - 8) are the PC scan codes for the main block; the rest
// is listed here.
constexpr PhysicalKey physical_keys[] = {
    {0x01, false, vk_escape, 0},
    {0x02, false, '1', 0}, {0x03, false, '2', 0}, {0x04, false, '3', 0}, {0x05, false, '4', 0},
    {0x06, false, '5', 0}, {0x07, false, '6', 0}, {0x08, false, '7', 0}, {0x09, false, '8', 0},
    {0x0A, false, '9', 0}, {0x0B, false, '0', 0}, {0x0C, false, 0xBD, 0}, {0x0D, false, 0xBB, 0},
    {0x0E, false, vk_back, 0}, {0x0F, false, vk_tab, 0},
    {0x1A, false, 0xDB, 0}, {0x1B, false, 0xDD, 0}, {0x1C, false, vk_return, 0}, {0x1D, false, vk_control, 0},
    {0x27, false, 0xBA, 0}, {0x28, false, 0xDE, 0}, {0x29, false, 0xC0, 0}, {0x2A, false, vk_shift, 0},
    {0x2B, false, 0xDC, 0}, {0x33, false, 0xBC, 0}, {0x34, false, 0xBE, 0}, {0x35, false, 0xBF, 0},
    {0x36, false, vk_shift, 0}, {0x37, false, vk_multiply, 0}, {0x38, false, vk_menu, 0},
    {0x39, false, vk_space, 0}, {0x3A, false, vk_capital, 0},
    {0x3B, false, vk_f1, 0}, {0x3C, false, vk_f1 + 1, 0}, {0x3D, false, vk_f1 + 2, 0}, {0x3E, false, vk_f1 + 3, 0},
    {0x3F, false, vk_f1 + 4, 0}, {0x40, false, vk_f1 + 5, 0}, {0x41, false, vk_f1 + 6, 0}, {0x42, false, vk_f1 + 7, 0},
    {0x43, false, vk_f1 + 8, 0}, {0x44, false, vk_f1 + 9, 0},
    {0x45, true, vk_numlock, 0}, {0x46, false, vk_scroll, 0},
    {0x47, false, vk_home, vk_numpad0 + 7}, {0x48, false, vk_up, vk_numpad0 + 8}, {0x49, false, vk_prior, vk_numpad0 + 9},
    {0x4A, false, vk_subtract, 0}, {0x4B, false, vk_left, vk_numpad0 + 4}, {0x4C, false, vk_clear, vk_numpad0 + 5},
    {0x4D, false, vk_right, vk_numpad0 + 6}, {0x4E, false, vk_add, 0}, {0x4F, false, vk_end, vk_numpad0 + 1},
    {0x50, false, vk_down, vk_numpad0 + 2}, {0x51, false, vk_next, vk_numpad0 + 3}, {0x52, false, vk_insert, vk_numpad0},
    {0x53, false, vk_delete, vk_decimal}, {0x56, false, 0xE2, 0},
    {0x57, false, vk_f1 + 10, 0}, {0x58, false, vk_f1 + 11, 0},
};

// Input event codes above the main block, by code.
struct ExtendedKey { int code; PhysicalKey key; };
constexpr ExtendedKey extended_keys[] = {
    {96, {0x1C, true, vk_return, 0}},  {97, {0x1D, true, vk_control, 0}}, {98, {0x35, true, vk_divide, 0}},
    {99, {0x37, true, vk_snapshot, 0}}, {100, {0x38, true, vk_menu, 0}},  {102, {0x47, true, vk_home, 0}},
    {103, {0x48, true, vk_up, 0}},     {104, {0x49, true, vk_prior, 0}},  {105, {0x4B, true, vk_left, 0}},
    {106, {0x4D, true, vk_right, 0}},  {107, {0x4F, true, vk_end, 0}},    {108, {0x50, true, vk_down, 0}},
    {109, {0x51, true, vk_next, 0}},   {110, {0x52, true, vk_insert, 0}}, {111, {0x53, true, vk_delete, 0}},
    {119, {0x45, false, vk_pause, 0}}, {125, {0x5B, true, vk_lwin, 0}},   {126, {0x5C, true, vk_rwin, 0}},
    {127, {0x5D, true, vk_apps, 0}},
};

const PhysicalKey *physical_key(quint32 x_keycode)
{
    int code = int(x_keycode) - 8;
    for (const auto &k : physical_keys)
        if (k.scan == code)
            return &k;
    for (const auto &e : extended_keys)
        if (e.code == code)
            return &e.key;
    return nullptr;
}

// Keys without a usable native code (synthetic events) by their Qt key.
int vk_of_qt_key(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return vk_f1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return vk_back;
    case Qt::Key_Tab: case Qt::Key_Backtab: return vk_tab;
    case Qt::Key_Return: case Qt::Key_Enter: return vk_return;
    case Qt::Key_Shift: return vk_shift;
    case Qt::Key_Control: return vk_control;
    case Qt::Key_Alt: return vk_menu;
    case Qt::Key_Pause: return vk_pause;
    case Qt::Key_CapsLock: return vk_capital;
    case Qt::Key_Escape: return vk_escape;
    case Qt::Key_Space: return vk_space;
    case Qt::Key_PageUp: return vk_prior;
    case Qt::Key_PageDown: return vk_next;
    case Qt::Key_End: return vk_end;
    case Qt::Key_Home: return vk_home;
    case Qt::Key_Left: return vk_left;
    case Qt::Key_Up: return vk_up;
    case Qt::Key_Right: return vk_right;
    case Qt::Key_Down: return vk_down;
    case Qt::Key_Insert: return vk_insert;
    case Qt::Key_Delete: return vk_delete;
    case Qt::Key_NumLock: return vk_numlock;
    case Qt::Key_ScrollLock: return vk_scroll;
    default: return 0;
    }
}

struct KeyState {
    std::set<int> held;
    std::map<int, bool> toggles;            // Num Lock, Caps Lock, Scroll Lock as the program sees them
    bool toggles_known = false;
    // Texts and modifiers of key-downs waiting for translate_message, with the message they belong to.
    struct Pending { uintptr_t vk; intptr_t lparam; QString text; Qt::KeyboardModifiers mods; };
    std::deque<Pending> texts;
    // Shift, Ctrl and Alt as they were when the key being handled was pressed: a quick chord
    // is often released before its message is handled.
    std::optional<Qt::KeyboardModifiers> message_mods;
};

KeyState &keys()
{
    static KeyState k;
    return k;
}

// The characters a key-down makes, the way the system's translation makes them for a Unicode
// window: code points.
std::vector<char32_t> characters_of(int vk, const QString &text, bool ctrl)
{
    switch (vk) {
    case vk_back: return {uint8_t(ctrl ? 0x7F : 0x08)};
    case vk_tab: return {0x09};
    case vk_return: return {uint8_t(ctrl ? 0x0A : 0x0D)};
    case vk_escape: return {0x1B};
    case vk_delete: case vk_insert: case vk_home: case vk_end: case vk_prior: case vk_next:
    case vk_left: case vk_right: case vk_up: case vk_down: case vk_clear:
        return {};
    case vk_multiply: return {'*'};
    case vk_add: return {'+'};
    case vk_subtract: return {'-'};
    case vk_decimal: return {'.'};
    case vk_divide: return {'/'};
    default: break;
    }
    if (vk >= vk_numpad0 && vk <= vk_numpad0 + 9)
        return {uint8_t('0' + vk - vk_numpad0)};
    std::vector<char32_t> out;
    for (char32_t c : text.toUcs4())
        out.push_back(c);
    return out;
}

void learn_toggles(const QKeyEvent &e)
{
    KeyState &k = keys();
    if (k.toggles_known)
        return;
    // The X11 state tells the locks at the first key (Lock 0x02, Mod2 = Num Lock 0x10),
    // unless the program has set them already.
    quint32 mods = e.nativeModifiers();
    k.toggles.try_emplace(vk_capital, mods & 0x02);
    k.toggles.try_emplace(vk_numlock, mods & 0x10);
    k.toggles_known = true;
}

}  // namespace

Message key_message(Window w, const QKeyEvent &e, bool down)
{
    KeyState &k = keys();
    learn_toggles(e);
    int vk = 0, scan = 0;
    bool extended = false;
    Qt::KeyboardModifiers mods = e.modifiers();
    int code = int(e.nativeScanCode()) - 8;
    if (const PhysicalKey *p = physical_key(e.nativeScanCode())) {
        scan = p->scan;
        extended = p->extended;
        bool numlock = p->numlock_vk && k.toggles[vk_numlock];
        vk = numlock ? p->numlock_vk : p->vk;
        // With Num Lock on, Shift gives a keypad key its cursor or editing meaning, and the
        // key is then seen without Shift.
        if (numlock && (mods & Qt::ShiftModifier)) {
            vk = p->vk;
            mods &= ~Qt::ShiftModifier;
        }
    } else {
        vk = vk_of_qt_key(e.key());          // letters follow the keyboard layout
        if (code > 0 && code <= 0x58)
            scan = code;
    }

    bool repeat = down && e.isAutoRepeat();
    if (down && !repeat) {
        if (vk == vk_numlock || vk == vk_capital || vk == vk_scroll)
            k.toggles[vk] = !k.toggles[vk];
    }
    if (down)
        k.held.insert(vk);
    else
        k.held.erase(vk);

    intptr_t lparam = 1 | intptr_t(scan) << 16 | (extended ? key_extended : 0);
    if (repeat)
        lparam |= key_previous_state;
    if (!down)
        lparam |= key_previous_state | intptr_t(1) << 31;

    // Alt combinations and F10 are system keys; AltGr composes characters and is not one.
    bool alt_gr = e.key() == Qt::Key_AltGr || (e.modifiers() & Qt::GroupSwitchModifier);
    bool alt = (e.modifiers() & Qt::AltModifier) || (vk == vk_menu && e.key() != Qt::Key_AltGr);
    bool system = (alt && !alt_gr) || vk == vk_f1 + 9;
    Msg type = down ? (system ? Msg::sys_key_down : Msg::key_down) : (system ? Msg::sys_key_up : Msg::key_up);
    if (down) {
        if (k.texts.size() > 64)
            k.texts.pop_front();
        k.texts.push_back({uintptr_t(vk), lparam, type == Msg::key_down ? e.text() : QString(), mods});
    }
    return {w, type, uintptr_t(vk), lparam};
}

void forget_key_texts()
{
    keys().texts.clear();
    keys().held.clear();
    keys().message_mods.reset();
}

}  // namespace qtb

using namespace qtb;

void translate_message(const Message &m)
{
    KeyState &k = keys();
    k.message_mods.reset();
    if (m.type != Msg::key_down && m.type != Msg::sys_key_down)
        return;
    QString text;
    auto it = std::find_if(k.texts.begin(), k.texts.end(),
                           [&](const KeyState::Pending &p) { return p.vk == m.wparam && p.lparam == m.lparam; });
    if (it != k.texts.end()) {
        text = it->text;
        k.message_mods = it->mods;
        k.texts.erase(it);
    } else if (m.wparam >= 'A' && m.wparam <= 'Z') {
        bool shift = key_down_now(vk_shift);
        text = QChar(char16_t(shift ? m.wparam : m.wparam + 32));
    } else if (m.wparam >= '0' && m.wparam <= '9') {
        text = QChar(char16_t(m.wparam));
    } else if (m.wparam == vk_space) {
        text = QStringLiteral(" ");
    }
    if (m.type == Msg::sys_key_down)
        return;                               // system keys make no characters
    bool ctrl = key_down_now(vk_control);
    auto chars = characters_of(int(m.wparam), text, ctrl);
    // The characters come next, before anything queued meanwhile, in their order.
    for (auto c = chars.rbegin(); c != chars.rend(); ++c)
        enqueue_front({m.window, Msg::character, uintptr_t(*c), m.lparam});
}

bool key_down_now(int vk)
{
    const auto &pressed = keys().message_mods;
    Qt::KeyboardModifiers mods = pressed ? *pressed : QGuiApplication::queryKeyboardModifiers();
    switch (vk) {
    case vk_shift: return mods & Qt::ShiftModifier;
    case vk_control: return mods & Qt::ControlModifier;
    case vk_menu: return mods & Qt::AltModifier;
    default: return keys().held.count(vk) > 0;
    }
}

bool key_toggled(int vk)
{
    return keys().toggles[vk];
}

void set_key_toggle(int vk, bool on)
{
    keys().toggles[vk] = on;
}
