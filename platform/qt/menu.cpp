// The main window's menu bar from the menu resource, with enable, grey and check state by id.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/backend.h"
#include "resources/menu.h"

namespace qtb {

namespace {

struct ItemState { MenuState state = MenuState::enabled; bool checked = false; QPointer<QAction> action; };

// The states start as the resource has them, whether or not a menu bar exists yet.
std::map<int, ItemState> &items()
{
    static std::map<int, ItemState> m = [] {
        std::map<int, ItemState> fresh;
        for (const auto &popup : main_menu())
            for (const auto &item : popup.items)
                if (item.id)
                    fresh[item.id] = {item.greyed ? MenuState::greyed : MenuState::enabled, item.checked, {}};
        return fresh;
    }();
    return m;
}

void show_state(ItemState &s)
{
    if (!s.action)
        return;
    s.action->setEnabled(s.state == MenuState::enabled);
    s.action->setCheckable(s.checked || s.action->isCheckable());
    s.action->setChecked(s.checked);
}

}  // namespace

void build_menu(QMenuBar *bar, Window main)
{
    for (const auto &popup : main_menu()) {
        QMenu *menu = bar->addMenu(QString::fromUtf8(popup.text));
        // The program brings the states up to date before a popup opens.
        QObject::connect(menu, &QMenu::aboutToShow, [main] { send_message(main, Msg::init_menu); });
        for (const auto &item : popup.items) {
            if (!item.id) {
                menu->addSeparator();
                continue;
            }
            QAction *a = menu->addAction(QString::fromUtf8(item.text));
            int id = item.id;
            ItemState &s = items()[id];
            s.action = a;
            show_state(s);
            QObject::connect(a, &QAction::triggered, [main, id] {
                // A click would flip a check mark; only the program sets them.
                show_state(items()[id]);
                post_message(main, Msg::command, uintptr_t(id), 0);
            });
        }
    }
}

}  // namespace qtb

using namespace qtb;

void enable_menu_item(int id, MenuState state)
{
    ItemState &s = items()[id];
    s.state = state;
    show_state(s);
}

void check_menu_item(int id, bool checked)
{
    ItemState &s = items()[id];
    s.checked = checked;
    show_state(s);
}

MenuState menu_item_state(int id)
{
    return items()[id].state;
}

bool menu_item_checked(int id)
{
    return items()[id].checked;
}
