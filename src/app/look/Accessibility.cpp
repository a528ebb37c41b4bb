// What a screen reader is told beyond the toolkit's defaults.
#include "app/look/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace accessibility {
namespace {

// A drop-down box: its name is what it holds ("Mês"), its value the text it
// shows ("OUT"); its children are the list and, when typing is allowed, the
// edit, as the toolkit's own has them.
class NamedComboBox : public QAccessibleWidget
{
public:
    explicit NamedComboBox(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    int childCount() const override { return combo()->isEditable() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == 1 && combo()->isEditable())
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == combo()->view())
            return 0;
        if (combo()->isEditable() && child->object() == combo()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QLineEdit *edit = combo()->lineEdit();
        if (edit && edit->rect().translated(edit->mapToGlobal(QPoint(0, 0))).contains(x, y))
            return child(1);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = combo()->isEditable();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }

private:
    QComboBox *combo() const { return static_cast<QComboBox *>(object()); }
};

// The program as a whole: its windows, and the context menu open at the
// moment, which belongs to no menu bar and to no other menu.
class Program : public QAccessibleApplication
{
public:
    int childCount() const override { return QAccessibleApplication::childCount() + (openMenu() ? 1 : 0); }

    QAccessibleInterface *child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index == windows)
            if (QMenu *menu = openMenu())
                return QAccessible::queryAccessibleInterface(menu);
        return QAccessibleApplication::child(index);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->object() && child->object() == openMenu())
            return QAccessibleApplication::childCount();
        return QAccessibleApplication::indexOfChild(child);
    }

private:
    // A shown menu opened on its own: not from a menu bar, nor as a submenu
    // (a submenu is found under its menu).
    static QMenu *openMenu()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *menu = qobject_cast<QMenu *>(window);
            if (!menu || !menu->isVisible())
                continue;
            const QList<QObject *> owners = menu->menuAction()->associatedObjects();
            if (std::none_of(owners.begin(), owners.end(), [](const QObject *owner) {
                    return qobject_cast<const QMenu *>(owner) || owner->inherits("QMenuBar");
                }))
                return menu;
        }
        return nullptr;
    }
};

// Marks the windows that are plain widgets, announced as windows.
constexpr char kWindow[] = "_orvane_accessible_window";

QAccessibleInterface *factory(const QString &kind, QObject *object)
{
    if (object && object->isWidgetType() && object->property(kWindow).toBool() &&
        kind == QLatin1String(object->metaObject()->className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    if (kind == QLatin1String("QComboBox"))
        return new NamedComboBox(static_cast<QComboBox *>(object));
    if (kind == QLatin1String("QApplication") && object == qApp)
        return new Program;
    return nullptr;
}

} // namespace

void install() { QAccessible::installFactory(factory); }

void announceAsWindow(QWidget *window) { window->setProperty(kWindow, true); }

} // namespace accessibility
